/*
 * Extracts plain text from RTF bytes in one forward pass, dropping formatting and the destinations
 * that hold no text. The main loop handles braces and literal bytes and hands each backslash to
 * the control code, all of them advancing one shared position. A stack of group states decides
 * whether text is kept and how many fallback characters follow a Unicode escape. Code-page bytes
 * wait in a buffer, so code that adds a character directly has to flush that buffer first or the
 * order breaks. Input that doesn't open as RTF, or nests too deeply, gives no result.
 */
#include "output/RtfReader.h"

#include <QStringDecoder>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cstring>

namespace RtfReader {
namespace {

// Windows-1252 for the bytes 0x80..0x9F; the rest is Latin-1.
constexpr std::array<char16_t, 32> cp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0xFFFD};

// Destinations whose contents are not part of the text.
constexpr const char *skippedDestinations[] = {"fonttbl",
                                               "colortbl",
                                               "stylesheet",
                                               "info",
                                               "pict",
                                               "object",
                                               "header",
                                               "headerl",
                                               "headerr",
                                               "headerf",
                                               "footer",
                                               "footerl",
                                               "footerr",
                                               "footerf",
                                               "footnote",
                                               "fldinst",
                                               "listtable",
                                               "listoverridetable",
                                               "themedata",
                                               "colorschememapping",
                                               "latentstyles",
                                               "datastore",
                                               "xmlnstbl",
                                               "rsidtbl",
                                               "generator",
                                               "revtbl",
                                               "filetbl",
                                               "pnseclvl",
                                               "pn",
                                               "nonshppict",
                                               "shppict",
                                               "bkmkstart",
                                               "bkmkend",
                                               "template",
                                               "docvar",
                                               "userprops",
                                               "pgdsctbl",
                                               "mmathPr",
                                               "expandedcolortbl",
                                               "shp",
                                               "shpinst",
                                               "sp",
                                               "objdata",
                                               "blipuid",
                                               "comment",
                                               "atnauthor",
                                               "annotation",
                                               "private"};

// The match is exact and case-sensitive, so "header" in the list doesn't also catch longer words
// that begin with it.
bool isSkippedDestination(QByteArrayView word)
{
    for (const char *name : skippedDestinations) {
        if (word == QByteArrayView(name))
            return true;
    }
    return false;
}

// State that ends with its group. A nested group starts with a copy of its parent's, so everything
// inside a skipped destination is skipped too, and popping brings the outer values back.
struct GroupState {
    bool skip = false;   // contents are not text
    int unicodeSkip = 1; // characters after \uN that stand in for it (\ucN)
};

// Good for one run: the position moves only forward and the collected text is moved out at the
// end.
class Parser {
public:
    explicit Parser(const QByteArray &data) : m_data(data) {}

