#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <bit>
#include <optional>
#include <utility>
#include <vector>

// A set of record slots, one bit each. Bits past the end read as clear.
class SlotSet {
public:
    SlotSet() = default;
    explicit SlotSet(qsizetype size) : m_words(std::size_t((size + 63) / 64), 0) {}

    bool test(quint32 slot) const
    {
        const std::size_t word = slot >> 6;
        return word < m_words.size() && (m_words[word] >> (slot & 63) & 1) != 0;
    }
    void set(quint32 slot)
    {
        const std::size_t word = slot >> 6;
        if (word >= m_words.size())
            m_words.resize(word + 1, 0);
        m_words[word] |= quint64(1) << (slot & 63);
    }
    void reset(quint32 slot)
    {
        const std::size_t word = slot >> 6;
        if (word < m_words.size())
            m_words[word] &= ~(quint64(1) << (slot & 63));
    }
    // Keeps only the slots that are also in `other`.
    void intersect(const SlotSet &other);
    bool isEmpty() const;
    qsizetype count() const;
    // Calls `f(slot)` for every slot in the set, in increasing order.
    template <typename F> void forEach(F &&f) const
    {
        for (std::size_t w = 0; w < m_words.size(); ++w) {
            quint64 bits = m_words[w];
            while (bits != 0) {
                f(quint32(w * 64 + unsigned(std::countr_zero(bits))));
                bits &= bits - 1;
            }
        }
    }

    std::vector<quint64> &words() { return m_words; }
    const std::vector<quint64> &words() const { return m_words; }

private:
    std::vector<quint64> m_words;
};

// The history search rule: the lower-cased prompt contains the lower-cased search text, or,
// failing that, the lower-cased response (the stored Markdown) does. Lower-casing is
// QString::toLower (locale-independent, whole string); nothing is trimmed or folded, and a
// missing field never matches.
//
// Every record's texts are kept once, lower-cased, as bytes (see fold(): a byte substring is
// exactly a substring of UTF-16 units), under a slot number handed out in order of arrival.
// Beside them an inverted index lists, for every byte, every pair of bytes and every (hashed)
// three-byte sequence, the slots whose texts contain it. A search text of one or two bytes is
// answered by its list alone; a longer one by the slots on all of its sequences' lists, each
// then checked with a substring search. Lists hold slot deltas as variable-length integers,
// or a bitmap once that is smaller. Removing a record clears its text and leaves its slot in
// the lists (they are filtered by the live slots) until `compact()` renumbers.
//
// A search can also run in two halves: candidates() asks the lists (cheap), then check()
// searches the remaining candidates' texts, or snapshot() hands that second half to another
// thread as a Check holding its own copies of the texts (implicitly shared, so taking them
// copies no text).
//
// Not thread-safe; one instance per list model. A Check is independent of its index.
class HistorySearchIndex {
public:
    using Slot = quint32;
    static constexpr Slot kNoSlot = ~Slot(0);
    class Check;

    // What the lists leave of a search: the live slots that may match, and those of them
    // whose texts must still be searched, with the number of text bytes that takes.
    struct Candidates {
        SlotSet mayMatch;
        SlotSet unchecked;
        qsizetype uncheckedBytes = 0;
    };

    HistorySearchIndex();
    ~HistorySearchIndex();
    HistorySearchIndex(const HistorySearchIndex &) = delete;
    HistorySearchIndex &operator=(const HistorySearchIndex &) = delete;
    // A whole index built elsewhere (the history list's loader) takes another's place.
    HistorySearchIndex(HistorySearchIndex &&) noexcept;
    HistorySearchIndex &operator=(HistorySearchIndex &&) noexcept;

    // A text lower-cased the way the search compares it, each UTF-16 unit encoded on its
    // own in UTF-8's form (surrogates too, so characters outside the BMP take six bytes).
    static QByteArray fold(const QString &text);
    // The first `units` UTF-16 units of a folded text (fewer if it has fewer), read back from
    // fold()'s form: the text lower-cased.
    static QString unfold(QByteArrayView folded, qsizetype units);

