// Arbitrary bytes from the unit, cut into pieces as a serial line would, through the
// command channel's receive path (buffer, line split, overflow drop) and what the panel
// does with each piece and line (the log's rendering, the reply parser). Every input
// gets a fresh channel. Nothing may crash, and no byte may be lost or made up: the lines,
// the dropped bytes and what is left over add up to the input.
#include "CommandChannel.h"
#include "HexShow.h"
#include "StatusReply.h"

#include <QCoreApplication>

#include <cstdint>
#include <memory>

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void setUp()
{
    static int argc = 1;
    static char name[] = "fuzz_receive";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (setUp(), true);
    (void)ready;

    travin::CommandChannel channel;
    QByteArray joined;
    qsizetype dropped = 0;
    qsizetype rendered = 0;
    QObject::connect(&channel, &travin::CommandChannel::pieceArrived, &channel, [&](const QByteArray &piece) {
        rendered += travin::HexShow(QString::fromLatin1(piece)).size();
    });
    QObject::connect(&channel, &travin::CommandChannel::lineArrived, &channel, [&](const QByteArray &line) {
        require(line.endsWith('\n') && line.count('\n') == 1);
        joined += line;
        if (const auto reply = travin::parseStatusReply(line))
            require(reply->version == travin::Clean(reply->version));
    });
    QObject::connect(&channel, &travin::CommandChannel::overflowDropped, &channel, [&](qsizetype bytes) {
        require(bytes > travin::CommandChannel::kMaxPending);
        require(channel.pending().isEmpty());
        dropped += bytes;
        joined += QByteArray(bytes, '\0'); // stands in for what was dropped, to count it
    });

    // The first byte picks how the rest is cut into pieces; a piece may be long, so the
    // overflow is reached too.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const int pieceSize = size > 0 ? 1 + (data[0] % 64) * (data[0] >= 192 ? 97 : 1) : 1;
    for (qsizetype at = 1; at < bytes.size(); at += pieceSize)
        channel.receive(bytes.mid(at, pieceSize));

    const QByteArray input = bytes.mid(1);
    require(!channel.pending().contains('\n'));
    require(channel.pending().size() <= travin::CommandChannel::kMaxPending);
    require(joined.size() + channel.pending().size() == input.size());
    require(rendered >= input.size());
    if (dropped == 0)
        require(joined + channel.pending() == input);
    require(!channel.timeOutTimer()->isActive());
    return 0;
}
