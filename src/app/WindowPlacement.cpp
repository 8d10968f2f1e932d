/*
 * Sizes and places the window at start-up and stores its geometry for the next run. The stored
 * text is parsed, fitted to the current screen and applied; anything unusable falls back to a
 * first geometry computed from the screen. The way back runs on hide and on quit, writing the
 * maximised flag and, for a normal window, the geometry as four comma-separated numbers.
 */
#include "app/WindowPlacement.h"

#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/Services.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QQuickWindow>
#include <QScreen>
#include <QSvgRenderer>

#include <algorithm>

namespace {
const QString kAppIcon = QStringLiteral(":/Owlvana/app/AppIcon.svg");

QIcon appIcon()
{
    QIcon icon;
    QSvgRenderer renderer(kAppIcon);
    // An SVG that fails to load gives a null icon, which the caller checks before replacing
    // anything.
    if (!renderer.isValid())
        return icon;
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(side, side);
        // A new pixmap's contents are uninitialised, so it is cleared before the drawing is laid
        // over it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QRect savedGeometry()
{
    // With nothing stored the text is empty and splits into one part, so the result is an empty
    // rectangle. "10,20,960,720" gives a 960×720 window at 10,20.
    const QVariant value =
        Services::get<Preferences>().value(PreferenceKeys::windowGeometry, QVariant());
    const QStringList parts = value.toString().split(QLatin1Char(','));
    if (parts.size() != 4)
        return {};
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts.at(i).toInt(&ok);
        if (!ok)
            return {};
    }
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}
} // namespace

namespace WindowPlacement {

QRect firstGeometry(const QRect &available)
{
    if (available.isEmpty())
        return QRect(QPoint(0, 0), QSize(960, 720));
    // On a 1920×1040 area, 1040 − 64 = 976 is capped to 900, and the 4:3 width is 1200. On
    // 600×1000 the height is 900 again, but the width is held to 600 − 64 = 536.
    const int height = std::clamp(available.height() - kScreenMargin, kMinimumSize.height(),
                                  std::max(kMinimumSize.height(), kMaximumFirstHeight));
    // std::clamp requires its upper bound not to be below the lower one; the inner max ensures
    // that on areas narrower than 384.
    const int width = std::clamp(height * 4 / 3, kMinimumSize.width(),
                                 std::max(kMinimumSize.width(), available.width() - kScreenMargin));
    QRect rect(0, 0, width, std::min(height, std::max(kMinimumSize.height(), available.height())));
    rect.moveCenter(available.center());
    return rect;
}

QRect restoredGeometry(const QRect &saved, const QRect &available)
{
    // Also catches a stored zero or negative width or height.
    if (saved.isEmpty() || available.isEmpty())
        return firstGeometry(available);
    QSize size = saved.size().expandedTo(kMinimumSize);
    // The minimum size wins over the screen: on a 300×400 area the window stays 320×480.
    size = size.boundedTo(available.size().expandedTo(kMinimumSize));
    QRect rect(saved.topLeft(), size);
    // Keep the whole window on the screen: a screen that got smaller, or a monitor that
    // is gone, must not leave it out of reach.
    if (rect.right() > available.right())
        rect.moveRight(available.right());
    if (rect.bottom() > available.bottom())
        rect.moveBottom(available.bottom());
    // Left and top are corrected after right and bottom, so a window larger than the area keeps
    // its top-left corner visible. An 800 wide window saved at x 1800 on a 1920 wide screen moves
    // to x 1120.
    if (rect.left() < available.left())
        rect.moveLeft(available.left());
    if (rect.top() < available.top())
        rect.moveTop(available.top());
    return rect;
}

void apply(QQuickWindow *window)
{
    if (!window)
        return;
    window->setMinimumSize(kMinimumSize);
    // The icon is rendered from its SVG in seven sizes (a millisecond): right after the first
    // frame, which does not show it.
    QPointer<QQuickWindow> iconWindow(window);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [iconWindow] {
            if (!iconWindow)
                return;
            const QIcon icon = appIcon();
            if (icon.isNull())
                return;
            QGuiApplication::setWindowIcon(icon);
            iconWindow->setIcon(icon);
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    // Set before maximising, so the window has a normal geometry to return to.
    window->setGeometry(restoredGeometry(savedGeometry(), available));
    if (Services::get<Preferences>().boolValue(PreferenceKeys::windowMaximized, false))
        window->setWindowStates(Qt::WindowMaximized);

    QPointer<QQuickWindow> guarded(window);
    // Closing hides the window first: remember it then, while its geometry is still its own.
    QObject::connect(window, &QWindow::visibleChanged, window, [guarded](bool visible) {
        if (!visible)
            remember(guarded);
    });
    // Covers quitting while the window is still visible; if the window is already gone, the
    // guarded pointer is null and nothing is written.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, window,
                     [guarded] { remember(guarded); });
}

void remember(const QQuickWindow *window)
{
    if (!window)
        return;
    auto &preferences = Services::get<Preferences>();
    const bool maximized = window->windowStates() & Qt::WindowMaximized;
    // Written before the early return, so a window closed while maximised opens maximised next
    // time.
    preferences.setValue(PreferenceKeys::windowMaximized, maximized);
    // A maximised window keeps the size it had before, for when it is restored.
    if (maximized || window->windowStates() & (Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    const QRect g = window->geometry();
    preferences.setValue(
        PreferenceKeys::windowGeometry,
        QStringLiteral("%1,%2,%3,%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()));
}

} // namespace WindowPlacement