    // Input that stops before its groups are closed still returns the text read so far; only a
    // missing RTF opening or too many nested groups gives nullopt.
    std::optional<QString> run()
    {
        const qsizetype start = startOfDocument();
        if (start < 0)
            return std::nullopt;
        m_pos = start;
        // Markup usually outweighs text, so the input size is a generous guess; the cap keeps a
        // huge file from reserving more than 1,048,576 characters up front.
        m_text.reserve(qMin<qsizetype>(m_data.size(), 1 << 20));

        while (m_pos < m_data.size()) {
            const char c = m_data.at(m_pos);
            if (c == '{') {
                ++m_pos;
                // Ends the byte run here, so a multi-byte character is not pieced together across
                // a group boundary.
                flushBytes();
                if (m_stack.size() >= MaxDepth)
                    return std::nullopt;
                m_stack.push_back(m_stack.empty() ? GroupState() : m_stack.back());
                m_groupStart = true;
                // Fallback characters don't reach across a brace; a count left standing would
                // swallow the first characters of the new group.
                m_pendingSkip = 0;
                continue;
            }
            if (c == '}') {
                ++m_pos;
                flushBytes();
                m_pendingSkip = 0;
                if (m_stack.empty())
                    break; // stray closing brace after the document
                m_stack.pop_back();
                m_groupStart = false;
                if (m_stack.empty())
                    break; // the document's own group is closed
                continue;
            }
            if (c == '\\') {
                ++m_pos;
                controlSequence();
                continue;
            }
            ++m_pos;
            m_groupStart = false;
            if (c == '\r' || c == '\n')
                continue;
            if (consumePendingSkip())
                continue;
            if (c == '\0')
                continue;
            appendByte(uchar(c));
        }
        flushBytes();
        return finished();
    }

private:
    // Where "{\rtf" begins, after leading white space; -1 when the data is no RTF.
    qsizetype startOfDocument() const
    {
        qsizetype i = 0;
        // A UTF-8 byte-order mark some editors put in front.
        if (m_data.startsWith("\xEF\xBB\xBF"))
            i = 3;
        while (i < m_data.size() && (m_data.at(i) == ' ' || m_data.at(i) == '\t' ||
                                     m_data.at(i) == '\r' || m_data.at(i) == '\n'))
            ++i;
        // The index points at the brace itself, so the main loop pushes the outermost group and
        // the stack is filled before any text is read. With a byte-order mark and one line feed in
        // front, the result is 4.
        return QByteArrayView(m_data).sliced(i).startsWith("{\\rtf") ? i : -1;
    }

    bool skipping() const { return !m_stack.empty() && m_stack.back().skip; }

    // The fallback characters after \uN: true when the character just read is one of them.
    bool consumePendingSkip()
    {
        if (m_pendingSkip <= 0)
            return false;
        --m_pendingSkip;
        return true;
    }

    // Called with the position just after the backslash. Reads either a single-character symbol or
    // a word with an optional signed number and one delimiting space, and leaves the position on
    // the first byte that follows.
    void controlSequence()
    {
        if (m_pos >= m_data.size())
            return;
        const char c = m_data.at(m_pos);
        if (!isAsciiLetter(c)) {
            ++m_pos;
            controlSymbol(c);
            return;
        }
        const qsizetype wordStart = m_pos;
        while (m_pos < m_data.size() && isAsciiLetter(m_data.at(m_pos)) && m_pos - wordStart < 32)
            ++m_pos;
        const QByteArrayView word = QByteArrayView(m_data).sliced(wordStart, m_pos - wordStart);
        // Skip any further letters of an over-long word.
        while (m_pos < m_data.size() && isAsciiLetter(m_data.at(m_pos)))
            ++m_pos;

        bool hasParameter = false;
        bool negative = false;
        qint64 parameter = 0;
        // A minus sign belongs to the word only when a digit follows; otherwise it stays in the
        // input and is read as text.
        if (m_pos < m_data.size() && m_data.at(m_pos) == '-' && m_pos + 1 < m_data.size() &&
            isAsciiDigit(m_data.at(m_pos + 1))) {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < m_data.size() && isAsciiDigit(m_data.at(m_pos))) {
            // Ten digits give at most 9,999,999,999, which fits a qint64. Further digits are
            // consumed but not counted in, so they neither overflow nor end up in the text.
            if (digits < 10)
                parameter = parameter * 10 + (m_data.at(m_pos) - '0');
            ++digits;
            ++m_pos;
            hasParameter = true;
        }
        if (negative)
            parameter = -parameter;
        if (m_pos < m_data.size() && m_data.at(m_pos) == ' ')
            ++m_pos; // the delimiter belongs to the control word

        controlWord(word, hasParameter, parameter);
    }

