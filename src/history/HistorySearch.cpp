#include "history/HistorySearch.h"

#include <QThread>
#include <QtConcurrent>
#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// Key space of the lists: single bytes, then byte pairs, then hashed byte triples.
constexpr quint32 kPairBase = 256;
constexpr quint32 kTripleBase = kPairBase + 65536;
constexpr unsigned kTripleBits = 17;
// The key table's first size; it doubles whenever it would be more than half full.
constexpr std::size_t kFirstTableSize = 1024;

inline quint32 pairKey(const uchar *p)
{
    // The bytes 0x61 0x62 give 256 + 0x6162 = 25186. Every pair has a key of its own, which is why
    // a pair's list needs no check against the text.
    return kPairBase + (quint32(p[0]) << 8 | p[1]);
}

inline quint32 tripleKey(const uchar *p)
{
    const quint32 value = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16;
    // Keeps the top 17 bits of the 32-bit product. Different triples can share a key, which can
    // only add false candidates, never lose a match.
    return kTripleBase + ((value * 2654435761u) >> (32 - kTripleBits));
}

// The key's first place in a table of `size` places (a power of two): the top bits of a
// multiplicative hash, as neighbouring keys differ in their low bits.
inline std::size_t tablePlace(quint32 key, std::size_t size)
{
    return std::size_t((key * 2654435761u) >> (32 - std::countr_zero(size)));
}

inline bool contains(const char *haystack, qsizetype size, const QByteArray &needle)
{
    // Searches by length, not up to a terminator: a prompt is followed directly by its response in
    // the same buffer, and the search must stop at the field's end.
    return size >= needle.size() &&
           memmem(haystack, size_t(size), needle.constData(), size_t(needle.size())) != nullptr;
}

inline quint64 loadWord(const quint8 *p)
{
    // Copied rather than read through a cast pointer, since a byte buffer promises no alignment
    // for a 64-bit word. storeWord uses the same byte order, so the words read back equal those
    // written.
    quint64 word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

inline void storeWord(quint8 *p, quint64 word)
{
    std::memcpy(p, &word, sizeof word);
}

} // namespace

void SlotSet::intersect(const SlotSet &other)
{
    const std::size_t common = std::min(m_words.size(), other.m_words.size());
    for (std::size_t w = 0; w < common; ++w)
        m_words[w] &= other.m_words[w];
    // Slots beyond the end of `other` count as absent from it. With three words here and two
    // there, the third becomes 0; the size of this set stays the same.
    std::fill(m_words.begin() + std::ptrdiff_t(common), m_words.end(), 0);
}

bool SlotSet::isEmpty() const
{
    return std::all_of(m_words.cbegin(), m_words.cend(), [](quint64 w) { return w == 0; });
}

qsizetype SlotSet::count() const
{
    qsizetype n = 0;
    for (quint64 w : m_words)
        n += std::popcount(w);
    return n;
}

// The slots of one key: increasing slot deltas as LEB128 integers, or, once that is
// smaller, a bitmap of 64-bit words (stored in the same bytes).
struct HistorySearchIndex::Posting {
    std::vector<quint8> data;
    quint32 count = 0;
    quint32 last = 0; // the highest slot added
    bool dense = false;

    // Slots must arrive in increasing order: the delta is unsigned, and a repeat is only
    // recognised when it directly follows the same slot.
    void add(Slot slot)
    {
        if (count != 0 && slot == last)
            return; // the record holds the key more than once
        if (dense) {
            setBit(slot);
        } else {
            // The first delta is the slot itself. A delta of 300 is stored as 0xAC 0x02: the low
            // seven bits with the continuation bit set, then the rest.
            quint32 delta = count == 0 ? slot : slot - last;
            while (delta >= 0x80) {
                data.push_back(quint8(delta | 0x80));
                delta >>= 7;
            }
            data.push_back(quint8(delta));
        }
        last = slot;
        ++count;
        // Slots 0 to 8 take nine one-byte deltas, but a bitmap up to slot 8 takes 8 bytes, so the
        // ninth add switches. The switch is one way; later adds set bits.
        if (!dense && data.size() > bitmapBytes(last))
            densify();
    }

    static std::size_t bitmapBytes(Slot highest) { return (std::size_t(highest >> 6) + 1) * 8; }

