/*
 * Finds TeX formulas in Markdown, swaps them for numbered tokens, and spells TeX out as plain
 * words. The Scanner first marks the code blocks line by line, then walks the text once from left
 * to right, jumping over code and handing each backslash, backtick or dollar to a method that
 * returns where to go on. protectMath() builds on findMath() and relies on its spans being in
 * order and apart. spelledTex() works on its own, on the TeX of a single formula.
 */
#include "output/MathFinder.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace {

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r';
}

bool isBlankChar(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool isWhite(QChar c)
{
    return isBlankChar(c) || isLineEnd(c);
}

// Offsets into the text: the content is the half-open stretch from start to end, and next is where
// the following line starts.
struct Line {
    qsizetype start;
    qsizetype end;  // before the line ending
    qsizetype next; // after the line ending
};

// Takes "\r\n" as one ending: "a\r\nb" gives {0, 1, 3} and {3, 4, 4}. A final line ending adds no
// empty line after it, and a last line without one has next equal to end.
std::vector<Line> splitLines(QStringView text)
{
    std::vector<Line> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !isLineEnd(text[end]))
            ++end;
        qsizetype next = end;
        if (next < text.size())
            next += text.sliced(next).startsWith(u"\r\n") ? 2 : 1;
        lines.push_back({start, end, next});
        start = next;
    }
    return lines;
}

// Columns of leading white space (a tab reaches the next multiple of four).
int indentOf(QStringView line)
{
    // A space followed by a tab gives 4, not 5: the space makes 1 column and the tab adds the 3
    // that are left to the next stop.
    int columns = 0;
    for (QChar c : line) {
        if (c == u' ')
            ++columns;
        else if (c == u'\t')
            columns += 4 - columns % 4;
        else
            break;
    }
    return columns;
}

bool isBlank(QStringView line)
{
    return std::all_of(line.begin(), line.end(), isBlankChar);
}

QStringView trimmedStart(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && isBlankChar(line[i]))
        ++i;
    return line.sliced(i);
}

// Accepts a bullet, or one to nine digits with "." or ")", when a blank or the end of the line
// follows. So "1." and "12) a" are items, while "-5" and "1.5" are not. Counting goes up to ten
// digits so that a longer number is told apart and refused.
bool isListItem(QStringView line)
{
    const QStringView rest = trimmedStart(line);
    if (rest.isEmpty())
        return false;
    if (rest[0] == u'-' || rest[0] == u'*' || rest[0] == u'+')
        return rest.size() == 1 || isBlankChar(rest[1]);
    qsizetype digits = 0;
    while (digits < rest.size() && digits < 10 && rest[digits].isDigit())
        ++digits;
    if (digits == 0 || digits > 9 || digits >= rest.size())
        return false;
    if (rest[digits] != u'.' && rest[digits] != u')')
        return false;
    return digits + 1 == rest.size() || isBlankChar(rest[digits + 1]);
}

// A fence line: its character and length, or 0 when the line is none.
struct Fence {
    QChar mark;
    qsizetype length = 0;
};

Fence fenceOf(QStringView line)
{
    const QStringView rest = trimmedStart(line);
    if (rest.size() < 3 || (rest[0] != u'`' && rest[0] != u'~'))
        return {};
    qsizetype length = 0;
    while (length < rest.size() && rest[length] == rest[0])
        ++length;
    if (length < 3)
        return {};
    // A backtick later on the line means inline code, as in "```a``` b", not an opening fence.
    // Tildes have no such rule.
    if (rest[0] == u'`' && rest.sliced(length).contains(u'`'))
        return {};
    return {rest[0], length};
}

// Half-open: end is the first position after the stretch.
struct Range {
    qsizetype start;
    qsizetype end;
};

