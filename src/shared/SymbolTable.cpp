/*
 * Draws a named symbol as an image from an SVG icon. render() looks the name up in a constant
 * table, which gives an icon file and a style; the icon is read, its SVG text is edited for
 * colour, stroke and fill, and Qt's SVG renderer paints the result. Knockout symbols take a second
 * pass that cuts the icon out of a disc. Transparency is left to the very end, so the steps before
 * it work with opaque colours. Several names may share one icon file and differ only in style, as
 * "lock" and "lock.fill" do.
 */
#include "shared/SymbolTable.h"

#include "platform/LogCategories.h"

#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace SymbolTable {
namespace {

// Sorted by symbol name.
const QList<SymbolEntry> kEntries = {
    {"arrow.clockwise", "rotate-cw", SymbolStyle::Outline},
    {"arrow.clockwise.icloud", "cloud-sync", SymbolStyle::Outline},
    {"arrow.counterclockwise", "rotate-ccw", SymbolStyle::Outline},
    {"arrow.triangle.2.circlepath", "refresh-ccw", SymbolStyle::Outline},
    {"arrow.trianglehead.2.clockwise.rotate.90", "refresh-cw", SymbolStyle::Outline},
    {"arrow.up", "arrow-up", SymbolStyle::Outline},
    {"arrow.up.circle.fill", "arrow-up", SymbolStyle::Knockout},
    {"arrow.up.doc", "file-up", SymbolStyle::Outline},
    {"arrow.up.left.and.arrow.down.right", "maximize-2", SymbolStyle::Outline},
    {"bolt.horizontal.icloud", "cloud-lightning", SymbolStyle::Outline},
    {"brain", "brain", SymbolStyle::Outline},
    {"bubble.right", "message-square", SymbolStyle::Outline},
    {"bubble.right.circle.fill", "message-circle", SymbolStyle::Filled},
    {"camera", "camera", SymbolStyle::Outline},
    {"camera.shutter.button.fill", "aperture", SymbolStyle::Outline},
    {"checkmark", "check", SymbolStyle::Outline},
    {"checkmark.circle", "circle-check", SymbolStyle::Outline},
    {"checkmark.shield", "shield-check", SymbolStyle::Outline},
    {"chevron.down", "chevron-down", SymbolStyle::Outline},
    {"chevron.left", "chevron-left", SymbolStyle::Outline},
    {"chevron.left.slash.chevron.right", "code-xml", SymbolStyle::Outline},
    {"chevron.right", "chevron-right", SymbolStyle::Outline},
    {"chevron.up.chevron.down", "chevrons-up-down", SymbolStyle::Outline},
    {"clock.arrow.circlepath", "history", SymbolStyle::Outline},
    {"doc.on.clipboard", "clipboard-paste", SymbolStyle::Outline},
    {"doc.on.doc", "copy", SymbolStyle::Outline},
    {"doc.text", "file-text", SymbolStyle::Outline},
    {"doc.viewfinder.fill", "scan-text", SymbolStyle::Outline},
    {"ellipsis", "ellipsis", SymbolStyle::Outline},
    {"ellipsis.circle", "circle-ellipsis", SymbolStyle::Outline},
    {"exclamationmark.circle", "circle-alert", SymbolStyle::Outline},
    {"exclamationmark.icloud", "cloud-alert", SymbolStyle::Outline},
    {"gearshape", "settings", SymbolStyle::Outline},
    {"graduationcap.fill", "graduation-cap", SymbolStyle::Outline},
    {"heart", "heart", SymbolStyle::Outline},
    {"icloud", "cloud", SymbolStyle::Outline},
    {"icloud.and.arrow.down", "cloud-download", SymbolStyle::Outline},
    {"icloud.slash", "cloud-off", SymbolStyle::Outline},
    {"keyboard", "keyboard", SymbolStyle::Outline},
    {"keyboard.chevron.compact.down", "keyboard-off", SymbolStyle::Outline},
    {"ladybug", "bug", SymbolStyle::Outline},
    {"lightbulb", "lightbulb", SymbolStyle::Outline},
    {"line.3.horizontal", "menu", SymbolStyle::Outline},
    {"link", "link", SymbolStyle::Outline},
    {"list.bullet", "list", SymbolStyle::Outline},
    {"list.bullet.below.rectangle", "file-type", SymbolStyle::Outline},
    {"lock", "lock", SymbolStyle::Outline},
    {"lock.fill", "lock", SymbolStyle::FilledShapes},
    {"lock.icloud", "lock-keyhole", SymbolStyle::Outline},
    {"lock.shield", "shield-lock", SymbolStyle::Outline},
    {"magnifyingglass", "search", SymbolStyle::Outline},
    {"magnifyingglass.circle.fill", "search", SymbolStyle::Knockout},
    {"message", "message-circle", SymbolStyle::Outline},
    {"minus.circle.fill", "minus", SymbolStyle::Knockout},
    {"note.text", "notebook-text", SymbolStyle::Outline},
    {"person", "user", SymbolStyle::Outline},
    {"person.wave.2.fill", "speech", SymbolStyle::Outline},
    {"photo", "image", SymbolStyle::Outline},
    {"play.fill", "play", SymbolStyle::Filled},
    {"plus", "plus", SymbolStyle::Outline},
    {"plus.square", "square-plus", SymbolStyle::Outline},
    {"questionmark", "question-mark", SymbolStyle::Outline},
    {"questionmark.bubble", "message-circle-question-mark", SymbolStyle::Outline},
    {"rectangle.3.group.bubble.left", "messages-square", SymbolStyle::Outline},
    {"speaker.slash", "volume-x", SymbolStyle::Outline},
    {"speaker.wave.2", "volume-1", SymbolStyle::Outline},
    {"speaker.wave.3", "volume-2", SymbolStyle::Outline},
    {"speedometer", "gauge", SymbolStyle::Outline},
    {"square.and.arrow.down", "download", SymbolStyle::Outline},
    {"square.and.arrow.up", "share", SymbolStyle::Outline},
    {"square.and.pencil", "square-pen", SymbolStyle::Outline},
    {"stop.fill", "square", SymbolStyle::Filled},
    {"text.document", "file-text", SymbolStyle::Outline},
    {"text.insert", "text-cursor-input", SymbolStyle::Outline},
    {"text.justify.left", "text-align-start", SymbolStyle::Outline},
    {"trash", "trash-2", SymbolStyle::Outline},
    {"trash.fill", "trash-2", SymbolStyle::Outline},
    {"tuningfork", "music", SymbolStyle::Outline},
    {"waveform", "audio-waveform", SymbolStyle::Outline},
    {"xmark", "x", SymbolStyle::Outline},
    {"xmark.circle", "circle-x", SymbolStyle::Outline},
    {"xmark.circle.fill", "x", SymbolStyle::Knockout},
    {"xmark.icloud", "cloud-off", SymbolStyle::Outline},
};

// The disc a Knockout symbol is cut out of, and how large the cut-out icon is inside it.
const QString kKnockoutDisc = QStringLiteral("circle");
// On a 48 pixel disc the icon is 48 × 0.56 = 26.88 pixels wide and starts 10.56 pixels from the
// edge.
constexpr qreal kKnockoutInnerScale = 0.56;

// Reads the resource anew on each call. A missing icon gives empty bytes and a log line;
// paintSvg() then draws nothing, so render() still returns an image, though a blank one.
QByteArray readIcon(const QString &iconFile)
{
    QFile file(iconPath(iconFile));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcSymbols) << "Icon file missing:" << iconFile;
        return {};
    }
    return file.readAll();
}

