#include "output/MarkdownConversions.h"

#include "output/MathFinder.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

// The syntax extensions attached to every parser, in this order.
constexpr const char *extensionNames[] = {"autolink", "strikethrough", "tagfilter", "tasklist",
                                          "table"};

enum class Renderer { PlainText, CommonMark, Html };

// The table extension fills every row up to the header's number of columns, so a short
// text with a very wide header and many one-cell rows makes millions of cells (a few kB
// of input can ask for gigabytes). Texts that would make more cells than this are parsed
// without the table extension; their tables then read as plain paragraphs.
constexpr qint64 maxTableCells = 1 << 19;

// Columns of a delimiter row ("|---|:--:|"), or 0 when the line is none.
qint64 delimiterRowColumns(QStringView line)
{
    qint64 pipes = 0;
    bool dash = false;
    for (QChar c : line) {
        if (c == u'|')
            ++pipes;
        else if (c == u'-')
            dash = true;
        else if (c != u':' && c != u' ' && c != u'\t' && c != u'\r')
            return 0;
    }
    if (!dash || pipes == 0)
        return 0;
    return pipes + 1;
}

// Whether a line holds nothing but the white space a Markdown parser skips.
bool isBlank(QStringView line)
{
    return std::all_of(line.begin(), line.end(),
                       [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r'; });
}

// An upper bound of the cells the table extension would make for `text`.
qint64 tableCellBound(QStringView text)
{
    qint64 cells = 0;
    qint64 columns = 0; // of the table being counted; 0 outside a table
    qsizetype start = 0;
    while (start <= text.size()) {
        // Lines end at "\n", "\r\n" or a lone "\r", as the parser counts them.
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        const QStringView line = text.sliced(start, end - start);
        if (isBlank(line)) {
            columns = 0;
        } else if (columns > 0) {
            cells += columns;
            if (cells > maxTableCells)
                return cells;
        } else {
            columns = delimiterRowColumns(line);
            cells += columns;
        }
        start = end + (text.sliced(end).startsWith(u"\r\n") ? 2 : 1);
    }
    return cells;
}

struct ParserDeleter {
    void operator()(cmark_parser *parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter {
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};
struct RenderedDeleter {
    void operator()(char *text) const { cmark_get_default_mem_allocator()->free(text); }
};

void registerExtensionsOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

// Parses UTF-8 Markdown with the extensions (the table extension only when `tables`).
std::unique_ptr<cmark_node, NodeDeleter> parseUtf8(QByteArrayView utf8, bool tables)
{
    registerExtensionsOnce();
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_DEFAULT));
    if (!parser)
        return nullptr;
    for (const char *name : extensionNames) {
        if (!tables && qstrcmp(name, "table") == 0)
            continue;
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    }

    cmark_parser_feed(parser.get(), utf8.data(), size_t(utf8.size()));
    return std::unique_ptr<cmark_node, NodeDeleter>(cmark_parser_finish(parser.get()));
}

bool tablesAllowed(QStringView text)
{
    return tableCellBound(text) <= maxTableCells;
}

// Parses `markdown` with the extensions (the table extension only while the text's tables
// stay under the cell bound).
std::unique_ptr<cmark_node, NodeDeleter> parse(const QString &markdown)
{
    return parseUtf8(markdown.toUtf8(), tablesAllowed(markdown));
}

QString convert(const QString &markdown, Renderer renderer)
{
    const std::unique_ptr<cmark_node, NodeDeleter> document = parse(markdown);
    if (!document)
        return QString();

    std::unique_ptr<char, RenderedDeleter> rendered;
    switch (renderer) {
    case Renderer::PlainText:
        rendered.reset(cmark_render_plaintext(document.get(), CMARK_OPT_DEFAULT, 0));
        break;
    case Renderer::CommonMark:
        rendered.reset(cmark_render_commonmark(document.get(), CMARK_OPT_DEFAULT, 0));
        break;
    case Renderer::Html:
        rendered.reset(cmark_render_html(document.get(), CMARK_OPT_DEFAULT, nullptr));
        break;
    }
    if (!rendered)
        return QString();

    QString text = QString::fromUtf8(rendered.get());
    if (renderer != Renderer::Html && text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// Formulas are taken out before parsing and put back, as `restored` makes them, into the
// rendering; a text without formulas is converted as it is.
template <typename Restored>
QString convertKeepingMath(const QString &markdown, Renderer renderer, Restored restored)
{
    const ProtectedMarkdown text = protectMath(markdown);
    if (!text.hasMath())
        return convert(markdown, renderer);
    return restoreMath(convert(text.markdown, renderer), text,
                       [&](const MathSpan &span) { return restored(text, span); });
}

QString formulaSource(const ProtectedMarkdown &text, const MathSpan &span)
{
    return text.sourceOf(span).toString();
}

} // namespace

QString plainTextFromMarkdown(const QString &markdown)
{
    return convertKeepingMath(markdown, Renderer::PlainText, formulaSource);
}

QString normalizedMarkdown(const QString &markdown)
{
    return convertKeepingMath(markdown, Renderer::CommonMark, formulaSource);
}

QString htmlFromMarkdown(const QString &markdown)
{
    return convertKeepingMath(markdown, Renderer::Html,
                              [](const ProtectedMarkdown &text, const MathSpan &span) {
                                  return formulaSource(text, span).toHtmlEscaped();
                              });
}

QString spokenTextFromMarkdown(const QString &markdown, const FormulaWords &words)
{
    return convertKeepingMath(markdown, Renderer::PlainText,
                              [&words](const ProtectedMarkdown &, const MathSpan &span) {
                                  if (words) {
                                      const std::optional<QString> said = words(span);
                                      if (said && !said->isEmpty())
                                          return *said;
                                  }
                                  return spelledTex(span.tex);
                              });
}

namespace {

// Where each line of `text` starts, the way cmark-gfm counts lines (a line ends at "\n",
// "\r\n" or "\r").
std::vector<qsizetype> lineStarts(QStringView text)
{
    std::vector<qsizetype> starts{0};
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        if (text[i] == u'\n' || text[i] == u'\r')
            starts.push_back(i + 1);
    }
    return starts;
}

// Whether `text` may hold a link reference definition, which changes links anywhere in the
// text. A definition's label opens a line (after the markers of the quotes or list items it
// is in) and ends in "]:"; this errs on the side of yes.
bool mayDefineReferences(QStringView text)
{
    if (!text.contains(u"]:"))
        return false;
    static constexpr QStringView markers = u" \t>*+-.)0123456789";
    bool lineStart = true;
    for (QChar c : text) {
        if (c == u'\n' || c == u'\r') {
            lineStart = true;
        } else if (lineStart) {
            if (c == u'[')
                return true;
            if (!markers.contains(c))
                lineStart = false;
        }
    }
    return false;
}

constexpr qsizetype unknownStart = -1;

// Appends the HTML of the top-level blocks of `text` (parsed with or without tables) to
// `blocks`, and where each block's first line starts, counted from `offset`, to `starts`.
void collectBlocks(QStringView text, bool tables, qsizetype offset, QList<MarkdownBlock> &blocks,
                   std::vector<qsizetype> &starts)
{
    const std::unique_ptr<cmark_node, NodeDeleter> document = parseUtf8(text.toUtf8(), tables);
    if (!document)
        return;
    const std::vector<qsizetype> lines = lineStarts(text);
    const std::size_t first = starts.size();
    for (cmark_node *node = cmark_node_first_child(document.get()); node;
         node = cmark_node_next(node)) {
        std::unique_ptr<char, RenderedDeleter> rendered(
            cmark_render_html(node, CMARK_OPT_DEFAULT, nullptr));
        blocks.append({QString::fromLatin1(cmark_node_get_type_string(node)),
                       rendered ? QString::fromUtf8(rendered.get()) : QString()});
        const int line = cmark_node_get_start_line(node);
        starts.push_back(line > 0 ? offset + lines[std::min(std::size_t(line), lines.size()) - 1]
                                  : unknownStart);
    }
    // The table extension leaves the paragraph lines above a table's header as a new
    // paragraph without a position (line 0) and gives the table that paragraph's first
    // line: such a paragraph starts where the table does. A block still without a position
    // (none follows it) counts as starting at the beginning, which parses everything again.
    qsizetype next = offset;
    for (std::size_t i = starts.size(); i > first; --i) {
        if (starts[i - 1] == unknownStart)
            starts[i - 1] = i < starts.size() ? next : 0;
        next = starts[i - 1];
    }
}

} // namespace

QList<MarkdownBlock> htmlBlocksFromMarkdown(const QString &markdown)
{
    QList<MarkdownBlock> blocks;
    std::vector<qsizetype> starts;
    collectBlocks(markdown, tablesAllowed(markdown), 0, blocks, starts);
    return blocks;
}

const QList<MarkdownBlock> &GrowingMarkdownBlocks::update(const QString &markdown)
{
    const bool tables = tablesAllowed(markdown);
    // When the text only grew at its end, a block is final once a complete line after it
    // began another block: a parser decides where a block ends line by line, from lines it
    // has seen. So the parse starts again at the last block, or at the one before it when
    // the last began on the text's last line, which may still read differently once it is
    // complete ("| 1" becoming a table row, say). Not so when a link reference definition
    // may be anywhere, when the tables come or go, or when the tail would start with what a
    // parser takes for a byte order mark.
    qsizetype keep = 0; // blocks kept as they are
    if (!m_starts.empty() && tables == m_tables && markdown.startsWith(m_text) &&
        !mayDefineReferences(markdown)) {
        keep = qsizetype(m_starts.size()) - 1;
        qsizetype lastLine = m_text.size();
        while (lastLine > 0 && m_text.at(lastLine - 1) != u'\n' && m_text.at(lastLine - 1) != u'\r')
            --lastLine;
        if (m_starts.back() >= lastLine && keep > 0)
            --keep;
        // A table made of a paragraph's last lines tells the paragraph's first line as its
        // own: the two are parsed again together.
        while (keep > 0 && m_starts[std::size_t(keep) - 1] >= m_starts[std::size_t(keep)])
            --keep;
        if (keep > 0 && markdown.at(m_starts[std::size_t(keep)]) == QChar(0xFEFF))
            keep = 0;
    }
    const qsizetype from = keep > 0 ? m_starts[std::size_t(keep)] : 0;
    m_blocks.resize(keep);
    m_starts.resize(std::size_t(keep));
    collectBlocks(QStringView(markdown).sliced(from), tables, from, m_blocks, m_starts);
    m_text = markdown;
    m_tables = tables;
    return m_blocks;
}

void GrowingMarkdownBlocks::clear()
{
    m_text.clear();
    m_blocks.clear();
    m_starts.clear();
}
