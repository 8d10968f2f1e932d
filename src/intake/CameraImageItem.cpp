/*
 * Draws one QImage as a scene graph texture, scaled to cover the item or to fit inside it. The
 * setters only store a value and request a repaint; the scene graph later calls updatePaintNode,
 * which uploads the image and positions it through placement. The dirty flag links the two sides,
 * so a resize or a change of fit reuses the uploaded texture.
 */
#include "intake/CameraImageItem.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <algorithm>

CameraImageItem::CameraImageItem(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    setClip(true);
}

void CameraImageItem::setImage(const QImage &image)
{
    m_image = image;
    m_imageDirty = true;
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
    // A 4000 by 3000 image in 400 by 800 has the ratios 0.1 and 0.267: fitting gives 400 by 300,
    // filling about 1067 by 800.
    const qreal s = fit ? std::min(sx, sy) : std::max(sx, sy);
    const QSizeF size = imageSize * s;
    return QRectF(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

QSGNode *CameraImageItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(oldNode);
    if (m_image.isNull() || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        // A new node has no texture, so the image is uploaded even if an earlier node already had
        // it.
        m_imageDirty = true;
    }
    if (m_imageDirty) {
        node->setTexture(window()->createTextureFromImage(m_image));
        m_imageDirty = false;
    }
    node->setFiltering(QSGTexture::Linear);
    // Aspect fill overflows the item: the item clips what lies outside.
    node->setRect(placement(m_image.size(), boundingRect(), m_fit));
    node->setSourceRect(QRectF(QPointF(0, 0), m_image.size()));
    return node;
}