    // The position is already past the symbol, so only the hex escape has more input to consume.
    void controlSymbol(char c)
    {
        // The flag is read and cleared at once: a destination is recognised only as the first
        // thing in its group.
        const bool groupStart = m_groupStart;
        m_groupStart = false;
        switch (c) {
        case '*':
            // An ignorable destination: nothing in it is text for this reader.
            if (groupStart && !m_stack.empty())
                m_stack.back().skip = true;
            return;
        case '\'': {
            int value = -1;
            // Both hex digits must be there. If not, nothing after the quote is consumed and the
            // main loop reads on from that point.
            if (m_pos + 1 < m_data.size()) {
                const int high = hexValue(m_data.at(m_pos));
                const int low = hexValue(m_data.at(m_pos + 1));
                if (high >= 0 && low >= 0)
                    value = high * 16 + low;
            }
            if (value < 0)
                return;
            m_pos += 2;
            // An escaped byte counts as one fallback character, the same as a literal one, and
            // must be consumed whole before it is dropped.
            if (consumePendingSkip())
                return;
            appendByte(uchar(value));
            return;
        }
        case '\\':
        case '{':
        case '}':
            if (consumePendingSkip())
                return;
            appendByte(uchar(c));
            return;
        case '~':
            appendChar(u'\u00A0');
            return;
        case '_':
            appendChar(u'\u2011');
            return;
        case '-':
            return; // optional hyphen
        case '\r':
        case '\n':
            // For a backslash before CR LF, the CR gives the newline and the main loop then drops
            // the LF, so one paragraph mark results.
            appendChar(u'\n'); // "\<line end>" is a paragraph mark
            return;
        case '\t':
            appendChar(u'\t');
            return;
        default:
            return;
        }
    }

    // The order of the tests matters: the words handled before the fallback check take effect even
    // while fallback characters are pending, and don't use up the count.
    void controlWord(QByteArrayView word, bool hasParameter, qint64 parameter)
    {
        const bool groupStart = m_groupStart;
        m_groupStart = false;

        if (word == "bin") {
            flushBytes();
            // Binary data: skipped, never read past the end of the input.
            const qint64 length = hasParameter ? qMax<qint64>(parameter, 0) : 0;
            // The payload may contain braces and backslashes, so it has to be jumped over, not
            // parsed. With 10 bytes left, \bin50 moves 10 and the main loop ends.
            m_pos += qMin<qint64>(length, m_data.size() - m_pos);
            return;
        }
        // Marks only the current group; text resumes after its closing brace, when the parent's
        // state is back on top.
        if (groupStart && isSkippedDestination(word)) {
            if (!m_stack.empty())
                m_stack.back().skip = true;
            return;
        }
        if (word == "uc") {
            if (!m_stack.empty())
                m_stack.back().unicodeSkip = int(std::clamp<qint64>(parameter, 0, 16));
            return;
        }
        if (word == "u") {
            if (!hasParameter)
                return;
            flushBytes();
            qint64 unit = parameter;
            if (unit < 0)
                unit += 65536;
            if (!skipping() && unit >= 0 && unit <= 0xFFFF)
                m_text.append(QChar(char16_t(unit)));
            m_pendingSkip = m_stack.empty() ? 1 : m_stack.back().unicodeSkip;
            return;
        }
        if (word == "ansicpg") {
            if (hasParameter)
                setCodePage(parameter);
            return;
        }
        if (word == "mac") {
            m_codec = QStringDecoder("macintosh");
            // Without a decoder of that name, bytes go through the Windows-1252 table.
            m_useCp1252 = !m_codec.isValid();
            return;
        }
        if (word == "pc" || word == "pca") {
            setCodePage(word == "pc" ? 437 : 850);
            return;
        }

        // Any other control word stands for one fallback character after \uN.
        if (consumePendingSkip())
            return;

        if (word == "par" || word == "line" || word == "row" || word == "sect" || word == "page")
            appendChar(u'\n');
        else if (word == "tab" || word == "cell")
            appendChar(u'\t');
        else if (word == "emdash")
            appendChar(u'\u2014');
        else if (word == "endash")
            appendChar(u'\u2013');
        else if (word == "bullet")
            appendChar(u'\u2022');
        else if (word == "lquote")
            appendChar(u'\u2018');
        else if (word == "rquote")
            appendChar(u'\u2019');
        else if (word == "ldblquote")
            appendChar(u'\u201C');
        else if (word == "rdblquote")
            appendChar(u'\u201D');
        else if (word == "emspace")
            appendChar(u'\u2003');
        else if (word == "enspace")
            appendChar(u'\u2002');
        else if (word == "qmspace")
            appendChar(u'\u2005');
    }

