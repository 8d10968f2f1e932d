#pragma once

#include "intake/CropGeometry.h"

#include <QGuiApplication>
#include <QObject>
#include <QPointF>
#include <QQmlEngine>
#include <optional>

// The crop window's state and gestures: where the window sits over the viewfinder, how
// a move or resize drag changes it, and the cut it marks out of a photo. The home screen's
// view model owns one; `CropWindow.qml` binds to it.
class CropWindowState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal imageWidth READ imageWidth WRITE setImageWidth NOTIFY imageWidthChanged)
    Q_PROPERTY(qreal imageHeight READ imageHeight WRITE setImageHeight NOTIFY imageHeightChanged)
    Q_PROPERTY(qreal focusAreaWidth READ focusAreaWidth NOTIFY focusAreaChanged)
    Q_PROPERTY(qreal focusAreaHeight READ focusAreaHeight NOTIFY focusAreaChanged)
    Q_PROPERTY(QPointF focusLocation READ focusLocation NOTIFY focusAreaChanged)
    Q_PROPERTY(qreal focusX READ focusX NOTIFY focusAreaChanged)
    Q_PROPERTY(qreal focusY READ focusY NOTIFY focusAreaChanged)
    Q_PROPERTY(
        bool capturedPhoto READ capturedPhoto WRITE setCapturedPhoto NOTIFY capturedPhotoChanged)
    Q_PROPERTY(bool moving READ moving NOTIFY movingChanged)
    Q_PROPERTY(bool placed READ placed NOTIFY focusAreaChanged)

public:
    explicit CropWindowState(QObject *parent = nullptr);

    qreal imageWidth() const { return m_imageWidth; }
    qreal imageHeight() const { return m_imageHeight; }
    // Setting the width (to a new value) puts the window in its default placement.
    void setImageWidth(qreal width);
    void setImageHeight(qreal height);
    // The viewfinder was measured or resized: any change of either side puts the window
    // back in its default placement, so it always lies inside the picture.
    void setImageSize(qreal width, qreal height);
    // Whether the viewfinder has been measured (the window has a place).
    bool placed() const { return m_imageWidth > 0 && m_imageHeight > 0; }

    qreal focusAreaWidth() const { return m_area.width; }
    qreal focusAreaHeight() const { return m_area.height; }
    QPointF focusLocation() const { return m_area.location; }
    qreal focusX() const { return m_area.location.x(); }
    qreal focusY() const { return m_area.location.y(); }
    void setFocusArea(const CropGeometry::FocusArea &area);

    bool capturedPhoto() const { return m_capturedPhoto; }
    void setCapturedPhoto(bool captured);
    bool moving() const { return m_startLocation.has_value(); }

    // The default placement for the current viewfinder size.
    Q_INVOKABLE void resetFocusArea();

    // A move drag, once past its threshold: (dx, dy) is the finger's total travel
    // since it touched down. Ignored while no photo has been taken.
    Q_INVOKABLE void moveBy(qreal dx, qreal dy);
    Q_INVOKABLE void endMove();
    // One change event of a resize drag on the handle, (dx, dy) as above.
    Q_INVOKABLE void resizeBy(qreal dx, qreal dy);
    Q_INVOKABLE void endResize();

    // The region under the window cut out of `capturedImage` (stored with the given
    // orientation tag) as the viewfinder shows it; a null image when nothing is left.
    Q_INVOKABLE QImage cropQuestion(const QImage &capturedImage, int orientationTag = 1) const;

Q_SIGNALS:
    void imageWidthChanged();
    void imageHeightChanged();
    void focusAreaChanged();
    void capturedPhotoChanged();
    void movingChanged();

private:
    qreal m_imageWidth = 0;
    qreal m_imageHeight = 0;
    CropGeometry::FocusArea m_area;
    bool m_capturedPhoto = false;
    std::optional<QPointF> m_startLocation;
};
