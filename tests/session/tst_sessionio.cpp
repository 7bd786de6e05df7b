#include "FailDevice.h"
#include "SessionFile.h"
#include "SessionRecorder.h"
#include "SessionWriter.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <thread>
#include <csignal>
#include <cstring>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace travin;
using travin::test::FailDevice;
using travin::test::FullDisk;

namespace {

SessionRead readBytes(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readSession(buffer);
}

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestSessionIo : public QObject
{
    Q_OBJECT

private slots:
    void validity_data();
    void validity();
    void reading_data();
    void reading();
    void commandSent_data();
    void commandSent();
    void readingInvalidUtf8();
    void readingStopsAtReadError();
    void readingFiles();
    void appendsToFile();
    void appendReportsFailure();
    void appendReportsDeviceFailure();
    void recorderStopsPastItsBound();
    void recorderKeepsWholeLines_data();
    void recorderKeepsWholeLines();
    void fileKeepsWholeLines();
    void closeWritesWhatWasHandedOver();
};

void TestSessionIo::validity_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("valid");
    QTest::newRow("0.01 K") << QByteArray("0.01 K\n2.37 A25\n") << true;
    QTest::newRow("0.01 k") << QByteArray("0.01 k\n") << true;
    QTest::newRow("abc K") << QByteArray("abc K\n") << true;
    QTest::newRow("space before comment") << QByteArray("0.01 K ;note\n") << false;
    QTest::newRow("comment") << QByteArray("0.01 K;note\n") << true;
    QTest::newRow("extra field") << QByteArray("0.01 K extra\n") << false;
    QTest::newRow("two spaces") << QByteArray("0.01  K\n") << false;
    QTest::newRow("K alone") << QByteArray("K\n") << false;
    QTest::newRow("empty file") << QByteArray("") << false;
    QTest::newRow("only comments") << QByteArray(";a\n\n;b\n") << false;
    QTest::newRow("comments before first line") << QByteArray("; recorded\n\n0.01 K\n") << true;
    QTest::newRow("all-space first line") << QByteArray("   \n0.01 K\n") << false;
    QTest::newRow("CRLF") << QByteArray("0.01 K\r\n1 A1\r\n") << true;
    QTest::newRow("CR") << QByteArray("0.01 K\r1 A1\r") << true;
    QTest::newRow("no line end") << QByteArray("0.01 K") << false;
    QTest::newRow("other command first") << QByteArray("0.01 A25\n0.01 K\n") << false;
    QTest::newRow("Kelvin sign") << QByteArray("0.01 \xE2\x84\xAA\n") << false;
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF" "0.01 K\n") << true;
}

void TestSessionIo::validity()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, valid);
    const SessionRead read = readBytes(content);
    QVERIFY(read.ok);
    QCOMPARE(isValidSession(read.lines), valid);
}

void TestSessionIo::reading_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("numbers"); // in the file, from 1
    QTest::addColumn<int>("unfinished");
    QTest::newRow("LF") << QByteArray("0.01 K\n2.37 A25\n") << QStringList{"0.01 K", "2.37 A25"}
                        << QList<int>{1, 2} << 0;
    QTest::newRow("CRLF") << QByteArray("0.01 K\r\n2.37 A25\r\n") << QStringList{"0.01 K", "2.37 A25"}
                          << QList<int>{1, 2} << 0;
    QTest::newRow("CR") << QByteArray("0.01 K\r2.37 A25\r") << QStringList{"0.01 K", "2.37 A25"}
                        << QList<int>{1, 2} << 0;
    QTest::newRow("mixed") << QByteArray("0.01 K\r\n2.37 A25\n1 H\r1 L\n")
                           << QStringList{"0.01 K", "2.37 A25", "1 H", "1 L"} << QList<int>{1, 2, 3, 4} << 0;
    // The writer ends every line: a last line without an end was cut short.
    QTest::newRow("cut short") << QByteArray("0.01 K\n2.37 A100\n1 A10") << QStringList{"0.01 K", "2.37 A100"}
                               << QList<int>{1, 2} << 3;
    QTest::newRow("cut short comment") << QByteArray("0.01 K\n;note") << QStringList{"0.01 K"} << QList<int>{1}
                                       << 0;
    QTest::newRow("comments and empty lines")
        << QByteArray("; header\n\n0.01 K ; first\n;\n\r\n2.37 A25;x;y\n\n")
        << QStringList{"0.01 K ", "2.37 A25"} << QList<int>{3, 6} << 0;
    QTest::newRow("spaces kept") << QByteArray("0.01 K\n   \n  1  A1 \n")
                                 << QStringList{"0.01 K", "   ", "  1  A1 "} << QList<int>{1, 2, 3} << 0;
    QTest::newRow("CR, CRLF and a CR in a line") << QByteArray("1 K\r\r\n2 A\rB\n")
                                                 << QStringList{"1 K", "2 A", "B"} << QList<int>{1, 3, 4} << 0;
    QTest::newRow("UTF-8") << QByteArray("1 \xC3\xA9\n") << QStringList{QString::fromUtf8("1 \u00e9")}
                           << QList<int>{1} << 0;
    // Byte-order marks: dropped at the start of a line (of the file, and of files joined
    // end to end), kept further into a line.
    QTest::newRow("marks at line starts")
        << QByteArray("\xEF\xBB\xBF" "0 K\n\xEF\xBB\xBF" "1 A1\n\xEF\xBB\xBF\xEF\xBB\xBF;note\n\xEF\xBB\xBF")
        << QStringList{"0 K", "1 A1"} << QList<int>{1, 2} << 0;
    QTest::newRow("mark inside a line") << QByteArray("0 K\n1 \xEF\xBB\xBF" "A1\n \xEF\xBB\xBF" "2 B2\n")
                                        << QStringList{"0 K", QString::fromUtf8("1 \uFEFFA1"),
                                                       QString::fromUtf8(" \uFEFF2 B2")}
                                        << QList<int>{1, 2, 3} << 0;
}

