#include "SessionFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDevice>
#include <QIODevice>
#include <QLocale>
#include <QScopeGuard>
#include <QtNumeric>

#include "PrivateFile.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace travin {

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
constexpr qint64 kMicrosPerHundredth = 10000;

// Integer division rounding toward plus infinity (C++ division truncates).
qint64 ceilDiv(qint64 value, qint64 divisor)
{
    qint64 q = value / divisor;
    if (value % divisor > 0)
        ++q;
    return q;
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The leading decimal number of text in milliseconds; 0 when there is none or
// it is negative. Digits are accumulated with saturation, so any length is safe.
qint64 leadingMillis(QStringView text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool anyDigit = false;
    qint64 whole = 0;
    for (; i < n && isAsciiDigit(text[i]); ++i) {
        anyDigit = true;
        const int d = text[i].unicode() - u'0';
        whole = whole > (kMax - d) / 10 ? kMax : whole * 10 + d;
    }
    qint64 fraction = 0;
    if (i < n && text[i] == u'.') {
        ++i;
        int taken = 0;
        for (; i < n && isAsciiDigit(text[i]); ++i) {
            anyDigit = true;
            if (taken < 3) {
                fraction = fraction * 10 + (text[i].unicode() - u'0');
                ++taken;
            }
        }
        for (; taken < 3; ++taken)
            fraction *= 10;
    }
    if (!anyDigit || negative)
        return 0;
    return whole > (kMax - fraction) / 1000 ? kMax : whole * 1000 + fraction;
}

QString decodeLine(QByteArrayView raw)
{
    QString line = QString::fromUtf8(raw);
    const qsizetype comment = line.indexOf(u';');
    if (comment >= 0)
        line.truncate(comment);
    return line;
}

} // namespace

QByteArrayView withoutByteOrderMarks(QByteArrayView line)
{
    constexpr QByteArrayView mark("\xEF\xBB\xBF");
    while (line.startsWith(mark))
        line = line.sliced(mark.size());
    return line;
}

qint64 waitHundredths(qint64 lastEntryMicros, qint64 nowMicros)
{
    qint64 elapsed = 0;
    if (qSubOverflow(nowMicros, lastEntryMicros, &elapsed))
        elapsed = nowMicros < lastEntryMicros ? kMin : kMax;
    return ceilDiv(elapsed, kMicrosPerHundredth);
}

qint64 nextLastEntry(qint64 nowMicros)
{
    const qint64 hundredths = ceilDiv(nowMicros, kMicrosPerHundredth);
    if (hundredths > kMax / kMicrosPerHundredth)
        return (kMax / kMicrosPerHundredth) * kMicrosPerHundredth;
    return hundredths * kMicrosPerHundredth;
}

QString formatWait(qint64 hundredths)
{
    // Magnitude as unsigned so that the qint64 minimum has one too.
    const quint64 magnitude = hundredths < 0 ? 0 - quint64(hundredths) : quint64(hundredths);
    const quint64 whole = magnitude / 100;
    const quint64 fraction = magnitude % 100;
    QString text = hundredths < 0 ? QStringLiteral("-") : QString();
    text += QString::number(whole);
    if (fraction == 0)
        return text;
    if (fraction % 10 == 0)
        return text + u'.' + QString::number(fraction / 10);
    return text + u'.' + QStringLiteral("%1").arg(fraction, 2, 10, QLatin1Char('0'));
}

QString sessionLine(qint64 hundredths, const QString &command)
{
    return formatWait(hundredths) + u' ' + command;
}

bool isPollCommand(const QString &command)
{
    return command == u"V" || command == u"v";
}

namespace {

// Appends line whole or not at all. With useErrno the failure is told by the system's
// own text for the error of the failing call, which Qt's text does not always carry.
AppendResult appendWhole(QIODevice &device, const QString &line, const std::function<bool(qint64)> &cutBack,
                         bool useErrno)
{
    QByteArray bytes = line.toUtf8() + '\n';
    const bool randomAccess = !device.isSequential();
    const qint64 before = randomAccess ? device.size() : -1;
    // Half a line left by an earlier failure that could not be taken back: the new
    // line must not be glued onto it.
    if (before > 0 && device.isReadable()) {
        char last = '\n';
        if (device.seek(before - 1) && device.read(&last, 1) == 1 && last != '\n')
            bytes.prepend('\n');
    }
    if (randomAccess)
        device.seek(before);

    auto failed = [&](int systemError) -> AppendResult {
        const QString error = useErrno && systemError != 0 ? QString::fromLocal8Bit(std::strerror(systemError))
                                                           : device.errorString();
        if (cutBack && before >= 0)
            cutBack(before);
        return {false, error};
    };
    // Devices may take part of a write; only -1 (or no progress) is a failure.
    qint64 done = 0;
    while (done < bytes.size()) {
        errno = 0;
        const qint64 n = device.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return failed(errno);
        done += n;
    }
    if (auto *file = qobject_cast<QFileDevice *>(&device)) {
        errno = 0;
        if (!file->flush() || file->error() != QFileDevice::NoError)
            return failed(errno);
    }
    return {true, QString()};
}

} // namespace

