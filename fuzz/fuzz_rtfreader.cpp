// The RTF reader on arbitrary bytes: it must never crash, hang or read out of bounds, and
// the text it returns never outgrows its input.
#include "output/RtfReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QString> text = RtfReader::plainText(bytes);
    if (text && text->size() > bytes.size())
        __builtin_trap();
    if (text) {
        // Unpaired surrogates never come out.
        for (qsizetype i = 0; i < text->size(); ++i) {
            const QChar c = text->at(i);
            if (c.isHighSurrogate()) {
                if (i + 1 >= text->size() || !text->at(i + 1).isLowSurrogate())
                    __builtin_trap();
                ++i;
            } else if (c.isLowSurrogate()) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