    void setBit(Slot slot)
    {
        const std::size_t byte = std::size_t(slot >> 6) * 8;
        // Grows only as far as the slot's own word, with zeros for any words skipped. A bitmap can
        // therefore be shorter than the set it is later combined with.
        if (byte + 8 > data.size())
            data.resize(byte + 8, 0);
        storeWord(data.data() + byte, loadWord(data.data() + byte) | quint64(1) << (slot & 63));
    }

    // Valid only before densify(), as it reads the bytes as deltas. A running sum restores the
    // slots: 0x05 0xAC 0x02 gives 5, then 305.
    template <typename F> void forEachSparse(F &&f) const
    {
        const quint8 *p = data.data();
        const quint8 *end = p + data.size();
        quint32 slot = 0;
        while (p < end) {
            quint32 delta = 0;
            unsigned shift = 0;
            quint8 byte;
            do {
                byte = *p++;
                delta |= quint32(byte & 0x7f) << shift;
                shift += 7;
            } while (byte & 0x80);
            slot += delta;
            f(slot);
        }
    }

    void densify()
    {
        // Built apart from `data`, because the deltas are still being read while the bits are set.
        std::vector<quint8> bitmap(bitmapBytes(last), 0);
        forEachSparse([&bitmap](Slot slot) {
            quint8 *word = bitmap.data() + std::size_t(slot >> 6) * 8;
            storeWord(word, loadWord(word) | quint64(1) << (slot & 63));
        });
        data = std::move(bitmap);
        dense = true;
    }

    // Writes this list into `set` (sized for every slot), replacing its content.
    void fill(SlotSet &set) const
    {
        std::vector<quint64> &words = set.words();
        if (dense) {
            const std::size_t n = std::min(words.size(), data.size() / 8);
            for (std::size_t w = 0; w < n; ++w)
                words[w] = loadWord(data.data() + w * 8);
            std::fill(words.begin() + std::ptrdiff_t(n), words.end(), 0);
        } else {
            std::fill(words.begin(), words.end(), 0);
            // Writes without a bounds check, so the set must already reach the highest slot of
            // this list.
            forEachSparse([&words](Slot slot) { words[slot >> 6] |= quint64(1) << (slot & 63); });
        }
    }

    // Keeps only the slots of `set` that are in this list; `scratch` is reused memory.
    void intersectInto(SlotSet &set, SlotSet &scratch) const
    {
        std::vector<quint64> &words = set.words();
        if (dense) {
            const std::size_t n = std::min(words.size(), data.size() / 8);
            for (std::size_t w = 0; w < n; ++w)
                words[w] &= loadWord(data.data() + w * 8);
            std::fill(words.begin() + std::ptrdiff_t(n), words.end(), 0);
            return;
        }
        // Gives the scratch set the same size as `set` before fill() writes to it; it may come in
        // empty or hold the previous list.
        scratch.words().assign(words.size(), 0);
        fill(scratch);
        set.intersect(scratch);
    }
};

HistorySearchIndex::HistorySearchIndex() = default;

// Defined here, where Posting is a complete type; destroying or moving the lists needs its
// definition.
HistorySearchIndex::~HistorySearchIndex() = default;
HistorySearchIndex::HistorySearchIndex(HistorySearchIndex &&) noexcept = default;
HistorySearchIndex &HistorySearchIndex::operator=(HistorySearchIndex &&) noexcept = default;

QByteArray HistorySearchIndex::fold(const QString &text)
{
    // Each UTF-16 unit on its own in UTF-8's one- to three-byte form, the two halves of a
    // surrogate pair included: every unit starts with a lead byte and goes on with
    // continuation bytes only, so a byte substring is exactly a substring of units, the
    // way QString compares (a lone surrogate in a search text included).
    const QString lower = text.toLower();
    // Counted on the lowered text, whose length can differ from the original. The buffer starts
    // uninitialized, so this count and the loop that writes must use the same limits: U+00E9 takes
    // two bytes in both, U+20AC three.
    qsizetype size = 0;
    for (const QChar c : lower) {
        const char16_t u = c.unicode();
        size += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    }
    QByteArray folded(size, Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(folded.data());
    for (const QChar c : lower) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            *out++ = uchar(u);
        } else if (u < 0x800) {
            *out++ = uchar(0xc0 | u >> 6);
            *out++ = uchar(0x80 | (u & 0x3f));
        } else {
            *out++ = uchar(0xe0 | u >> 12);
            *out++ = uchar(0x80 | (u >> 6 & 0x3f));
            *out++ = uchar(0x80 | (u & 0x3f));
        }
    }
    return folded;
}

