#include "history/HistorySearch.h"

#include <cstring>

namespace {

using ByteSet = std::array<quint64, 4>;
using TrigramSet = std::array<quint64, 32>;
constexpr unsigned kTrigramBits = 32 * 64;

inline void addByte(ByteSet &set, uchar byte)
{
    set[byte >> 6] |= quint64(1) << (byte & 63);
}

inline unsigned trigramBit(const uchar *p)
{
    const quint32 value = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16;
    return (value * 2654435761u) >> (32 - 11); // 2^11 == kTrigramBits
}
static_assert(kTrigramBits == 1u << 11);

void summarise(const QByteArray &text, ByteSet &bytes, TrigramSet &trigrams)
{
    const auto *data = reinterpret_cast<const uchar *>(text.constData());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i)
        addByte(bytes, data[i]);
    for (qsizetype i = 0; i + 2 < size; ++i) {
        const unsigned bit = trigramBit(data + i);
        trigrams[bit >> 6] |= quint64(1) << (bit & 63);
    }
}

template <std::size_t N>
inline bool covers(const std::array<quint64, N> &set, const std::array<quint64, N> &wanted)
{
    quint64 missing = 0;
    for (std::size_t i = 0; i < N; ++i)
        missing |= wanted[i] & ~set[i];
    return missing == 0;
}

inline bool contains(const QByteArray &haystack, const QByteArray &needle)
{
    return memmem(haystack.constData(), size_t(haystack.size()), needle.constData(),
                  size_t(needle.size())) != nullptr;
}

} // namespace

SearchNeedle SearchNeedle::from(const QString &searchText)
{
    SearchNeedle needle;
    needle.text = searchText.toLower().toUtf8();
    summarise(needle.text, needle.bytes, needle.trigrams);
    return needle;
}

SearchableText SearchableText::from(const std::optional<QString> &prompt,
                                    const std::optional<QString> &response)
{
    SearchableText text;
    if (prompt) {
        text.prompt = prompt->toLower().toUtf8();
        text.hasPrompt = true;
        summarise(text.prompt, text.bytes, text.trigrams);
    }
    if (response) {
        text.response = response->toLower().toUtf8();
        text.hasResponse = true;
        summarise(text.response, text.bytes, text.trigrams);
    }
    return text;
}

bool SearchableText::matches(const SearchNeedle &needle) const
{
    if (!covers(bytes, needle.bytes))
        return false;
    // The byte set covers only the fields present: one byte is found exactly when it is in it.
    if (needle.text.size() == 1)
        return true;
    if (!covers(trigrams, needle.trigrams))
        return false;
    return (hasPrompt && contains(prompt, needle.text)) ||
           (hasResponse && contains(response, needle.text));
}
