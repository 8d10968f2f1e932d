#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Geometry of the crop window over the viewfinder. On-screen values are points of the
// viewfinder area: origin top left, y growing downwards.
namespace CropGeometry {

// Corner radius of the window outline and of the clear hole in the dim layer.
inline constexpr qreal cornerRadius = 10.0;
// Distance a finger must travel before a move or resize drag starts.
inline constexpr qreal dragThreshold = 10.0;
// Smallest width and height the resize handle leaves.
inline constexpr qreal minimumSize = 75.0;
// Widest default window, and the inset from each side on narrower screens.
inline constexpr qreal maximumDefaultWidth = 600.0;
inline constexpr qreal defaultInset = 44.0;
// How far the default window's centre sits above the viewfinder's centre.
inline constexpr qreal defaultLift = 44.0;

struct FocusArea {
    qreal width = 0;
    qreal height = 0;
    QPointF location; // centre of the window
    bool operator==(const FocusArea &) const = default;
};

// The default placement for a viewfinder of the given size: twice as wide as high, centred
// horizontally, 44 points above the centre.
FocusArea resetFocusArea(qreal imageWidth, qreal imageHeight);

// The centre after a move drag that began with the window at `startLocation` and has
// travelled `translation` in total. No bounds: the window may leave the viewfinder.
QPointF movedLocation(QPointF startLocation, QPointF translation);

// One change event of a resize drag: `translation` (the total since the drag began) is
// added to the current size. Each side is decided on its own: a value that would reach the
// maximum leaves that side unchanged, anything smaller is raised to at least 75.
QSizeF resizedSize(QSizeF current, QPointF translation, QSizeF maximum);

// The window as a rectangle (origin top left) in viewfinder points.
QRectF windowRect(const FocusArea &area);

// The window rectangle `window` of a viewfinder `viewfinder` in the coordinates of an
// image of `imageSize` that fills the viewfinder, centred, with its overflow cut off
// (aspect fill). Not clamped to the image.
QRectF cropRect(QSizeF imageSize, QRectF window, QRectF viewfinder);

// The upright equivalent of a bitmap stored with an orientation tag (1 to 8, as in the
// photo's metadata); tag 1 or an unknown tag gives the image itself.
QImage fixedOrientation(const QImage &image, int orientationTag);

// Cuts `rect` out of `image`: the rectangle is rounded outward to whole pixels and
// intersected with the image bounds. A null image when the intersection is empty or the
// image is null.
QImage cut(const QImage &image, QRectF rect);

// The whole crop: the window mapped into the upright photo, that part cut out of the stored
// bitmap and turned upright. Null when nothing is left.
QImage cropQuestion(const QImage &capturedImage, int orientationTag, const FocusArea &area,
                    QSizeF viewfinderSize);

} // namespace CropGeometry
