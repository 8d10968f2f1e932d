#pragma once

#include <QList>
#include <QString>

// The three text conversions of an answer written in GitHub-flavoured Markdown. Each call
// parses the text afresh with cmark-gfm (autolink, strikethrough, tagfilter, tasklist and
// table extensions, default options) and renders it without line wrapping. They keep no
// state, never fail and may be called from any thread.

// Plain text, for copying, sharing, speaking, previews and plain-text export. One trailing
// line feed of the rendering is dropped.
QString plainTextFromMarkdown(const QString &markdown);

// cmark-gfm's own CommonMark rendering, for Markdown export. One trailing line feed of the
// rendering is dropped.
QString normalizedMarkdown(const QString &markdown);

// HTML, the first step of rich-text and PDF export. Raw HTML in the source is replaced by
// "<!-- raw HTML omitted -->". Returned as rendered, nothing trimmed.
QString htmlFromMarkdown(const QString &markdown);

// One top-level block of a text and its HTML.
struct MarkdownBlock {
    QString kind; // cmark-gfm's name of the block: "paragraph", "heading", "table", ...
    QString html;
};

// The HTML of each top-level block, in order: joined, they are htmlFromMarkdown's result.
// Lets a view that shows a growing text redo only the blocks that changed.
QList<MarkdownBlock> htmlBlocksFromMarkdown(const QString &markdown);