// The stretches of the text that are code blocks, fenced or indented, in order.
std::vector<Range> codeBlocks(QStringView text, const std::vector<Line> &lines)
{
    std::vector<Range> blocks;
    // Starts as true so that an indented first line of the text can be code.
    bool previousBlank = true;
    bool previousCode = false;
    bool inList = false;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const Line &line = lines[n];
        const QStringView content = text.sliced(line.start, line.end - line.start);
        // previousCode is left as it was, so indented code goes on after blank lines.
        if (isBlank(content)) {
            previousBlank = true;
            continue;
        }
        const int indent = indentOf(content);
        const Fence fence = fenceOf(content);
        // Four columns of indent would make the line indented code, but inside a list the item's
        // own content is indented, so a fence counts there at any depth.
        if (fence.length > 0 && (indent < 4 || inList)) {
            // Up to the closing fence, or to the end of the text.
            std::size_t close = n + 1;
            for (; close < lines.size(); ++close) {
                const QStringView candidate =
                    text.sliced(lines[close].start, lines[close].end - lines[close].start);
                const Fence closing = fenceOf(candidate);
                // The closing fence needs the same character, at least the opening length and
                // nothing but blanks after it. The length test comes before the slice, so a
                // candidate that is no fence goes no further.
                if (closing.mark == fence.mark && closing.length >= fence.length &&
                    isBlank(trimmedStart(candidate).sliced(closing.length)))
                    break;
            }
            const qsizetype end = close < lines.size() ? lines[close].next : text.size();
            blocks.push_back({line.start, end});
            // The loop's own increment then steps past the closing fence.
            n = std::min(close, lines.size());
            previousBlank = false;
            previousCode = false;
            continue;
        }
        // Without a blank line or code before it, an indented line merely continues a paragraph,
        // and in a list it belongs to the item; formulas in both must still be found.
        if (indent >= 4 && !inList && (previousBlank || previousCode)) {
            // Joins the line to the block before it across a gap of at most two characters. In "
            // a\n\n    b" the first block ends at 6 and the line starts at 7, so they become one
            // block. A wider gap starts a new block, which loses nothing, as the gap holds blank
            // lines alone.
            if (!blocks.empty() && previousCode && blocks.back().end >= line.start - 2)
                blocks.back().end = line.next;
            else
                blocks.push_back({line.start, line.next});
            previousCode = true;
            previousBlank = false;
            continue;
        }
        // A list lasts until an unindented line that is no item follows a blank line; without the
        // blank line, such a line still continues the item.
        if (isListItem(content))
            inList = true;
        else if (indent == 0 && previousBlank)
            inList = false;
        previousBlank = false;
        previousCode = false;
    }
    return blocks;
}

// TeX environments that make a formula of their own when they open a line.
bool isMathEnvironment(QStringView name)
{
    static const QStringList names = {
        QStringLiteral("equation"), QStringLiteral("align"),       QStringLiteral("aligned"),
        QStringLiteral("alignat"),  QStringLiteral("gather"),      QStringLiteral("gathered"),
        QStringLiteral("multline"), QStringLiteral("flalign"),     QStringLiteral("split"),
        QStringLiteral("cases"),    QStringLiteral("matrix"),      QStringLiteral("pmatrix"),
        QStringLiteral("bmatrix"),  QStringLiteral("Bmatrix"),     QStringLiteral("vmatrix"),
        QStringLiteral("Vmatrix"),  QStringLiteral("smallmatrix"), QStringLiteral("array"),
        QStringLiteral("eqnarray"), QStringLiteral("CD"),
    };
    // The starred form shares its entry, so "align*" is looked up as "align". Case matters:
    // "bmatrix" and "Bmatrix" are separate names.
    const QStringView base = name.endsWith(u'*') ? name.chopped(1) : name;
    return names.contains(base);
}

// Serves for one pass over one text: m_nextCode moves forward only and the spans pile up. The text
// is viewed, not copied, so it must outlive the scanner; the TeX in the spans is copied.
class Scanner {
public:
    Scanner(QStringView text, OpenMath open) : m_text(text), m_open(open)
    {
        m_code = codeBlocks(text, splitLines(text));
    }

