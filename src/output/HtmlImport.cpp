/*
 * Turns HTML into a QTextDocument, and can cut down deeply nested HTML beforehand. The import side
 * builds a document subclass that answers resource requests with nothing, parses the HTML into it
 * and then restyles the tables the parse produced. The nesting side works on the bare string in
 * one forward scan, with small name tests to tell how each element ends. import does not bound the
 * depth itself, so a caller that wants a bound runs limitNesting first.
 */
#include "output/HtmlImport.h"

#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <QVariant>

using namespace Qt::StringLiterals;

QVariant HtmlDocument::loadResource(int, const QUrl &)
{
    return QVariant();
}

namespace HtmlImport {
namespace {

constexpr qreal defaultPointSize = 12;

void outlineTables(QTextFrame *root)
{
    // Tables can nest: walk the frame tree without recursion.
    QList<QTextFrame *> pending = root->childFrames();
    while (!pending.isEmpty()) {
        QTextFrame *child = pending.takeLast();
        // Child frames are queued whatever kind of frame holds them, so a table inside a table's
        // cell is reached too.
        pending.append(child->childFrames());
        if (auto *table = qobject_cast<QTextTable *>(child)) {
            QTextTableFormat format = table->format();
            format.setBorder(0.75);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderBrush(QColor(0x99, 0x99, 0x99));
            format.setBorderCollapse(true);
            format.setCellSpacing(0);
            format.setCellPadding(4);
            table->setFormat(format);
        }
    }
}

} // namespace

std::unique_ptr<QTextDocument> import(const QString &html)
{
    // setHtml has to run on this subclass for the loadResource override to take effect.
    auto document = std::make_unique<HtmlDocument>();
    QFont font = document->defaultFont();
    font.setPointSizeF(defaultPointSize);
    document->setDefaultFont(font);
    document->setHtml(html);
    // The tables exist only once setHtml has parsed the text, so this comes last.
    outlineTables(document->rootFrame());
    return document;
}

} // namespace HtmlImport

