/*
 * Turns a QTextDocument into one RTF byte string. The document's frame tree is walked once, and
 * blocks, lists and tables are appended to a shared body buffer. During that walk, fonts, colours
 * and lists are registered on first use and answered with the index that goes into the body. The
 * header tables are built from these registries, so they must be written after the walk although
 * they come before the body in the output. Paragraph breaks are separators governed by one flag,
 * which the block and table writers share.
 */
#include "output/RtfWriter.h"

#include "output/MathTextObject.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <cmath>

namespace RtfWriter {
namespace {

// RTF measures lengths in twips, twentieths of a point, so a margin of 12 becomes 240.
constexpr int twipsPerPoint = 20;
// Must agree with the page set up in run(): 12240 wide less two margins of 800 is 10640, which is
// 532 * 20. Table columns share out this width.
constexpr int textWidthTwips = 532 * twipsPerPoint; // a US Letter page with 40-point margins
constexpr int listIndentTwips = 360;
// Bounds the recursion of writeFrame(); frames below this depth go through writeFlattened(), which
// loops instead.
constexpr int maxFrameDepth = 64;

// Heading sizes relative to the body size, by heading level 1..6.
constexpr qreal headingScale[] = {2.0, 1.5, 1.17, 1.0, 0.83, 0.67};

QByteArray escapeText(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'\\':
            out += "\\\\";
            break;
        case u'{':
            out += "\\{";
            break;
        case u'}':
            out += "\\}";
            break;
        case u'\t':
            out += "\\tab ";
            break;
        case QChar::LineSeparator:
        case u'\n':
        case u'\r':
            out += "\\line ";
            break;
        case QChar::Nbsp:
            out += "\\~";
            break;
        case QChar::ObjectReplacementCharacter:
            break; // an image that was not loaded
        default:
            if (c >= 0x20 && c < 0x80) {
                out += char(c);
            } else if (c < 0x20) {
                // other control characters carry nothing
            } else {
                // \uN takes a signed 16-bit number; Latin-1 letters fall back to their byte.
                out += "\\u" + QByteArray::number(qint16(c));
                if (c < 0x100)
                    out += "\\'" + QByteArray::number(c, 16).rightJustified(2, '0');
                else
                    out += '?';
            }
        }
    }
    return out;
}

// Takes the first family the format names, else the document's default font, so runs without a
// font of their own share the default's entry in the font table.
QString familyOf(const QTextCharFormat &format, const QTextDocument &document)
{
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        return families.first();
    const QStringList defaults = document.defaultFont().families();
    return defaults.isEmpty() ? document.defaultFont().family() : defaults.first();
}

// Fixed pitch may be set on the format or merely implied by the family name, as with "Courier New"
// or "DejaVu Sans Mono". The result picks \fmodern or \fswiss in the font table, so a reader
// lacking the font can substitute a similar one.
bool isMonospace(const QTextCharFormat &format, const QString &family)
{
    if (format.fontFixedPitch())
        return true;
    const QString lower = family.toLower();
    return lower.contains(QLatin1String("courier")) || lower.contains(QLatin1String("mono"));
}

// Holds the state of one conversion. Its body buffer and registries are not reset between runs, so
// each Writer is meant for a single call of run().
class Writer {
public:
    explicit Writer(const QTextDocument &document) : m_document(document)
    {
        // pointSizeF() is -1 when the default font is sized in pixels; 12 then stands in, since
        // heading sizes and size adjustments are multiples of this value.
        m_bodyPointSize = document.defaultFont().pointSizeF();
        if (m_bodyPointSize <= 0)
            m_bodyPointSize = 12;
        // Registered before anything else so that the default font gets index 0, the one \deff0 in
        // the header refers to.
        fontIndex(familyOf(QTextCharFormat(), document), false);
    }

