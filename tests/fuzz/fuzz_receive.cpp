// Arbitrary bytes from the unit, cut into pieces as a serial line would, through the
// command channel's receive path (buffer, line split, the 4 KiB drop) and what the panel
// does with each piece and line (the log's rendering, the reply parser). Every input
// gets a fresh channel. Nothing may crash, and each piece must bring exactly the lines
// and the drop that the plain statement of the receive rules (ReceiveModel) gives, and
// leave the same bytes waiting, never more than 4 KiB.
#include "CommandChannel.h"
#include "HexShow.h"
#include "ReceiveModel.h"
#include "Require.h"
#include "StatusReply.h"

#include <QCoreApplication>

#include <cstdint>
#include <memory>

namespace {

using travin::fuzz::ReceiveModel;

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
    ReceiveModel model;
    QList<ReceiveModel::Event> events;
    qsizetype rendered = 0;
    QObject::connect(&channel, &travin::CommandChannel::pieceArrived, &channel, [&](const QByteArray &piece) {
        rendered += travin::HexShow(QString::fromLatin1(piece)).size();
    });
    QObject::connect(&channel, &travin::CommandChannel::lineArrived, &channel, [&](const QByteArray &line) {
        events.append({false, line});
        if (const auto reply = travin::parseStatusReply(line))
            REQUIRE(reply->version == travin::Clean(reply->version));
    });
    QObject::connect(&channel, &travin::CommandChannel::overflowDropped, &channel, [&](qsizetype bytes) {
        REQUIRE(channel.pending().isEmpty());
        events.append({true, QByteArray(bytes, '\0')}); // only the count is told
    });

    // The first byte picks how the rest is cut into pieces; a piece may be long, so the
    // drop is reached too.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const int pieceSize = size > 0 ? 1 + (data[0] % 64) * (data[0] >= 192 ? 97 : 1) : 1;
    for (qsizetype at = 1; at < bytes.size(); at += pieceSize) {
        const QByteArray piece = bytes.mid(at, pieceSize);
        QList<ReceiveModel::Event> expected = model.receive(piece);
        for (ReceiveModel::Event &event : expected) {
            if (event.dropped)
                event.bytes.fill('\0');
        }
        channel.receive(piece);
        // Each piece's lines and drop, exactly, and what waits for the rest of its line.
        REQUIRE(events == expected);
        REQUIRE(channel.pending() == model.pending);
        REQUIRE(channel.pending().size() <= ReceiveModel::kMaxPending);
        events.clear();
    }
    REQUIRE(rendered >= bytes.size() - 1);
    REQUIRE(!channel.timeOutTimer()->isActive());
    return 0;
}
