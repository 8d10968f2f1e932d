// The home screen as QML draws it, on the file camera: its three looks (live picture,
// photo taken, camera disabled) in light and dark with screenshots in
// <build>/screenshots/, the accessible names of its controls, and the keyboard.
#include "app/ServiceWiring.h"
#include "fakes/FakeCameraPlatform.h"
#include "fakes/FakeHaptics.h"
#include "fakes/QuestionPhoto.h"
#include "fakes/QuickTestSupport.h"
#include "fakes/TestEnvironment.h"
#include "intake/Camera.h"
#include "intake/ScannerVM.h"
#include "platform/SystemSettings.h"

#include <QAccessible>
#include <QQmlExtensionPlugin>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

// A statically linked QML module has to be named once in the program, or the linker may drop its
// plugin; "import Owlvana" in the scenes below would then find no module.
Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

namespace {
// The root is the home screen itself with one added function. Theme can be reached by name only
// from QML, so setDark() is the door through which C++ switches the appearance. Its untyped
// parameter arrives as a QVariant, which is why callers pass Q_ARG(QVariant, dark).
const QByteArray kScene = "import QtQuick\n"
                          "import Owlvana\n"
                          "ScannerView {\n"
                          "    function setDark(dark) { Theme.dark = dark }\n"
                          "}\n";

// Stands in for the system's settings page. It opens nothing, reports success and counts the
// requests, so a test can tell one request from two.
class FakeSystemSettings : public SystemSettings {
public:
    bool openCameraSettings() override
    {
        ++opened;
        return true;
    }
    int opened = 0;
};

// The item's rectangle in scene coordinates, which are the window's logical points. Mapping the
// whole rectangle takes the offsets and scales of the parents into account, so results for items
// in different parents can be compared.
QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The plain mean of the three channels, 0 for black to 255 for white, rounded down. For example
// (200, 150, 101) gives 451 / 3 = 150. Hue is lost, so the checks for the accent colour compare
// channels instead.
int brightness(QRgb c)
{
    return (qRed(c) + qGreen(c) + qBlue(c)) / 3;
}
} // namespace

