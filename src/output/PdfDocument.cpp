#include "output/PdfDocument.h"

#include <QIODevice>

#include <algorithm>

#include <private/qpdf_p.h>
#include <private/qtextengine_p.h>

namespace {

// The page's content stream is a QPdf::ByteStream, which Qt 6.4 does not export. It
// appends to the device that is its first member; this mirror of its layout (checked by
// size) reaches that device.
struct ByteStreamLayout {
    QIODevice *device;
    QByteArray bytes;
    bool fileBackingEnabled;
    bool fileBackingActive;
    bool handleDirty;
};
static_assert(sizeof(ByteStreamLayout) == sizeof(QPdf::ByteStream));

QIODevice *deviceOf(QPdf::ByteStream &stream)
{
    return reinterpret_cast<ByteStreamLayout &>(stream).device;
}

// The text run's characters as a PDF text string: UTF-16, big-endian, with its mark.
QByteArray pdfTextString(QStringView text)
{
    QByteArray hex("<FEFF");
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    hex += '>';
    return hex;
}

// A stretch of a run: its characters [firstChar, endChar) drawn by its glyphs
// [firstGlyph, endGlyph), and whether the glyphs read back as those characters.
struct Stretch {
    int firstChar = 0;
    int endChar = 0;
    int firstGlyph = 0;
    int endGlyph = 0;
    bool readsBack = true;
};

// The writer maps each glyph back through the font's character map within the first
// 65,536 characters, so a cluster reads back right only when it is one such character
// drawn by its own glyph.
bool clusterReadsBack(const QTextItemInt &item, int firstChar, int endChar, int firstGlyph,
                      int endGlyph)
{
    if (endChar - firstChar != 1 || endGlyph - firstGlyph != 1)
        return false;
    const QChar c = item.chars[firstChar];
    return !c.isSurrogate() &&
           item.glyphs.glyphs[firstGlyph] == item.fontEngine->glyphIndex(c.unicode());
}

// The run cut into stretches: neighbouring clusters that read back are joined, each one
// that doesn't stands alone. Empty when the run's clusters can't be told.
QList<Stretch> stretchesOf(const QTextItemInt &item)
{
    QList<Stretch> stretches;
    if (!item.chars || !item.logClusters || !item.fontEngine || item.num_chars <= 0)
        return stretches;
    const int base = item.logClusters[0];
    int firstChar = 0;
    while (firstChar < item.num_chars) {
        const int firstGlyph = item.logClusters[firstChar] - base;
        int endChar = firstChar + 1;
        while (endChar < item.num_chars && item.logClusters[endChar] - base == firstGlyph)
            ++endChar;
        const int endGlyph =
            endChar < item.num_chars ? item.logClusters[endChar] - base : item.glyphs.numGlyphs;
        if (firstGlyph < 0 || endGlyph <= firstGlyph || endGlyph > item.glyphs.numGlyphs)
            return {};
        const bool readsBack = clusterReadsBack(item, firstChar, endChar, firstGlyph, endGlyph);
        if (readsBack && !stretches.isEmpty() && stretches.last().readsBack) {
            stretches.last().endChar = endChar;
            stretches.last().endGlyph = endGlyph;
        } else {
            stretches.append({firstChar, endChar, firstGlyph, endGlyph, readsBack});
        }
        firstChar = endChar;
    }
    return stretches;
}

// The operators that draw a run, with `characters` as the actual text of its glyphs: the
// marked span opens after the text object's font and matrix and closes at its end.
// A synthesized bold run is drawn twice, the second time in a span of its own with no
// text; that pass joins ours instead, so readers take the characters once for both
// passes. Unchanged when the run was not drawn as text.
QByteArray withActualText(const QByteArray &drawn, QStringView characters)
{
    static const QByteArray boldPass("/Span << /ActualText <> >> BDC\n");
    static const QByteArray endOfSpan("EMC\n");
    const qsizetype textObject = drawn.indexOf("BT\n");
    if (textObject < 0)
        return drawn;
    const qsizetype matrix = drawn.indexOf("Tm\n", textObject);
    const qsizetype end = drawn.lastIndexOf("ET\n");
    if (matrix < 0 || end < matrix + 3)
        return drawn;
    const qsizetype firstGlyph = matrix + 3;
    QByteArray glyphs = drawn.mid(firstGlyph, end - firstGlyph);
    const qsizetype bold = glyphs.indexOf(boldPass);
    if (bold >= 0 && glyphs.endsWith(endOfSpan)) {
        glyphs.chop(endOfSpan.size());
        glyphs.remove(bold, boldPass.size());
    }
    return drawn.left(firstGlyph) + "/Span <</ActualText " + pdfTextString(characters) +
           ">> BDC\n" + glyphs + endOfSpan + drawn.mid(end);
}

// The actual text of one cluster of a right-to-left run. Readers lay the characters of a
// glyph that stands for several right-to-left letters (lam-alef) out from the right and
// read them back turned around, so such a cluster's characters are given in drawing
// order; marks and other characters keep logical order.
QString rightToLeftActualText(const QTextItemInt &cluster)
{
    QString text(cluster.chars, cluster.num_chars);
    const bool allRightToLeft = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
    });
    if (allRightToLeft && text.size() > 1)
        std::reverse(text.begin(), text.end());
    return text;
}