QString HistorySearchIndex::unfold(QByteArrayView folded, qsizetype units)
{
    QString text(std::min(units, folded.size()), Qt::Uninitialized);
    QChar *out = text.data();
    const auto *p = reinterpret_cast<const uchar *>(folded.data());
    const uchar *end = p + folded.size();
    qsizetype n = 0;
    // fold() writes one lead byte and its continuation bytes per unit.
    while (n < text.size() && p < end) {
        const uchar lead = *p;
        const qsizetype length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : 3;
        if (end - p < length)
            break;
        if (length == 1)
            out[n++] = QChar(lead);
        else if (length == 2)
            out[n++] = QChar(char16_t((lead & 0x1f) << 6 | (p[1] & 0x3f)));
        else
            out[n++] = QChar(char16_t((lead & 0x0f) << 12 | (p[1] & 0x3f) << 6 | (p[2] & 0x3f)));
        p += length;
    }
    text.truncate(n);
    return text;
}

HistorySearchIndex::Slot HistorySearchIndex::add(const std::optional<QString> &prompt,
                                                 const std::optional<QString> &response)
{
    Text text;
    text.hasPrompt = prompt.has_value();
    text.hasResponse = response.has_value();
    const QByteArray foldedPrompt = prompt ? fold(*prompt) : QByteArray();
    const QByteArray foldedResponse = response ? fold(*response) : QByteArray();
    text.promptSize = quint32(foldedPrompt.size());
    text.folded.reserve(foldedPrompt.size() + foldedResponse.size());
    text.folded.append(foldedPrompt).append(foldedResponse);
    return addFolded(std::move(text));
}

HistorySearchIndex::Slot HistorySearchIndex::addFolded(Text text)
{
    // The next slot is the current number of texts, so slots only grow, as the lists require.
    // Indexing reads the folded bytes before the text is moved into its place.
    const Slot slot = Slot(m_texts.size());
    const auto *data = reinterpret_cast<const uchar *>(text.folded.constData());
    // The two fields are indexed apart: a sequence across their border is in neither.
    indexField(data, text.promptSize, slot);
    indexField(data + text.promptSize, text.folded.size() - text.promptSize, slot);
    m_texts.push_back(std::move(text));
    m_live.set(slot);
    ++m_liveCount;
    return slot;
}

void HistorySearchIndex::indexField(const uchar *data, qsizetype size, Slot slot)
{
    // A field of five bytes adds five single keys, four pairs and three triples; the tests keep
    // the longer sequences inside the field.
    for (qsizetype i = 0; i < size; ++i) {
        posting(data[i]).add(slot);
        if (i + 1 < size)
            posting(pairKey(data + i)).add(slot);
        if (i + 2 < size)
            posting(tripleKey(data + i)).add(slot);
    }
}

HistorySearchIndex::Posting &HistorySearchIndex::posting(quint32 key)
{
    if (2 * (m_postings.size() + 1) > m_table.size())
        growTable();
    const std::size_t mask = m_table.size() - 1;
    const quint64 tag = quint64(key + 1) << 32;
    for (std::size_t place = tablePlace(key, m_table.size());; place = (place + 1) & mask) {
        quint64 &entry = m_table[place];
        if (entry == 0) {
            entry = tag | quint32(m_postings.size());
            return m_postings.emplace_back();
        }
        if ((entry & ~quint64(0xffffffff)) == tag)
            return m_postings[quint32(entry)];
    }
}

const HistorySearchIndex::Posting *HistorySearchIndex::findPosting(quint32 key) const
{
    if (m_table.empty())
        return nullptr;
    const std::size_t mask = m_table.size() - 1;
    const quint64 tag = quint64(key + 1) << 32;
    for (std::size_t place = tablePlace(key, m_table.size());; place = (place + 1) & mask) {
        const quint64 entry = m_table[place];
        if (entry == 0)
            return nullptr;
        if ((entry & ~quint64(0xffffffff)) == tag)
            return &m_postings[quint32(entry)];
    }
}

void HistorySearchIndex::growTable()
{
    std::vector<quint64> old = std::move(m_table);
    m_table.assign(std::max(kFirstTableSize, 2 * old.size()), 0);
    const std::size_t mask = m_table.size() - 1;
    for (const quint64 entry : old) {
        if (entry == 0)
            continue;
        std::size_t place = tablePlace(quint32(entry >> 32) - 1, m_table.size());
        while (m_table[place] != 0)
            place = (place + 1) & mask;
        m_table[place] = entry;
    }
}

