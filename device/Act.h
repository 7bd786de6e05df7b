#pragma once

#include <QtGlobal>

namespace travin {

// What asked for a command. Every command on its way to the unit names one, so that the
// gate can refuse a command asked for before the latest OFF or letting go.
struct Act
{
    enum class Source { Program, User, SessionLine };

    Source source = Source::Program;
    quint64 epoch = 0; // the epoch in force when the act began

    static Act program() { return {}; }
    static Act user(quint64 epoch) { return {Source::User, epoch}; }
    static Act sessionLine(quint64 epoch) { return {Source::SessionLine, epoch}; }
};

// Which act the program is handling now: the user's press, key or wheel notch being
// delivered, or the one whose button or key is still held.
class ActSource
{
public:
    virtual ~ActSource() = default;
    virtual Act current() const = 0;
};

} // namespace travin
