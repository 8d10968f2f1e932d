#include "output/MarkdownConversions.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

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
qint64 delimiterRowColumns(QByteArrayView line)
{
    qint64 pipes = 0;
    bool dash = false;
    for (char c : line) {
        if (c == '|')
            ++pipes;
        else if (c == '-')
            dash = true;
        else if (c != ':' && c != ' ' && c != '\t' && c != '\r')
            return 0;
    }
    if (!dash || pipes == 0)
        return 0;
    return pipes + 1;
}

// An upper bound of the cells the table extension would make for `utf8`.
qint64 tableCellBound(QByteArrayView utf8)
{
    qint64 cells = 0;
    qint64 columns = 0; // of the table being counted; 0 outside a table
    qsizetype start = 0;
    while (start <= utf8.size()) {
        qsizetype end = utf8.indexOf('\n', start);
        if (end < 0)
            end = utf8.size();
        const QByteArrayView line = utf8.sliced(start, end - start);
        if (line.trimmed().isEmpty()) {
            columns = 0;
        } else if (columns > 0) {
            cells += columns;
            if (cells > maxTableCells)
                return cells;
        } else {
            columns = delimiterRowColumns(line);
            cells += columns;
        }
        start = end + 1;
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

// Parses `markdown` with the extensions (the table extension only while the text's tables
// stay under the cell bound).
std::unique_ptr<cmark_node, NodeDeleter> parse(const QString &markdown)
{
    registerExtensionsOnce();
    const QByteArray utf8 = markdown.toUtf8();
    const bool tables = tableCellBound(utf8) <= maxTableCells;

    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_DEFAULT));
    if (!parser)
        return nullptr;
    for (const char *name : extensionNames) {
        if (!tables && qstrcmp(name, "table") == 0)
            continue;
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    }

    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    return std::unique_ptr<cmark_node, NodeDeleter>(cmark_parser_finish(parser.get()));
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

} // namespace

QString plainTextFromMarkdown(const QString &markdown)
{
    return convert(markdown, Renderer::PlainText);
}

QString normalizedMarkdown(const QString &markdown)
{
    return convert(markdown, Renderer::CommonMark);
}

QString htmlFromMarkdown(const QString &markdown)
{
    return convert(markdown, Renderer::Html);
}

QList<MarkdownBlock> htmlBlocksFromMarkdown(const QString &markdown)
{
    QList<MarkdownBlock> blocks;
    const std::unique_ptr<cmark_node, NodeDeleter> document = parse(markdown);
    if (!document)
        return blocks;
    for (cmark_node *node = cmark_node_first_child(document.get()); node;
         node = cmark_node_next(node)) {
        std::unique_ptr<char, RenderedDeleter> rendered(
            cmark_render_html(node, CMARK_OPT_DEFAULT, nullptr));
        blocks.append({QString::fromLatin1(cmark_node_get_type_string(node)),
                       rendered ? QString::fromUtf8(rendered.get()) : QString()});
    }
    return blocks;
}
