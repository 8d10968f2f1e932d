#pragma once

#include <QImage>
#include <QQuickItem>

// Shows one picture of the camera: aspect fill (covering the item, overflow cut off,
// centred) for live frames and photos, aspect fit for an imported photo. Nothing without
// an image.
class CameraImageItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(bool fit READ fit WRITE setFit NOTIFY fitChanged)

public:
    explicit CameraImageItem(QQuickItem *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    bool fit() const { return m_fit; }
    void setFit(bool fit);

    // Where an image of `imageSize` is drawn in `bounds`.
    static QRectF placement(QSizeF imageSize, QRectF bounds, bool fit);

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;

Q_SIGNALS:
    void imageChanged();
    void fitChanged();

private:
    QImage m_image;
    bool m_fit = false;
    bool m_imageDirty = false;
};