AppendResult appendSessionLine(QIODevice &device, const QString &line, const std::function<bool(qint64)> &cutBack)
{
    return appendWhole(device, line, cutBack, false);
}

AppendResult appendSessionLine(const QString &path, const QString &line)
{
    // Never waits on what the name leads to: a named pipe, a device or a folder is
    // refused without being opened for writing.
    const OpenedFile opened = openForAppend(path);
    if (!opened.ok())
        return {false, opened.error};
    QFile file;
    // Unbuffered, so a failing write is seen at once, with its errno; read as well (when
    // allowed), to see how the file ends.
    const QIODevice::OpenMode mode = (::fcntl(opened.fd, F_GETFL) & O_ACCMODE) == O_RDWR
                                         ? QIODevice::ReadWrite
                                         : QIODevice::WriteOnly;
    if (!file.open(opened.fd, mode | QIODevice::Append | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        return {false, file.errorString()};
    }
    AppendResult result = appendWhole(file, line, [&file](qint64 size) { return file.resize(size); }, true);
    file.close();
    if (result.ok && file.error() != QFileDevice::NoError)
        result = {false, file.errorString()};
    return result;
}

AppendResult emptySessionFile(const QString &path)
{
    const OpenedFile opened = openForAppend(path);
    if (!opened.ok())
        return {false, opened.error};
    AppendResult result{true, QString()};
    if (::ftruncate(opened.fd, 0) != 0)
        result = {false, QString::fromLocal8Bit(std::strerror(errno))};
    ::close(opened.fd);
    return result;
}

namespace {

// Takes the bytes of a whole file apart into its kept lines.
void parseSession(QByteArray data, SessionRead &result)
{
    qsizetype start = 0;
    int number = 0;
    const qsizetype size = data.size();
    while (start < size) {
        ++number;
        qsizetype end = start;
        while (end < size && data.at(end) != '\n' && data.at(end) != '\r')
            ++end;
        const QString line = decodeLine(withoutByteOrderMarks(QByteArrayView(data).sliced(start, end - start)));
        if (end == size) {
            if (!line.isEmpty())
                result.unfinishedLine = number;
            break;
        }
        if (!line.isEmpty()) {
            result.lines.append(line);
            result.lineNumbers.append(number);
        }
        start = end + 1;
        if (data.at(end) == '\r' && start < size && data.at(start) == '\n')
            ++start;
    }
}

SessionRead refused(SessionRead::Refusal why, qint64 size = 0)
{
    SessionRead result;
    result.refusal = why;
    result.size = size;
    return result;
}

SessionRead failed(int systemError)
{
    if (systemError == ELOOP)
        return refused(SessionRead::Refusal::LinkLoop);
    SessionRead result;
    result.error = QString::fromLocal8Bit(std::strerror(systemError));
    result.missing = systemError == ENOENT;
    return result;
}

// What the file is, by its mode; None for a regular file, the only kind read.
SessionRead::Refusal kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return SessionRead::Refusal::None;
    if (S_ISDIR(mode))
        return SessionRead::Refusal::Folder;
    if (S_ISFIFO(mode))
        return SessionRead::Refusal::Pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return SessionRead::Refusal::Device;
    if (S_ISSOCK(mode))
        return SessionRead::Refusal::Socket;
    return SessionRead::Refusal::NotRegular;
}

} // namespace

SessionRead readSession(QIODevice &device)
{
    SessionRead result;
    result.ok = true;
    QByteArray data;
    char chunk[16384];
    // One byte past the bound tells a file that is too large.
    while (data.size() <= kMaxSessionBytes) {
        const qint64 want = qMin<qint64>(sizeof chunk, kMaxSessionBytes + 1 - data.size());
        const qint64 got = device.read(chunk, want);
        if (got < 0) {
            result.ok = false;
            result.error = device.errorString();
            break;
        }
        if (got == 0)
            break;
        data.append(chunk, got);
    }
    if (data.size() > kMaxSessionBytes)
        return refused(SessionRead::Refusal::Grew, data.size());
    result.size = data.size();
    parseSession(std::move(data), result);
    return result;
}

