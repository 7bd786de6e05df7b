#pragma once

#include <memory>

#include <QByteArrayView>
#include <QString>
#include <QList>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QDateTime;
class QIODevice;

namespace travin {

// A session file holds one line per recorded command: "<wait> <command>", the
// wait in seconds (to the hundredth) since the previous line. A file counts as a
// session only when its first line sends "K".

inline constexpr char kSessionFilter[] = QT_TRANSLATE_NOOP("SessionFile", "Session File (*.tsf)");

// Recording. The recorder keeps LastEntry in microseconds since the epoch.
// Hundredths to wait before a command sent at nowMicros: ceil((now - last) / 10 ms).
qint64 waitHundredths(qint64 lastEntryMicros, qint64 nowMicros);
// LastEntry after writing at nowMicros: nowMicros rounded up to the hundredth.
qint64 nextLastEntry(qint64 nowMicros);
// "0", "0.01", "2.5", "12.37", "-1.5": never an exponent, never a trailing zero.
QString formatWait(qint64 hundredths);
// "2.37 A25", without line end.
QString sessionLine(qint64 hundredths, const QString &command);
// The poll "V" (any case) is never recorded.
bool isPollCommand(const QString &command);

struct AppendResult
{
    bool ok = false;
    QString error;
};
// Writes line and an LF at the end of an open device, whole or not at all, so a full
// disk never leaves half a command for the next line to be glued onto. A device that
// can be read gets an LF first when its last byte is not one; a write that fails part
// way is taken back with cutBack(the size before), when given.
AppendResult appendSessionLine(QIODevice &device, const QString &line,
                               const std::function<bool(qint64 size)> &cutBack = {});
// Opens path for appending (created if missing, never truncated), writes, closes. A
// failure is told in the system's words ("No space left on device"); what is not a
// regular file (a named pipe, a device, a folder) is refused without waiting on it.
AppendResult appendSessionLine(const QString &path, const QString &line);
// Creates path, or empties it when it exists, so a new recording is never mixed with
// what the file held before; refuses what is not a regular file, as above.
AppendResult emptySessionFile(const QString &path);

// A session file is UTF-8 text, and a byte-order mark (EF BB BF) is no part of its text:
// marks at the start of a line are dropped, so the one an editor puts at the start of the
// file goes, and so do the marks of files joined end to end, where an editor shows the
// line as it reads without them. A mark further into a line is a character of the line
// (a wait or a command holding one is not what it looks like, and is read as such).
QByteArrayView withoutByteOrderMarks(QByteArrayView line);

// Reading. Lines end in LF, CRLF or CR. A last line without a line end is not read:
// the writer ends every line, so it is a line cut short (A10 of A100); the reader tells
// its number. Comments (from ';') are dropped, lines that are then empty skipped; every
// other line is kept as it stands.
//
// The largest file read. A line is about 10 bytes; a day of dense use, a command every
// quarter second for 24 hours, is some 350,000 lines or 3.5 MB. A bound this size keeps
// what the panel holds small (the guardian's K after a crash waits for the system to
// free it) and takes a 100 MB file or an endless device off the table before reading.
inline constexpr qint64 kMaxSessionBytes = 4 * 1024 * 1024;

struct SessionProfile;

struct SessionRead
{
    // Why a file was not read at all: it is not a regular file (opening a pipe or a
    // device for reading can wait for ever), it is too large, or it cannot be reached.
    enum class Refusal { None, Folder, Pipe, Device, Socket, NotRegular, TooLarge, Grew, LinkLoop };

    QStringList lines;
    QList<int> lineNumbers; // each kept line's number in the file, counted from 1
    int unfinishedLine = 0; // the number of a last line left unread for want of a line end
    bool ok = false;
    QString error;
    Refusal refusal = Refusal::None;
    qint64 size = 0;      // the file's size in bytes, as found
    bool missing = false; // the file does not exist
    // What the session will do, worked out on the reader's thread with the lines (its cost
    // grows with the file); none when the file was not read whole.
    std::shared_ptr<const SessionProfile> profile;
};
// Reads the open device to its end, at most kMaxSessionBytes; on a read error ok is
// false and lines holds what came before it.
SessionRead readSession(QIODevice &device);
// Refuses what is not a regular file (symbolic links to one are followed) and what is
// larger than kMaxSessionBytes, before reading; never waits on a pipe or device, also one
// put in the file's place while it is opened. May wait on a slow disk: call it off the
// window's thread.
SessionRead readSessionFile(const QString &path);
// The plain sentence that says why the file named name was refused; empty when it was not.
QString refusalText(const SessionRead &read, const QString &name);

// Splits at every separator; two separators in a row give an empty field.
QStringList Split64(const QString &line, const QString &separator = QStringLiteral(" "));
bool isValidSession(const QStringList &lines);

// Playback. The wait is the leading decimal number of field 0, in whole
// milliseconds, 0 when absent or negative, saturating at the qint64 maximum.
qint64 waitMillis(const QString &line);
// waitMillis taken as at most about 31 years, so that due times summed over a session
// stay in range: what the player schedules and the profile draws.
qint64 cappedWaitMs(const QString &line);
// waitMillis clamped to what a single-shot timer takes.
int timerWaitMs(const QString &line);
// Field 1, the text that is sent; empty when there is none.
QString commandOf(const QString &line);
// The command kept line index sends: field 1, except that the opening line's "k",
// which the validity test accepts as the session's K, is sent as "K".
QString commandAt(const QStringList &lines, qsizetype index);
// A session's length: its waits summed exactly, rounded to whole seconds.
qint64 CountSession(const QStringList &lines);
// Text after the first space (the whole line when it has none).
QString DisplayCommand(const QString &line);
// "hh:mm:ss", hours growing past two digits as needed; negative shows as zero.
QString showTime(qint64 seconds);

// "Travin Session 2019-11-05-953.tsf" for 2019-11-05 09:05:03.
QString suggestedSessionName(const QDateTime &localTime);

} // namespace travin
