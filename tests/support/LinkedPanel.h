#pragma once

#include "Settings.h"
#include "TestSeams.h"
#include "VirtualQ7.h"

#include <QByteArrayList>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace travin::test {

// Runs the event loop for a while without sleeping, so late events get their chance.
inline void processEventsFor(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    QSignalSpy spy(&timer, &QTimer::timeout);
    timer.start(ms);
    spy.wait(ms + 5000);
}

// The box after a lost link: plain words first, then the design's text.
inline QString lostLinkText(const QString &designText)
{
    return QStringLiteral("The link to the Q7 is lost. The Q7 may still be running at its last levels: "
                          "switch it off at the unit.\n\n")
           + designText;
}

// A main window whose only port is a virtual unit on a real pseudo-terminal, so every
// byte goes through QSerialPort as it does with a unit on a cable.
class LinkedPanel
{
public:
    // Instant: the unit reads and answers at once. Line: at 9600 baud, as on a cable.
    enum class Pace { Instant, Line };

    LinkedPanel() = default;
    explicit LinkedPanel(Pace pace) { sim.setPaced(pace == Pace::Line); }

    // Connects and waits until the reply to the opening K is on the panel. The poll is
    // stopped unless asked for, so a test sees only the replies it causes.
    bool connectAndSettle(bool keepPolling = false)
    {
        const int before = handled();
        panel->OpenSerial->click();
        if (!panel->LocalConnection)
            return false;
        if (!keepPolling)
            panel->AutoPoll->stop();
        return QTest::qWaitFor([&] { return handled() > before; }, 5000);
    }

    // Replies the panel has dealt with, parsed or not.
    int handled() const
    {
        const QStringList log = panel.logMessages();
        return int(log.count(QStringLiteral("Display Parsed")) + log.count(QStringLiteral("Parse Error")));
    }

    // Puts bytes on the line from the unit's side and waits until the panel has dealt
    // with one more reply.
    bool reply(const QByteArray &bytes)
    {
        const int before = handled();
        sim.sendRaw(bytes);
        return QTest::qWaitFor([&] { return handled() > before; }, 5000);
    }

    // What the unit has received, polls left out.
    QByteArrayList commands() const
    {
        QByteArrayList lines = sim.receivedLines();
        lines.removeAll(QByteArrayLiteral("V"));
        return lines;
    }

    QTemporaryDir dir;
    VirtualQ7 sim;
    const bool simStarted = sim.start(dir.filePath(QStringLiteral("ports")), QStringLiteral("q7sim"));
    // Settings of its own, so what the panel remembers stays with the test.
    Settings settings{dir.filePath(QStringLiteral("travin3.conf"))};
    Panel panel{QList<PortInfo>{{QStringLiteral("q7sim"), sim.linkPath(), {}}}, &settings};
};

} // namespace travin::test
