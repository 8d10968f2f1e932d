#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The three text conversions of an answer written in GitHub-flavoured Markdown. Each call
// parses the text afresh with cmark-gfm (autolink, strikethrough, tagfilter, tasklist and
// table extensions, default options) and renders it without line wrapping. They keep no
// state, never fail and may be called from any thread. TeX formulas ($…$, \(…\), $$…$$,
// \[…\], environments) are taken out before parsing, so that Markdown changes nothing
// inside them, and come back with their delimiters.

// Plain text, for copying, sharing, speaking, previews and plain-text export. One trailing
// line feed of the rendering is dropped.
QString plainTextFromMarkdown(const QString &markdown);

// cmark-gfm's own CommonMark rendering, for Markdown export. One trailing line feed of the
// rendering is dropped.
QString normalizedMarkdown(const QString &markdown);

// HTML, the first step of rich-text and PDF export. Raw HTML in the source is replaced by
// "<!-- raw HTML omitted -->". Returned as rendered, nothing trimmed.
QString htmlFromMarkdown(const QString &markdown);

struct MathSpan;

// How a formula is said: its words ("x squared plus 1"), or nothing (or an empty text) to
// have its TeX spelled out without backslashes and braces.
using FormulaWords = std::function<std::optional<QString>(const MathSpan &)>;

// Plain text for reading aloud: as plainTextFromMarkdown, with each formula said in words
// (from `words`, else spelled out) instead of its TeX (which the other conversions keep,
// delimiters and all).
QString spokenTextFromMarkdown(const QString &markdown, const FormulaWords &words = {});

// One top-level block of a text and its HTML.
struct MarkdownBlock {
    QString kind; // cmark-gfm's name of the block: "paragraph", "heading", "table", ...
    QString html;
};

// The HTML of each top-level block, in order: joined, they are htmlFromMarkdown's result.
// Lets a view that shows a growing text redo only the blocks that changed.
QList<MarkdownBlock> htmlBlocksFromMarkdown(const QString &markdown);

// The blocks of a text that grows at its end, as htmlBlocksFromMarkdown gives them for the
// text's current state, without parsing all of it again on every change: while each text
// begins with the one before, only the last block and what follows it are parsed again.
// Any other change parses the whole text.
class GrowingMarkdownBlocks {
public:
    const QList<MarkdownBlock> &update(const QString &markdown);
    void clear();

private:
    QString m_text; // as last parsed
    QList<MarkdownBlock> m_blocks;
    std::vector<qsizetype> m_starts; // where each block's first line starts in m_utf8
    bool m_tables = true;
};