    QByteArray run()
    {
        // Has to come first: the walk fills m_fontOrder, m_colors and m_lists, which the table
        // functions below read. Built earlier, the tables would lack entries the body refers to.
        writeFrame(m_document.rootFrame(), 0);
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\\deflang1033\n";
        out += fontTable();
        out += colorTable();
        out += styleSheet();
        out += listTables();
        // The text width these values leave is what textWidthTwips holds; change them together or
        // tables no longer fit the margins.
        out += "\\paperw12240\\paperh15840\\margl800\\margr800\\margt800\\margb800\n";
        out += m_body;
        out += "}\n";
        return out;
    }

private:
    // Visits child frames and blocks in document order. A table is also a QTextFrame, so the cast
    // is tried before the child is treated as an ordinary frame.
    void writeFrame(QTextFrame *frame, int depth)
    {
        for (QTextFrame::iterator it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame *child = it.currentFrame()) {
                if (auto *table = qobject_cast<QTextTable *>(child); table && depth < maxFrameDepth)
                    writeTable(table, depth + 1);
                else if (depth < maxFrameDepth)
                    writeFrame(child, depth + 1);
                else
                    writeFlattened(child);
            } else {
                writeBlock(it.currentBlock(), false);
            }
        }
    }

    // Frames nested too deeply: their blocks as plain paragraphs.
    void writeFlattened(QTextFrame *frame)
    {
        // Follows the document's block chain by position, which also passes through the blocks of
        // frames and tables nested inside, so no recursion is needed.
        for (QTextBlock block = m_document.findBlock(frame->firstPosition());
             block.isValid() && block.position() <= frame->lastPosition(); block = block.next())
            writeBlock(block, false);
    }

    // Writes row by row, since RTF has no table object, just consecutive rows. Each row gives its
    // cell edges first and then its contents, and the number of \cellx words must equal the number
    // of \cell words; the cells list collected here keeps the two in step.
    void writeTable(QTextTable *table, int depth)
    {
        const int rows = table->rows();
        const int columns = table->columns();
        if (rows <= 0 || columns <= 0)
            return;
        // Ends the paragraph before the table, which writeBlock() left open; otherwise its text
        // would run into the first cell.
        if (m_wroteParagraph)
            m_body += "\\par\n";
        // Integer division drops the remainder: three columns get 3546 twips each, so the last
        // edge is at 10638 rather than 10640.
        const int columnWidth = textWidthTwips / columns;
        for (int row = 0; row < rows; ++row) {
            QByteArray rowDefinition = "\\trowd\\trgaph108\\trleft0";
            if (row < table->format().headerRowCount())
                rowDefinition += "\\trhdr";
            QList<QTextTableCell> cells;
            int right = 0;
            for (int column = 0; column < columns;) {
                const QTextTableCell cell = table->cellAt(row, column);
                // At least 1, so that the column loop always advances, even for an invalid cell.
                const int span = qMax(1, cell.isValid() ? cell.columnSpan() : 1);
                // \cellx takes the cell's right edge measured from the row's start, not its width,
                // hence the running sum. With four columns of 2660, a cell spanning the first two
                // ends at 5320 and the next one at 7980.
                right += columnWidth * span;
                rowDefinition += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
                                 "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
                // cellAt() returns the same cell for each grid position it covers. For a cell
                // spanning rows 0 and 1, row 0 gets \clvmgf, the start of the merge, and row 1
                // gets \clvmrg, its continuation, because cell.row() is still 0 there.
                if (cell.isValid() && cell.rowSpan() > 1 && cell.row() == row)
                    rowDefinition += "\\clvmgf";
                else if (cell.isValid() && cell.row() != row)
                    rowDefinition += "\\clvmrg";
                rowDefinition += "\\cellx" + QByteArray::number(right);
                cells.append(cell);
                column += span;
            }
            m_body += rowDefinition + "\n";
            // A continued cell still needs its \cell mark, but with no text, or the merged cell's
            // content would appear again in each row.
            for (const QTextTableCell &cell : std::as_const(cells)) {
                if (cell.isValid() && cell.row() == row)
                    writeCell(cell, depth);
                else
                    m_body += "\\pard\\intbl\\cell\n";
            }
            // The definition is repeated ahead of \row, so a reader finds it whether it looks at
            // the start or the end of the row.
            m_body += rowDefinition + "\\row\n";
        }
        // Leaves table mode. \row has already ended the last row, so clearing the flag keeps
        // writeBlock() from adding an empty paragraph after the table.
        m_body += "\\pard\n";
        m_wroteParagraph = false;
    }

    // Gathers the cell's blocks before writing, because the last one must be closed by \cell and
    // those before it by \par. Inner frames are flattened into the same list, so this does not
    // recurse and has no use for depth.
    void writeCell(const QTextTableCell &cell, int depth)
    {
        Q_UNUSED(depth);
        QList<QTextBlock> blocks;
        for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
            if (QTextFrame *inner = it.currentFrame()) {
                // A table inside a cell: its text, paragraph by paragraph.
                for (QTextBlock b = m_document.findBlock(inner->firstPosition());
                     b.isValid() && b.position() <= inner->lastPosition(); b = b.next())
                    blocks.append(b);
            } else {
                blocks.append(it.currentBlock());
            }
        }
        if (blocks.isEmpty()) {
            m_body += "\\pard\\intbl\\cell\n";
            return;
        }
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            writeParagraph(blocks.at(i), true);
            m_body += i + 1 == blocks.size() ? "\\cell\n" : "\\par\n";
        }
    }

    // Puts \par between paragraphs rather than after each one: three blocks give two \par words,
    // and the document does not end in an empty paragraph.
    void writeBlock(const QTextBlock &block, bool inTable)
    {
        if (m_wroteParagraph)
            m_body += "\\par\n";
        writeParagraph(block, inTable);
        m_wroteParagraph = true;
    }

    // Writes the paragraph's properties, its list marker and its runs, but no closing mark. That
    // is left to the caller, as it may be \par or \cell.
    void writeParagraph(const QTextBlock &block, bool inTable)
    {
        const QTextBlockFormat format = block.blockFormat();
        // \pard and \plain drop the paragraph and character settings carried over from the
        // paragraph before; each property below is therefore written only when it applies.
        QByteArray paragraph = "\\pard\\plain";
        if (inTable)
            paragraph += "\\intbl";
        const int level = format.headingLevel();
        if (level >= 1 && level <= 6)
            paragraph += "\\s" + QByteArray::number(level) + "\\outlinelevel" +
                         QByteArray::number(level - 1);

        const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
        if (alignment & Qt::AlignHCenter)
            paragraph += "\\qc";
        else if (alignment & Qt::AlignRight)
            paragraph += "\\qr";
        else if (alignment & Qt::AlignJustify)
            paragraph += "\\qj";

        int leftIndent = int(std::lround(format.leftMargin() * twipsPerPoint)) +
                         format.indent() * listIndentTwips;
        int firstLine = int(std::lround(format.textIndent() * twipsPerPoint));
        QTextList *list = block.textList();
        int listNumber = 0;
        if (list) {
            listNumber = listId(list);
            const int listIndent = qMax(1, list->format().indent());
            // Must give the same indent as listTables(): list level 1 is 720 twips there and here.
            // The block's own margin and indent are added on top.
            leftIndent += listIndent * listIndentTwips * 2;
            // The negative first line hangs the marker 360 twips to the left of the text,
            // replacing any text indent of the block.
            firstLine = -listIndentTwips;
            paragraph += "\\ls" + QByteArray::number(listNumber) + "\\ilvl0";
        }
        if (leftIndent > 0)
            paragraph += "\\li" + QByteArray::number(leftIndent);
        if (firstLine != 0)
            paragraph += "\\fi" + QByteArray::number(firstLine);
        if (format.topMargin() > 0)
            paragraph += "\\sb" + QByteArray::number(qRound(format.topMargin() * twipsPerPoint));
        if (format.bottomMargin() > 0)
            paragraph += "\\sa" + QByteArray::number(qRound(format.bottomMargin() * twipsPerPoint));
        // The space ends the last control word and is not part of the text.
        m_body += paragraph + ' ';

        // Readers that understand list tables ignore the \listtext group and make their own
        // marker; the others show this text instead.
        if (list)
            m_body += "{\\listtext\\tab " + escapeText(markerText(list, block)) + "\\tab}";

        writeRuns(block, level);
    }

    // Writes each text fragment as a group of its own, so its character properties end with it. A
    // link may span several fragments of differing style, so its field stays open until the target
    // changes or the block ends.
    void writeRuns(const QTextBlock &block, int headingLevel)
    {
        QString openHref;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            if (format.objectType() == MathTextObject::kObjectType) {
                // One picture per object character (equal formulas side by side share
                // a fragment).
                for (qsizetype n = 0; n < fragment.text().size(); ++n)
                    m_body += MathTextObject::rtfPicture(format);
                continue;
            }
            const QString href = format.isAnchor() ? format.anchorHref() : QString();
            if (href != openHref) {
                // Closes three groups: the inner result group, \fldrslt and \field. The opening
                // text below leaves exactly these three open.
                if (!openHref.isEmpty())
                    m_body += "}}}";
                if (!href.isEmpty())
                    m_body += "{\\field{\\*\\fldinst{HYPERLINK \"" + escapeFieldArgument(href) +
                              "\"}}{\\fldrslt{";
                openHref = href;
            }
            m_body += '{' + characterProperties(format, headingLevel) + ' ' +
                      escapeText(fragment.text()) + '}';
        }
        if (!openHref.isEmpty())
            m_body += "}}}";
    }

    QByteArray escapeFieldArgument(const QString &href)
    {
        QString cleaned = href;
        // A quote would end the HYPERLINK argument early, so quotes are removed before the usual
        // escaping.
        cleaned.remove(QLatin1Char('"'));
        return escapeText(cleaned);
    }

    // Looking up a font or colour here also registers it, so calling this changes the tables
    // written later.
    QByteArray characterProperties(const QTextCharFormat &format, int headingLevel)
    {
        const QString family = familyOf(format, m_document);
        const bool mono = isMonospace(format, family);
        QByteArray properties = "\\f" + QByteArray::number(fontIndex(family, mono));
        // \fs counts half points: 12 points is \fs24, and 14.4 points rounds from 28.8 to \fs29.
        properties += "\\fs" + QByteArray::number(qRound(pointSize(format, headingLevel) * 2));
        // Headings are bold by default, but a weight set on the run wins, so a heading run
        // explicitly set to normal weight stays normal.
        if (format.fontWeight() >= QFont::DemiBold ||
            (headingLevel > 0 && !format.hasProperty(QTextFormat::FontWeight)))
            properties += "\\b";
        if (format.fontItalic())
            properties += "\\i";
        if (format.fontUnderline() || format.underlineStyle() != QTextCharFormat::NoUnderline)
            properties += "\\ul";
        if (format.fontStrikeOut())
            properties += "\\strike";
        if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            properties += "\\super";
        else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
            properties += "\\sub";
        if (format.hasProperty(QTextFormat::ForegroundBrush)) {
            const QColor color = format.foreground().color();
            // Black is left to the reader's default text colour, and fully transparent colours are
            // skipped because RTF colours have no alpha.
            if (color.isValid() && color.alpha() > 0 && color != QColor(Qt::black))
                properties += "\\cf" + QByteArray::number(colorIndex(color));
        }
        if (format.hasProperty(QTextFormat::BackgroundBrush)) {
            const QColor color = format.background().color();
            if (color.isValid() && color.alpha() > 0)
                properties += "\\highlight" + QByteArray::number(colorIndex(color));
        }
        return properties;
    }

    // The first match wins: a point size, a pixel size, the heading scale, then a relative
    // adjustment. Pixels count as 1/96 inch, so 16 pixels give 12 points. The heading scale comes
    // before the adjustment so that a heading carrying both is not sized by the adjustment. An
    // adjustment of 1 on a 12-point body gives 14.4.
    qreal pointSize(const QTextCharFormat &format, int headingLevel) const
    {
        if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
            return format.fontPointSize();
        if (format.hasProperty(QTextFormat::FontPixelSize) && format.font().pixelSize() > 0)
            return format.font().pixelSize() * 0.75;
        if (headingLevel >= 1 && headingLevel <= 6)
            return m_bodyPointSize * headingScale[headingLevel - 1];
        if (format.hasProperty(QTextFormat::FontSizeAdjustment)) {
            const int adjustment = format.intProperty(QTextFormat::FontSizeAdjustment);
            return m_bodyPointSize * std::pow(1.2, qBound(-3, adjustment, 4));
        }
        return m_bodyPointSize;
    }

    QString markerText(QTextList *list, const QTextBlock &block) const
    {
        switch (list->format().style()) {
        case QTextListFormat::ListDisc:
            return QStringLiteral("\u2022");
        case QTextListFormat::ListCircle:
            return QStringLiteral("\u25E6");
        case QTextListFormat::ListSquare:
            return QStringLiteral("\u25AA");
        default:
            return list->itemText(block);
        }
    }

    // The prefix in the key keeps the two pitches apart, so one family used both ways gets two
    // entries. The index returned is the position in m_fontOrder, so entries must not be reordered
    // or removed.
    int fontIndex(const QString &family, bool mono)
    {
        const QString key = (mono ? QStringLiteral("m:") : QStringLiteral("s:")) + family;
        auto it = m_fonts.constFind(key);
        if (it != m_fonts.constEnd())
            return it.value();
        const int index = int(m_fontOrder.size());
        m_fonts.insert(key, index);
        m_fontOrder.append({family, mono});
        return index;
    }

    // Indexes start at 1, as entry 0 of the table is the reader's automatic colour. rgb()
    // disregards alpha, so a translucent colour shares the entry of its opaque form.
    int colorIndex(const QColor &color)
    {
        const QRgb rgb = color.rgb();
        const int found = int(m_colors.indexOf(rgb));
        if (found >= 0)
            return found + 1;
        m_colors.append(rgb);
        return int(m_colors.size());
    }

    // Blocks of the same QTextList get the same number and so continue one numbering. Numbers
    // start at 1 because \ls0 means no list.
    int listId(QTextList *list)
    {
        auto it = m_listIds.constFind(list);
        if (it != m_listIds.constEnd())
            return it.value();
        const int id = int(m_lists.size()) + 1;
        m_listIds.insert(list, id);
        m_lists.append(list->format());
        return id;
    }

    QByteArray fontTable() const
    {
        QByteArray out = "{\\fonttbl";
        for (int i = 0; i < m_fontOrder.size(); ++i) {
            const auto &[family, mono] = m_fontOrder.at(i);
            out += "{\\f" + QByteArray::number(i) + (mono ? "\\fmodern" : "\\fswiss") +
                   "\\fcharset0 " + escapeText(family) + ";}";
        }
        return out + "}\n";
    }

    QByteArray colorTable() const
    {
        // The lone semicolon is the empty entry 0, which makes the first colour added number 1,
        // matching colorIndex().
        QByteArray out = "{\\colortbl;";
        for (QRgb rgb : m_colors)
            out += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" +
                   QByteArray::number(qGreen(rgb)) + "\\blue" + QByteArray::number(qBlue(rgb)) +
                   ';';
        return out + "}\n";
    }

    // The numbers match the \s words of writeParagraph() and the sizes those of pointSize(): with
    // a 12-point body, heading 1 is \fs48 and heading 3 is \fs28. The runs repeat this formatting
    // because \s merely names a style and does not apply it.
    QByteArray styleSheet() const
    {
        QByteArray out = "{\\stylesheet{\\s0\\snext0 Normal;}";
        for (int level = 1; level <= 6; ++level) {
            const int halfPoints = qRound(m_bodyPointSize * headingScale[level - 1] * 2);
            out += "{\\s" + QByteArray::number(level) + "\\sbasedon0\\snext0\\outlinelevel" +
                   QByteArray::number(level - 1) + "\\b\\fs" + QByteArray::number(halfPoints) +
                   " heading " + QByteArray::number(level) + ";}";
        }
        return out + "}\n";
    }

    // Writes one single-level list per registered format and one override pointing at it.
    // Paragraphs refer to the override through \ls, and it leads to the list through \listid; all
    // three use the same number, i + 1.
    QByteArray listTables() const
    {
        if (m_lists.isEmpty())
            return QByteArray();
        QByteArray table = "{\\*\\listtable";
        QByteArray overrides = "{\\*\\listoverridetable";
        for (int i = 0; i < m_lists.size(); ++i) {
            const QTextListFormat &format = m_lists.at(i);
            const QByteArray id = QByteArray::number(i + 1);
            const int indent = (qMax(1, format.indent()) * 2) * listIndentTwips;
            table += "{\\list\\listtemplateid" + id + "\\listsimple{\\listlevel" +
                     levelDefinition(format) + "\\fi-" + QByteArray::number(listIndentTwips) +
                     "\\li" + QByteArray::number(indent) + "}{\\listname ;}\\listid" + id + '}';
            overrides += "{\\listoverride\\listid" + id + "\\listoverridecount0\\ls" + id + '}';
        }
        return table + "}\n" + overrides + "}\n";
    }

    // \levelnfc: 0 decimal, 1 upper roman, 2 lower roman, 3 upper letter, 4 lower letter,
    // 23 bullet.
    static QByteArray levelDefinition(const QTextListFormat &format)
    {
        int nfc = 23;
        switch (format.style()) {
        case QTextListFormat::ListDecimal:
            nfc = 0;
            break;
        case QTextListFormat::ListUpperRoman:
            nfc = 1;
            break;
        case QTextListFormat::ListLowerRoman:
            nfc = 2;
            break;
        case QTextListFormat::ListUpperAlpha:
            nfc = 3;
            break;
        case QTextListFormat::ListLowerAlpha:
            nfc = 4;
            break;
        default:
            break;
        }
        const QByteArray n = QByteArray::number(nfc);
        QByteArray out =
            "\\levelnfc" + n + "\\levelnfcn" + n + "\\leveljc0\\levelfollow0" + "\\levelstartat1";
        if (nfc == 23) {
            char16_t bullet = 0x2022;
            if (format.style() == QTextListFormat::ListCircle)
                bullet = 0x25E6;
            else if (format.style() == QTextListFormat::ListSquare)
                bullet = 0x25AA;
            out += "{\\leveltext\\'01\\u" + QByteArray::number(qint16(bullet)) +
                   "?;}{\\levelnumbers;}";
        } else {
            const QByteArray prefix = escapeText(format.numberPrefix());
            QByteArray suffix = escapeText(format.numberSuffix());
            if (!format.hasProperty(QTextFormat::ListNumberSuffix))
                suffix = ".";
            // Counts characters as displayed, not escaped bytes, plus one for the number itself.
            // Prefix "(" and suffix ")" give length 3, written \'03. An unset suffix counts as the
            // one "." put in above.
            const int length = int(format.numberPrefix().size() + 1 +
                                   (format.hasProperty(QTextFormat::ListNumberSuffix)
                                        ? format.numberSuffix().size()
                                        : 1));
            const QByteArray lengthByte =
                "\\'" + QByteArray::number(qBound(1, length, 255), 16).rightJustified(2, '0');
            // The place of the \'00 placeholder within the level text, counted from 1: after the
            // prefix "(" it is 2, written \'02.
            const QByteArray numberPosition =
                "\\'" +
                QByteArray::number(format.numberPrefix().size() + 1, 16).rightJustified(2, '0');
            out += "{\\leveltext" + lengthByte + prefix + "\\'00" + suffix + ";}{\\levelnumbers" +
                   numberPosition + ";}";
        }
        return out;
    }

    // Held by reference, so the document must outlive the Writer and stay unchanged during run();
    // m_listIds also relies on its list pointers.
    const QTextDocument &m_document;
    qreal m_bodyPointSize = 12;
    QByteArray m_body;
    // True while the last paragraph in m_body still awaits its \par.
    bool m_wroteParagraph = false;
    // Finds an index by family and pitch, while m_fontOrder keeps the same fonts in index order
    // for the table. fontIndex() extends both together.
    QHash<QString, int> m_fonts;
    QList<std::pair<QString, bool>> m_fontOrder;
    QList<QRgb> m_colors;
    QHash<QTextList *, int> m_listIds;
    QList<QTextListFormat> m_lists;
};

} // namespace

QByteArray write(const QTextDocument &document)
{
    return Writer(document).run();
}

} // namespace RtfWriter
