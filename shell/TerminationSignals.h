#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace travin {

// SIGTERM, SIGINT and SIGHUP (the desktop session ending, Ctrl+C, the terminal closing)
// turned into an ordinary event on the user-interface thread, so that the program can
// tell the unit K and quit as from the menu. The handler only writes the signal's number
// to a socket pair; everything else runs from the event loop. One object at a time.
//
// SIGTSTP (Ctrl+Z in the terminal) is taken the same way: stopping() lets the owner leave
// the unit off first, then the program stops itself; continued() follows SIGCONT.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    bool isValid() const { return m_notifier != nullptr; }

signals:
    // After the first signal the default handling is back, so a second one ends a
    // program that does not manage to quit.
    void received(int signalNumber);
    // About to stop on SIGTSTP; continued() once running again.
    void stopping();
    void continued();

private:
    void readSignal();

    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace travin
