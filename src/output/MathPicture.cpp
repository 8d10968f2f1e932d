/*
 * Turns the SVG text of a formula into measurements and pixels. The sizes are read once from the
 * root tag and kept in ex, so one picture serves any text size; pixel sizes are worked out from
 * the em at each call. The baseline padding is found by a numeric search, and painting renders the
 * SVG anew for each call. A picture without usable sizes comes back empty, and painting it gives a
 * blank image.
 */
#include "output/MathPicture.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace {

// The number in front of "ex" in an attribute of the SVG's root element, or -1.
double exValue(const QString &root, const QRegularExpression &pattern)
{
    const QRegularExpressionMatch match = pattern.match(root);
    if (!match.hasMatch())
        return -1;
    bool ok = false;
    const double value = match.captured(1).toDouble(&ok);
    return ok ? value : -1;
}

} // namespace

MathPicture MathPicture::fromSvg(const QByteArray &svg)
{
    // Only the text before the first '>' is searched, so a width or height on an inner element
    // can't be taken for the picture's own.
    const qsizetype rootEnd = svg.indexOf('>');
    if (!svg.startsWith("<svg") || rootEnd < 0)
        return {};
    const QString root = QString::fromUtf8(svg.left(rootEnd));
    static const QRegularExpression width(QStringLiteral("\\bwidth=\"([0-9.]+)ex\""));
    static const QRegularExpression height(QStringLiteral("\\bheight=\"([0-9.]+)ex\""));
    static const QRegularExpression align(QStringLiteral("vertical-align:\\s*(-?[0-9.]+)ex"));
    MathPicture picture;
    picture.widthEx = exValue(root, width);
    picture.heightEx = exValue(root, height);
    const QRegularExpressionMatch shift = align.match(root);
    // A downward shift is negative in the SVG: "vertical-align: -0.5ex" becomes a depth of 0.5,
    // while a positive shift counts as 0.
    picture.depthEx = shift.hasMatch() ? std::max(0.0, -shift.captured(1).toDouble()) : 0;
    if (picture.widthEx <= 0 || picture.heightEx <= 0)
        return {};
    picture.svg = svg;
    return picture;
}

double MathPicture::middleShift(double pixelSize, const QFont &font) const
{
    const QFontMetricsF metrics(font);
    const double halfX = QFontMetrics(font).xHeight() / 2.0;
    const double below = depth(pixelSize);
    const double above = height(pixelSize) - below;
    // How far the object's top stands above where the formula's top belongs; it falls
    // as the padding moves from below the picture to above it.
    const auto error = [&](double shift) {
        const double top = std::max(shift, 0.0);
        const double total = above + below + std::abs(shift);
        const double lineAscent = std::max(metrics.ascent(), (total + halfX) / 2);
        const double lineDescent = std::max(metrics.descent(), (total - halfX) / 2);
        return (lineAscent - lineDescent + total) / 2 - (top + above);
    };
    // error() falls steadily as the shift grows, so bisection finds its zero. With 16 pixels to
    // the em and a height of 20, the search starts at -144 to 144, and 40 halvings leave far less
    // than a pixel.
    double low = -4 * (pixelSize + height(pixelSize));
    double high = -low;
    for (int step = 0; step < 40; ++step) {
        const double middle = (low + high) / 2;
        (error(middle) > 0 ? low : high) = middle;
    }
    return (low + high) / 2;
}

QImage MathPicture::image(QSize size, double pixelSize, const QColor &color, double top) const
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!isValid() || size.isEmpty())
        return image;
    QByteArray tinted = svg;
    tinted.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(tinted);
    if (!renderer.isValid())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // HexRgb drops the colour's alpha, so it is applied as the painter's opacity.
    painter.setOpacity(color.alphaF());
    renderer.render(&painter, QRectF(0, top, width(pixelSize), height(pixelSize)));
    return image;
}
