/*
 * Holds the crop window in viewfinder points and applies the drag gestures to it. Changes to the
 * window go through setFocusArea, which signals only real differences, and the arithmetic is left
 * to CropGeometry. A move spans several moveBy calls and one endMove, joined by the stored start
 * location; a resize keeps no such state.
 */
#include "intake/CropWindowState.h"

#include "shared/HapticTick.h"

#include <QScreen>

CropWindowState::CropWindowState(QObject *parent) : QObject(parent)
{
    // Until the viewfinder has been measured, centre on the screen.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSizeF size = screen ? QSizeF(screen->size()) : QSizeF();
    m_area.location = QPointF((size.width() - 30) * 0.5, size.height() * 0.5);
}

void CropWindowState::setImageWidth(qreal width)
{
    if (qFuzzyCompare(m_imageWidth, width))
        return;
    m_imageWidth = width;
    Q_EMIT imageWidthChanged();
    resetFocusArea();
}

void CropWindowState::setImageHeight(qreal height)
{
    // Unlike a new width, a new height alone leaves the window where it is.
    if (qFuzzyCompare(m_imageHeight, height))
        return;
    m_imageHeight = height;
    Q_EMIT imageHeightChanged();
}

void CropWindowState::setImageSize(qreal width, qreal height)
{
    const bool widthChanged = !qFuzzyCompare(m_imageWidth, width);
    const bool heightChanged = !qFuzzyCompare(m_imageHeight, height);
    if (!widthChanged && !heightChanged)
        return;
    // Both sides are stored before the first signal, so a handler reads a matching pair and the
    // reset runs once with the final size.
    m_imageWidth = width;
    m_imageHeight = height;
    if (widthChanged)
        Q_EMIT imageWidthChanged();
    if (heightChanged)
        Q_EMIT imageHeightChanged();
    resetFocusArea();
}

void CropWindowState::setFocusArea(const CropGeometry::FocusArea &area)
{
    if (m_area == area)
        return;
    m_area = area;
    Q_EMIT focusAreaChanged();
}

void CropWindowState::setCapturedPhoto(bool captured)
{
    if (m_capturedPhoto == captured)
        return;
    m_capturedPhoto = captured;
    Q_EMIT capturedPhotoChanged();
}

void CropWindowState::resetFocusArea()
{
    setFocusArea(CropGeometry::resetFocusArea(m_imageWidth, m_imageHeight));
}

void CropWindowState::moveBy(qreal dx, qreal dy)
{
    if (!m_capturedPhoto)
        return;
    // The first call of a drag fixes the starting centre, because dx and dy are totals. From x =
    // 200, totals of 10 and then 25 give 210 and 225; adding them to the current centre would give
    // 235.
    if (!m_startLocation) {
        m_startLocation = m_area.location;
        Q_EMIT movingChanged();
    }
    CropGeometry::FocusArea area = m_area;
    area.location = CropGeometry::movedLocation(*m_startLocation, QPointF(dx, dy));
    setFocusArea(area);
}

void CropWindowState::endMove()
{
    // A touch that ended without any move gives no tick and no signal.
    if (!m_startLocation)
        return;
    HapticTick::selection();
    m_startLocation.reset();
    Q_EMIT movingChanged();
}

void CropWindowState::resizeBy(qreal dx, qreal dy)
{
    if (!m_capturedPhoto)
        return;
    const QSizeF size = CropGeometry::resizedSize(
        QSizeF(m_area.width, m_area.height), QPointF(dx, dy), QSizeF(m_imageWidth, m_imageHeight));
    CropGeometry::FocusArea area = m_area;
    area.width = size.width();
    area.height = size.height();
    setFocusArea(area);
}

void CropWindowState::endResize()
{
    // Any end of a resize ticks while a photo is captured, even if the size did not change.
    if (m_capturedPhoto)
        HapticTick::selection();
}

QImage CropWindowState::cropQuestion(const QImage &capturedImage, int orientationTag) const
{
    return CropGeometry::cropQuestion(capturedImage, orientationTag, m_area,
                                      QSizeF(m_imageWidth, m_imageHeight));
}