    QList<MathSpan> run()
    {
        qsizetype i = 0;
        const qsizetype n = m_text.size();
        while (i < n) {
            // Code blocks are tested before any delimiter, so a dollar or backslash in them opens
            // nothing. Every branch moves i forward, which is what ends the loop.
            if (const Range *code = codeAt(i)) {
                i = code->end;
                continue;
            }
            const QChar c = m_text[i];
            if (c == u'\\') {
                i = backslash(i);
            } else if (c == u'`') {
                i = codeSpan(i);
            } else if (c == u'$') {
                i = dollar(i);
            } else {
                ++i;
            }
        }
        return m_spans;
    }

private:
    // How a search for a closing delimiter ended.
    struct Found {
        qsizetype at = -1;       // where the closing delimiter starts
        bool reachedEnd = false; // the text ended first (rather than a paragraph or code)
    };

    // Positions must not decrease between calls, because blocks that end at or before i are
    // dropped for good.
    const Range *codeAt(qsizetype i)
    {
        while (m_nextCode < m_code.size() && m_code[m_nextCode].end <= i)
            ++m_nextCode;
        if (m_nextCode < m_code.size() && m_code[m_nextCode].start <= i)
            return &m_code[m_nextCode];
        return nullptr;
    }

    // Looks ahead without moving m_nextCode, since a failed search sends the scan back to just
    // after its opener. Callers pass the position after a line-ending character; for "\r\n" the
    // match comes at the "\n".
    bool codeStartsAt(qsizetype i) const
    {
        return std::any_of(m_code.begin() + qsizetype(m_nextCode), m_code.end(),
                           [i](const Range &r) { return r.start == i; });
    }

    // Whether the line ending at `i` is followed by a complete blank line (a paragraph
    // ends there; a line still being written is not blank yet).
    bool blankLineAfter(qsizetype i) const
    {
        qsizetype p = i + (m_text.sliced(i).startsWith(u"\r\n") ? 2 : 1);
        while (p < m_text.size() && isBlankChar(m_text[p]))
            ++p;
        // Reaching the end of the text gives false: "\n  " may yet get more on its line, while "\n
        // \n" has a finished blank line.
        return p < m_text.size() && isLineEnd(m_text[p]);
    }

    // Blanks before the position are allowed, so an indented \begin still opens a line.
    bool atLineStart(qsizetype i) const
    {
        qsizetype p = i;
        while (p > 0 && isBlankChar(m_text[p - 1]))
            --p;
        return p == 0 || isLineEnd(m_text[p - 1]);
    }

    // Scans from `from` for `closer` (at a position that no backslash escapes). A blank
    // line or a code block ends the search unless `acrossParagraphs`.
    Found find(qsizetype from, QStringView closer, bool acrossParagraphs = false) const
    {
        for (qsizetype p = from; p < m_text.size();) {
            const QChar c = m_text[p];
            if (isLineEnd(c) && ((!acrossParagraphs && blankLineAfter(p)) || codeStartsAt(p + 1)))
                return {};
            // Must come before the backslash test, as the closers "\)" and "\]" begin with a
            // backslash and would be skipped as escapes.
            if (m_text.sliced(p).startsWith(closer))
                return {p, false};
            if (c == u'\\') {
                // Skips the escaped character too, so "\$" closes nothing. This may step past the
                // end when the text ends in a backslash, which the loop condition allows for.
                p += 2;
                continue;
            }
            ++p;
        }
        // The closer may still come as the text grows, unlike the empty result above, where a
        // paragraph or code block cut the search off.
        return {-1, true};
    }

    // The first pair of positions covers the formula with its delimiters, the part protectMath()
    // replaces; the second covers the TeX. For an environment the two are the same, since \begin
    // and \end belong to the TeX.
    void add(qsizetype start, qsizetype end, qsizetype texStart, qsizetype texEnd, bool display,
             bool closed)
    {
        m_spans.append({start, end - start, m_text.sliced(texStart, texEnd - texStart).toString(),
                        display, closed});
    }

