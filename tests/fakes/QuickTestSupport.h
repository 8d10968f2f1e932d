#pragma once

#include <QAccessible>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <memory>

// Helpers for tests that show QML offscreen: build a window from QML text or a file,
// find items by objectName, click them, and write screenshots into the build folder.
namespace QuickTestSupport {

// An engine that finds the `Owlvana` module in the resources.
inline void prepareEngine(QQmlEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
}

// Creates the root object of `qml` (a Window, or an Item that is put into a new window of
// `size`), shows it and waits until it is exposed. Returns null and warns on errors.
inline std::unique_ptr<QQuickWindow>
show(QQmlEngine &engine, const QByteArray &qml, const QSize &size = QSize(390, 844),
     const QUrl &url = QUrl(QStringLiteral("qrc:/test/Scene.qml")))
{
    QQmlComponent component(&engine);
    component.setData(qml, url);
    QObject *object = component.create();
    if (!object) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(object));
    if (!window) {
        auto *item = qobject_cast<QQuickItem *>(object);
        if (!item) {
            delete object;
            return nullptr;
        }
        window = std::make_unique<QQuickWindow>();
        item->setParentItem(window->contentItem());
        item->setParent(window.get());
        item->setSize(size);
    }
    window->resize(size);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

// The window sizes a screen is checked at: a laptop's, a large monitor's, a narrow window's.
inline const QList<QSize> screenSizes = {QSize(1280, 800), QSize(1920, 1080), QSize(360, 640)};

// Test data rows for every size in light and in dark ("1280x800-dark"): columns `size`
// (QSize) and `dark` (bool).
inline void addSizeAndAppearanceRows()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("dark");
    for (const QSize size : screenSizes) {
        for (const bool dark : {false, true})
            QTest::addRow("%dx%d-%s", size.width(), size.height(), dark ? "dark" : "light")
                << size << dark;
    }
}

// The first item under `root` (itself included, depth first) for which `matches` holds;
// searches the visual item tree (view delegates have no QObject parent).
template <class Predicate> QQuickItem *findItemWhere(QQuickItem *root, const Predicate &matches)
{
    if (!root)
        return nullptr;
    if (matches(root))
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItemWhere(child, matches))
            return found;
    }
    return nullptr;
}

inline QQuickItem *findItem(QQuickItem *root, const QString &objectName)
{
    return findItemWhere(
        root, [&objectName](QQuickItem *item) { return item->objectName() == objectName; });
}

template <class T = QQuickItem> T *find(QQuickWindow *window, const QString &objectName)
{
    if (!window)
        return nullptr;
    if (T *found = window->findChild<T *>(objectName))
        return found;
    return qobject_cast<T *>(findItem(window->contentItem(), objectName));
}

// The visible button (control or menu item) titled `text` under `root`.
inline QQuickItem *buttonTitled(QQuickItem *root, const QString &text)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->inherits("QQuickAbstractButton") && root->property("text").toString() == text)
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = buttonTitled(child, text))
            return found;
    }
    return nullptr;
}

// Every visible item under `root` whose objectName starts with `prefix`, in tree order.
inline void collect(QQuickItem *root, const QString &prefix, QList<QQuickItem *> &found)
{
    if (!root || !root->isVisible())
        return;
    if (root->objectName().startsWith(prefix))
        found.append(root);
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        collect(child, prefix, found);
}

// An item's rectangle in scene coordinates.
inline QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// What a screen reader hears as the item's name ("" when it is not accessible).
inline QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return iface ? iface->text(QAccessible::Name) : QString();
}

// The first visible item under `root` whose accessible name is `name`.
inline QQuickItem *findAccessibleItem(QQuickItem *root, const QString &name)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (accessibleName(root) == name)
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findAccessibleItem(child, name))
            return found;
    }
    return nullptr;
}

inline QQuickItem *findAccessible(QQuickWindow *window, const QString &name)
{
    return window ? findAccessibleItem(window->contentItem(), name) : nullptr;
}

// Clicks the centre of `item` with the left mouse button.
inline void click(QQuickItem *item)
{
    QVERIFY(item);
    QVERIFY(item->window());
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// The folder screenshots go to: <build>/screenshots.
inline QString screenshotDir()
{
    const QString build = qEnvironmentVariable("OWLVANA_BUILD_DIR", QDir::currentPath());
    QDir dir(build);
    dir.mkpath(QStringLiteral("screenshots"));
    return dir.filePath(QStringLiteral("screenshots"));
}

// Renders the window after pending frames and writes <build>/screenshots/<name>.png.
inline QImage screenshot(QQuickWindow *window, const QString &name)
{
    QTest::qWait(50);
    const QImage image = window->grabWindow();
    if (!image.isNull())
        image.save(QDir(screenshotDir()).filePath(name + QStringLiteral(".png")));
    return image;
}

// The same, named "<name>_<width>x<height>_<light|dark>" after the window size and look.
inline QImage screenshotAt(QQuickWindow *window, const QString &name, const QSize &size, bool dark)
{
    return screenshot(window, QStringLiteral("%1_%2x%3_%4")
                                  .arg(name)
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
}

} // namespace QuickTestSupport
