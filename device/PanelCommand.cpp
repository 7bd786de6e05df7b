#include "PanelCommand.h"

namespace travin {

namespace {

struct Range
{
    char16_t letter;
    int low;
    int high;
};

constexpr Range kValueCommands[] = {
    {u'A', 0, 100}, {u'B', 0, 100}, {u'C', 2, 98}, {u'D', 2, 98}, {u'M', 0, 13}};

} // namespace

bool isPanelCommand(QStringView command)
{
    if (command.isEmpty())
        return false;
    const char16_t letter = command.front().unicode();
    const QStringView digits = command.mid(1);
    if (digits.isEmpty())
        return letter == u'K' || letter == u'L' || letter == u'H' || letter == u'V';
    // "0" alone, otherwise no leading zero; at most three digits, so no overflow.
    if (digits.size() > 3 || (digits.size() > 1 && digits.front() == u'0'))
        return false;
    int value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    for (const Range &range : kValueCommands) {
        if (range.letter == letter)
            return value >= range.low && value <= range.high;
    }
    return false;
}

} // namespace travin
