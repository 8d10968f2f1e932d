// The event-stream parser on arbitrary bytes, cut into arbitrary reads, under a limit the
// input chooses: it must never crash, and the events (too-large marks included) must not
// depend on where the reads were cut.
#include "platform/SseParser.h"

#include <cstddef>
#include <cstdint>

namespace {

bool sameEvents(const QList<SseParser::Event> &a, const QList<SseParser::Event> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).type != b.at(i).type || a.at(i).data != b.at(i).data ||
            a.at(i).tooLarge != b.at(i).tooLarge)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte chooses the read sizes, the second the limit (0: the default one);
    // the rest is the stream.
    const uint8_t seed = data[0];
    const qsizetype limit = data[1] == 0 ? SseParser::DefaultMaxEventBytes : data[1];
    const QByteArray stream =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));

    SseParser whole(limit);
    QList<SseParser::Event> expected = whole.feed(stream);
    expected += whole.finish();

    SseParser pieces(limit);
    QList<SseParser::Event> events;
    qsizetype offset = 0;
    unsigned step = 0;
    while (offset < stream.size()) {
        const qsizetype length =
            qMin<qsizetype>(stream.size() - offset, 1 + ((seed >> (step % 8)) ^ step) % 7);
        events += pieces.feed(stream.mid(offset, length));
        offset += length;
        ++step;
    }
    events += pieces.finish();

    if (!sameEvents(expected, events))
        __builtin_trap();
    return 0;
}