// Widths are in the units of the icon's own drawing, not in pixels, so they scale with the image.
// Regular equals the 2 that applyStyle() looks for and so leaves the icon's strokes as they are.
qreal strokeWidth(Weight weight)
{
    switch (weight) {
    case Weight::Regular:
        return 2.0;
    case Weight::Medium:
        return 2.25;
    case Weight::Semibold:
        return 2.5;
    case Weight::Bold:
        return 2.75;
    }
    return 2.0;
}

// Works by plain text replacement on the SVG source, so it depends on how the icons are written:
// attributes must have exactly the spelling searched for, and others are left alone.
QByteArray applyStyle(QByteArray svg, SymbolStyle style, const QColor &color, qreal stroke)
{
    // HexRgb drops the alpha value; render() applies it to the finished image.
    const QByteArray hex = color.name(QColor::HexRgb).toLatin1();
    svg.replace("currentColor", hex);
    // Semibold turns stroke-width="2" into stroke-width="2.5". A stroke written with another width
    // keeps it at every weight.
    svg.replace("stroke-width=\"2\"", "stroke-width=\"" + QByteArray::number(stroke) + '"');
    switch (style) {
    case SymbolStyle::Outline:
        break;
    case SymbolStyle::Filled:
        // SVG shapes inherit the fill of the elements around them, so replacing it on an outer
        // element also fills the shapes inside that set none themselves.
        svg.replace("fill=\"none\"", "fill=\"" + hex + '"');
        break;
    case SymbolStyle::FilledShapes:
        // Only these closed shapes get a fill of their own. Paths are not in the list, so lines
        // drawn as paths stay mere strokes.
        for (const char *shape : {"<rect ", "<circle ", "<ellipse ", "<polygon "}) {
            const QByteArray tag(shape);
            svg.replace(tag, tag + "fill=\"" + hex + "\" ");
        }
        break;
    // Nothing to edit here: the disc and the cut-out are made in render(). For such an entry
    // tintedSvg() therefore gives the bare icon without its disc.
    case SymbolStyle::Knockout:
        break;
    }
    return svg;
}

