#include "ActivityLog.h"

#include <QStringDecoder>

#include <algorithm>

namespace travin {

namespace {

// Large enough that the chunks' own cost is nothing, small enough that a new one is
// found at once; the allocation is mapped, so only what is written becomes resident.
constexpr qsizetype kChunkBytes = 256 * 1024;

} // namespace

ActivityLog::ActivityLog(QObject *parent)
    : QObject(parent)
{
}

void ActivityLog::append(QByteArrayView stamp, const QString &message)
{
    const QByteArray text = message.toUtf8();
    const qsizetype needed = stamp.size() + text.size() + 1;
    if (m_chunks.empty() || m_chunks.back().text.size() + needed > m_chunks.back().text.capacity()) {
        Chunk chunk;
        chunk.text.reserve(qMax(kChunkBytes, needed));
        chunk.firstRow = m_lines;
        m_chunks.push_back(std::move(chunk));
    }
    Chunk &chunk = m_chunks.back();
    chunk.starts.push_back(quint32(chunk.text.size()));
    chunk.text.append(stamp);
    chunk.text.append(text);
    chunk.text.append('\r');
    ++m_lines;
    emit appended(m_lines - 1);
}

void ActivityLog::clear()
{
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_lines = 0;
    emit cleared();
}

const ActivityLog::Chunk &ActivityLog::chunkOf(qsizetype row) const
{
    const auto after = std::upper_bound(m_chunks.begin(), m_chunks.end(), row,
                                        [](qsizetype r, const Chunk &c) { return r < c.firstRow; });
    return *(after - 1);
}

QByteArrayView ActivityLog::bytesOf(const Chunk &chunk, qsizetype index) const
{
    const qsizetype start = chunk.starts[std::size_t(index)];
    const qsizetype end = std::size_t(index) + 1 < chunk.starts.size() ? chunk.starts[std::size_t(index) + 1]
                                                                      : chunk.text.size();
    return QByteArrayView(chunk.text.constData() + start, end - start);
}

QString ActivityLog::line(qsizetype row) const
{
    if (row < 0 || row >= m_lines)
        return QString();
    const Chunk &chunk = chunkOf(row);
    return QString::fromUtf8(bytesOf(chunk, row - chunk.firstRow).chopped(1));
}

QString ActivityLog::lines(qsizetype first, qsizetype last) const
{
    first = qMax<qsizetype>(first, 0);
    last = qMin(last, m_lines - 1);
    if (first > last)
        return QString();
    QString out;
    const Chunk *firstChunk = &chunkOf(first);
    for (auto it = m_chunks.begin() + (firstChunk - m_chunks.data()); it != m_chunks.end(); ++it) {
        if (it->firstRow > last)
            break;
        const qsizetype from = qMax(first, it->firstRow) - it->firstRow;
        const qsizetype to = qMin<qsizetype>(last - it->firstRow, qsizetype(it->starts.size()) - 1);
        const qsizetype begin = it->starts[std::size_t(from)];
        const qsizetype end = bytesOf(*it, to).end() - it->text.constData();
        out += QString::fromUtf8(QByteArrayView(it->text.constData() + begin, end - begin));
    }
    return out;
}

QString ActivityLog::clipboardText() const
{
    qsizetype bytes = 0;
    for (const Chunk &chunk : m_chunks)
        bytes += chunk.text.size();
    // Decoded straight into place: UTF-8 never takes fewer bytes than UTF-16 code units.
    QString out(bytes, Qt::Uninitialized);
    QStringDecoder decoder(QStringDecoder::Utf8);
    QChar *end = out.data();
    for (const Chunk &chunk : m_chunks)
        end = decoder.appendToBuffer(end, chunk.text);
    out.truncate(end - out.constData());
    return out;
}

qsizetype ActivityLog::heldBytes() const
{
    qsizetype bytes = 0;
    for (const Chunk &chunk : m_chunks)
        bytes += chunk.text.capacity() + qsizetype(chunk.starts.capacity() * sizeof(quint32));
    return bytes;
}

} // namespace travin
