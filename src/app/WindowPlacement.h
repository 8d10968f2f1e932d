#pragma once

#include <QRect>
#include <QSize>

class QQuickWindow;

// Where the app's one window opens and how big it is: a first size taken from the
// screen's available area (the part not covered by panels and taskbars), a minimum size
// every screen is laid out for, and the size and position the student left it at.
namespace WindowPlacement {

// The smallest window every screen fits in.
inline constexpr QSize kMinimumSize{320, 480};
// Room left around a first window for the window frame and the desktop around it.
inline constexpr int kScreenMargin = 64;
// A first window is never taller than this (a picture on a large screen stays sensible).
inline constexpr int kMaximumFirstHeight = 900;

// The first geometry on a screen whose available area is `available`: as tall as fits
// (up to kMaximumFirstHeight), 4:3 wide if that fits, centred.
QRect firstGeometry(const QRect &available);

// `saved` moved and shrunk so that it lies inside `available` and is at least the
// minimum size; an empty `saved` gives firstGeometry().
QRect restoredGeometry(const QRect &saved, const QRect &available);

// Applies the minimum size, the app icon and the remembered (or first) geometry to
// `window`, and remembers its geometry whenever it closes and when the app quits.
void apply(QQuickWindow *window);

// Writes the window's current geometry to the preferences.
void remember(const QQuickWindow *window);

} // namespace WindowPlacement