void TestSessionIo::reading()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, numbers);
    QFETCH(int, unfinished);
    const SessionRead read = readBytes(content);
    QVERIFY(read.ok);
    QCOMPARE(read.lines, lines);
    QCOMPARE(read.lineNumbers, numbers);
    QCOMPARE(read.unfinishedLine, unfinished);
}

void TestSessionIo::commandSent_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("command");
    const QStringList lowerFirst{"0.01 k", "1 k", "1 A5 extra", "1"};
    QTest::newRow("opening k is the session's K") << lowerFirst << 0 << "K";
    QTest::newRow("k later is not") << lowerFirst << 1 << "k";
    QTest::newRow("field 1") << lowerFirst << 2 << "A5";
    QTest::newRow("no field 1") << lowerFirst << 3 << "";
    QTest::newRow("past the end") << lowerFirst << 4 << "";
    QTest::newRow("opening K") << QStringList{"0.01 K"} << 0 << "K";
    QTest::newRow("opening other") << QStringList{"0.01 a5"} << 0 << "a5";
}

void TestSessionIo::commandSent()
{
    QFETCH(QStringList, lines);
    QFETCH(int, index);
    QFETCH(QString, command);
    QCOMPARE(commandAt(lines, index), command);
}

void TestSessionIo::readingInvalidUtf8()
{
    const SessionRead read = readBytes("0.01 K\n\xFF\xFE A\xC3\n\xC3\n1 B\n");
    QVERIFY(read.ok);
    QCOMPARE(read.lines.size(), 4);
    QCOMPARE(read.lines.at(0), QStringLiteral("0.01 K"));
    QVERIFY(read.lines.at(1).contains(QChar::ReplacementCharacter));
    QVERIFY(read.lines.at(1).endsWith(QStringLiteral(" A") + QChar(QChar::ReplacementCharacter)));
    QCOMPARE(read.lines.at(2), QString(QChar::ReplacementCharacter));
    QCOMPARE(read.lines.at(3), QStringLiteral("1 B"));
}

void TestSessionIo::readingStopsAtReadError()
{
    FailDevice device("0.01 K\n2.37 A25\n1 H\n", 16);
    QVERIFY(device.open(QIODevice::ReadOnly));
    const SessionRead read = readSession(device);
    QVERIFY(!read.ok);
    QCOMPARE(read.error, QStringLiteral("simulated read failure"));
    QCOMPARE(read.lines, (QStringList{"0.01 K", "2.37 A25"}));
}

void TestSessionIo::readingFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("s.tsf"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("0.01 K\n2.37 A25\n");
    }
    const SessionRead good = readSessionFile(path);
    QVERIFY(good.ok);
    QCOMPARE(good.lines, (QStringList{"0.01 K", "2.37 A25"}));

    const SessionRead missing = readSessionFile(dir.filePath(QStringLiteral("missing.tsf")));
    QVERIFY(!missing.ok);
    QVERIFY(missing.missing);
    QVERIFY(!missing.error.isEmpty());
    QVERIFY(missing.lines.isEmpty());
    // A folder is refused before it is opened.
    const SessionRead folder = readSessionFile(dir.path());
    QVERIFY(!folder.ok);
    QCOMPARE(folder.refusal, SessionRead::Refusal::Folder);
    QVERIFY(folder.lines.isEmpty());
}