// initTestCase() makes the worksheet photo and the one camera that the whole run shares. Around
// every data row init() puts fresh services in place and cleanup() takes the scene down again. A
// test builds its scene in between, mostly through showScreen(), then drives it with clicks and
// keys and reads the result from the view model, the items or a screenshot.
class TestScannerView : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::shared_ptr<MemoryPreferences> preferences;
    std::shared_ptr<FakeSystemSettings> settings;
    // Declared before the window so that the window is destroyed first: its items still depend on
    // the engine that made them. cleanup() keeps the same order.
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    // Borrowed from the scene's "vm" property and not deleted here. It is set anew with each
    // scene, and cleanup() sets it back to null once the window is gone.
    ScannerVM *scanner = nullptr;

    // Shows the home screen; with the camera permitted, waits for the live picture.
    void showScreen(bool dark, bool cameraPermitted = true)
    {
        // The denied platform has to be installed before the scene is created, so that the home
        // screen meets the refusal from its start.
        if (!cameraPermitted) {
            auto denied = std::make_shared<FakeCameraPlatform>();
            denied->status = CameraPlatform::Permission::Denied;
            Services::install<CameraPlatform>(denied);
        }
        engine = std::make_unique<QQmlEngine>();
        QuickTestSupport::prepareEngine(*engine);
        window = QuickTestSupport::show(*engine, kScene);
        // By default a failed check in this helper returns from the helper only, and the calling
        // test runs on. The first failure reported is therefore the one to look at.
        QVERIFY(window);
        // The scene's root is the first child of the window's content item. This is the
        // ScannerView of kScene, which carries both setDark() and the "vm" property.
        QObject *root = window->contentItem()->childItems().value(0);
        QVERIFY(QMetaObject::invokeMethod(root, "setDark", Q_ARG(QVariant, dark)));
        scanner = root->property("vm").value<ScannerVM *>();
        QVERIFY(scanner);
        // The QTRY checks keep the event loop running while they wait. The launch screen, the
        // camera's first picture and the layout all need that to make progress.
        QTRY_VERIFY(!scanner->launchScreenPresented());
        if (cameraPermitted)
            QTRY_VERIFY(!scanner->viewfinderImage().isNull());
        // The crop window's centre at rest. The fixed points that looks() samples, and the
        // positions the keyboard test expects, are all counted from (195, 378), so no test may
        // start before it is reached.
        QTRY_COMPARE(scanner->crop()->focusLocation(), QPointF(195, 378));
    }

    // Looks an item up by its objectName in the current window. Tests that wait for an item to
    // appear check the result for null before using it.
    QQuickItem *item(const QString &name) const
    {
        return QuickTestSupport::find(window.get(), name);
    }

    // The name a screen reader would announce for the focused item, not its objectName. Tests of
    // the keyboard therefore break when a control loses its accessible name.
    QString focusedName() const
    {
        return QuickTestSupport::accessibleName(window->activeFocusItem());
    }

    // The accessible names Tab visits, once round, starting after the current focus.
    QStringList tabCycle()
    {
        QStringList names;
        for (int i = 0; i < 20; ++i) {
            // Tab is pressed before the name is read, so the item focused at the start is listed
            // only when the round comes back to it. With five controls the sixth press meets the
            // first name again and ends the loop. Two controls sharing a name would end it early,
            // and the limit of 20 presses ends it if no name repeats.
            QTest::keyClick(window.get(), Qt::Key_Tab);
            const QString name = focusedName();
            if (names.contains(name))
                break;
            names.append(name);
        }
        return names;
    }

    // Moves the keyboard focus to the control named `name` with Tab.
    bool tabTo(const QString &name)
    {
        // The name is compared before each press, so no key is sent when the focus is already
        // there. After 20 presses without a match the result is false, which callers have to
        // check, or their next key goes to the wrong control.
        for (int i = 0; i < 20 && focusedName() != name; ++i)
            QTest::keyClick(window.get(), Qt::Key_Tab);
        return focusedName() == name;
    }

    // Waits for the model first and the view second: the photo arrives after the click, and the
    // crop handle shows after the photo. Callers can then measure or sample the crop window at
    // once.
    void takePhoto()
    {
        QuickTestSupport::click(item(QStringLiteral("shutterButton")));
        QTRY_VERIFY(scanner->capturedPhoto());
        QTRY_VERIFY(item(QStringLiteral("cropHandle"))->isVisible());
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString photo = dir.filePath(QStringLiteral("worksheet.jpg"));
        QVERIFY(QuestionPhoto::worksheetPhoto(QSize(1512, 2016)).save(photo, "JPEG", 90));
        // The variable names the file that the camera films, so it is set before the platform and
        // the camera are made.
        qputenv("OWLVANA_CAMERA_FILE", photo.toUtf8());
        TestEnvironment::reset();
        // init() installs no camera platform and cleanup() clears the services after each test, so
        // the shared camera has to be made here, while the file camera's platform is installed.
        Services::install<CameraPlatform>(ServiceWiring::desktopCamera());
        Camera::shared(); // the process's camera films the worksheet
    }

    void init()
    {
        preferences = TestEnvironment::reset();
        // Defaults of a user who has finished onboarding and is not opening the app for the first
        // time. They are registered before a test creates the view model, so the home screen
        // starts with them.
        preferences->registerDefaults({{"hapticFeedback", true},
                                       {"appOpenCount", 0},
                                       {"onboardingPresented", true},
                                       {"firstAppOpen", false}});
        // A new fake for every row starts its count at 0, which the exact counts of 1 and 2 in the
        // camera-disabled test rely on.
        settings = std::make_shared<FakeSystemSettings>();
        Services::install<SystemSettings>(settings);
        Services::install<Haptics>(std::make_shared<FakeHaptics>());
    }

    // Runs after each row, also after a failed one, so the window or the engine may still be null
    // here; resetting a null pointer does nothing. The services go last, once the scene and the
    // camera session that use them have ended.
    void cleanup()
    {
        window.reset();
        engine.reset();
        scanner = nullptr;
        // The camera outlives the test. Waiting until it has stopped lets the next test start from
        // a camera at rest instead of a session left over from this one.
        Camera::shared().stopSession();
        QTRY_VERIFY(!Camera::shared().isRunning());
        Services::clear();
    }

    // The row's tag also names its screenshot, for example scanner-photo-taken-dark, so tags have
    // to stay distinct and usable in a file name.
    void looks_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("dark");
        // Only the accent colour differs in dark: the photo-taken look is taken in both.
        QTest::newRow("live") << QStringLiteral("live") << false;
        QTest::newRow("photo-taken-light") << QStringLiteral("photo-taken") << false;
        QTest::newRow("photo-taken-dark") << QStringLiteral("photo-taken") << true;
        QTest::newRow("camera-disabled") << QStringLiteral("camera-disabled") << false;
    }

    // One body serves all the looks: the state column decides whether the camera is permitted and
    // whether a photo is taken, and the checks then branch on it. Colours are read from the
    // screenshot, so they cover what was drawn, not just what the properties say.
    void looks()
    {
        QFETCH(QString, state);
        QFETCH(bool, dark);
        showScreen(dark, state != QLatin1String("camera-disabled"));
        if (state == QLatin1String("photo-taken")) {
            takePhoto();
            QTest::qWait(300); // the shutter's colour change
        }
        QQuickItem *caption = item(QStringLiteral("caption"));
        const QImage shot = QuickTestSupport::screenshot(
            window.get(),
            QStringLiteral("scanner-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
        QVERIFY(!shot.isNull());
        // The screenshot is in device pixels while the positions here are logical points. at()
        // converts: with a ratio of 2, the point (40, 300) reads the pixel (80, 600).
        const qreal dpr = shot.devicePixelRatio();
        auto at = [&](qreal x, qreal y) { return shot.pixel(int(x * dpr), int(y * dpr)); };

        if (state == QLatin1String("camera-disabled")) {
            QCOMPARE(caption->property("text").toString(),
                     QStringLiteral("Camera access is currently disabled"));
            QVERIFY(scanner->viewfinderImage().isNull());
            // The lock in the middle of the shutter.
            QQuickItem *shutter = item(QStringLiteral("shutterButton"));
            // (40, 40) is in the button's own coordinates. Mapping it to the scene keeps the check
            // on the button wherever the layout puts it.
            const QPointF centre = shutter->mapToScene(QPointF(40, 40));
            QVERIFY(brightness(at(centre.x(), centre.y())) > 200);
            return;
        }
        // The paper shows clear inside the window and dimmed outside it.
        const int inside = brightness(at(40, 300));
        // The crop window at rest is 346 by 173 around (195, 378), so it spans x 22 to 368 and y
        // 291.5 to 464.5. The point at y 300 is 8.5 inside its top edge; y 250 is 41.5 above it.
        const int outside = brightness(at(40, 250));
        // The floor is needed beside the ratio below: two nearly black pixels of 10 and 5 would
        // pass the ratio although no paper shows.
        QVERIFY2(inside > 150, qPrintable(QString::number(inside)));
        // The dimming is checked relative to the clear paper: with 240 inside, the outside has to
        // be below 168.
        QVERIFY2(outside < inside * 0.7,
                 qPrintable(QStringLiteral("%1 %2").arg(inside).arg(outside)));
        if (state == QLatin1String("live")) {
            QCOMPARE(caption->property("text").toString(),
                     QStringLiteral("Take a picture of a question"));
            QVERIFY(!item(QStringLiteral("cropHandle"))->isVisible());
            // The window's left edge is at 195 - 173 = 22, so 23.5 falls within the outline's
            // stroke, halfway down its side.
            QVERIFY(brightness(at(23.5, 378)) > 230); // white outline
        } else {
            QCOMPARE(caption->property("text").toString(), QStringLiteral("Crop the question"));
            // Outline and handle in the accent colour (blue-violet).
            const QColor outline(at(23.5, 378));
            // A lead of blue over green is asked for, not an exact colour, because the accent
            // differs between light and dark. White or grey fails, since its channels are equal.
            QVERIFY2(outline.blue() > outline.green() + 60, qPrintable(outline.name()));
            // Beside the handle's arrow: the handle's lower left, away from the arrow.
            const QColor handle(at(195 + 173 - 21, 378 + 86.5 - 9));
            // The point read is (347, 455.5): 21 in from the right edge at 368 and 9 up from the
            // bottom edge at 464.5.
            QVERIFY2(handle.blue() > handle.green() + 60, qPrintable(handle.name()));
            // Read 30 points left of the middle, so that the button's coloured side is sampled and
            // not what is drawn at its centre.
            const QColor shutter(at(195 - 30, 746));
            QVERIFY2(shutter.blue() > shutter.green() + 60, qPrintable(shutter.name()));
        }
    }

    // The shared rows have to supply the "size" and "dark" columns that the test fetches.
    void firstFrameAndLooksAtEverySize_data() { QuickTestSupport::addSizeAndAppearanceRows(); }

    // The crop window and its caption lie inside the picture in the very first frame the
    // window draws (not only once things have settled), and stay there; every control is on
    // screen at a laptop's size, a large monitor's and a narrow window's.
    void firstFrameAndLooksAtEverySize()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        engine = std::make_unique<QQmlEngine>();
        QuickTestSupport::prepareEngine(*engine);
        // The scene is built by hand here, because the test must attach to the window before
        // anything is drawn. A QML Window stays hidden until it is shown, so creating it draws no
        // frame.
        QQmlComponent component(engine.get());
        component.setData(QByteArrayLiteral("import QtQuick\n"
                                            "import Owlvana\n"
                                            "Window {\n"
                                            "    ScannerView {\n"
                                            "        objectName: \"home\"\n"
                                            "        anchors.fill: parent\n"
                                            "        function setDark(dark) { Theme.dark = dark }\n"
                                            "    }\n"
                                            "}\n"),
                          QUrl(QStringLiteral("qrc:/test/Window.qml")));
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        // Size and appearance are set while the window is hidden, so that the first frame is
        // already laid out for this row.
        window->resize(size);
        auto *home = QuickTestSupport::find(window.get(), QStringLiteral("home"));
        QVERIFY(home);
        QVERIFY(QMetaObject::invokeMethod(home, "setDark", Q_ARG(QVariant, dark)));
        scanner = home->property("vm").value<ScannerVM *>();

        // What the first frame shows, read just before it is drawn.
        bool drawn = false;
        bool frameShown = false;
        QRectF frame, caption;
        // Connected before show(), or the first frame would be missed. The signal comes on the GUI
        // thread before the scene is handed to the renderer, so the items can be read directly.
        // The flag keeps later frames from overwriting what the first one showed.
        connect(window.get(), &QQuickWindow::afterAnimating, this, [&] {
            if (drawn)
                return;
            drawn = true;
            QQuickItem *cropFrame = item(QStringLiteral("cropFrame"));
            QQuickItem *captionText = item(QStringLiteral("caption"));
            frameShown = cropFrame->isVisible();
            frame = sceneRect(cropFrame);
            // The text's parent is measured, not the text alone, so that the whole caption with
            // what surrounds it has to fit.
            caption = sceneRect(captionText->parentItem());
        });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY(drawn);
        const QRectF windowRect(QPointF(0, 0), QSizeF(size));
        const auto where = [](const QRectF &r) {
            return QStringLiteral("%1,%2 %3x%4")
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height());
        };
        // Checked before the positions, so that a hidden crop window is reported as missing and
        // not as misplaced.
        QVERIFY2(frameShown, "the crop window is missing from the first frame");
        QVERIFY2(windowRect.contains(frame), qPrintable(where(frame)));
        QVERIFY2(windowRect.contains(caption), qPrintable(where(caption)));
        // The caption sits above the crop window; touching it is allowed, overlapping is not.
        QVERIFY(caption.bottom() <= frame.top());

        // Settled, with the live picture: the same place, and every control on screen.
        QTRY_VERIFY(!scanner->launchScreenPresented());
        QTRY_VERIFY(!scanner->viewfinderImage().isNull());
        // Compared with the rectangle kept from the first frame, so a layout that jumps once the
        // picture arrives fails here.
        QCOMPARE(sceneRect(item(QStringLiteral("cropFrame"))), frame);
        QuickTestSupport::screenshot(
            window.get(),
            QStringLiteral("scanner-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
        for (const QString &name :
             {QStringLiteral("caption"), QStringLiteral("settingsButton"),
              QStringLiteral("historyButton"), QStringLiteral("leadingBarButton"),
              QStringLiteral("shutterButton"), QStringLiteral("trailingBarButton")}) {
            QQuickItem *it = item(name);
            QVERIFY2(it && it->isVisible(), qPrintable(name));
            QVERIFY2(windowRect.contains(sceneRect(it)),
                     qPrintable(name + QStringLiteral(" is off screen or clipped")));
        }
        QVERIFY(!item(QStringLiteral("noCameraActions"))->isVisible());

        // A photo taken straight away keeps the window where it is; a resize puts it back
        // inside the new picture.
        takePhoto();
        QCOMPARE(sceneRect(item(QStringLiteral("cropFrame"))), frame);
        // Half the width plus 160 and three quarters of the height: a window of 1280 by 800 would
        // become 800 by 600. The new shape differs in proportion too, so the crop window cannot
        // stay right by mere scaling.
        window->resize(size.width() / 2 + 160, size.height() * 3 / 4);
        const QRectF resized(QPointF(0, 0), QSizeF(window->size()));
        // The layout follows the resize with a delay, hence the wait. The caption is read straight
        // after, once the crop window has found its place.
        QTRY_VERIFY(resized.contains(sceneRect(item(QStringLiteral("cropFrame")))));
        QVERIFY(resized.contains(sceneRect(item(QStringLiteral("caption"))->parentItem())));
    }

    // What is present in one state is absent in the other, so leftovers of the previous state are
    // caught as well. "Crop Window" is in neither list because it is there in both states.
    void controlsCarryTheirTitles_data()
    {
        QTest::addColumn<bool>("photoTaken");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("live") << false
                              << QStringList{"Settings", "History", "Import Photo", "Take Photo",
                                             "Manual Entry"}
                              << QStringList{"Retake Photo", "Reset Crop", "Crop Photo",
                                             "Resize Crop Window"};
        QTest::newRow("photo taken")
            << true << QStringList{"Retake Photo", "Crop Photo", "Reset Crop", "Resize Crop Window"}
            << QStringList{"Settings", "History", "Import Photo", "Take Photo", "Manual Entry"};
    }

    void controlsCarryTheirTitles()
    {
        QFETCH(bool, photoTaken);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        showScreen(false);
        if (photoTaken)
            takePhoto();
        for (const QString &name : present) {
            QQuickItem *control = QuickTestSupport::findAccessible(window.get(), name);
            QVERIFY2(control, qPrintable(name));
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
            // A name alone is not enough: the role tells assistive software that the control can
            // be pressed.
            QCOMPARE(iface->role(), QAccessible::Button);
        }
        for (const QString &name : absent)
            QVERIFY2(!QuickTestSupport::findAccessible(window.get(), name), qPrintable(name));
        QVERIFY(QuickTestSupport::findAccessible(window.get(), "Crop Window"));
    }

    void keyboardReachesEveryAction()
    {
        showScreen(false);
        // The order counts here: Tab has to visit the controls in just this sequence.
        QCOMPARE(tabCycle(), (QStringList{"Settings", "History", "Import Photo", "Take Photo",
                                          "Manual Entry"}));

        // Space takes the photo; then the crop window and the photo's actions are reached.
        QVERIFY(tabTo(QStringLiteral("Take Photo")));
        QTest::keyClick(window.get(), Qt::Key_Space);
        QTRY_VERIFY(scanner->capturedPhoto());
        QStringList cycle = tabCycle();
        // After the photo the round starts wherever the focus has gone, so the names are sorted
        // and only the set of stops is compared.
        cycle.sort();
        QCOMPARE(cycle, (QStringList{"Crop Photo", "Crop Window", "Reset Crop", "Retake Photo"}));

        // Arrow keys move the window by 10 points, with Shift they resize it.
        QVERIFY(tabTo(QStringLiteral("Crop Window")));
        QTest::keyClick(window.get(), Qt::Key_Left);
        QTest::keyClick(window.get(), Qt::Key_Up);
        // One press each from (195, 378): Left gives 195 - 10 = 185 and Up gives 378 - 10 = 368.
        QCOMPARE(scanner->crop()->focusLocation(), QPointF(185, 368));
        QTest::keyClick(window.get(), Qt::Key_Down, Qt::ShiftModifier);
        // Shift with Down adds 10 to the height, 173 to 183, and leaves the width of 346 alone.
        QCOMPARE(scanner->crop()->focusAreaHeight(), 183.0);
        QCOMPARE(scanner->crop()->focusAreaWidth(), 346.0);
        QuickTestSupport::screenshot(window.get(), QStringLiteral("scanner-keyboard-crop-window"));

        // Enter resets the crop; Return on Retake Photo goes back to the live picture.
        QVERIFY(tabTo(QStringLiteral("Reset Crop")));
        // Key_Enter is the keypad's key and Key_Return the main one. The test uses each once, so
        // both have to activate a button.
        QTest::keyClick(window.get(), Qt::Key_Enter);
        QCOMPARE(scanner->crop()->focusLocation(), QPointF(195, 378));
        QCOMPARE(scanner->crop()->focusAreaHeight(), 173.0);
        QVERIFY(tabTo(QStringLiteral("Retake Photo")));
        QTest::keyClick(window.get(), Qt::Key_Return);
        QTRY_VERIFY(!scanner->capturedPhoto());
    }

    void keyboardOpensSettingsWhileTheCameraIsDisabled()
    {
        showScreen(false, false);
        const QString caption = QStringLiteral("Camera access is currently disabled");
        // Without a camera the caption itself becomes a stop for Tab and acts as a button that
        // opens the system's settings.
        QVERIFY(tabCycle().contains(caption));
        QVERIFY(tabTo(caption));
        QTest::keyClick(window.get(), Qt::Key_Return);
        QCOMPARE(settings->opened, 1);
        QVERIFY(tabTo(QStringLiteral("Take Photo")));
        QTest::keyClick(window.get(), Qt::Key_Space);
        // The shutter leads to the settings as well while the camera is disabled. The count runs
        // on from the caption's request, hence 2.
        QTRY_COMPARE(settings->opened, 2);
    }

    // The composer hands its prompt to the home screen as it goes: Submit opens the answer
    // screen with the composed prompt; Close leaves the empty prompt and no answer screen.
    void composerHandsOverItsPrompt_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("answers");
        QTest::newRow("submit") << "submitButton"
                                << "Why is the sky blue" << true;
        QTest::newRow("close") << "closeButton" << QString() << false;
    }
    void composerHandsOverItsPrompt()
    {
        QFETCH(QString, button);
        QFETCH(QString, prompt);
        QFETCH(bool, answers);
        showScreen(false);
        // A leftover prompt makes the outcome telling: the close row passes only if the composer
        // really empties it, and the submit row only if the typed text replaces it.
        scanner->setManualQuestionPrompt(QStringLiteral("left from before"));
        QuickTestSupport::click(item(QStringLiteral("trailingBarButton")));
        QTRY_VERIFY(scanner->manualQuestionViewPresented());
        QQuickItem *field = nullptr;
        // The lookup is repeated on every try because the field may not exist yet. The focus is
        // awaited too, or the first letters typed would go elsewhere.
        QTRY_VERIFY((field = item(QStringLiteral("questionField"))) && field->hasActiveFocus());
        for (const QChar c : QStringLiteral("Why is the sky blue"))
            QTest::keyClick(window.get(), c.toLatin1());
        // Typing can change the layout. The pending layout is finished first, so that the click
        // lands where the button ends up.
        QVERIFY(QQuickTest::qWaitForPolish(window.get()));
        QuickTestSupport::click(item(button));
        QTRY_VERIFY(!scanner->manualQuestionViewPresented());
        QCOMPARE(scanner->manualQuestionPrompt(), prompt);
        QCOMPARE(scanner->answerViewPresented(), answers);
    }

    void failedImportAlertTakesTheFocus()
    {
        showScreen(false);
        // No test creates missing.png, so the import fails. The failure is expected at once,
        // without waiting.
        scanner->importPhoto(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.png"))));
        QVERIFY(scanner->fetchFailed());
        // The alert's message is what a screen reader reads; its Close button has the focus.
        QQuickItem *alert = nullptr;
        QTRY_VERIFY((alert = QuickTestSupport::findAccessible(window.get(), "Error")));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(alert);
        QCOMPARE(iface->role(), QAccessible::AlertMessage);
        QCOMPARE(iface->text(QAccessible::Description), scanner->alertMessage());
        // The focus moves to the button only after the alert has appeared, so this waits where the
        // text could be read directly.
        QTRY_COMPARE(focusedName(), QStringLiteral("Close"));
        QTest::keyClick(window.get(), Qt::Key_Return);
        QTRY_VERIFY(!scanner->fetchFailed());
    }

    // The desktop's usual keys open each screen from the home screen, only while nothing
    // covers it, and Escape closes what they opened.
    void shortcutsOpenTheirScreens_data()
    {
        // Key and modifiers travel as plain integers and are cast back to their enums just before
        // the key is sent.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("sheet");
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("Ctrl+N new question") << int(Qt::Key_N) << ctrl << "composerSheet";
        QTest::newRow("Ctrl+H history") << int(Qt::Key_H) << ctrl << "historySheet";
        QTest::newRow("Ctrl+, settings") << int(Qt::Key_Comma) << ctrl << "settingsSheet";
        QTest::newRow("F1 shortcuts") << int(Qt::Key_F1) << int(Qt::NoModifier) << "shortcutsSheet";
        QTest::newRow("Ctrl+? shortcuts") << int(Qt::Key_Question) << ctrl << "shortcutsSheet";
        QTest::newRow("Ctrl+/ shortcuts") << int(Qt::Key_Slash) << ctrl << "shortcutsSheet";
    }

    void shortcutsOpenTheirScreens()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, sheet);
        showScreen(false);
        QObject *root = window->contentItem()->childItems().value(0);
        const QStringList sheets{"composerSheet", "historySheet", "settingsSheet",
                                 "shortcutsSheet"};
        // The sheets are looked up as plain objects, because a popup need not be an item. One that
        // has not been created counts as closed, so the test can ask about every sheet at any
        // time.
        const auto opened = [&](const QString &name) {
            QObject *popup = root->findChild<QObject *>(name);
            return popup && popup->property("opened").toBool();
        };

        QTest::keyClick(window.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(opened(sheet));
        QVERIFY(scanner->anyScreenPresented());

        // Under an open screen the home screen's shortcuts do nothing.
        QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(window.get(), Qt::Key_H, Qt::ControlModifier);
        QTest::keyClick(window.get(), Qt::Key_F1);
        QTest::qWait(400); // a sheet would have slid in by now
        // Each sheet is checked, the row's own included: the extra keys must neither open another
        // sheet nor close this one.
        for (const QString &other : sheets)
            QCOMPARE(opened(other), other == sheet);

        if (sheet == QLatin1String("historySheet")) {
            // Ctrl+F inside the history goes to its search field.
            QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
            QTRY_COMPARE(window->activeFocusItem()->objectName(), QStringLiteral("searchField"));
        }
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!opened(sheet));
        // The view model has to agree that nothing covers the home screen; otherwise the shortcuts
        // would stay blocked after Escape.
        QTRY_VERIFY(!scanner->anyScreenPresented());
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated code has to be included
// below it, or the program does not link.
QTEST_MAIN(TestScannerView)
#include "tst_scannerview.moc"