void HistorySearchIndex::remove(Slot slot)
{
    if (slot >= m_texts.size() || !m_live.test(slot))
        return;
    // Frees the text but leaves the slot in the lists, where finding it would mean walking them.
    // candidates() masks such slots out with m_live, and the number isn't given to another record
    // before a compaction or clear.
    m_texts[slot] = Text();
    m_live.reset(slot);
    --m_liveCount;
}

void HistorySearchIndex::clear()
{
    m_texts.clear();
    m_live = SlotSet();
    m_liveCount = 0;
    m_table.clear();
    m_table.shrink_to_fit();
    m_postings.clear();
    m_postings.shrink_to_fit();
}

bool HistorySearchIndex::wantsCompaction() const
{
    const qsizetype dead = slotCount() - m_liveCount;
    // With 3000 slots, 1400 live ones leave 1600 dead, enough to compact; 1600 live ones leave
    // 1400, which is not. The floor of 1024 keeps small indexes from being rebuilt often.
    return dead >= 1024 && dead > m_liveCount;
}

std::vector<HistorySearchIndex::Slot> HistorySearchIndex::compact()
{
    // Maps old slots to new ones, with kNoSlot for removed records. If slot 1 of four is dead, the
    // result is 0, kNoSlot, 1, 2: the order of the live records is kept. Callers must translate
    // every slot they hold.
    std::vector<Slot> renumbered(m_texts.size(), kNoSlot);
    // Texts and live bits are moved out before clear() wipes them. The texts are already folded,
    // so only the lists are built again.
    std::vector<Text> texts = std::move(m_texts);
    const SlotSet live = std::move(m_live);
    clear();
    m_texts.reserve(std::size_t(live.count()));
    for (std::size_t old = 0; old < texts.size(); ++old) {
        if (live.test(Slot(old)))
            renumbered[old] = addFolded(std::move(texts[old]));
    }
    squeeze();
    return renumbered;
}

void HistorySearchIndex::squeeze()
{
    for (Posting &p : m_postings)
        p.data.shrink_to_fit();
    m_postings.shrink_to_fit();
    m_texts.shrink_to_fit();
}

bool HistorySearchIndex::matchesText(const Text &text, const QByteArray &needle)
{
    const char *data = text.folded.constData();
    // Each field is searched apart, so a prompt ending in "ab" and a response starting with "cd"
    // don't match "bc". This keeps the result in line with how the fields are indexed.
    return (text.hasPrompt && contains(data, text.promptSize, needle)) ||
           (text.hasResponse &&
            contains(data + text.promptSize, text.folded.size() - text.promptSize, needle));
}

bool HistorySearchIndex::matches(Slot slot, const QByteArray &needle) const
{
    return slot < m_texts.size() && matchesText(m_texts[slot], needle);
}

SlotSet HistorySearchIndex::find(const QByteArray &needle, const SlotSet *within,
                                 const SlotSet *known) const
{
    return check(candidates(needle, within, known), needle);
}