namespace HtmlImport {
namespace {

bool isNameStart(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isNameChar(QChar c)
{
    // The colon lets a prefixed name such as "o:p" be read whole instead of stopping at "o".
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u':' || c == u'_';
}

// The comparison is case-sensitive; limitNesting lowers each name before it gets here.
bool isOneOf(const QString &name, std::initializer_list<QLatin1StringView> names)
{
    for (const QLatin1StringView candidate : names) {
        if (name == candidate)
            return true;
    }
    return false;
}

// Elements that never have an end tag. Put on the open list, they would stay there and count as
// depth for what follows.
bool isVoid(const QString &name)
{
    return isOneOf(name, {"area"_L1, "base"_L1, "basefont"_L1, "br"_L1, "col"_L1, "embed"_L1,
                          "frame"_L1, "hr"_L1, "img"_L1, "input"_L1, "isindex"_L1, "keygen"_L1,
                          "link"_L1, "meta"_L1, "param"_L1, "source"_L1, "track"_L1, "wbr"_L1});
}

// Elements whose content is text up to their end tag, never markup.
bool isRawText(const QString &name)
{
    return isOneOf(name, {"script"_L1, "style"_L1, "textarea"_L1, "title"_L1, "xmp"_L1, "iframe"_L1,
                          "noembed"_L1, "noframes"_L1, "plaintext"_L1});
}

// Serves two decisions: a block's start tag ends an open paragraph, and a block that is dropped
// leaves a line break behind.
bool isBlock(const QString &name)
{
    return isOneOf(name,
                   {"address"_L1, "article"_L1, "aside"_L1, "blockquote"_L1, "center"_L1, "dd"_L1,
                    "div"_L1,     "dl"_L1,      "dt"_L1,    "figure"_L1,     "footer"_L1, "form"_L1,
                    "h1"_L1,      "h2"_L1,      "h3"_L1,    "h4"_L1,         "h5"_L1,     "h6"_L1,
                    "header"_L1,  "li"_L1,      "main"_L1,  "nav"_L1,        "ol"_L1,     "p"_L1,
                    "pre"_L1,     "section"_L1, "table"_L1, "td"_L1,         "th"_L1,     "tr"_L1,
                    "ul"_L1});
}

// The open element that `name` closes without an end tag when it is the innermost one, as
// HTML parsers do for list items, paragraphs, table cells and rows.
bool closesImplicitly(const QString &open, const QString &name)
{
    if (open == "p"_L1)
        return isBlock(name);
    if (open == "li"_L1)
        return name == "li"_L1;
    if (open == "dt"_L1 || open == "dd"_L1)
        return name == "dt"_L1 || name == "dd"_L1;
    if (open == "td"_L1 || open == "th"_L1)
        return isOneOf(name, {"td"_L1, "th"_L1, "tr"_L1, "tbody"_L1, "thead"_L1, "tfoot"_L1});
    if (open == "tr"_L1)
        return isOneOf(name, {"tr"_L1, "tbody"_L1, "thead"_L1, "tfoot"_L1});
    if (open == "option"_L1)
        return name == "option"_L1;
    return false;
}

// An end tag closes the innermost open element of its name among this many; further down
// it is taken as stray, which keeps stray end tags from costing the depth each.
constexpr int endTagReach = 64;

// An element whose end tag is still awaited. Dropped elements are listed too, with `kept` false,
// so that their end tags can be dropped with them.
struct OpenElement {
    QString name;
    bool kept;
};

} // namespace

// Scans from one "<" to the next, copying the text between and deciding for each tag whether it is
// written. With maxDepth 2, "<div><p><b>x</b></p></div>" finds two elements open at "<b>", drops
// that tag and its end tag, and gives "<div><p>x</p></div>".
QString limitNesting(const QString &html, int maxDepth, bool *flattened)
{
    if (flattened)
        *flattened = false;
    QString out;
    out.reserve(html.size());
    QList<OpenElement> open;
    const qsizetype size = html.size();
    qsizetype i = 0;
    // Copies nothing itself: gives the position just past the terminator, or the end of the input
    // when there is none.
    auto copyUntil = [&](qsizetype from, const QString &terminator) {
        const qsizetype end = html.indexOf(terminator, from, Qt::CaseInsensitive);
        const qsizetype stop = end < 0 ? size : end + terminator.size();
        return stop;
    };
    while (i < size) {
        const qsizetype lt = html.indexOf(u'<', i);
        if (lt < 0) {
            out += QStringView(html).mid(i);
            break;
        }
        out += QStringView(html).mid(i, lt - i);
        i = lt;
        // A "<" that ends the input gives a null character, which matches no markup test and is
        // then written as text.
        const QChar next = lt + 1 < size ? html.at(lt + 1) : QChar();
        if (QStringView(html).mid(lt).startsWith(u"<!--")) {
            const qsizetype stop = copyUntil(lt + 4, QStringLiteral("-->"));
            out += QStringView(html).mid(lt, stop - lt);
            i = stop;
            continue;
        }
        if (next == u'!' || next == u'?') {
            const qsizetype stop = copyUntil(lt + 2, QStringLiteral(">"));
            out += QStringView(html).mid(lt, stop - lt);
            i = stop;
            continue;
        }
        const bool endTag = next == u'/';
        const qsizetype nameStart = lt + (endTag ? 2 : 1);
        if (nameStart >= size || !isNameStart(html.at(nameStart))) {
            out += u'<'; // a lone "<" is text
            i = lt + 1;
            continue;
        }
        qsizetype nameEnd = nameStart;
        while (nameEnd < size && isNameChar(html.at(nameEnd)))
            ++nameEnd;
        const QString name = html.mid(nameStart, nameEnd - nameStart).toLower();
        // The end of the tag: the first ">" outside a quoted attribute value.
        qsizetype end = nameEnd;
        QChar quote;
        while (end < size) {
            const QChar c = html.at(end);
            // Inside quotes only the same quote character matters, so the ">" in title="a>b" does
            // not end the tag.
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'>') {
                break;
            }
            ++end;
        }
        const qsizetype tagEnd = end < size ? end + 1 : size;
        const QStringView tag = QStringView(html).mid(lt, tagEnd - lt);
        i = tagEnd;

        if (endTag) {
            // A stray end tag stays: it can only close what the parser has open.
            bool kept = true;
            // With 100 elements open, only indexes 99 down to 36 are searched.
            const qsizetype lowest = qMax<qsizetype>(0, open.size() - endTagReach);
            for (qsizetype k = open.size() - 1; k >= lowest; --k) {
                if (open.at(k).name == name) {
                    kept = open.at(k).kept;
                    // Also forgets the elements opened inside this one, whose end tags were left
                    // out.
                    open.resize(k);
                    break;
                }
            }
            if (kept)
                out += tag;
            continue;
        }

        // In "<tr><td>a<tr>" the second "<tr>" closes the cell and then the row, which is why this
        // is a loop. Without it, a long list with no "</li>" tags would seem to nest one level
        // deeper per item.
        while (!open.isEmpty() && closesImplicitly(open.last().name, name))
            open.removeLast();
        const bool selfClosing = tag.endsWith(u"/>");
        // Dropped elements count in open.size() as well, so everything inside one is dropped until
        // its end tag brings the depth back under the limit.
        const bool keep = open.size() < maxDepth;
        if (keep) {
            out += tag;
        } else {
            if (flattened)
                *flattened = true;
            if (isBlock(name))
                out += QStringLiteral("<br>");
        }
        // Handled in one go, through the end tag, so the element never joins the open list and a
        // "<" in a script is not read as a tag. When the element is dropped its content goes too,
        // since script or style source would otherwise show up as words.
        if (isRawText(name)) {
            // Text up to the element's end tag, whatever it looks like.
            const qsizetype close =
                html.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
            // Without an end tag, the rest of the input is the content and the scan ends.
            const qsizetype contentEnd = close < 0 ? size : close;
            if (keep)
                out += QStringView(html).mid(i, contentEnd - i);
            i = contentEnd;
            if (close >= 0) {
                const qsizetype closeEnd = html.indexOf(u'>', close);
                const qsizetype stop = closeEnd < 0 ? size : closeEnd + 1;
                if (keep)
                    out += QStringView(html).mid(close, stop - close);
                i = stop;
            }
            continue;
        }
        if (!isVoid(name) && !selfClosing)
            open.append({name, keep});
    }
    return out;
}

} // namespace HtmlImport