void TestSessionIo::appendsToFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("s.tsf"));

    AppendResult result = appendSessionLine(path, QStringLiteral("0.01 K"));
    QVERIFY2(result.ok, qPrintable(result.error));
    result = appendSessionLine(path, QStringLiteral("2.37 A25"));
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(fileContent(path), QByteArray("0.01 K\n2.37 A25\n"));

    // Half a line left by a failure that could not be taken back: the next line
    // starts on its own.
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("1 A1");
    }
    result = appendSessionLine(path, QStringLiteral("0 K"));
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(fileContent(path), QByteArray("0.01 K\n2.37 A25\n1 A1\n0 K\n"));
    const SessionRead read = readSessionFile(path);
    QCOMPARE(read.lines, (QStringList{"0.01 K", "2.37 A25", "1 A1", "0 K"}));
}

void TestSessionIo::appendReportsFailure()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const AppendResult missingFolder =
        appendSessionLine(dir.filePath(QStringLiteral("gone/s.tsf")), QStringLiteral("0.01 K"));
    QVERIFY(!missingFolder.ok);
    QVERIFY(!missingFolder.error.isEmpty());

    // A named pipe with no reader is refused at once (a blocking open would wait for a
    // reader for ever), and never emptied.
    const QString pipe = dir.filePath(QStringLiteral("pipe.tsf"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const AppendResult &refused : {appendSessionLine(pipe, QStringLiteral("0.01 K")), emptySessionFile(pipe)}) {
        QVERIFY(!refused.ok);
        QCOMPARE(refused.error, QStringLiteral("it is a named pipe (FIFO), not a regular file"));
    }
    QVERIFY(QFileInfo(pipe).isFile() == false && QFileInfo::exists(pipe));

    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    // A device is never written: it could hold the writer (a terminal) or eat the lines.
    const AppendResult full = appendSessionLine(QStringLiteral("/dev/full"), QStringLiteral("0.01 K"));
    QVERIFY(!full.ok);
    QCOMPARE(full.error, QStringLiteral("it is a device, not a regular file"));
}

void TestSessionIo::appendReportsDeviceFailure()
{
    FailDevice device(QByteArray(), 4);
    QVERIFY(device.open(QIODevice::WriteOnly));
    const AppendResult result = appendSessionLine(device, QStringLiteral("2.37 A25"));
    QVERIFY(!result.ok);
    QCOMPARE(result.error, QStringLiteral("simulated write failure"));
}

// A disk that takes nothing: kMaxPendingLines wait in memory; the next command ends the
// recording, saying from which line the file is incomplete, and drops nothing unsaid.
// Once the disk moves, every line that waited is written, in order.
void TestSessionIo::recorderStopsPastItsBound()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bound.tsf"));
    auto gate = std::make_shared<QSemaphore>();
    auto open = std::make_shared<std::atomic<bool>>(false);
    const auto opener = qScopeGuard([gate, open] {
        *open = true;
        gate->release(1);
    });
    SessionRecorder recorder;
    recorder.appendLine = [gate, open](const QString &file, const QString &line) {
        if (!*open)
            gate->acquire();
        return appendSessionLine(file, line);
    };
    QList<SessionRecorder::FileResult> results;
    connect(&recorder, &SessionRecorder::fileResult, this,
            [&results](const SessionRecorder::FileResult &r) { results << r; });
    recorder.linkOpened();
    QVERIFY(recorder.start(path, 0));
    constexpr int bound = SessionRecorder::kMaxPendingLines;
    for (int i = 0; i < bound; ++i)
        recorder.write(QStringLiteral("A%1").arg(i % 101), qint64(i + 1) * 10'000);
    QCOMPARE(recorder.pendingLines(), bound);
    QCOMPARE(recorder.state(), SessionRecorder::State::Recording);
    QVERIFY(results.isEmpty());

    recorder.write(QStringLiteral("K"), qint64(bound + 1) * 10'000);
    QCOMPARE(recorder.state(), SessionRecorder::State::Idle);
    QCOMPARE(results.size(), 1);
    QVERIFY(results.first().overflowed);
    QCOMPARE(results.first().firstLost, bound + 1);
    QCOMPARE(results.first().path, path);
    QCOMPARE(recorder.pendingLines(), bound);

    *open = true;
    gate->release(1);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.pendingLines(), 0, 60000);
    QCOMPARE(results.size(), 1); // nothing failed
    const QStringList lines = readSessionFile(path).lines;
    QCOMPARE(lines.size(), bound);
    for (int i = 0; i < bound; ++i)
        QCOMPARE(lines.at(i), QStringLiteral("0.01 A%1").arg(i % 101));
}