HistorySearchIndex::Candidates HistorySearchIndex::candidates(const QByteArray &needle,
                                                              const SlotSet *within,
                                                              const SlotSet *known) const
{
    Candidates candidates;
    SlotSet &result = candidates.mayMatch;
    result = SlotSet(slotCount());
    // An empty needle yields no candidates rather than all records, so a caller that wants the
    // full list must handle that case itself.
    if (needle.isEmpty())
        return candidates;
    const auto *data = reinterpret_cast<const uchar *>(needle.constData());
    const qsizetype size = needle.size();

    // The lists the needle's sequences are on; one missing rules out every record.
    std::vector<const Posting *> lists;
    if (size == 1) {
        lists.push_back(findPosting(data[0]));
    } else if (size == 2) {
        lists.push_back(findPosting(pairKey(data)));
    } else {
        for (qsizetype i = 0; i + 2 < size; ++i)
            lists.push_back(findPosting(tripleKey(data + i)));
    }
    if (std::find(lists.cbegin(), lists.cend(), nullptr) != lists.cend())
        return candidates;
    // Ordering by count puts the cheapest start first. The tie on the address brings equal
    // pointers together, which unique() needs: "aaaa" looks up the triple "aaa" twice, and
    // colliding triples also share a list.
    std::sort(lists.begin(), lists.end(), [](const Posting *a, const Posting *b) {
        return a->count < b->count || (a->count == b->count && a < b);
    });
    lists.erase(std::unique(lists.begin(), lists.end()), lists.end());

    // The shortest list first, then the others cut it down.
    lists.front()->fill(result);
    // Slots outside `within` are dropped without a look at their text, so it must hold every
    // record that could match, such as the matches of a shorter text that this needle extends.
    if (within)
        result.intersect(*within);
    result.intersect(m_live);
    SlotSet scratch;
    for (std::size_t i = 1; i < lists.size() && !result.isEmpty(); ++i)
        lists[i]->intersectInto(result, scratch);

    // One or two bytes: the list is exact. Longer: the lists only say the sequences occur
    // somewhere (and triples share hashed lists), so each candidate not known to match is
    // searched.
    if (size > 2) {
        candidates.unchecked = result;
        std::vector<quint64> &words = candidates.unchecked.words();
        // Records in `known` stay in mayMatch but are not searched, so they must be certain
        // matches, such as those of a longer text that contains this needle. Slots past the end of
        // `known` remain to be checked.
        if (known) {
            const std::size_t n = std::min(words.size(), known->words().size());
            for (std::size_t w = 0; w < n; ++w)
                words[w] &= ~known->words()[w];
        }
        candidates.unchecked.forEach(
            [&](Slot slot) { candidates.uncheckedBytes += m_texts[slot].folded.size(); });
    }
    return candidates;
}

SlotSet HistorySearchIndex::check(Candidates candidates, const QByteArray &needle) const
{
    SlotSet &result = candidates.mayMatch;
    candidates.unchecked.forEach([&](Slot slot) {
        if (!matches(slot, needle))
            result.reset(slot);
    });
    // `result` is a reference to a member, so a plain return would copy the set.
    return std::move(result);
}

HistorySearchIndex::Check HistorySearchIndex::snapshot(Candidates candidates,
                                                       const QByteArray &needle) const
{
    Check check;
    check.m_needle = needle;
    check.m_slots = std::move(candidates.mayMatch);
    check.m_bytes = candidates.uncheckedBytes;
    check.m_unchecked.reserve(std::size_t(candidates.unchecked.count()));
    // Each text is copied along with its slot, so the check no longer touches the index, and later
    // adds, removals or renumbering there don't change what it reads.
    candidates.unchecked.forEach(
        [&](Slot slot) { check.m_unchecked.emplace_back(slot, m_texts[slot]); });
    return check;
}

std::optional<SlotSet> HistorySearchIndex::Check::run(const std::atomic<bool> *stop) const
{
    // How many candidates are searched between two looks at `stop` (a few hundred KB of
    // text for records of a usual size).
    constexpr std::size_t kStride = 64;
    // Reading the texts is the whole cost of a large check (a pasted phrase of common words
    // reads every text: 220 MB at 100,000 records), so it is shared out between the cores,
    // a part of at least kPartBytes each; a small check stays on the calling thread.
    const auto parts = std::size_t(
        std::clamp<qsizetype>(m_bytes / kPartBytes, 1, std::max(1, QThread::idealThreadCount())));
    std::vector<std::vector<Slot>> misses(parts);
    std::atomic<bool> stopped = false;
    const auto checkPart = [&](std::size_t part) {
        const std::size_t begin = m_unchecked.size() * part / parts;
        const std::size_t end = m_unchecked.size() * (part + 1) / parts;
        for (std::size_t i = begin; i < end; ++i) {
            if ((i - begin) % kStride == 0 && (stopped.load(std::memory_order_relaxed) ||
                                               (stop && stop->load(std::memory_order_relaxed)))) {
                stopped = true;
                return;
            }
            if (!matchesText(m_unchecked[i].second, m_needle))
                misses[part].push_back(m_unchecked[i].first);
        }
    };
    if (parts == 1) {
        checkPart(0);
    } else {
        std::vector<std::size_t> partNumbers(parts);
        std::iota(partNumbers.begin(), partNumbers.end(), std::size_t(0));
        QtConcurrent::blockingMap(partNumbers, checkPart);
    }
    if (stopped)
        return std::nullopt;
    SlotSet result = m_slots;
    for (const std::vector<Slot> &part : misses) {
        for (const Slot slot : part)
            result.reset(slot);
    }
    return result;
}
