#pragma once

// What the panel and travin3-guardian agree on. Plain C++: the guardian has no Qt.
namespace travin::guardian {

// Descriptors the guardian is started with: the panel's end of a socket pair, the port.
constexpr int kPanelFd = 0;
constexpr int kPortFd = 3;

// Panel to guardian, one byte each.
// The panel lets go of the port itself.
constexpr char kGoodbye = 'G';
// The panel's event loop has run: sent from a timer on its one thread, so a loop that
// stops turning stops the beats.
constexpr char kBeat = 'B';
// The panel is about to stop on purpose (Ctrl+Z), having sent K itself: no watchdog until
// the next beat. Its death still switches the unit off.
constexpr char kPause = 'P';

// Guardian to panel, one byte each.
// A beat was heard: the guardian itself still runs.
constexpr char kHeard = 'h';
// No beat came within kWatchdogMs: CR K CR has been written and drained.
constexpr char kSwitchedOff = 'W';

// How often the panel beats.
constexpr int kBeatMs = 250;
// The watchdog's bound: this long without a beat and the guardian switches the unit off,
// once per stall. Six beats: a loaded machine delays a timer by tens of milliseconds, and
// the longest step the panel takes on its thread, the drain of one command, is bounded at
// one second; a person who pressed OFF waits no longer than this for the unit to stop.
constexpr int kWatchdogMs = 1500;
// A guardian that has not answered a beat for this long is taken as lost. With the beat
// before it, a stopped guardian is noticed within kBeatMs + kAnswerMs: under a second.
constexpr int kAnswerMs = 650;
// The guardian gives up on a K the port does not take within this time (it exits with
// OffFailed): a line that will not drain, flow control held.
constexpr unsigned kOffGiveUpSeconds = 5;

// The bounds that must hold between each other, tied here rather than by a comment.
static_assert(kAnswerMs > kBeatMs, "a beat's answer has at least a beat's time to come");
static_assert(kBeatMs + kAnswerMs < 1000, "a stopped guardian is noticed within a second");
static_assert(kWatchdogMs >= 6 * kBeatMs, "a few late beats on a loaded machine are no stall");
// For tests only: the guardian takes its bound from this variable, in milliseconds, so a
// test does not wait a product's stall. The panel never sets it.
constexpr char kWatchdogVariable[] = "TRAVIN3_GUARDIAN_WATCHDOG_MS";

// Written to the port when the panel has gone or stalled without it: the first CR ends any
// command the panel left half written.
constexpr char kOff[] = {'\r', 'K', '\r'};

enum Exit : int {
    Goodbye = 0,    // the panel let go itself; nothing written at the end
    Misuse = 1,     // not started as the panel starts it
    PortGone = 2,   // the port hung up or failed; nothing written
    OffWritten = 3, // the panel died; CR K CR written and drained
    OffFailed = 4,  // the panel died or stalled; the port would not take CR K CR
};

} // namespace travin::guardian