void TestSessionIo::recorderKeepsWholeLines_data()
{
    QTest::addColumn<bool>("canCut");
    QTest::newRow("failed line taken back") << true;
    QTest::newRow("failed line cannot be taken back") << false;
}

// The disk fills after n bytes, for every n across the first two lines; then room is
// made and a third line is written. The times give the waits of the worked example.
void TestSessionIo::recorderKeepsWholeLines()
{
    QFETCH(bool, canCut);
    constexpr qint64 start = 1000'000'000;
    for (qint64 n = 0; n <= 18; ++n) {
        const QByteArray at = "disk full after " + QByteArray::number(n) + " bytes";
        FullDisk disk(n);
        disk.canCut = canCut;
        SessionRecorder recorder;
        // The writer's thread uses the disk while a line is being written; the test looks
        // at it only once every line handed over has been answered.
        recorder.appendLine = [&disk](const QString &, const QString &line) {
            return appendSessionLine(disk, line, [&disk](qint64 size) { return disk.cutTo(size); });
        };
        recorder.emptyFile = [&disk](const QString &) {
            disk.file.clear();
            return AppendResult{true, {}};
        };
        QList<SessionRecorder::FileResult> results;
        connect(&recorder, &SessionRecorder::fileResult, this,
                [&results](const SessionRecorder::FileResult &r) { results << r; });
        bool drained = true; // every line written has left the writer in time
        const auto write = [&](const char *command, qint64 at) {
            results.clear();
            recorder.write(QString::fromLatin1(command), at);
            drained = QTest::qWaitFor([&recorder] { return recorder.pendingLines() == 0; }) && drained;
            return results.value(0);
        };
        recorder.linkOpened();
        QVERIFY(recorder.start(QStringLiteral("disk.tsf"), start));

        // Each line whole or not at all; a line after a lost one carries its time.
        const bool k = n >= 7;
        const bool a = n >= (k ? 17 : 10);
        const QByteArray kLine = "0.01 K\n";
        const QByteArray aLine = k ? "2.37 A100\n" : "2.38 A100\n";
        const QByteArray bLine = a ? "1.53 B40\n" : k ? "3.9 B40\n" : "3.91 B40\n";

        SessionRecorder::FileResult result = write("K", start + 4'000);
        QVERIFY2(drained, at);
        QCOMPARE(recorder.pendingLines(), 0);
        QVERIFY2(result.failed == !k, at);
        QVERIFY2(result.firstFailure == !k, at);
        const QByteArray afterK = k ? kLine : QByteArray();
        if (canCut)
            QVERIFY2(disk.file == afterK, at + ": " + disk.file);
        QCOMPARE(recorder.statusText(), k ? QStringLiteral("RECORDING") : QStringLiteral("NOT SAVING"));

        result = write("A100", start + 2'372'000);
        QVERIFY2(drained, at);
        QVERIFY2(result.failed == !a, at);
        QVERIFY2(result.firstFailure == (k && !a), at); // told once per run of failures
        QVERIFY2(result.recovered == (!k && a), at);
        const QByteArray afterA = afterK + (a ? aLine : QByteArray());
        if (canCut)
            QVERIFY2(disk.file == afterA, at + ": " + disk.file);
        QCOMPARE(recorder.statusText(), a ? QStringLiteral("RECORDING") : QStringLiteral("NOT SAVING"));

        disk.capacity = 1000;
        result = write("B40", start + 3'905'000);
        QVERIFY2(drained, at);
        QVERIFY2(!result.failed, at);
        QVERIFY2(result.recovered == !a, at);
        QVERIFY2(result.unsaved == (a ? 0 : k ? 1 : 2), at);
        QCOMPARE(recorder.statusText(), QStringLiteral("RECORDING"));
        if (canCut) {
            QVERIFY2(disk.file == afterA + bLine, at + ": " + disk.file);
        } else {
            // What was cut off stays, but the new line stands on a line of its own.
            QVERIFY2(disk.file.startsWith(afterA) && disk.file.endsWith(bLine), at + ": " + disk.file);
            const qsizetype before = disk.file.size() - bLine.size();
            QVERIFY2(before == 0 || disk.file.at(before - 1) == '\n', at + ": " + disk.file);
        }
    }
}

// The same on a real file, which the system stops at n bytes (a file size limit stands
// in for a full disk): what is left is whole lines, and the reason is the system's.
void TestSessionIo::fileKeepsWholeLines()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit original{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &original) == 0);
    const QByteArray lines[] = {"0.01 K\n", "2.37 A100\n", "1.53 B40\n"};
    for (rlim_t n = 0; n <= 17; ++n) {
        const QByteArray at = "file limit " + QByteArray::number(qint64(n));
        const QString path = dir.filePath(QStringLiteral("limit%1.tsf").arg(qint64(n)));
        QByteArray expected;
        for (const QByteArray &line : lines) {
            rlimit limited = original;
            limited.rlim_cur = n;
            QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
            const AppendResult result = appendSessionLine(path, QString::fromLatin1(line.chopped(1)));
            QVERIFY(setrlimit(RLIMIT_FSIZE, &original) == 0);
            const bool fits = expected.size() + line.size() <= qsizetype(n);
            QVERIFY2(result.ok == fits, at + " " + line);
            if (fits)
                expected += line;
            else
                QVERIFY2(result.error == QString::fromLocal8Bit(std::strerror(EFBIG)), qPrintable(result.error));
            QVERIFY2(fileContent(path) == expected || (expected.isEmpty() && !QFile::exists(path)),
                     at + ": " + fileContent(path));
        }
        const AppendResult after = appendSessionLine(path, QStringLiteral("1 H"));
        QVERIFY2(after.ok, qPrintable(after.error));
        QVERIFY2(fileContent(path) == expected + "1 H\n", at + ": " + fileContent(path));
    }
