#include "StatusLine.h"

#include "AccessibleNames.h"
#include "Announcer.h"
#include "LinkController.h"

#include <QLabel>

namespace travin {

StatusLine::StatusLine(const LinkController &link, QLabel *status, QLabel *version, Announcer &announcer,
                       QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_status(status)
    , m_version(version)
    , m_announcer(announcer)
{
    // What a screen reader's "read status bar" finds: the link's state.
    readAsStatus(m_status);
}

void StatusLine::show()
{
    const QString text = m_link.statusText();
    m_status->setText(text);
    if (text == m_told || m_held)
        return;
    m_told = text;
    m_announcer.announce(text);
}

void StatusLine::showVersion(const QString &version)
{
    m_version->setVisible(true);
    m_version->setText(QLatin1Char('V') + version);
    fitBesideVersion();
}

void StatusLine::hideVersion()
{
    m_version->hide();
    fitBesideVersion();
}

QString StatusLine::markTold()
{
    m_told = m_link.statusText();
    return m_told;
}

void StatusLine::fitBesideVersion()
{
    // The version lies over the left part of the status line: a long status (the
    // watchdog's, a lost link's) is fitted into the rest rather than drawn under it.
    int covered = 0;
    if (m_version->isVisible()) {
        const int versionEnd = m_version->x() + m_version->contentsRect().left()
                               + m_version->fontMetrics().horizontalAdvance(m_version->text());
        covered = versionEnd + m_version->fontMetrics().averageCharWidth() - m_status->x();
    }
    m_status->setContentsMargins(qMax(0, covered), 0, 0, 0);
}

} // namespace travin
