#include "intake/CropGeometry.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

namespace CropGeometry {

FocusArea resetFocusArea(qreal imageWidth, qreal imageHeight)
{
    FocusArea area;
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

QImage cut(const QImage &image, QRectF rect)
{
    if (image.isNull())
        return {};
    const QRectF r = rect.normalized();
    const int left = int(std::floor(r.left()));
    const int top = int(std::floor(r.top()));
    const int right = int(std::ceil(r.right()));
    const int bottom = int(std::ceil(r.bottom()));
    const QRect pixels = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & image.rect();
    if (pixels.isEmpty())
        return {};
    return image.copy(pixels);
}

QImage cropQuestion(const QImage &capturedImage, int orientationTag, const FocusArea &area,
                    QSizeF viewfinderSize)
{
    if (capturedImage.isNull())
        return {};
    const QImage upright = fixedOrientation(capturedImage, orientationTag);
    const QRectF rect =
        cropRect(upright.size(), windowRect(area), QRectF(QPointF(0, 0), viewfinderSize));
    return cut(upright, rect);
}

} // namespace CropGeometry
