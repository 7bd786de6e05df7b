#pragma once

#include "PlayerRules.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

// The panel's rules, stated a second time and plainly, from the user's side: for every
// act it gives the exact commands the unit must receive, in order (possibly none). It
// keeps its own copy of what the panel shows (slider values, mode, power, the Session
// Player) and learns the unit's replies from the lines that reach the panel. The poll
// "V" is left out, whoever sends it.
//
// The Session Player's clock is the model's: lines fall due only when timePasses() says
// so, and every line due by then is sent before the step ends. The player's file format,
// states and buttons are the shared statement of its rules (PlayerRules.h).
class WireModel
{
public:
    // What an act is aimed at: a slider by its letter, a pop-up menu, or anything else.
    enum Target : char { SliderA = 'A', SliderB = 'B', SliderC = 'C', SliderD = 'D', Power = 'P', Mode = 'M',
                         Elsewhere = 0 };
    // The player's states (PlayerRules.h), and Closed while its window is.
    enum class Player { Closed, NoSession, Ready, Running, Paused, Stopped, Ended };
    enum class Button { Restart, Stop, Play, Pause, Fwd };

    // Held keys and their auto-repeat: a level never moves on a repeat; C and D move one
    // step per repeat until the next OFF, and a key held across OFF sends nothing more.
    // Off, a repeat is taken as one more press.
    bool heldKeyRules = true;

    void beginStep() { m_expected.clear(); }
    // What the unit must receive in this step, polls left out.
    const QByteArrayList &expected() const { return m_expected; }
    QString describe() const;
    // Commands predicted over the run, and how many of them were session lines.
    int commandsPredicted() const { return m_commands; }
    int sessionLinesPredicted() const { return m_sessionLines; }

    bool connected() const { return m_connected; }
    bool everConnected() const { return m_everConnected; }
    int value(char letter) const;
    int mode() const { return m_mode; }
    int power() const { return m_power; }
    int minimum(char letter) const { return isLevel(letter) ? 0 : 2; }
    int maximum(char letter) const { return isLevel(letter) ? 100 : 98; }

    // The link.
    void connectClick(bool unitThere);
    void disconnectClick();
    // The panel gave up on a silent unit (which still hears the K) or lost the port.
    void timedOut();
    void portLost();
    // A line from the unit reached the panel. A control the person is working keeps the
    // person's value; its display shows the report all the same.
    void replyArrived(const QByteArray &line);
    QByteArray shown(char letter) const { return m_shown.value(letter); }

    // The touch rule: a control is the person's while held, and from each change the
    // person makes until kTouchMs after its command went out on the wire (however long
    // it waited for the line). touchClock is the test's monotonic clock, in ms.
    static constexpr qint64 kTouchMs = 250;
    std::function<qint64()> touchClock;
    // The link handed this command to the line.
    void wentOut(const QByteArray &command);
    // Whether a reply now would move the control (A B C D, M, L).
    bool follows(char control) const;
    // Whether a touch ends between fromMs and toMs from now.
    bool touchEndsWithin(qint64 fromMs, qint64 toMs) const;

    // OFF, by the button or Escape.
    void off();

    // Sliders.
    void wheel(char letter, int notches);
    void key(Target target, int qtKey);
    void trackPress(char letter, int direction);
    // A drag: the hand takes the thumb, then lets go at the value under it. Nothing is
    // sent when OFF came while it held, or when the slider went out of sight meanwhile.
    void dragPressed(char letter);
    void dragRelease(char letter, int hand);

    // Pop-up menus.
    void pick(Target popup, int row);

    // A key held down: its first press is key(); each repeat and the release come here.
    void keyRepeat(Target target, int qtKey);
    void keyReleased() { m_offSinceKeyDown = false; }
    void keyPressed() { m_offSinceKeyDown = false; }

    // The Session Player.
    Player player() const;
    bool enabled(Button button) const;
    // What the player shows: its status line, "lines done/lines" and the last command the
    // unit received.
    QString statusText() const;
    QString stateText() const;
    QString positionText() const;
    QString currentText() const;
    void playerOpened();
    void playerClosed();
    // The file's content; cancelled: the user chose nothing; unreadable: it could not be read.
    void load(const QByteArray &content, bool cancelled, bool unreadable);
    void press(Button button);
    void timePasses(int ms);
    qint64 nowMs() const { return m_nowMs; }
    int position() const { return m_pos; }

private:
    static bool isLevel(char letter) { return letter == 'A' || letter == 'B'; }
    // Continous, Throb and Thrust have no D.
    static bool showsD(int mode) { return mode != 2 && mode != 9 && mode != 10; }
    void setMode(int mode);
    static bool isSlider(Target t) { return t == SliderA || t == SliderB || t == SliderC || t == SliderD; }
    int &slot(char letter);
    void send(const QByteArray &command);
    void moveSlider(char letter, int to);
    void halt();
    void touched(char control);
    void releaseTouch();
    void thumbLetGo();
    qint64 now() const { return touchClock ? touchClock() : 0; }
    // A replay under way ends with K.
    void endRunning();
    bool underWay() const { return m_playerOpen && m_rules.underWay(); }
    void toLine(int index);
    void runDueLines();

    QByteArrayList m_expected;
    int m_commands = 0;
    int m_sessionLines = 0;
    bool m_connected = false;
    bool m_everConnected = false;
    int m_a = 0, m_b = 0, m_c = 50, m_d = 50;
    int m_mode = 0;
    int m_power = 0;
    bool m_offSinceKeyDown = false;
    QMap<char, qint64> m_until; // touched until then
    QMap<char, bool> m_pending; // the person's change has not gone out yet
    bool m_thumbTaken = false;  // the hand took the thumb of an enabled slider
    char m_held = 0;            // the thumb under the hand, while the panel takes it as held
    QMap<char, QByteArray> m_shown; // what the displays of C and D show
    char m_dragged = 0;        // the slider a hand holds
    bool m_dragEnded = false;  // ended under the hand, by OFF or by going out of sight

    bool m_playerOpen = false;
    travin::rules::Player m_rules;
    bool m_loadFailed = false; // the latest file chosen could not be played
    int m_unfinished = 0;      // the number of a last line without its line end
    travin::rules::SessionText m_file;
    int m_pos = 0;          // the due line; m_lines.size() once all are done
    int m_received = -1;    // the last line the unit received; -1 before any
    qint64 m_nowMs = 0;     // the player's clock
    qint64 m_dueMs = 0;     // when the due line goes out
    qint64 m_dueWaitMs = 0; // its wait, run again in full by Play
};
