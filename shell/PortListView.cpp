#include "PortListView.h"

#include "LinkController.h"
#include "PlainText.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

namespace travin {

PortListView::PortListView(const LinkController &link, QComboBox *list, QPushButton *connect, QLabel *status,
                           QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_list(list)
    , m_connect(connect)
    , m_status(status)
{
}

void PortListView::show()
{
    const QList<PortInfo> &now = m_link.ports();
    const bool open = m_link.state() == LinkController::State::Open;
    // While connected the list stays as it was at the connect.
    if (!open) {
        const QSignalBlocker quiet(m_list);
        m_list->clear();
        for (int i = 0; i < now.size(); ++i) {
            // Adapters alike are told apart by where they are plugged in: the row says so.
            const bool alike = !now[i].place.isEmpty() && portsAlike(now, now[i].key()).size() > 1;
            m_list->addItem(alike ? QCoreApplication::translate("travin::MainWindow", "%1 (USB %2)")
                                        .arg(now[i].name, now[i].place)
                                  : now[i].name);
            m_list->setItemData(i, plainToolTip(now[i].toolTip), Qt::ToolTipRole);
        }
        // The picked port stays picked while it is gone; nothing else takes its place.
        const QString missing = m_link.missingPort();
        if (!missing.isEmpty()) {
            m_list->addItem(QCoreApplication::translate("travin::MainWindow", "%1 (missing)").arg(missing));
            m_list->setItemData(int(now.size()),
                                plainToolTip(QCoreApplication::translate(
                                    "travin::MainWindow", "Not connected now. It is picked again when it "
                                                          "returns; Connect opens no other port.")),
                                Qt::ToolTipRole);
        }
        const QString unsure = m_link.unsurePort();
        if (!unsure.isEmpty()) {
            m_list->addItem(QCoreApplication::translate("travin::MainWindow", "%1 (which one?)").arg(unsure));
            m_list->setItemData(int(now.size()),
                                plainToolTip(QCoreApplication::translate(
                                    "travin::MainWindow", "More than one adapter alike is plugged in, and "
                                                          "Travin 3 cannot tell which one this is. Pick one by "
                                                          "hand; Connect opens none of them until then.")),
                                Qt::ToolTipRole);
        }
        m_list->setCurrentIndex(m_link.pickedRow());
    }
    m_list->setEnabled(!open && m_list->count() > 0);
    m_connect->setEnabled(open || m_list->count() > 0);
    m_status->setText(m_link.statusText());
}

} // namespace travin
