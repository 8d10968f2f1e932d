/*
 * Converts between three coordinate systems: points of the viewfinder, pixels of the upright photo
 * and pixels of the bitmap as stored. The first functions place, move and resize the window in
 * points. cropQuestion then chains the rest: windowRect gives the window's corners, cropRect
 * scales them into the upright photo, pixelRect rounds and clips them, storedPixel maps them to
 * the stored bitmap, and fixedOrientation turns the small copy upright. Nothing here keeps state.
 */
#include "intake/CropGeometry.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

namespace CropGeometry {

FocusArea resetFocusArea(qreal imageWidth, qreal imageHeight)
{
    FocusArea area;
    // A viewfinder 390 wide gives a window of 346 by 173; from 644 upwards the width stays at 600.
    area.width = std::min(imageWidth - defaultInset, maximumDefaultWidth);
    area.height = area.width * 0.5;
    area.location = QPointF(imageWidth * 0.5, imageHeight * 0.5 - defaultLift);
    return area;
}

QPointF movedLocation(QPointF startLocation, QPointF translation)
{
    return startLocation + translation;
}

QSizeF resizedSize(QSizeF current, QPointF translation, QSizeF maximum)
{
    QSizeF size = current;
    const qreal w = current.width() + translation.x();
    // With a width of 300 and a maximum of 390, a travel of 100 would give 400 and leaves 300,
    // while a travel of -250 would give 50 and is raised to 75.
    if (w < maximum.width())
        size.setWidth(std::max(w, minimumSize));
    const qreal h = current.height() + translation.y();
    if (h < maximum.height())
        size.setHeight(std::max(h, minimumSize));
    return size;
}

QRectF windowRect(const FocusArea &area)
{
    return QRectF(area.location.x() - area.width * 0.5, area.location.y() - area.height * 0.5,
                  area.width, area.height);
}

QRectF cropRect(QSizeF imageSize, QRectF window, QRectF viewfinder)
{
    const qreal W = imageSize.width();
    const qreal H = imageSize.height();
    // Image pixels per viewfinder point, taken from the side that aspect fill matches exactly. A
    // 3000 by 4000 photo in a 400 by 800 viewfinder is matched by height, so s is 5, and a window
    // edge at x = 100 lands at 1500 + 5 * (100 - 200) = 1000.
    const qreal s = viewfinder.width() / viewfinder.height() < W / H ? H / viewfinder.height()
                                                                     : W / viewfinder.width();
    const QRectF f = window.normalized();
    return QRectF(W / 2 + s * (f.left() - viewfinder.center().x()),
                  H / 2 + s * (f.top() - viewfinder.center().y()), s * f.width(), s * f.height());
}

QImage fixedOrientation(const QImage &image, int orientationTag)
{
    // The tag says how the stored bitmap must be turned to appear upright.
    QTransform t;
    switch (orientationTag) {
    case 2: // mirrored horizontally
        return image.mirrored(true, false);
    case 3:
        t.rotate(180);
        break;
    case 4: // mirrored vertically
        return image.mirrored(false, true);
    case 5: // transposed: mirrored, then turned 90° counter-clockwise
        t.rotate(270);
        return image.mirrored(true, false).transformed(t);
    case 6:
        t.rotate(90);
        break;
    case 7: // transversed: mirrored, then turned 90° clockwise
        t.rotate(90);
        return image.mirrored(true, false).transformed(t);
    case 8:
        t.rotate(270);
        break;
    default:
        return image;
    }
    return image.transformed(t);
}

// `rect` rounded outwards to whole pixels and kept inside `bounds`.
static QRect pixelRect(QRectF rect, QRect bounds)
{
    const QRectF r = rect.normalized();
    const int left = int(std::floor(r.left()));
    const int top = int(std::floor(r.top()));
    const int right = int(std::ceil(r.right()));
    const int bottom = int(std::ceil(r.bottom()));
    // QRect's second corner is inclusive, hence the -1: edges at 10.2 and 20.5 round to 10 and 21
    // and cover pixels 10 to 20.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & bounds;
}

QImage cut(const QImage &image, QRectF rect)
{
    if (image.isNull())
        return {};
    const QRect pixels = pixelRect(rect, image.rect());
    if (pixels.isEmpty())
        return {};
    return image.copy(pixels);
}

// Where pixel `upright` of the photo turned upright lies in the stored bitmap of size `stored`.
static QPoint storedPixel(QPoint upright, QSize stored, int orientationTag)
{
    const int x = upright.x();
    const int y = upright.y();
    const int w = stored.width();
    const int h = stored.height();
    // Each case is the inverse of the same tag's turn in fixedOrientation. The two switches must
    // change together, or the crop comes from the wrong part of the photo.
    switch (orientationTag) {
    case 2:
        return {w - 1 - x, y};
    case 3:
        return {w - 1 - x, h - 1 - y};
    case 4:
        return {x, h - 1 - y};
    case 5:
        return {y, x};
    case 6:
        return {y, h - 1 - x};
    case 7:
        return {w - 1 - y, h - 1 - x};
    case 8:
        return {w - 1 - y, x};
    default:
        return upright;
    }
}

QImage cropQuestion(const QImage &capturedImage, int orientationTag, const FocusArea &area,
                    QSizeF viewfinderSize)
{
    if (capturedImage.isNull())
        return {};
    // The window is cut out of the stored bitmap and only the cut-out is turned upright:
    // turning a whole 12-megapixel photo first costs a frame several times over.
    const QSize stored = capturedImage.size();
    // Tags 5 to 8 include a quarter turn, so the upright photo has width and height exchanged.
    const bool sideways = orientationTag >= 5 && orientationTag <= 8;
    const QSize upright = sideways ? stored.transposed() : stored;
    const QRect pixels =
        pixelRect(cropRect(upright, windowRect(area), QRectF(QPointF(0, 0), viewfinderSize)),
                  QRect(QPoint(0, 0), upright));
    if (pixels.isEmpty())
        return {};
    // Turning can make the top left corner another one, so source is rebuilt from the smaller and
    // larger coordinates. For tag 6 and a 4000 by 3000 bitmap, upright corners (1000, 1500) and
    // (1999, 1999) become (1500, 1999) and (1999, 1000): a 500 by 1000 piece that turns into 1000
    // by 500.
    const QPoint a = storedPixel(pixels.topLeft(), stored, orientationTag);
    const QPoint b = storedPixel(pixels.bottomRight(), stored, orientationTag);
    const QRect source(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                       QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
    return fixedOrientation(capturedImage.copy(source), orientationTag);
}

} // namespace CropGeometry
