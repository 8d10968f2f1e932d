// The home screen of the real app on a machine whose camera fails to start (the file
// camera pointed at a file that does not exist): the launch still ends, the open is
// counted, the onboarding comes, and the screen says there is no camera and offers the
// other two roads. Screens at three window sizes, light and dark, in
// <build>/screenshots/nocamera-*.png, with every control checked to be on screen.
#include "fakes/FakeHaptics.h"
#include "fakes/QuickTestSupport.h"
#include "fakes/TestEnvironment.h"
#include "intake/Camera.h"
#include "intake/ScannerVM.h"

#include <QAccessible>
#include <QQmlExtensionPlugin>
#include <QTemporaryDir>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

namespace {
const QByteArray kScene = "import QtQuick\n"
                          "import Owlvana\n"
                          "ScannerView {\n"
                          "    function setDark(dark) { Theme.dark = dark }\n"
                          "}\n";

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}
} // namespace

class TestNoCamera : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::shared_ptr<MemoryPreferences> preferences;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    ScannerVM *scanner = nullptr;

    void showScreen(const QSize &size, bool dark)
    {
        engine = std::make_unique<QQmlEngine>();
        QuickTestSupport::prepareEngine(*engine);
        window = QuickTestSupport::show(*engine, kScene, size);
        QVERIFY(window);
        QObject *root = window->contentItem()->childItems().value(0);
        QVERIFY(QMetaObject::invokeMethod(root, "setDark", Q_ARG(QVariant, dark)));
        scanner = root->property("vm").value<ScannerVM *>();
        QVERIFY(scanner);
    }

    QQuickItem *item(const QString &name) const
    {
        return QuickTestSupport::find(window.get(), name);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QAccessible::setActive(true);
        qputenv("OWLVANA_CAMERA_FILE", dir.filePath(QStringLiteral("missing.jpg")).toUtf8());
        TestEnvironment::reset();
        Camera::shared();
    }

    void init()
    {
        preferences = TestEnvironment::reset();
        preferences->registerDefaults({{"hapticFeedback", true},
                                       {"appOpenCount", 0},
                                       {"onboardingPresented", false},
                                       {"firstAppOpen", false}});
        Services::install<Haptics>(std::make_shared<FakeHaptics>());
    }

    void cleanup()
    {
        window.reset();
        engine.reset();
        scanner = nullptr;
        Services::clear();
    }

    // The launch ends at once (no waiting for the first-frame timeout), counts the open
    // and presents the onboarding.
    void launchEndsAndTheOnboardingComes()
    {
        showScreen(QSize(1280, 800), false);
        QTRY_VERIFY_WITH_TIMEOUT(!scanner->launchScreenPresented(),
                                 ScannerVM::kFirstFrameTimeoutMs - 1000);
        QVERIFY(scanner->cameraMissing());
        QCOMPARE(preferences->intValue("appOpenCount"), 1);
        QTRY_VERIFY(scanner->onboardingViewPresented());
        QTRY_VERIFY(QuickTestSupport::find<QObject>(window.get(), QStringLiteral("onboardingCover"))
                        ->property("opened")
                        .toBool());
    }

    void looksAtEverySize_data() { QuickTestSupport::addSizeAndAppearanceRows(); }

    // "No camera found" in the caption, Import Photo and Type a Question inside the crop
    // window, the shutter disabled; every control and the caption on screen.
    void looksAtEverySize()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        preferences->setValue("onboardingPresented", true);
        showScreen(size, dark);
        QTRY_VERIFY(!scanner->launchScreenPresented());
        QTRY_VERIFY(item(QStringLiteral("noCameraActions"))->isVisible());
        QCOMPARE(item(QStringLiteral("caption"))->property("text").toString(),
                 QStringLiteral("No camera found"));
        QuickTestSupport::screenshot(
            window.get(),
            QStringLiteral("nocamera-%1").arg(QString::fromLatin1(QTest::currentDataTag())));

        const QRectF windowRect(QPointF(0, 0), QSizeF(size));
        const QRectF frame = sceneRect(item(QStringLiteral("cropFrame")));
        QVERIFY(windowRect.contains(frame));
        for (const QString &name :
             {QStringLiteral("noCameraImportButton"), QStringLiteral("noCameraTypeButton")}) {
            const QRectF r = sceneRect(item(name));
            QVERIFY2(frame.contains(r), qPrintable(name + QStringLiteral(" outside the window")));
        }
        for (const QString &name :
             {QStringLiteral("caption"), QStringLiteral("settingsButton"),
              QStringLiteral("historyButton"), QStringLiteral("leadingBarButton"),
              QStringLiteral("shutterButton"), QStringLiteral("trailingBarButton")}) {
            QQuickItem *it = item(name);
            QVERIFY2(it && it->isVisible(), qPrintable(name));
            QVERIFY2(windowRect.contains(sceneRect(it)),
                     qPrintable(name + QStringLiteral(" is off screen or clipped")));
        }
        // Nothing to take: the shutter says it is unavailable.
        QQuickItem *shutter = item(QStringLiteral("shutterButton"));
        QVERIFY(!shutter->isEnabled());
    }

    void typeAQuestionOpensTheComposer()
    {
        preferences->setValue("onboardingPresented", true);
        showScreen(QSize(1280, 800), false);
        QTRY_VERIFY(item(QStringLiteral("noCameraActions"))->isVisible());
        QQuickItem *type = QuickTestSupport::findAccessible(window.get(), "Type a Question");
        QVERIFY(type);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(type);
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(scanner->manualQuestionViewPresented());
    }
};

QTEST_MAIN(TestNoCamera)
#include "tst_nocamera.moc"
