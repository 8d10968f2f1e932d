// The mirror's record reader on arbitrary bytes, as a hostile server could send them: it
// must never crash; a record it accepts carries the expected id and all four fields, and
// writing it out and reading it back gives the same record.
#include "history/MirrorRecord.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QUuid expected(QStringLiteral("0b7e6c1a-3f2d-4c59-9a8e-5d1f2e3c4b6a"));

    if (const auto record = MirrorRecord::decode(bytes, expected)) {
        if (record->id != expected || !record->createdAt || !record->prompt || !record->response)
            __builtin_trap();
        const auto again = MirrorRecord::decode(MirrorRecord::encode(*record), expected);
        if (!again || again->createdAt != record->createdAt || again->prompt != record->prompt ||
            again->response != record->response || again->conversationId != record->conversationId)
            __builtin_trap();
    }

    // The same bytes as a file name: a name it takes for a record's is exactly that name.
    const QString name = QString::fromUtf8(bytes);
    if (const auto id = MirrorRecord::idFromRecordName(name)) {
        if (MirrorRecord::recordName(*id) != name)
            __builtin_trap();
    }
    if (const auto id = MirrorRecord::idFromTombstoneName(name)) {
        if (MirrorRecord::tombstoneName(*id) != name)
            __builtin_trap();
    }
    return 0;
}
