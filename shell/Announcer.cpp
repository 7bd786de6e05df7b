#include "Announcer.h"

#include <QAccessible>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>

namespace travin {

namespace {

// Presentations kept for a screen reader that reads their names late.
constexpr qsizetype kKeptNotes = 4;
// About how fast a screen reader speaks at its usual rate, and the bounds of a wait.
constexpr int kMsPerCharacter = 65;
constexpr int kShortestMs = 700;
constexpr int kLongestMs = 6000;

// One presented text: invisible, and read by its accessible name.
class Note : public QWidget
{
public:
    Note(const QString &text, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
    {
        setObjectName(QStringLiteral("Announcement"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, 1, 1);
        hide();
    }
    const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override {}

private:
    QString m_text;
};

class NoteAccessible : public QAccessibleWidget
{
public:
    explicit NoteAccessible(QWidget *note)
        : QAccessibleWidget(note, QAccessible::Notification)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const Note *>(widget())->text();
        return QString();
    }
};

QAccessibleInterface *noteAccessible(const QString &className, QObject *object)
{
    if (object && object->isWidgetType() && object->objectName() == QLatin1String("Announcement")
        && className == QLatin1String("QWidget") && dynamic_cast<Note *>(object))
        return new NoteAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

// Texts said together read as sentences.
QString joined(const QStringList &texts)
{
    QString all;
    for (const QString &text : texts) {
        if (!all.isEmpty()) {
            const QChar last = all.back();
            if (last != QLatin1Char('.') && last != QLatin1Char('!') && last != QLatin1Char('?'))
                all += QLatin1Char('.');
            all += QLatin1Char(' ');
        }
        all += text;
    }
    return all;
}

} // namespace

Announcer::Announcer(QWidget *parent)
    : QWidget(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(noteAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("Announcer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
    hide();
    m_gathering.setSingleShot(true);
    m_gathering.setInterval(0);
    connect(&m_gathering, &QTimer::timeout, this, &Announcer::present);
    m_speaking.setSingleShot(true);
    connect(&m_speaking, &QTimer::timeout, this, &Announcer::present);
}

int Announcer::speakingMs(const QString &text)
{
    return qBound(kShortestMs, int(qMin<qsizetype>(text.size(), kLongestMs)) * kMsPerCharacter, kLongestMs);
}

void Announcer::announce(const QString &text)
{
    if (text.isEmpty() || m_waiting.contains(text))
        return;
    m_waiting.append(text);
    if (!m_speaking.isActive() && !m_gathering.isActive())
        m_gathering.start();
}

void Announcer::withdraw(const QString &text)
{
    m_waiting.removeAll(text);
}

void Announcer::leaveToBox(const QString &text)
{
    withdraw(text);
    QTimer::singleShot(kBoxReadMs, this, [this, text] {
        const auto *box = qobject_cast<const QMessageBox *>(QApplication::activeWindow());
        if (!box || box->text() != text)
            announce(text);
    });
}

void Announcer::echo(const QString &text)
{
    if (!text.isEmpty())
        show(text);
}

void Announcer::echoPicks(QComboBox *menu)
{
    connect(menu, &QComboBox::activated, this, [this, menu] {
        if (!menu->view()->isVisible())
            echo(menu->currentText());
    });
}

void Announcer::present()
{
    m_gathering.stop();
    if (m_waiting.isEmpty())
        return;
    const QString text = joined(m_waiting);
    m_waiting.clear();
    show(text);
}

void Announcer::show(const QString &text)
{
    m_text = text;
    // The notes live in the window, beside this widget, which stays hidden.
    auto *note = new Note(text, parentWidget() ? parentWidget() : this);
    note->show();
    m_notes.append(note);
    while (m_notes.size() > kKeptNotes)
        delete m_notes.takeFirst().data();
    m_speaking.start(speakingMs(text));
    emit presented(text);
}

} // namespace travin
