#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace travin {

// The leading decimal number of a field, read leniently: "12abc" is 12, "abc" and ""
// are 0, "-3" is -3, "3.9" is 3. Saturates instead of overflowing.
int leadingNumber(QByteArrayView field);

// Replies carry levels at twice the command scale; the fraction is cut toward zero.
constexpr int halve(int raw) { return raw / 2; }

// "MAX" at 100, "n%" from 1 to 99, "OFF" otherwise.
QString levelText(int level);

// Only printable ASCII (32..126) survives.
QString Clean(const QString &text);

// One status reply, as the unit reported it.
struct StatusReply
{
    int battery = 0;
    int levelA = 0; // halved
    int levelB = 0;
    int c = 0;
    int d = 0;
    int mode = 0;   // not checked against the mode table
    bool high = false;
    QString version; // already cleaned
};

// Exactly nine ":"-separated fields, or nothing.
std::optional<StatusReply> parseStatusReply(const QByteArray &line);

} // namespace travin