SessionRead readSessionFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // Looked at before it is opened: opening a pipe or a device for reading may wait, or
    // never end.
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return failed(errno);
    if (const SessionRead::Refusal kind = kindOf(info.st_mode); kind != SessionRead::Refusal::None)
        return refused(kind);
    if (info.st_size > kMaxSessionBytes)
        return refused(SessionRead::Refusal::TooLarge, info.st_size);

    // Without waiting, and looked at again once open: a pipe put in the file's place in
    // between opens at once here and is refused below, unread.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    if (::fstat(fd, &info) != 0)
        return failed(errno);
    if (const SessionRead::Refusal kind = kindOf(info.st_mode); kind != SessionRead::Refusal::None)
        return refused(kind);
    if (info.st_size > kMaxSessionBytes)
        return refused(SessionRead::Refusal::TooLarge, info.st_size);

    SessionRead result;
    result.ok = true;
    // A file that grows while it is read stops at one byte past the bound.
    QByteArray data(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype have = 0;
    for (;;) {
        if (have == data.size()) {
            if (have > kMaxSessionBytes)
                break;
            data.resize(qMin<qsizetype>(have * 2 + 4096, kMaxSessionBytes + 1));
        }
        const ssize_t got = ::read(fd, data.data() + have, size_t(data.size() - have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result.ok = false;
            result.error = QString::fromLocal8Bit(std::strerror(errno));
            break;
        }
        if (got == 0)
            break;
        have += got;
    }
    data.truncate(have);
    if (have > kMaxSessionBytes)
        return refused(SessionRead::Refusal::Grew, have);
    result.size = have;
    parseSession(std::move(data), result);
    return result;
}

QString refusalText(const SessionRead &read, const QString &name)
{
    auto tr = [](const char *text) { return QCoreApplication::translate("SessionFile", text); };
    const QString limit = QLocale().formattedDataSize(kMaxSessionBytes, 0, QLocale::DataSizeTraditionalFormat);
    switch (read.refusal) {
    case SessionRead::Refusal::None:
        return QString();
    case SessionRead::Refusal::Folder:
        return tr("%1 is a folder, not a session file.").arg(name);
    case SessionRead::Refusal::Pipe:
        return tr("%1 is a named pipe, not a session file: only regular files are read.").arg(name);
    case SessionRead::Refusal::Device:
        return tr("%1 is a device, not a session file: only regular files are read.").arg(name);
    case SessionRead::Refusal::Socket:
        return tr("%1 is a socket, not a session file: only regular files are read.").arg(name);
    case SessionRead::Refusal::NotRegular:
        return tr("%1 is not a regular file: only regular files are read.").arg(name);
    case SessionRead::Refusal::TooLarge:
        return tr("%1 is too large for a session file (%2; at most %3 are read).")
            .arg(name, QLocale().formattedDataSize(read.size, 1, QLocale::DataSizeTraditionalFormat), limit);
    case SessionRead::Refusal::Grew:
        return tr("%1 grew past %2 while it was read; a session file is at most %2.").arg(name, limit);
    case SessionRead::Refusal::LinkLoop:
        return tr("%1 is a link that leads round in a circle; there is no file to read.").arg(name);
    }
    return QString();
}

QStringList Split64(const QString &line, const QString &separator)
{
    if (separator.isEmpty())
        return {line};
    return line.split(separator, Qt::KeepEmptyParts);
}

bool isValidSession(const QStringList &lines)
{
    if (lines.isEmpty())
        return false;
    const QStringList fields = Split64(lines.first());
    // Plain ASCII comparison: a Unicode case fold would let the Kelvin sign pass.
    return fields.size() == 2 && (fields.at(1) == u"K" || fields.at(1) == u"k");
}

qint64 cappedWaitMs(const QString &line)
{
    constexpr qint64 kLongestWaitMs = 1'000'000'000'000;
    return qMin(waitMillis(line), kLongestWaitMs);
}

qint64 waitMillis(const QString &line)
{
    const qsizetype space = line.indexOf(u' ');
    return leadingMillis(space < 0 ? QStringView(line) : QStringView(line).left(space));
}

int timerWaitMs(const QString &line)
{
    return int(qMin<qint64>(waitMillis(line), std::numeric_limits<int>::max()));
}

QString commandOf(const QString &line)
{
    const QStringList fields = Split64(line);
    return fields.size() > 1 ? fields.at(1) : QString();
}

QString commandAt(const QStringList &lines, qsizetype index)
{
    if (index < 0 || index >= lines.size())
        return QString();
    const QString command = commandOf(lines.at(index));
    return index == 0 && command == u"k" ? QStringLiteral("K") : command;
}

qint64 CountSession(const QStringList &lines)
{
    qint64 totalMillis = 0;
    for (const QString &line : lines) {
        if (qAddOverflow(totalMillis, waitMillis(line), &totalMillis))
            return kMax / 1000;
    }
    return totalMillis / 1000 + (totalMillis % 1000 >= 500 ? 1 : 0);
}

QString DisplayCommand(const QString &line)
{
    const qsizetype space = line.indexOf(u' ');
    return space < 0 ? line : line.mid(space + 1);
}

QString showTime(qint64 seconds)
{
    const qint64 t = qMax<qint64>(seconds, 0);
    const QLatin1Char zero('0');
    return QStringLiteral("%1:%2:%3")
        .arg(t / 3600, 2, 10, zero)
        .arg(t % 3600 / 60, 2, 10, zero)
        .arg(t % 60, 2, 10, zero);
}

QString suggestedSessionName(const QDateTime &localTime)
{
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    const QLatin1Char zero('0');
    return QStringLiteral("Travin Session %1-%2-%3-%4%5%6.tsf")
        .arg(date.year(), 4, 10, zero)
        .arg(date.month(), 2, 10, zero)
        .arg(date.day(), 2, 10, zero)
        .arg(time.hour())
        .arg(time.minute())
        .arg(time.second());
}

} // namespace travin