void paintSvg(QPainter &painter, const QByteArray &svg, const QRectF &bounds)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return;
    // Fits the icon into the bounds without stretching it when the two differ in proportion.
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    renderer.render(&painter, bounds);
}

} // namespace

const QList<SymbolEntry> &entries()
{
    return kEntries;
}

const SymbolEntry *find(const QString &name)
{
    // Built once, on the first call. The pointers lead into kEntries, which is constant, so they
    // stay valid and callers may keep them. If a name were listed twice, the later entry would
    // win.
    static const QHash<QString, const SymbolEntry *> byName = [] {
        QHash<QString, const SymbolEntry *> index;
        for (const SymbolEntry &entry : kEntries)
            index.insert(QString::fromLatin1(entry.name), &entry);
        return index;
    }();
    return byName.value(name, nullptr);
}

QString iconPath(const QString &iconFile)
{
    // The ":/" prefix means Qt's resource system, not the disk. The argument comes without its
    // extension: "check" leads to check.svg.
    return QStringLiteral(":/Owlvana/shared/icons/%1.svg").arg(iconFile);
}

// Matching is exact and case-sensitive; an empty or unknown name, "Bold" with a capital included,
// means Regular.
Weight weightFromName(const QString &name)
{
    if (name == QLatin1String("medium"))
        return Weight::Medium;
    if (name == QLatin1String("semibold"))
        return Weight::Semibold;
    if (name == QLatin1String("bold"))
        return Weight::Bold;
    return Weight::Regular;
}

QByteArray tintedSvg(const SymbolEntry &entry, const QColor &color, Weight weight)
{
    return applyStyle(readIcon(QString::fromLatin1(entry.iconFile)), entry.style, color,
                      strokeWidth(weight));
}

QImage render(const QString &name, const QColor &color, const QSize &size, Weight weight)
{
    const SymbolEntry *entry = find(name);
    // A null image means an unknown name or a size with a side of zero or less;
    // SymbolImageProvider relies on it to put a blank picture in its place.
    if (!entry || size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const qreal side = qMin(size.width(), size.height());
    // The largest centred square: for 60 × 40 the side is 40 and the square starts at (10, 0),
    // leaving 10 pixels clear on either side.
    const QRectF bounds((size.width() - side) / 2.0, (size.height() - side) / 2.0, side, side);

    // Drawn opaque first and made translucent as a whole, so that fills and strokes that
    // overlap do not darken each other.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor opaque(color.red(), color.green(), color.blue());
    if (entry->style == SymbolStyle::Knockout) {
        // Disc first, then the icon punched out of it, drawn a little bolder so that its
        // lines keep their weight at the smaller size.
        paintSvg(
            painter,
            applyStyle(readIcon(kKnockoutDisc), SymbolStyle::Filled, opaque, strokeWidth(weight)),
            bounds);
        // The icon is first drawn whole on a layer of its own, so that parts that overlap are
        // taken out of the disc once, not once for each part.
        QImage cutout(size, QImage::Format_ARGB32_Premultiplied);
        cutout.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the layer it paints on is drawn into the
            // image.
            QPainter cutoutPainter(&cutout);
            cutoutPainter.setRenderHint(QPainter::Antialiasing);
            const qreal inner = side * kKnockoutInnerScale;
            const QRectF innerBounds(bounds.center().x() - inner / 2.0,
                                     bounds.center().y() - inner / 2.0, inner, inner);
            // Black serves only as an opaque colour, since the cut uses nothing but the layer's
            // alpha. The weight is fixed to Bold here, so the caller's weight affects only the
            // outline of the disc.
            paintSvg(cutoutPainter, tintedSvg(*entry, Qt::black, Weight::Bold), innerBounds);
        }
        // DestinationOut keeps the disc where the layer is clear and erases it where the layer is
        // opaque; half-covered edge pixels lose half, which keeps the cut smooth.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.drawImage(0, 0, cutout);
    } else {
        paintSvg(painter, tintedSvg(*entry, opaque, weight), bounds);
    }
    // Painting must be finished before the image is returned or drawn into another one.
    painter.end();
    if (color.alpha() == 255)
        return image;
    QImage translucent(size, QImage::Format_ARGB32_Premultiplied);
    translucent.fill(Qt::transparent);
    QPainter layer(&translucent);
    // An alpha of 128 gives an opacity of about 0.5 everywhere. Had two overlapping strokes each
    // been drawn at that opacity, their crossing would have come to about 0.75.
    layer.setOpacity(color.alphaF());
    layer.drawImage(0, 0, image);
    layer.end();
    return translucent;
}

} // namespace SymbolTable