    // An open formula at the end of the text, when those are wanted; returns where the
    // scan goes on.
    qsizetype openToEnd(qsizetype start, qsizetype texStart, const Found &found, bool display)
    {
        // A search stopped by a blank line or code is refused here, because text added at the end
        // could not complete that formula. The -1 tells the caller to treat the opener as ordinary
        // text.
        if (m_open == OpenMath::AtEnd && found.reachedEnd) {
            add(start, m_text.size(), texStart, m_text.size(), display, false);
            return m_text.size();
        }
        return -1;
    }

    // An opener that starts no formula, like any other escape, is passed over as two characters.
    // That keeps the dollar in "\$5" from opening a formula, and in "\\(" the second backslash
    // from pairing with the parenthesis.
    qsizetype backslash(qsizetype i)
    {
        if (i + 1 >= m_text.size())
            return i + 1;
        const QChar next = m_text[i + 1];
        if (next == u'(' || next == u'[') {
            const bool display = next == u'[';
            const QString closer = display ? QStringLiteral("\\]") : QStringLiteral("\\)");
            const Found found = find(i + 2, closer);
            // Refuses "\(\)" and delimiters around white space alone. The first comparison also
            // fails for -1, which keeps the slice in range.
            if (found.at > i + 2 && !m_text.sliced(i + 2, found.at - i - 2).trimmed().isEmpty()) {
                add(i, found.at + 2, i + 2, found.at, display, true);
                return found.at + 2;
            }
            if (const qsizetype end = openToEnd(i, i + 2, found, display); end >= 0)
                return end;
        } else if (next == u'b' && atLineStart(i)) {
            if (const qsizetype end = environment(i); end >= 0)
                return end;
        }
        return i + 2;
    }

    // Returns the position after the environment, or -1 when none starts here. Blank lines do not
    // end the search, unlike with the other delimiters, but a code block does.
    qsizetype environment(qsizetype i)
    {
        static constexpr QStringView begin = u"\\begin{";
        if (!m_text.sliced(i).startsWith(begin))
            return -1;
        const qsizetype nameStart = i + begin.size();
        const qsizetype nameEnd = m_text.indexOf(u'}', nameStart);
        // Limits the name to 20 characters, as the brace found may lie far off in unrelated text.
        if (nameEnd < 0 || nameEnd - nameStart > 20)
            return -1;
        const QStringView name = m_text.sliced(nameStart, nameEnd - nameStart);
        if (!isMathEnvironment(name))
            return -1;
        const QString opening = QStringLiteral("\\begin{%1}").arg(name);
        const QString closing = QStringLiteral("\\end{%1}").arg(name);
        int depth = 1;
        for (qsizetype p = nameEnd + 1; p < m_text.size();) {
            if (isLineEnd(m_text[p]) && codeStartsAt(p + 1))
                return -1;
            if (m_text[p] != u'\\') {
                ++p;
                continue;
            }
            if (m_text.sliced(p).startsWith(opening)) {
                // Counts nested environments of the same name: two nested matrix environments take
                // depth from 1 to 2, then back to 1 and 0, so the outer \end closes the formula.
                // Environments with other names are not counted.
                ++depth;
            } else if (m_text.sliced(p).startsWith(closing) && --depth == 0) {
                const qsizetype end = p + closing.size();
                add(i, end, i, end, true, true);
                return end;
            }
            // Steps over the backslash and the character after it, so the "\\" of a row break is
            // not read as the start of an \end.
            p += 2;
        }
        if (m_open == OpenMath::AtEnd) {
            add(i, m_text.size(), i, m_text.size(), true, false);
            return m_text.size();
        }
        return -1;
    }

