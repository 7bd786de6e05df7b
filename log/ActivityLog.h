#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <vector>

namespace travin {

// The lines of the Activity Log, held compactly: the text of each line in UTF-8 with its
// carriage return, in chunks of a fixed size, and where each line starts. A week of
// polling (over a million lines) costs little more than its text, appending stays the
// same cost however long the log is, and the whole log is the chunks laid end to end.
class ActivityLog : public QObject
{
    Q_OBJECT

public:
    explicit ActivityLog(QObject *parent = nullptr);

    // One line, without its line end; the log gives it its carriage return.
    void append(QByteArrayView stamp, const QString &message);
    void append(const QString &line) { append({}, line); }
    void clear();

    qsizetype size() const { return m_lines; }
    bool isEmpty() const { return m_lines == 0; }
    QString line(qsizetype row) const;
    // Rows first..last (inclusive), each ended by a carriage return.
    QString lines(qsizetype first, qsizetype last) const;
    // The whole log with carriage-return line ends, as Copy puts it on the clipboard.
    QString clipboardText() const;
    // Bytes held for the text and the line starts.
    qsizetype heldBytes() const;

signals:
    void appended(qsizetype row);
    void cleared();

private:
    struct Chunk
    {
        QByteArray text;
        std::vector<quint32> starts; // of its lines, within text
        qsizetype firstRow = 0;
    };
    const Chunk &chunkOf(qsizetype row) const;
    QByteArrayView bytesOf(const Chunk &chunk, qsizetype index) const;

    std::vector<Chunk> m_chunks;
    qsizetype m_lines = 0;
};

} // namespace travin
