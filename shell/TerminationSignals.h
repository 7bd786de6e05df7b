#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace travin {

// SIGTERM, SIGINT and SIGHUP (the desktop session ending, Ctrl+C, the terminal closing)
// turned into an ordinary event on the user-interface thread, so that the program can
// tell the unit K and quit as from the menu. The handler only writes the signal's number
// to a socket pair; everything else runs from the event loop. One object at a time.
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

private:
    void readSignal();

    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace travin