    // A code span closes at a run of backticks as long as its opening one: in "``a`b``" the single
    // backtick is passed over and the scan resumes at 7. With no such run in the paragraph, the
    // backticks are plain text and the scan resumes right after them, so formulas further on are
    // still found.
    qsizetype codeSpan(qsizetype i) const
    {
        qsizetype run = 0;
        while (i + run < m_text.size() && m_text[i + run] == u'`')
            ++run;
        for (qsizetype p = i + run; p < m_text.size();) {
            if (isLineEnd(m_text[p]) && (blankLineAfter(p) || codeStartsAt(p + 1)))
                break;
            if (m_text[p] != u'`') {
                ++p;
                continue;
            }
            qsizetype closing = 0;
            while (p + closing < m_text.size() && m_text[p + closing] == u'`')
                ++closing;
            if (closing == run)
                return p + closing;
            p += closing;
        }
        return i + run;
    }

    qsizetype dollar(qsizetype i)
    {
        const qsizetype n = m_text.size();
        if (i + 1 < n && m_text[i + 1] == u'$') {
            const Found found = find(i + 2, u"$$");
            if (found.at > i + 2 && !m_text.sliced(i + 2, found.at - i - 2).trimmed().isEmpty()) {
                add(i, found.at + 2, i + 2, found.at, true, true);
                return found.at + 2;
            }
            if (const qsizetype end = openToEnd(i, i + 2, found, true); end >= 0)
                return end;
            // Passes both dollars, so the second is not tried as an inline opener.
            return i + 2;
        }
        // An opener has no space after it; a closer no space before it and no digit after.
        if (i + 1 >= n || isWhite(m_text[i + 1]))
            return i + 1;
        const Found found = find(i + 1, u"$");
        const qsizetype close = found.at;
        // In "$5 and $10" the second dollar has a space before it, and in "$5-$10" a digit after
        // it, so neither text holds a formula. Just the first closer is considered; if it fails,
        // the scan goes on after the opener. An unclosed single dollar is not reported as an open
        // formula, even with OpenMath::AtEnd.
        if (close < 0 || isWhite(m_text[close - 1]) ||
            (close + 1 < n && m_text[close + 1].isDigit()))
            return i + 1;
        // The TeX cannot be empty here, because a dollar right after the opener was handled as
        // "$$" above.
        add(i, close + 1, i + 1, close, false, true);
        return close + 1;
    }

    QStringView m_text;
    OpenMath m_open;
    std::vector<Range> m_code;
    // Index of the first block that ends after the scan position.
    std::size_t m_nextCode = 0;
    QList<MathSpan> m_spans;
};

} // namespace

QList<MathSpan> findMath(QStringView text, OpenMath open)
{
    // Every formula begins with one of these two characters, so other texts skip the split into
    // lines and the scan.
    if (!text.contains(u'$') && !text.contains(u'\\'))
        return {};
    return Scanner(text, open).run();
}

ProtectedMarkdown protectMath(const QString &markdown, OpenMath open)
{
    ProtectedMarkdown result;
    result.source = markdown;
    // Token characters already in the text could not be told from inserted ones, so such a text is
    // passed on unchanged, with no spans.
    if (markdown.contains(QChar(MathToken::open)) || markdown.contains(QChar(MathToken::close))) {
        result.markdown = markdown;
        return result;
    }
    result.spans = findMath(markdown, open);
    if (result.spans.isEmpty()) {
        result.markdown = markdown;
        return result;
    }
    qsizetype done = 0;
    // The number in a token is the formula's index in result.spans. For "a $x$ b" the span starts
    // at 2 with length 3, so the output is "a ", the token with 0, and then the rest from 5 on.
    // The copying relies on the spans being in ascending order.
    for (qsizetype n = 0; n < result.spans.size(); ++n) {
        const MathSpan &span = result.spans.at(n);
        result.markdown += QStringView(markdown).sliced(done, span.start - done);
        result.markdown += QChar(MathToken::open);
        result.markdown += QString::number(n);
        result.markdown += QChar(MathToken::close);
        done = span.start + span.length;
    }
    result.markdown += QStringView(markdown).sliced(done);
    return result;
}

