#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Finds the TeX formulas of an answer before its Markdown is parsed, so that the parser
// changes nothing inside them: inline $…$ and \(…\), display $$…$$ and \[…\], and
// \begin{…}…\end{…} environments that open a line. Code spans and code blocks hold no
// math; "\$" is a dollar sign; a $ is not an opener when a space follows it, and not a
// closer when a space precedes it or a digit follows it, so prices ("$2 to $4",
// "costs $5") stay text.

struct MathSpan {
    qsizetype start = 0;  // of the whole formula, delimiters included
    qsizetype length = 0; // of the whole formula
    QString tex;          // what lies between the delimiters (an environment is its own)
    bool display = false;
    bool closed = true; // false: the text ends before the closing delimiter arrived
};

enum class OpenMath {
    Ignore, // a formula whose closing delimiter never comes is text
    // A formula that opens unambiguously (\(, \[, $$, \begin) and is still open where the
    // text ends is found too, marked not closed: a streaming answer shows it as source.
    AtEnd,
};

QList<MathSpan> findMath(QStringView text, OpenMath open = OpenMath::Ignore);

// A Markdown text with each formula replaced by a token the parser leaves alone: a
// private-use character, the formula's number and a second private-use character.
struct ProtectedMarkdown {
    QString markdown;
    QList<MathSpan> spans; // the token with number n stands for spans[n]
    QString source;        // the text as given

    bool hasMath() const { return !spans.isEmpty(); }
    QStringView sourceOf(const MathSpan &span) const
    {
        return QStringView(source).sliced(span.start, span.length);
    }
};

namespace MathToken {
constexpr char16_t open = 0xE000;
constexpr char16_t close = 0xE001;
} // namespace MathToken

// Text without formulas (or that already holds the token characters) comes back as it is.
ProtectedMarkdown protectMath(const QString &markdown, OpenMath open = OpenMath::Ignore);

// Replaces every token in `rendered` (the parser's output of a protected text) with
// `replacement(span)`.
template <typename Replacement>
QString restoreMath(const QString &rendered, const ProtectedMarkdown &text, Replacement replacement)
{
    QString out;
    out.reserve(rendered.size());
    qsizetype done = 0;
    for (qsizetype at = rendered.indexOf(QChar(MathToken::open)); at >= 0;
         at = rendered.indexOf(QChar(MathToken::open), done)) {
        const qsizetype end = rendered.indexOf(QChar(MathToken::close), at);
        if (end < 0)
            break;
        bool ok = false;
        const qsizetype number = QStringView(rendered).sliced(at + 1, end - at - 1).toLongLong(&ok);
        out += QStringView(rendered).sliced(done, at - done);
        if (ok && number >= 0 && number < text.spans.size())
            out += replacement(text.spans.at(number));
        done = end + 1;
    }
    if (done == 0)
        return rendered;
    out += QStringView(rendered).sliced(done);
    return out;
}

// A formula read out without its TeX markup when nothing better can say it: commands lose
// their backslash, braces and the other markup characters become pauses.
QString spelledTex(QStringView tex);
