#include "intake/CameraImageItem.h"

#include <QPainter>
#include <algorithm>

CameraImageItem::CameraImageItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void CameraImageItem::setImage(const QImage &image)
{
    m_image = image;
    Q_EMIT imageChanged();
    update();
}

void CameraImageItem::setFit(bool fit)
{
    if (m_fit == fit)
        return;
    m_fit = fit;
    Q_EMIT fitChanged();
    update();
}

QRectF CameraImageItem::placement(QSizeF imageSize, QRectF bounds, bool fit)
{
    if (imageSize.isEmpty() || bounds.isEmpty())
        return {};
    const qreal sx = bounds.width() / imageSize.width();
    const qreal sy = bounds.height() / imageSize.height();
    const qreal s = fit ? std::min(sx, sy) : std::max(sx, sy);
    const QSizeF size = imageSize * s;
    return QRectF(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void CameraImageItem::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipRect(boundingRect());
    painter->drawImage(placement(m_image.size(), boundingRect(), m_fit), m_image);
}