#else
    QSKIP("needs a file size limit");
#endif
}

// Closing (Quit) right after lines were handed over writes every one of them before the
// writer's thread ends: it leaves once nothing is queued, never only because it was asked
// to close. The first line's write is held until close() is under way: until the window's
// thread sleeps in it, its request to close made.
void TestSessionIo::closeWritesWhatWasHandedOver()
{
    QSemaphore inFirstLine;
    QSemaphore firstLine;
    std::mutex mutex;
    QStringList written;
    SessionWriter writer(
        [&](const QString &, const QString &line) {
            if (line.trimmed().endsWith(QLatin1String(" K"))) {
                inFirstLine.release();
                firstLine.acquire();
            }
            const std::lock_guard<std::mutex> lock(mutex);
            written << line.trimmed();
            return AppendResult{true, {}};
        },
        [](const QString &) { return AppendResult{true, {}}; });
    writer.begin(1, QStringLiteral("closing.tsf"));
    writer.append(1, QStringLiteral("closing.tsf"), 0, 10'000, QStringLiteral("K"));
    writer.append(1, QStringLiteral("closing.tsf"), 10'000, 20'000, QStringLiteral("A5"));
    writer.append(1, QStringLiteral("closing.tsf"), 20'000, 30'000, QStringLiteral("B7"));

    QVERIFY(inFirstLine.tryAcquire(1, 10'000)); // the writer holds the first line, and no lock
    // The window's thread (this one) is this process's first; it sleeps only in close().
    const QString stat = QStringLiteral("/proc/self/task/%1/stat").arg(::getpid());
    std::atomic<bool> closeCalled{false};
    std::atomic<bool> sawSleep{false};
    std::thread releaser([&] {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10'000) {
            if (closeCalled) {
                QFile file(stat);
                const QByteArray fields = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                const qsizetype at = fields.lastIndexOf(')');
                if (at >= 0 && fields.size() > at + 2 && fields.at(at + 2) == 'S') {
                    sawSleep = true;
                    break;
                }
            }
            std::this_thread::yield();
        }
        firstLine.release();
    });
    closeCalled = true;
    const bool closed = writer.close();
    releaser.join();
    QVERIFY(sawSleep);
    QVERIFY(closed);
    const std::lock_guard<std::mutex> lock(mutex);
    QCOMPARE(written, (QStringList{"0.01 K", "0.01 A5", "0.01 B7"}));
}

QTEST_GUILESS_MAIN(TestSessionIo)
#include "tst_sessionio.moc"
