/*
 * Swaps the TeX formulas of a text document for inline objects and gives those objects their size
 * and drawing. replaceFormulas() walks the paragraphs, renders the formulas outside code, and
 * stores source and picture key in the format of a single replacement character. From then on that
 * format is the link: the layout asks the registered handler for size and drawing, and
 * rtfPicture() writes RTF, each finding the picture again by its key. A formula without a valid
 * picture is left as text.
 */
#include "output/MathTextObject.h"

#include "output/MathEngine.h"
#include "output/MathFinder.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextObjectInterface>

#include <algorithm>
#include <cmath>

namespace {

// Draws a formula object: the picture's SVG rendered straight onto the painter, so that a
// PDF gets paths rather than an image.
class FormulaObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    FormulaObject(MathEngine &engine, QObject *parent) : QObject(parent), m_engine(engine) {}

    // The layout reserves this size, and drawObject() works out the geometry again, so both have
    // to go through geometry() to agree. A key without a picture gives 0 by 0.
    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override
    {
        const Geometry g = geometry(format);
        return {g.width, g.height};
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                    const QTextFormat &format) override
    {
        const std::optional<MathPicture> picture =
            m_engine.pictureForKey(format.stringProperty(MathTextObject::kKeyProperty));
        if (!picture)
            return;
        const Geometry g = geometry(format);
        QByteArray svg = picture->svg;
        svg.replace("currentColor",
                    format.toCharFormat().foreground().color().name(QColor::HexRgb).toLatin1());
        QSvgRenderer renderer(svg);
        renderer.render(painter, QRectF(rect.left(), rect.top() + g.top, g.width, g.pictureHeight));
    }

private:
    struct Geometry {
        double width = 0;
        double height = 0; // of the object, padding included
        double top = 0;    // the picture's offset inside it
        double pictureHeight = 0;
    };

    // Padded above or below so that the formula's baseline sits on the line's.
    Geometry geometry(const QTextFormat &format) const
    {
        Geometry g;
        const std::optional<MathPicture> picture =
            m_engine.pictureForKey(format.stringProperty(MathTextObject::kKeyProperty));
        if (!picture)
            return g;
        const QFont font = format.toCharFormat().font();
        // pointSizeF() is -1 for a font sized in pixels; the pixel size is the em then.
        const double em = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
        const double shift = picture->middleShift(em, font);
        g.width = picture->width(em);
        g.pictureHeight = picture->height(em);
        g.top = std::max(0.0, shift);
        // A picture 20 high with a shift of 3 gives an object 23 high with the picture 3 down; a
        // shift of -3 gives the same height with the picture at the top and the space below it.
        g.height = g.pictureHeight + std::abs(shift);
        return g;
    }

    // Not owned: the engine has to live for as long as the document may still be laid out or
    // drawn.
    MathEngine &m_engine;
};

// Whether the characters from `start` (inside the block) for `length` are all outside code.
bool outsideCode(const QTextBlock &block, int start, int length)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int from = fragment.position() - block.position();
        // Both ranges are half-open: a fragment from 0 to 5 doesn't touch a formula that starts at
        // 5. One overlapping code fragment rules out the whole formula.
        if (from + fragment.length() <= start || from >= start + length)
            continue;
        // The importer marks <code> with a monospaced family rather than fixed pitch.
        const QTextCharFormat format = fragment.charFormat();
        const QString families = format.fontFamilies().toStringList().join(u' ').toLower();
        if (format.fontFixedPitch() || families.contains(QLatin1String("mono")) ||
            families.contains(QLatin1String("courier")))
            return false;
    }
    return true;
}

} // namespace

