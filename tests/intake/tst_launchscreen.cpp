// The launch screen: the window's first frame. It draws the app's mark, name and tagline in
// the window's look at every window size, light and dark; its spinner, whose controls module
// is not loaded for the first frame, arrives a few frames later.
#include "fakes/QuickTestSupport.h"
#include "fakes/TestEnvironment.h"

#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

namespace {
const QByteArray kScene = "import QtQuick\n"
                          "import Owlvana\n"
                          "LaunchScreen {\n"
                          "    function setDark(dark) { Theme.dark = dark }\n"
                          "}\n";

// Pixels in `area` that differ clearly from `background`.
int inkIn(const QImage &image, const QRect &area, QColor background)
{
    int ink = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (qAbs(pixel.red() - background.red()) + qAbs(pixel.green() - background.green()) +
                    qAbs(pixel.blue() - background.blue()) >
                96)
                ++ink;
        }
    }
    return ink;
}
QQuickItem *busyIndicatorIn(QQuickItem *root)
{
    return QuickTestSupport::findItemWhere(
        root, [](QQuickItem *item) { return item->inherits("QQuickBusyIndicator"); });
}

QQuickItem *textItem(QQuickItem *root, const QString &text)
{
    return QuickTestSupport::findItemWhere(root, [&text](QQuickItem *item) {
        return item->metaObject()->indexOfProperty("text") >= 0 && item->property("text") == text;
    });
}

// The texts of the visible items under `root`.
QStringList visibleTexts(QQuickItem *root)
{
    QStringList texts;
    if (root->isVisible() && root->metaObject()->indexOfProperty("text") >= 0)
        texts.append(root->property("text").toString());
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        texts += visibleTexts(child);
    return texts;
}
} // namespace

class TestLaunchScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestEnvironment::reset(); }

    void drawsTheMarkAndNamesAtEverySize_data() { QuickTestSupport::addSizeAndAppearanceRows(); }
    void drawsTheMarkAndNamesAtEverySize()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QQmlEngine engine;
        QuickTestSupport::prepareEngine(engine);
        auto window = QuickTestSupport::show(engine, kScene, size);
        QVERIFY(window);
        QQuickItem *screen = window->contentItem()->childItems().value(0);
        QVERIFY(QMetaObject::invokeMethod(screen, "setDark", Q_ARG(QVariant, dark)));
        QQuickItem *name = textItem(screen, QStringLiteral("Owlvana"));
        QVERIFY(name);
        const QRectF nameBefore = QuickTestSupport::sceneRect(name);

        // What a screen reader meets, and the texts a student reads.
        QCOMPARE(QuickTestSupport::accessibleName(screen), QStringLiteral("Owlvana"));
        const QStringList texts = visibleTexts(screen);
        QVERIFY(texts.contains(QStringLiteral("Owlvana")));
        QVERIFY(texts.contains(QStringLiteral("Your Personal AI Tutor")));

        const QImage image =
            QuickTestSupport::screenshotAt(window.get(), QStringLiteral("launch"), size, dark);
        QVERIFY(!image.isNull());
        const QColor background = dark ? QColor(Qt::black) : QColor(Qt::white);
        QCOMPARE(image.pixelColor(2, 2), background);
        // The mark, the name and the tagline sit around the middle, inside the window.
        const QRect middle(image.width() / 2 - 120, image.height() / 2 - 120, 240, 240);
        QVERIFY2(inkIn(image, middle, background) > 2000,
                 qPrintable(QString::number(inkIn(image, middle, background))));

        // The spinner comes once its module is loaded, below the texts, and turns; nothing
        // else moves when it comes.
        QTRY_VERIFY(busyIndicatorIn(screen));
        QQuickItem *spinner = busyIndicatorIn(screen);
        QVERIFY(spinner->property("running").toBool());
        QTRY_VERIFY(QuickTestSupport::sceneRect(spinner).top() > size.height() / 2.0);
        QCOMPARE(QuickTestSupport::sceneRect(name), nameBefore);
        QuickTestSupport::screenshotAt(window.get(), QStringLiteral("launch_spinning"), size, dark);
        QVERIFY(window->contentItem()->contains(
            window->contentItem()->mapFromScene(QuickTestSupport::sceneRect(spinner).center())));
    }
};

QTEST_MAIN(TestLaunchScreen)
#include "tst_launchscreen.moc"