QFixed advanceOf(const QGlyphLayout &glyphs, int first, int end)
{
    QFixed advance;
    for (int i = first; i < end; ++i)
        advance += glyphs.effectiveAdvance(i);
    return advance;
}

} // namespace

class LogicalTextPdfEngine : public QPdfEngine {
public:
    QPdfEnginePrivate *writer() { return static_cast<QPdfEnginePrivate *>(d_ptr.data()); }

    void drawTextItem(const QPointF &position, const QTextItem &textItem) override
    {
        const auto &item = static_cast<const QTextItemInt &>(textItem);
        const bool rightToLeft = item.flags & QTextItem::RightToLeft;
        const QList<Stretch> stretches = stretchesOf(item);
        const bool readsBack = std::all_of(stretches.cbegin(), stretches.cend(),
                                           [](const Stretch &s) { return s.readsBack; });
        if (!isActive() || (!stretches.isEmpty() && readsBack)) {
            QPdfEngine::drawTextItem(position, textItem);
            return;
        }
        // A left-to-right run that doesn't read back carries its characters as a whole:
        // readers join a marked span and plain glyphs after it with a space between.
        if (stretches.isEmpty() || !rightToLeft) {
            drawWithActualText(position, item, QStringView(item.chars, item.num_chars));
            return;
        }
        // A right-to-left run is drawn stretch by stretch where each stands in the run:
        // its glyphs are in logical order, laid out from the right.
        const QFixed runAdvance = advanceOf(item.glyphs, 0, item.glyphs.numGlyphs);
        QFixed before;
        for (const Stretch &stretch : stretches) {
            QTextItemInt part(item);
            part.glyphs =
                item.glyphs.mid(stretch.firstGlyph, stretch.endGlyph - stretch.firstGlyph);
            part.chars = item.chars + stretch.firstChar;
            part.num_chars = stretch.endChar - stretch.firstChar;
            part.logClusters = item.logClusters + stretch.firstChar;
            part.width = advanceOf(item.glyphs, stretch.firstGlyph, stretch.endGlyph);
            const QFixed offset = runAdvance - before - part.width;
            const QPointF at(position.x() + offset.toReal(), position.y());
            if (stretch.readsBack)
                QPdfEngine::drawTextItem(at, part);
            else
                drawWithActualText(at, part, rightToLeftActualText(part));
            before += part.width;
        }
    }

private:
    // Draws the run as Qt's writer does, then marks what it wrote with the run's
    // characters as their actual text.
    void drawWithActualText(const QPointF &position, const QTextItemInt &item,
                            QStringView characters)
    {
        QIODevice *page = deviceOf(*writer()->currentPage);
        page->seek(page->size());
        const qint64 start = page->pos();
        QPdfEngine::drawTextItem(position, item);
        page = deviceOf(*writer()->currentPage);
        page->seek(start);
        const QByteArray drawn = page->readAll();
        const QByteArray marked = withActualText(drawn, characters);
        page->seek(start);
        page->write(marked);
    }
};

PdfDocument::PdfDocument(QIODevice *output) : m_engine(std::make_unique<LogicalTextPdfEngine>())
{
    m_engine->writer()->outDevice = output;
    m_engine->writer()->ownsDevice = false;
}

PdfDocument::~PdfDocument() = default;

void PdfDocument::setTitle(const QString &title)
{
    m_engine->writer()->title = title;
}

void PdfDocument::setCreator(const QString &creator)
{
    m_engine->writer()->creator = creator;
}

void PdfDocument::setResolution(int dotsPerInch)
{
    m_engine->setResolution(dotsPerInch);
}

void PdfDocument::setPageLayout(const QPageLayout &layout)
{
    m_engine->setPageLayout(layout);
}

bool PdfDocument::newPage()
{
    return m_engine->newPage();
}

QPaintEngine *PdfDocument::paintEngine() const
{
    return m_engine.get();
}

int PdfDocument::metric(PaintDeviceMetric metric) const
{
    return m_engine->metric(metric);
}
