#pragma once

// What the panel and travin3-guardian agree on. Plain C++: the guardian has no Qt.
namespace travin::guardian {

// Descriptors the guardian is started with: the panel's end of a socket pair, the port.
constexpr int kPanelFd = 0;
constexpr int kPortFd = 3;
// Sent by the panel when it lets go of the port itself.
constexpr char kGoodbye = 'G';
// Written to the port when the panel has gone without it: the first CR ends any command
// the panel left half written.
constexpr char kOff[] = {'\r', 'K', '\r'};

enum Exit : int {
    Goodbye = 0,    // the panel let go itself; nothing written
    Misuse = 1,     // not started as the panel starts it
    PortGone = 2,   // the port hung up or failed; nothing written
    OffWritten = 3, // the panel died; CR K CR written and drained
    OffFailed = 4,  // the panel died; the port would not take CR K CR
};

} // namespace travin::guardian
