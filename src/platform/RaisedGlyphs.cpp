#include "platform/RaisedGlyphs.h"

#include <algorithm>

namespace RaisedGlyphs {
namespace {

bool isLetter(const Glyph &glyph)
{
    return glyph.text.size() == 1 && glyph.text.at(0).isLetter();
}

bool isDigit(const Glyph &glyph)
{
    return glyph.text.size() == 1 && glyph.text.at(0).isDigit();
}

bool isLettersOrDigits(const QString &text)
{
    return !text.isEmpty() &&
           std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
}

// A letter standing alone as a variable: not part of a longer run of letters.
bool isVariable(const QList<Glyph> &glyphs, qsizetype at)
{
    if (!isLetter(glyphs.at(at)))
        return false;
    const bool letterBefore = at > 0 && isLetter(glyphs.at(at - 1));
    const bool letterAfter = at + 1 < glyphs.size() && isLetter(glyphs.at(at + 1));
    return !letterBefore && !letterAfter;
}

// What a power or an operator may follow: "2", "x", ")".
bool endsOperand(const QList<Glyph> &glyphs, qsizetype at)
{
    const QString &text = glyphs.at(at).text;
    return isDigit(glyphs.at(at)) || text == QLatin1String(")") || text == QLatin1String("]") ||
           isVariable(glyphs, at);
}

// What an operator may come before: "5", "x", "(".
bool startsOperand(const QList<Glyph> &glyphs, qsizetype at)
{
    const QString &text = glyphs.at(at).text;
    return isDigit(glyphs.at(at)) || text == QLatin1String("(") || isVariable(glyphs, at);
}

// The same for a neighbouring word: "12", "x", "(a+b)" before; "5", "y", "(2" after.
bool endsOperand(const QString &word)
{
    return !word.isEmpty() &&
           (word.back().isDigit() || word.back() == QLatin1Char(')') ||
            word.back() == QLatin1Char(']') || (word.size() == 1 && word.at(0).isLetter()));
}

bool startsOperand(const QString &word)
{
    return !word.isEmpty() && (word.front().isDigit() || word.front() == QLatin1Char('(') ||
                               (word.size() == 1 && word.at(0).isLetter()));
}

// Operators that sit at the middle of a line anyway: "=", "+", "-", "<", ...
bool sitsMidLine(const QString &run)
{
    static const QString marks = QStringLiteral("=+-−–—<>~≈≤≥÷×:·");
    return std::all_of(run.cbegin(), run.cend(), [](QChar c) { return marks.contains(c); });
}

// Raised marks that are what they look like after a number or a letter: degrees, primes,
// apostrophes and closing quotes.
bool standsForItself(const QString &text)
{
    static const QString marks = QStringLiteral("°'’‘′″`,.");
    return text.size() == 1 && marks.contains(text.at(0));
}

} // namespace

bool isRaised(const Glyph &glyph, const LineGeometry &line)
{
    if (line.capHeight <= 0 || glyph.box.isEmpty())
        return false;
    const QLineF &base = line.baseline;
    const double x = glyph.box.center().x();
    const double baselineY =
        base.dx() == 0 ? base.y1() : base.y1() + (x - base.x1()) * base.dy() / base.dx();
    const double lift = baselineY - (glyph.box.bottom() + 1);
    return lift >= line.capHeight / 3.0 && glyph.box.height() <= line.capHeight * 0.75;
}

bool isCaretShaped(const QImage &grey, const QRect &box)
{
    const QRect area = box & grey.rect();
    if (area.width() < 3 || area.height() < 3 || grey.format() != QImage::Format_Grayscale8)
        return false;
    int darkest = 255;
    int lightest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = area.left(); x <= area.right(); ++x) {
            darkest = std::min<int>(darkest, row[x]);
            lightest = std::max<int>(lightest, row[x]);
        }
    }
    if (lightest - darkest < 40)
        return false; // no glyph to speak of
    const int threshold = (darkest + lightest) / 2;
    // The lowest ink in the middle fifth of the columns: a caret's apex is all there is
    // (the upper half), an asterisk's arms and hub run nearly to its foot.
    const int left = area.left() + area.width() * 2 / 5;
    const int right = std::max(left, area.left() + area.width() * 3 / 5 - 1);
    int lowestInk = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = left; x <= right; ++x) {
            if (row[x] < threshold) {
                lowestInk = y;
                break;
            }
        }
    }
    return lowestInk >= 0 && lowestInk - area.top() < area.height() * 0.65;
}

Written written(const QList<Glyph> &glyphs, const LineGeometry &line, const QImage &grey,
                const Neighbours &neighbours)
{
    Written out;
    QList<bool> raised;
    raised.reserve(glyphs.size());
    for (const Glyph &glyph : glyphs)
        raised.append(isRaised(glyph, line));
    for (qsizetype i = 0; i < glyphs.size();) {
        if (!raised.at(i)) {
            out.text += glyphs.at(i).text;
            ++i;
            continue;
        }
        qsizetype end = i;
        QString run;
        QRect box;
        for (; end < glyphs.size() && raised.at(end); ++end) {
            run += glyphs.at(end).text;
            box |= glyphs.at(end).box;
        }
        // A word that is only raised marks ("4 * 3") is judged by the words beside it; a
        // run at the end of a longer word is a power whatever follows ("2³ x 5").
        const bool wholeWord = i == 0 && end == glyphs.size();
        const bool afterOperand =
            i > 0 ? endsOperand(glyphs, i - 1) : wholeWord && endsOperand(neighbours.before);
        const bool beforeOperand = end < glyphs.size()
                                       ? startsOperand(glyphs, end)
                                       : wholeWord && startsOperand(neighbours.after);
        if (sitsMidLine(run) || standsForItself(run)) {
            out.text += run;
        } else if (afterOperand && beforeOperand && (end - i == 1 || !isLettersOrDigits(run))) {
            // Between two operands: an operator set high (sometimes read as two marks).
            if (run == QLatin1String("*") || run == QLatin1String("^"))
                out.text += run;
            else
                out.text += isCaretShaped(grey, box) ? QStringLiteral("^") : QStringLiteral("*");
        } else if (afterOperand && !beforeOperand && !wholeWord && isLettersOrDigits(run)) {
            out.text += QLatin1Char('^') + run;
        } else if (afterOperand && !beforeOperand && !wholeWord) {
            out.text += unread;
            out.unreadPowers.append({box, run});
        } else {
            out.text += run;
        }
        i = end;
    }
    return out;
}

QString filledIn(const Written &word, const QStringList &readings)
{
    QString text;
    qsizetype power = 0;
    for (const QChar c : word.text) {
        if (c != unread.at(0)) {
            text += c;
            continue;
        }
        const QString reading = readings.value(power).trimmed();
        if (isLettersOrDigits(reading))
            text += QLatin1Char('^') + reading;
        else
            text += word.unreadPowers.value(power).original;
        ++power;
    }
    return text;
}

} // namespace RaisedGlyphs