    void setCodePage(qint64 page)
    {
        // Bytes already collected were written under the previous code page, so they are decoded
        // before it changes.
        flushBytes();
        if (page == 1252 || page <= 0) {
            m_useCp1252 = true;
            return;
        }
        if (page == 65001) {
            m_codec = QStringDecoder(QStringDecoder::Utf8);
            m_useCp1252 = false;
            return;
        }
        // Decoders are registered under differing names, so 1251 is tried as windows-1251, CP1251
        // and IBM1251. If none is known, Windows-1252 is used, so a decoder that isn't valid is
        // not selected.
        const QByteArray names[] = {"windows-" + QByteArray::number(page),
                                    "CP" + QByteArray::number(page),
                                    "IBM" + QByteArray::number(page)};
        for (const QByteArray &name : names) {
            QStringDecoder codec(name.constData());
            if (codec.isValid()) {
                m_codec = std::move(codec);
                m_useCp1252 = false;
                return;
            }
        }
        m_useCp1252 = true;
    }

    void appendChar(char16_t c)
    {
        // Collected bytes come earlier in the input than this character. They are flushed even in
        // a skipped group, since bytes are collected only while text is being kept.
        flushBytes();
        if (!skipping())
            m_text.append(QChar(c));
    }

    // Bytes of the code page are collected so that a multi-byte character written as
    // several \'hh decodes as one.
    void appendByte(uchar byte)
    {
        if (skipping())
            return;
        m_bytes.append(char(byte));
    }

    void flushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        if (m_useCp1252) {
            for (char b : std::as_const(m_bytes)) {
                const uchar u = uchar(b);
                // Only 0x80 to 0x9F needs the table: 0x93 picks entry 0x13, while 0xE9 passes
                // through as U+00E9.
                m_text.append(QChar(u >= 0x80 && u < 0xA0 ? cp1252High[u - 0x80] : char16_t(u)));
            }
        } else {
            m_text.append(m_codec.decode(m_bytes));
        }
        m_bytes.clear();
    }

    // Has to run over the whole text, because the two halves of a pair come from separate escapes
    // and can't be judged when each is appended.
    QString finished()
    {
        // Unpaired surrogates from \uN become replacement characters.
        const qsizetype n = m_text.size();
        QChar *chars = m_text.data();
        for (qsizetype i = 0; i < n; ++i) {
            // A proper pair is stepped over as a unit, so its low half isn't taken for a lone one
            // in the next round.
            if (chars[i].isHighSurrogate() && i + 1 < n && chars[i + 1].isLowSurrogate()) {
                ++i;
                continue;
            }
            if (chars[i].isSurrogate())
                chars[i] = QChar(QChar::ReplacementCharacter);
        }
        return std::move(m_text);
    }

    static bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Held by reference, so the input must outlive the parser.
    const QByteArray &m_data;
    qsizetype m_pos = 0;
    QVarLengthArray<GroupState, 32> m_stack;
    // True only between an opening brace and the next thing read.
    bool m_groupStart = false;
    int m_pendingSkip = 0;
    bool m_useCp1252 = true;
    // Used only while m_useCp1252 is false; it starts out without an encoding.
    QStringDecoder m_codec;
    QByteArray m_bytes;
    QString m_text;
};

} // namespace

// The temporary parser ends with this statement, within the lifetime of the bytes it refers to.
std::optional<QString> plainText(const QByteArray &rtf)
{
    return Parser(rtf).run();
}

} // namespace RtfReader
