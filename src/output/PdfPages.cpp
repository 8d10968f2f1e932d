#include "output/PdfPages.h"

#include "output/PdfDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <algorithm>

namespace {

struct LineBox {
    qreal top;
    qreal bottom;
};

// A line of a code block that continues the line above it (a wrap, not a line break).
struct Continuation {
    qreal top;
    qreal height;
};

bool isCode(const QTextBlock &block)
{
    return block.blockFormat().nonBreakableLines() || block.charFormat().fontFixedPitch() ||
           block.blockFormat().hasProperty(QTextFormat::BlockCodeFence);
}

// The document position of every laid-out line (table cells included), and of the
// continuation lines of code blocks.
void collectLines(QTextDocument &document, QList<LineBox> *lines,
                  QList<Continuation> *continuations)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    // The layout is lazy: finish it, or blocks further down have no lines yet.
    (void)document.pageCount();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *textLayout = block.layout();
        if (!textLayout || textLayout->lineCount() == 0)
            continue;
        const QRectF box = layout->blockBoundingRect(block);
        const qreal origin = box.top() - textLayout->boundingRect().top();
        const bool code = continuations && isCode(block);
        const QString text = block.text();
        for (int i = 0; i < textLayout->lineCount(); ++i) {
            const QTextLine line = textLayout->lineAt(i);
            const qreal top = origin + line.y();
            lines->append({top, top + line.height()});
            if (code && i > 0) {
                const QChar before = text.at(qMax(0, line.textStart() - 1));
                if (before != QChar::LineSeparator && before != QLatin1Char('\n'))
                    continuations->append({top, line.height()});
            }
        }
    }
}

// A hooked arrow (↪) in the left margin, the height of the line it marks.
void drawContinuationMark(QPainter &painter, const Continuation &mark)
{
    const qreal size = qMin<qreal>(8, mark.height * 0.6);
    const qreal x = -4 - size;
    const qreal y = mark.top + (mark.height - size) / 2;
    QPainterPath path;
    path.moveTo(x, y);
    path.lineTo(x, y + size * 0.75);
    path.lineTo(x + size, y + size * 0.75);
    path.moveTo(x + size * 0.7, y + size * 0.5);
    path.lineTo(x + size, y + size * 0.75);
    path.lineTo(x + size * 0.7, y + size);
    painter.save();
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

} // namespace

namespace PdfPages {

void letCodeWrap(QTextDocument &document)
{
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!block.blockFormat().nonBreakableLines())
            continue;
        QTextBlockFormat format;
        format.setNonBreakableLines(false);
        QTextCursor(block).mergeBlockFormat(format);
        // Still code: the mark-up above only changed how it may break.
        QTextBlockFormat fence;
        fence.setProperty(QTextFormat::BlockCodeFence, QVariant(QChar(u'`')));
        QTextCursor(block).mergeBlockFormat(fence);
    }
}

QList<Slice> slices(QTextDocument &document, qreal frameHeight)
{
    QList<LineBox> lines;
    collectLines(document, &lines, nullptr);
    const qreal height = document.documentLayout()->documentSize().height();
    QList<Slice> result;
    qreal top = 0;
    while (top < height) {
        qreal bottom = top + frameHeight;
        // Move the cut up to the top of any line it would cross, until it crosses none.
        bool moved = true;
        while (moved) {
            moved = false;
            for (const LineBox &line : std::as_const(lines)) {
                if (line.top < bottom && line.bottom > bottom && line.top > top) {
                    bottom = line.top;
                    moved = true;
                }
            }
        }
        result.append({top, bottom});
        top = bottom;
    }
    return result;
}

bool draw(QTextDocument &document, PdfDocument &device, const QSizeF &frame)
{
    QList<LineBox> lines;
    QList<Continuation> continuations;
    collectLines(document, &lines, &continuations);
    const QList<Slice> pages = slices(document, frame.height());

    QPainter painter;
    if (!painter.begin(&device))
        return false;
    for (qsizetype page = 0; page < pages.size(); ++page) {
        const Slice &slice = pages.at(page);
        if (page > 0 && !device.newPage())
            return false;
        painter.save();
        painter.translate(0, -slice.top);
        const QRectF visible(0, slice.top, frame.width(), slice.bottom - slice.top);
        // The clip lets marks in the left margin through, and nothing below the slice.
        painter.setClipRect(visible.adjusted(-frame.width(), 0, frame.width(), 0));
        QAbstractTextDocumentLayout::PaintContext context;
        // A line is drawn when it touches the clip (compared in 1/64 units); slices meet
        // exactly at line edges, so the clip stays half a point inside them.
        context.clip = visible.adjusted(0, 0.5, 0, -0.5);
        context.palette.setColor(QPalette::Text, Qt::black);
        document.documentLayout()->draw(&painter, context);
        for (const Continuation &mark : std::as_const(continuations)) {
            if (mark.top >= slice.top && mark.top < slice.bottom)
                drawContinuationMark(painter, mark);
        }
        painter.restore();
    }
    return painter.end();
}

} // namespace PdfPages
