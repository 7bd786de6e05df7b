#include "WireModel.h"

#include "SessionReplay.h"

#include <QRegularExpression>

namespace {

// Qt's key codes, without pulling in the widgets.
enum : int {
    KeyHome = 0x01000010,
    KeyEnd = 0x01000011,
    KeyLeft = 0x01000012,
    KeyUp = 0x01000013,
    KeyRight = 0x01000014,
    KeyDown = 0x01000015,
    KeyPageUp = 0x01000016,
    KeyPageDown = 0x01000017,
};

// The leading decimal number of a text; 0 when it does not begin with one.
double leadingNumber(const QByteArray &text)
{
    static const QRegularExpression number(QStringLiteral("^[-+]?(?:\\d+\\.?\\d*|\\.\\d+)"));
    const QRegularExpressionMatch m = number.match(QString::fromLatin1(text));
    return m.hasMatch() ? m.captured().toDouble() : 0;
}

// A reply field at twice the scale, halved toward zero.
int halved(const QByteArray &field)
{
    return int(qint64(leadingNumber(field)) / 2);
}

} // namespace

int WireModel::value(char letter) const
{
    return const_cast<WireModel *>(this)->slot(letter);
}

int &WireModel::slot(char letter)
{
    switch (letter) {
    case 'A': return m_a;
    case 'B': return m_b;
    case 'C': return m_c;
    default: return m_d;
    }
}

void WireModel::send(const QByteArray &command)
{
    if (m_connected && command != "V") {
        m_expected << command;
        ++m_commands;
    }
}

// A user's move of a slider: sent when it changes the value.
void WireModel::moveSlider(char letter, int to)
{
    if (!m_connected)
        return; // the slider is disabled
    to = qBound(minimum(letter), to, maximum(letter));
    if (to == value(letter))
        return;
    slot(letter) = to;
    send(QByteArray(1, letter) + QByteArray::number(to));
}

void WireModel::connectClick(bool unitThere)
{
    if (m_connected || !unitThere)
        return; // a port that is not there does not open
    m_connected = true;
    m_everConnected = true;
    halt(); // a replay started on the closed link does not carry on here
    send("K");
}

void WireModel::disconnectClick()
{
    if (!m_connected)
        return;
    halt();
    send("K");
    m_connected = false;
}

void WireModel::timedOut()
{
    disconnectClick();
}

void WireModel::portLost()
{
    halt();
    m_connected = false;
}

void WireModel::replyArrived(const QByteArray &line)
{
    const QByteArrayList fields = line.split(':');
    if (fields.size() != 9)
        return;
    m_a = qBound(0, halved(fields[1]), 100);
    m_b = qBound(0, halved(fields[2]), 100);
    m_c = qBound(2, halved(fields[3]), 98);
    m_d = qBound(2, halved(fields[4]), 98);
    const int mode = int(leadingNumber(fields[5]));
    if (mode >= 0 && mode <= 13)
        setMode(mode);
    m_power = fields[6].toUpper() == "H" ? 1 : 0;
}

void WireModel::off()
{
    halt();
    m_a = 0;
    m_b = 0;
    m_offSinceKeyDown = true;
    m_dragEnded = true;
    send("K");
}

void WireModel::wheel(char letter, int notches)
{
    moveSlider(letter, value(letter) + notches);
}

void WireModel::key(Target target, int qtKey)
{
    if (!m_connected)
        return;
    if (isSlider(target)) {
        const char letter = char(target);
        const int v = value(letter);
        switch (qtKey) {
        case KeyLeft: case KeyDown: moveSlider(letter, v - 1); break;
        case KeyRight: case KeyUp: moveSlider(letter, v + 1); break;
        case KeyPageUp: moveSlider(letter, v + 5); break;
        case KeyPageDown: moveSlider(letter, v - 5); break;
        case KeyHome: moveSlider(letter, minimum(letter)); break;
        case KeyEnd:
            if (!isLevel(letter)) // a level never goes to the top from one key
                moveSlider(letter, maximum(letter));
            break;
        default: break;
        }
        return;
    }
    if (target == Power || target == Mode) {
        const int last = target == Power ? 1 : 13;
        const int r0 = target == Power ? m_power : m_mode;
        int r = r0;
        switch (qtKey) {
        case KeyUp: case KeyPageUp: r = r0 - 1; break;
        case KeyDown: case KeyPageDown: r = r0 + 1; break;
        case KeyHome: r = 0; break;
        case KeyEnd: r = last; break;
        default: break;
        }
        pick(target, qBound(0, r, last));
    }
}

void WireModel::trackPress(char letter, int direction)
{
    moveSlider(letter, value(letter) + 5 * direction);
}

void WireModel::dragPressed(char letter)
{
    m_dragged = letter;
    m_dragEnded = false;
}

void WireModel::dragRelease(char letter, int hand)
{
    if (!m_dragEnded)
        moveSlider(letter, hand);
    m_dragged = 0;
}

void WireModel::setMode(int mode)
{
    m_mode = mode;
    if (m_dragged == 'D' && !showsD(mode))
        m_dragEnded = true;
}

void WireModel::pick(Target popup, int row)
{
    if (!m_connected)
        return;
    int &current = popup == Power ? m_power : m_mode;
    if (row == current)
        return;
    current = row;
    send(popup == Power ? QByteArray(row == 0 ? "L" : "H") : "M" + QByteArray::number(row));
}

