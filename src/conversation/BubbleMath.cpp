/*
 * Turns formulas into rich text and paints their pictures on demand. html() writes an image tag
 * whose address holds the picture's key, colour, em and placement, and requestImage() reads the
 * same values back, so the two share no state except the engine's pictures. The query letters and
 * units written by imageUrl() must therefore stay in step with what requestImage() parses.
 */
#include "conversation/BubbleMath.h"

#include "output/MathEngine.h"

#include <QUrlQuery>

#include <cmath>

namespace {

// Pictures are drawn at this many device pixels per text pixel.
constexpr double kPictureScale = 2.0;

// Alpha is written as a fraction with three decimals, so an alpha of 128 out of 255 becomes 0.502.
QString cssColor(const QColor &color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

} // namespace

namespace BubbleMath {

// A positive shift becomes empty space above the formula, a negative one space below it. With a
// height of 20, a shift of 3 gives height 23 and top 3, while -3 gives height 23 and top 0.
Placement placement(const MathPicture &picture, const QFont &font)
{
    // A font sized in points reports a pixel size of -1, hence the fallback.
    const double em = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    const double shift = picture.middleShift(em, font);
    Placement place;
    place.width = int(std::ceil(picture.width(em)));
    place.height = int(std::lround(picture.height(em) + std::abs(shift)));
    place.top = std::max(0.0, shift);
    return place;
}

// The leading # of the colour is cut off because it would start the fragment of the address;
// opaque red travels as ffff0000.
QString imageUrl(const QString &key, const Style &style, const Placement &placement)
{
    const double em = style.font.pixelSize() > 0 ? style.font.pixelSize() : style.font.pointSizeF();
    return QStringLiteral("image://math/%1?c=%2&e=%3&w=%4&h=%5&t=%6")
        .arg(key, style.color.name(QColor::HexArgb).mid(1))
        .arg(em)
        .arg(placement.width)
        .arg(placement.height)
        .arg(placement.top, 0, 'f', 2);
}

// An unclosed formula, one without a picture and one with an invalid picture all end in the
// escaped source.
QString html(const MathSpan &span, QStringView source, const Style &style, MathEngine &engine)
{
    if (span.closed) {
        const std::optional<MathPicture> picture = engine.picture(span.tex, span.display);
        if (picture && picture->isValid()) {
            const Placement place = placement(*picture, style.font);
            return QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\" "
                                  "style=\"vertical-align: middle\" />")
                .arg(imageUrl(MathEngine::keyOf(span.tex, span.display), style, place)
                         .toHtmlEscaped())
                .arg(place.width)
                .arg(place.height);
        }
    }
    return QStringLiteral("<span style=\"color:%1\">%2</span>")
        .arg(cssColor(style.sourceColor), source.toString().toHtmlEscaped());
}

} // namespace BubbleMath

MathImageProvider::MathImageProvider(MathEngine &engine)
    : QQuickImageProvider(QQuickImageProvider::Image), m_engine(engine)
{
}

// Sizes in the address are in text pixels and are scaled together: w=30, h=12, e=17 and t=3 at the
// default scale give 60 by 24 pixels, em 34 and top 6.
QImage MathImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const qsizetype query = id.indexOf(u'?');
    const QString key = id.left(query);
    const QUrlQuery values(query < 0 ? QString() : id.mid(query + 1));
    const QColor color = QColor::fromString(u'#' + values.queryItemValue(QStringLiteral("c")));
    const double em = values.queryItemValue(QStringLiteral("e")).toDouble();
    const QSize logical(values.queryItemValue(QStringLiteral("w")).toInt(),
                        values.queryItemValue(QStringLiteral("h")).toInt());
    const double top = values.queryItemValue(QStringLiteral("t")).toDouble();
    const double scale = requestedSize.isValid() && logical.width() > 0
                             ? double(requestedSize.width()) / logical.width()
                             : kPictureScale;
    const QSize pixels(int(std::ceil(logical.width() * scale)),
                       int(std::ceil(logical.height() * scale)));
    if (size)
        *size = pixels;
    const std::optional<MathPicture> picture = m_engine.pictureForKey(key);
    // Missing or unreadable numbers parse as 0 and end here, with a transparent image of at least
    // one pixel each way.
    if (!picture || em <= 0 || pixels.isEmpty()) {
        QImage empty(std::max(1, pixels.width()), std::max(1, pixels.height()),
                     QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        return empty;
    }
    return picture->image(pixels, em * scale, color, top * scale);
}