namespace MathTextObject {

int replaceFormulas(QTextDocument &document, MathEngine *chosen)
{
    MathEngine *engine = nullptr; // set at the first formula
    int replaced = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().nonBreakableLines()) // a code block
            continue;
        const QString text = block.text();
        const QList<MathSpan> spans = findMath(text);
        // From the end, so that the positions before stay right.
        for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
            // Offsets refer to `text`, taken before the first replacement, and each replacement
            // shrinks a formula to one character. With formulas at 2 and 10, replacing the one at
            // 10 first leaves 2 valid; the other way round, 10 would point too far right.
            const int start = int(span->start);
            const int length = int(span->length);
            if (!outsideCode(block, start, length))
                continue;
            if (!engine) {
                engine = chosen ? chosen : &MathEngine::shared();
                // Registered once per call and before the first object is inserted, so that the
                // layout can size it.
                document.documentLayout()->registerHandler(kObjectType,
                                                           new FormulaObject(*engine, &document));
            }
            const MathPicture picture = engine->renderNow(span->tex, span->display);
            if (!picture.isValid())
                continue;
            QTextCursor cursor(&document);
            cursor.setPosition(block.position() + start);
            cursor.setPosition(block.position() + start + length, QTextCursor::KeepAnchor);
            // The cursor stands behind the formula's last character, so this is that character's
            // format: the object inherits its font and colour, which geometry() and drawObject()
            // read back.
            QTextCharFormat format = cursor.charFormat();
            format.setObjectType(kObjectType);
            format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            format.setProperty(kSourceProperty, text.mid(start, length));
            format.setProperty(kKeyProperty, MathEngine::keyOf(span->tex, span->display));
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
            // A paragraph that is one display formula is centred.
            if (span->display && QStringView(text).sliced(start, length) == text.trimmed()) {
                QTextBlockFormat centred = block.blockFormat();
                centred.setAlignment(Qt::AlignHCenter);
                cursor.setBlockFormat(centred);
            }
            ++replaced;
        }
    }
    return replaced;
}

QByteArray rtfPicture(const QTextCharFormat &format)
{
    if (format.objectType() != kObjectType)
        return {};
    const std::optional<MathPicture> picture =
        MathEngine::shared().pictureForKey(format.stringProperty(kKeyProperty));
    if (!picture || !picture->isValid())
        return {};
    const double em = format.font().pointSizeF() > 0 ? format.font().pointSizeF() : 12;
    constexpr double scale = 2; // pixels per point
    // With an em of 12 points, a picture 10.2 ex wide measures 61.2 points: 122.4 pixels, rounded
    // up to 123 so that the edge isn't cut, and 1224 twips as the size shown.
    const QSize pixels(int(std::ceil(picture->width(em) * scale)),
                       int(std::ceil(picture->height(em) * scale)));
    const QColor color = format.foreground().style() == Qt::NoBrush ? QColor(Qt::black)
                                                                    : format.foreground().color();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture->image(pixels, em * scale, color).save(&buffer, "PNG");
    // The description is plain text in the picture's properties, escaped as RTF text.
    QByteArray description;
    for (QChar c : format.stringProperty(kSourceProperty)) {
        if (c == u'\\' || c == u'{' || c == u'}')
            description += '\\' + QByteArray(1, char(c.unicode()));
        else if (c.unicode() >= 0x20 && c.unicode() < 0x80)
            description += char(c.unicode());
        else
            description += "\\u" + QByteArray::number(qint16(c.unicode())) + '?';
    }
    const auto twips = [](double points) { return QByteArray::number(qRound(points * 20)); };
    // Lowered by its depth, so that its baseline sits on the text's.
    const int down = qRound(picture->depth(em) * 2); // half points
    // The outer braces confine \dn, which counts in half points, to the picture: a depth of 3.3
    // points gives \dn7.
    return "{\\dn" + QByteArray::number(down) +
           "{\\*\\shppict{\\pict{\\*\\picprop{\\sp{\\sn wzDescription}{\\sv " + description +
           "}}}\\pngblip\\picw" + QByteArray::number(pixels.width()) + "\\pich" +
           QByteArray::number(pixels.height()) + "\\picwgoal" + twips(picture->width(em)) +
           "\\pichgoal" + twips(picture->height(em)) + "\n" + png.toHex() + "}}}";
}

} // namespace MathTextObject

#include "MathTextObject.moc"