void WireModel::keyRepeat(Target target, int qtKey)
{
    if (!heldKeyRules) {
        key(target, qtKey);
        return;
    }
    if (m_offSinceKeyDown || !isSlider(target) || isLevel(char(target)))
        return;
    key(target, qtKey);
}

namespace {

travin::rules::Button ruleOf(WireModel::Button button)
{
    return travin::rules::Button(1u << int(button));
}

} // namespace

WireModel::Player WireModel::player() const
{
    return m_playerOpen ? Player(int(m_rules.state()) + 1) : Player::Closed;
}

bool WireModel::enabled(Button button) const
{
    return m_playerOpen && m_rules.enabled(ruleOf(button), m_connected);
}

QString WireModel::statusText() const
{
    return m_playerOpen ? travin::rules::statusText(m_rules.state(), m_loadFailed, m_unfinished) : QString();
}

QString WireModel::stateText() const
{
    return m_playerOpen ? travin::rules::statusText(m_rules.state(), m_loadFailed, 0) : QString();
}

QString WireModel::positionText() const
{
    if (player() == Player::NoSession)
        return QStringLiteral("-");
    return QStringLiteral("%1/%2").arg(m_pos).arg(m_file.lines.size());
}

QString WireModel::currentText() const
{
    if (player() == Player::NoSession)
        return QStringLiteral("--");
    return m_received < 0 ? QStringLiteral("Start") : m_file.lines.at(m_received).shown;
}

void WireModel::halt()
{
    if (underWay())
        m_rules.apply(travin::rules::Event::Halt);
}

void WireModel::endRunning()
{
    if (underWay()) {
        m_rules.apply(travin::rules::Event::Halt);
        send("K");
    }
}

void WireModel::toLine(int index)
{
    m_pos = index;
    m_dueWaitMs = index < m_file.lines.size() ? m_file.lines.at(index).waitMs : 0;
}

void WireModel::playerOpened()
{
    if (m_playerOpen)
        return;
    m_playerOpen = true;
    m_rules.apply(travin::rules::Event::Opened);
    m_loadFailed = false;
    m_unfinished = 0;
    m_file = {};
    m_pos = 0;
    m_received = -1;
}

void WireModel::playerClosed()
{
    if (underWay())
        send("K"); // closing the window is the replay's Stop
    m_playerOpen = false;
}

void WireModel::load(const QByteArray &content, bool cancelled, bool unreadable)
{
    if (!m_playerOpen || cancelled)
        return;
    endRunning();
    m_file = unreadable ? travin::rules::SessionText{} : travin::rules::readSession(content);
    m_unfinished = m_file.unfinished;
    m_received = -1;
    toLine(0);
    m_loadFailed = !m_file.valid;
    m_rules.apply(m_file.valid ? travin::rules::Event::Load : travin::rules::Event::Refused);
}

void WireModel::press(Button button)
{
    if (!enabled(button))
        return;
    using travin::rules::Event;
    switch (button) {
    case Button::Play:
        // The due line runs its whole wait from Play, the first line too.
        m_rules.apply(Event::Play);
        m_dueMs = m_nowMs + m_dueWaitMs;
        runDueLines();
        break;
    case Button::Pause:
        m_rules.apply(Event::Pause);
        break;
    case Button::Stop:
        m_rules.apply(Event::Stop);
        send("K");
        break;
    case Button::Fwd:
        m_dueWaitMs = 10;
        m_dueMs = m_nowMs + m_dueWaitMs;
        break;
    case Button::Restart:
        endRunning();
        m_rules.apply(Event::Restart);
        m_received = -1;
        toLine(0);
        break;
    }
}

void WireModel::timePasses(int ms)
{
    m_nowMs += ms;
    runDueLines();
}

// Every line due by now goes out in file order, each at its file time: its wait after the
// one before was due, or, after a stall (more than the replay's bound late), after the
// one before went out. Lines outside the table are skipped.
void WireModel::runDueLines()
{
    while (player() == Player::Running && m_dueMs <= m_nowMs) {
        const QByteArray command = travin::rules::sentBy(m_file, m_pos);
        if (!command.isEmpty()) {
            const int before = m_commands;
            send(command);
            m_sessionLines += m_commands - before;
            m_received = m_pos;
        }
        toLine(m_pos + 1);
        if (m_pos == m_file.lines.size()) {
            m_rules.apply(travin::rules::Event::LastTick);
        } else {
            m_rules.apply(travin::rules::Event::Tick);
            const bool stall = m_nowMs - m_dueMs > travin::SessionReplay::kStallMs;
            m_dueMs = (stall ? m_nowMs : m_dueMs) + m_dueWaitMs;
        }
    }
}

QString WireModel::describe() const
{
    static const char *const states[] = {"closed", "no session", "ready", "running", "paused", "stopped", "ended"};
    QString text = QStringLiteral("%1; A%2 B%3 C%4 D%5 mode %6 power %7; player %8")
                       .arg(m_connected ? QStringLiteral("connected") : QStringLiteral("not connected"))
                       .arg(m_a).arg(m_b).arg(m_c).arg(m_d).arg(m_mode)
                       .arg(m_power ? QStringLiteral("High") : QStringLiteral("Low"))
                       .arg(QLatin1String(states[int(player())]));
    const Player p = player();
    if (p == Player::Running || p == Player::Paused || p == Player::Stopped)
        text += QStringLiteral(" at line %1 of %2, due in %3 ms")
                    .arg(m_pos).arg(m_file.lines.size()).arg(m_dueMs - m_nowMs);
    return text;
}