// Replaces commands and signs by words padded with spaces, and tidies the spacing at the end. So
// "\frac{1}{2}" becomes "fraction 1 2" and "x^2" becomes "x to the power 2".
QString spelledTex(QStringView tex)
{
    // Commands said as words; the rest lose their backslash, and layout commands vanish.
    static const QHash<QString, QString> words = {
        {QStringLiteral("frac"), QStringLiteral("fraction")},
        {QStringLiteral("dfrac"), QStringLiteral("fraction")},
        {QStringLiteral("tfrac"), QStringLiteral("fraction")},
        {QStringLiteral("sqrt"), QStringLiteral("square root of")},
        {QStringLiteral("cdot"), QStringLiteral("times")},
        {QStringLiteral("times"), QStringLiteral("times")},
        {QStringLiteral("div"), QStringLiteral("divided by")},
        {QStringLiteral("pm"), QStringLiteral("plus or minus")},
        {QStringLiteral("le"), QStringLiteral("less than or equal to")},
        {QStringLiteral("leq"), QStringLiteral("less than or equal to")},
        {QStringLiteral("ge"), QStringLiteral("greater than or equal to")},
        {QStringLiteral("geq"), QStringLiteral("greater than or equal to")},
        {QStringLiteral("ne"), QStringLiteral("not equal to")},
        {QStringLiteral("neq"), QStringLiteral("not equal to")},
        {QStringLiteral("approx"), QStringLiteral("approximately")},
        {QStringLiteral("infty"), QStringLiteral("infinity")},
        {QStringLiteral("to"), QStringLiteral("to")},
        {QStringLiteral("rightarrow"), QStringLiteral("to")},
        {QStringLiteral("int"), QStringLiteral("integral")},
        {QStringLiteral("sum"), QStringLiteral("sum")},
        {QStringLiteral("lim"), QStringLiteral("limit")},
    };
    // Just the command is dropped, not its argument: "\text{if}" gives "if", and "\begin{matrix}"
    // still says "matrix".
    static const QStringList silent = {
        QStringLiteral("left"),         QStringLiteral("right"),  QStringLiteral("displaystyle"),
        QStringLiteral("text"),         QStringLiteral("mathrm"), QStringLiteral("mathbf"),
        QStringLiteral("mathit"),       QStringLiteral("mathbb"), QStringLiteral("mathcal"),
        QStringLiteral("operatorname"), QStringLiteral("quad"),   QStringLiteral("qquad"),
        QStringLiteral("big"),          QStringLiteral("Big"),    QStringLiteral("bigg"),
        QStringLiteral("Bigg"),         QStringLiteral("begin"),  QStringLiteral("end"),
    };
    QString out;
    for (qsizetype i = 0; i < tex.size(); ++i) {
        const QChar c = tex[i];
        if (c == u'\\') {
            qsizetype end = i + 1;
            // Takes all the letters that follow, so "\left" is not read as "\le" with "ft" after
            // it.
            while (end < tex.size() && tex[end].isLetter())
                ++end;
            if (end > i + 1) {
                const QString name = tex.sliced(i + 1, end - i - 1).toString();
                // A command without an entry is said by its own name: "\alpha" gives "alpha".
                if (!silent.contains(name))
                    out += u' ' + words.value(name, name) + u' ';
                // Stops on the last letter, as the loop's increment moves on from there.
                i = end - 1;
            } else if (i + 1 < tex.size()) {
                const QChar escaped = tex[++i];
                // "\\" ends a row; "\," and its kin are spaces; "\{" a brace said as nothing.
                if (escaped == u'\\')
                    out += QStringLiteral(", ");
                else if (escaped == u'%' || escaped == u'$' || escaped == u'#' || escaped == u'&')
                    out += escaped;
                else
                    out += u' ';
            }
        } else if (c == u'{' || c == u'}' || c == u'&' || c == u'~') {
            out += u' ';
        } else if (c == u'^') {
            out += QStringLiteral(" to the power ");
        } else if (c == u'_') {
            out += QStringLiteral(" sub ");
        } else {
            out += c;
        }
    }
    return out.simplified().replace(QStringLiteral(" ,"), QStringLiteral(","));
}