    Slot add(const std::optional<QString> &prompt, const std::optional<QString> &response);
    void remove(Slot slot);
    void clear();

    qsizetype slotCount() const { return qsizetype(m_texts.size()); }
    qsizetype liveCount() const { return m_liveCount; }
    const SlotSet &liveSlots() const { return m_live; }
    // Enough slots are dead that renumbering pays off.
    bool wantsCompaction() const;
    // Renumbers the live slots densely in their current order and rebuilds the lists.
    // Returns the new number of every old slot (kNoSlot for the removed ones).
    std::vector<Slot> compact();
    // Releases the spare capacity of the lists after a bulk load.
    void squeeze();

    // The folded prompt of the record in `slot` (empty when it has none or is removed), valid
    // until the record is removed or the index renumbered.
    QByteArrayView foldedPrompt(Slot slot) const
    {
        if (slot >= m_texts.size())
            return {};
        return QByteArrayView(m_texts[slot].folded).first(m_texts[slot].promptSize);
    }
    // Whether the record in `slot` contains `needle` (a folded search text, not empty).
    bool matches(Slot slot, const QByteArray &needle) const;
    // The live records that contain `needle` (candidates() followed by check()). When given,
    // only slots in `within` can match, and slots in `known` are taken as matching without a
    // substring search (both must describe needles related to this one; the caller vouches
    // for that).
    SlotSet find(const QByteArray &needle, const SlotSet *within = nullptr,
                 const SlotSet *known = nullptr) const;
    // The first half of find(), with the same arguments.
    Candidates candidates(const QByteArray &needle, const SlotSet *within = nullptr,
                          const SlotSet *known = nullptr) const;
    // The second half: the candidates that contain `needle`.
    SlotSet check(Candidates candidates, const QByteArray &needle) const;
    // The second half as an object of its own, to run anywhere while this index changes.
    Check snapshot(Candidates candidates, const QByteArray &needle) const;

private:
    struct Text {
        QByteArray folded; // the prompt, then the response
        quint32 promptSize = 0;
        bool hasPrompt = false;
        bool hasResponse = false;
    };
    struct Posting;

    static bool matchesText(const Text &text, const QByteArray &needle);
    Slot addFolded(Text text);
    void indexField(const uchar *data, qsizetype size, Slot slot);
    Posting &posting(quint32 key);
    const Posting *findPosting(quint32 key) const;
    void growTable();

    std::vector<Text> m_texts; // by slot
    SlotSet m_live;
    qsizetype m_liveCount = 0;
    // Key -> posting: open addressing, each place (key + 1) << 32 | index into m_postings, 0
    // when free; at most half full, so only the keys in use take room.
    std::vector<quint64> m_table;
    std::vector<Posting> m_postings;
};

// The text-reading half of one search (see HistorySearchIndex::snapshot()): the needle, the
// candidates and a copy of each one's texts. Reading it from several threads at once is safe.
class HistorySearchIndex::Check {
public:
    Check() = default;

    // The text bytes run() reads at most.
    qsizetype bytes() const { return m_bytes; }
    // A check of more text than this is read by several threads, each a part of at least
    // this much.
    static constexpr qsizetype kPartBytes = 4 * 1024 * 1024;
    // The candidates that contain the needle (slot numbers as they were when the snapshot
    // was taken), or nothing when `stop` turned true before the end.
    std::optional<SlotSet> run(const std::atomic<bool> *stop = nullptr) const;

private:
    friend class HistorySearchIndex;

    QByteArray m_needle;
    SlotSet m_slots; // every candidate; those below are removed from it unless they match
    std::vector<std::pair<Slot, Text>> m_unchecked;
    qsizetype m_bytes = 0;
};
