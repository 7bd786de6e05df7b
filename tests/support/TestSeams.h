#pragma once

#include "Clock.h"
#include "Dialogs.h"
#include "MainWindow.h"
#include "PortFacility.h"

#include <QList>
#include <QStringList>
#include <QTest>

#include <memory>

namespace travin::test {

// A clock that stands still until the test moves it.
class FakeClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(micros / 1000); }
    qint64 epochMicros() const override { return micros; }
    void setSeconds(double seconds) { micros = qint64(seconds * 1e6 + 0.5); }
    void advanceMicros(qint64 delta) { micros += delta; }

    qint64 micros = 1'700'000'000'000'000; // a fixed moment in 2023
};

// Records every box and answers every file dialog from a queue, without blocking.
class FakeDialogs : public Dialogs
{
public:
    struct Box
    {
        bool stop;
        QString text;
    };

    void stopAlert(QWidget *, const QString &text) override { boxes.append({true, text}); onBox(); }
    void alert(QWidget *, const QString &text) override { boxes.append({false, text}); onBox(); }
    // Answers at once, before returning: the dialog "was open" only for that moment.
    void saveFileName(QWidget *, const FileDialogRequest &request, FileAnswer answer) override
    {
        requests.append(request);
        answer(answers.isEmpty() ? QString() : answers.takeFirst());
    }
    void openFileName(QWidget *, const FileDialogRequest &request, FileAnswer answer) override
    {
        requests.append(request);
        answer(answers.isEmpty() ? QString() : answers.takeFirst());
    }

    QStringList texts() const
    {
        QStringList all;
        for (const Box &box : boxes)
            all << box.text;
        return all;
    }

    QList<Box> boxes;
    QList<FileDialogRequest> requests;
    QStringList answers; // empty string = the user cancelled
    std::function<void()> whileOpen; // runs while a box "is open", to test re-entry
private:
    void onBox()
    {
        if (whileOpen)
            whileOpen();
    }
};

class FakePorts : public PortFacility
{
public:
    QList<PortInfo> scan() override { return ports; }
    QList<PortInfo> ports;
};

// A main window on fakes, created and destroyed with the fixture.
struct Panel
{
    explicit Panel(QList<PortInfo> portList = {{QStringLiteral("ttyTEST0"), QStringLiteral("/dev/null-test"), {}}},
                   Settings *settings = nullptr, Journal *journal = nullptr);
    ~Panel();

    MainWindow &operator*() { return *window; }
    MainWindow *operator->() { return window.get(); }
    // Every line of the Activity Log, without date and time.
    QStringList logMessages() const;

    FakeClock clock;
    FakeDialogs dialogs;
    FakePorts ports;
    std::unique_ptr<MainWindow> window;
};

// Session files are read off the window's thread: waits until the player has had its
// answer (at once when nothing is being read).
inline bool sessionRead(SessionPlayer &player)
{
    return QTest::qWaitFor([&player] { return !player.replay().loading(); }, 10000);
}

} // namespace travin::test
