#include "fakes/FakeCameraPlatform.h"
#include "fakes/FakeHaptics.h"
#include "fakes/TestEnvironment.h"
#include "intake/Camera.h"
#include "intake/ScannerVM.h"
#include "platform/ConsoleLog.h"
#include "platform/SystemSettings.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Counts the requests to open the camera settings and answers false, so a test can tell that the
// shutter led there without anything opening on the desktop.
class FakeSystemSettings : public SystemSettings {
public:
    bool openCameraSettings() override
    {
        ++opened;
        return false;
    }
    int opened = 0;
};
} // namespace

class TestScanner : public QObject {
    Q_OBJECT

    std::shared_ptr<MemoryPreferences> preferences;
    // Shared with the Camera under test, so a test can still set an error, push a frame or read
    // the capture counter after the camera has been built.
    std::shared_ptr<FakeCameraPlatform> platform;
    std::shared_ptr<FakeSystemSettings> settings;
    // ScannerVM receives this as a raw pointer. The scanners are locals of the test functions, so
    // they are gone before cleanup() destroys the camera.
    std::unique_ptr<Camera> camera;
    QStringList log;

    // Must run before a ScannerVM is built, since it creates the camera that the view model is
    // given. Permission and devices are set on the fake first, so the Camera finds them in place
    // from its construction on.
    void useCamera(CameraPlatform::Permission permission, bool withDevice)
    {
        platform = std::make_shared<FakeCameraPlatform>();
        platform->status = permission;
        if (withDevice)
            platform->devices = {
                FakeCameraPlatform::device("Back Camera", CameraDeviceInfo::Position::Back)};
        Services::install<CameraPlatform>(platform);
        camera = std::make_unique<Camera>(platform);
    }

private Q_SLOTS:
    // Runs before every test function and every data row, so counts, flags and log lines never
    // carry over from one to the next. The camera is left to the test, because its permission and
    // devices differ.
    void init()
    {
        preferences = TestEnvironment::reset();
        preferences->registerDefaults({{"hapticFeedback", true},
                                       {"appOpenCount", 0},
                                       {"onboardingPresented", false},
                                       {"firstAppOpen", false}});
        settings = std::make_shared<FakeSystemSettings>();
        Services::install<SystemSettings>(settings);
        Services::install<Haptics>(std::make_shared<FakeHaptics>());
        log.clear();
        ConsoleLog::setSink([this](const QString &line) { log.append(line); });
    }

    void cleanup()
    {
        // The sink captures this object and appends to its log, so it is removed before the camera
        // and the services are torn down.
        ConsoleLog::setSink({});
        camera.reset();
        Services::clear();
    }

    void appOpensAreCountedOncePerLaunch()
    {
        useCamera(CameraPlatform::Permission::Authorized, false);
        ScannerVM scanner(camera.get());
        QVERIFY(scanner.launchScreenPresented());
        scanner.start();
        scanner.dismissLaunchScreen();
        QTRY_VERIFY(!scanner.launchScreenPresented());
        // The second round repeats the whole launch sequence, and recordAppOpen() is also called
        // directly. None of them may raise the count beyond 1.
        scanner.start();
        scanner.dismissLaunchScreen();
        scanner.recordAppOpen();
        // Leaves time for a wrong second count to show, yet stays below the 0.2 s onboarding
        // delay, so the onboarding can still be seen as absent below.
        QTest::qWait(50);
        QCOMPARE(preferences->intValue("appOpenCount"), 1);
        // The filter returns every matching line, so equality with a one-element list also proves
        // that the count was logged only once.
        QCOMPARE(log.filter("App Open Count: "), QStringList{"App Open Count: 1"});
        // The onboarding comes 0.2 s after the launch screen has gone.
        QVERIFY(!scanner.onboardingViewPresented());
        QTRY_VERIFY(scanner.onboardingViewPresented());

        // The next launch counts once more; a finished onboarding is not shown again.
        preferences->setValue("firstAppOpen", false);
        preferences->setValue("onboardingPresented", true);
        ScannerVM nextLaunch(camera.get());
        nextLaunch.start();
        QTRY_VERIFY(!nextLaunch.launchScreenPresented());
        QTRY_COMPARE(preferences->intValue("appOpenCount"), 2);
        // Longer than the 0.2 s delay, so an onboarding that was going to appear would have done
        // so by now.
        QTest::qWait(300);
        QVERIFY(!nextLaunch.onboardingViewPresented());
    }

    // The home screen's first frame is the launch screen: the camera starts after it, so its
    // discovery never delays the window. Without a window it starts at once; a window that
    // never draws still gets its camera after the delay limit.
    void cameraStartsAfterTheWindowsFirstFrame()
    {
        useCamera(CameraPlatform::Permission::Authorized, true);
        ScannerVM withoutWindow(camera.get());
        withoutWindow.startAfterFirstFrame(nullptr);
        QTRY_COMPARE(platform->counters->started.load(), 1);

        useCamera(CameraPlatform::Permission::Authorized, true);
        QQuickWindow window;
        window.resize(390, 844);
        ScannerVM scanner(camera.get());
        scanner.startAfterFirstFrame(&window);
        QTest::qWait(50);
        QCOMPARE(platform->counters->started.load(), 0); // nothing drawn yet
        QVERIFY(scanner.launchScreenPresented());
        QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
        window.show();
        QTRY_VERIFY(swapped.count() > 0);
        QTRY_COMPARE(platform->counters->started.load(), 1);
        // Later frames start nothing more, nor does the delay limit.
        window.update();
        QTest::qWait(ScannerVM::kStartDelayLimitMs + 100);
        QCOMPARE(platform->counters->started.load(), 1);

        useCamera(CameraPlatform::Permission::Authorized, true);
        QQuickWindow hidden;
        ScannerVM late(camera.get());
        late.startAfterFirstFrame(&hidden);
        QTest::qWait(ScannerVM::kStartDelayLimitMs / 2);
        QCOMPARE(platform->counters->started.load(), 0);
        QTRY_COMPARE(platform->counters->started.load(), 1);
    }

    void disabledCameraShowsTheLockAndOpensSettings()
    {
        // A device is present, so the denied permission alone accounts for the lock.
        useCamera(CameraPlatform::Permission::Denied, true);
        ScannerVM scanner(camera.get());
        scanner.start();
        QVERIFY(!scanner.isCameraEnabled());
        QCOMPARE(scanner.instructionText(), QStringLiteral("Camera access is currently disabled"));
        QTRY_VERIFY(!scanner.launchScreenPresented()); // released at once, no frame needed
        scanner.shutterTapped();
        QTRY_COMPARE(settings->opened, 1);
        QCOMPARE(platform->counters->captures.load(), 0);
    }

    // A launch always ends: a camera that fails to start, none at all, or one that never
    // sends a frame releases the launch screen, the open is counted, the onboarding comes,
    // and the screen says that no camera was found.
    void launchEndsWithoutAWorkingCamera_data()
    {
        QTest::addColumn<bool>("withDevice");
        QTest::addColumn<QString>("inputError");
        QTest::addColumn<int>("firstFrameTimeoutMs");
        // A long timeout proves the failure itself released the screen, not the timer.
        QTest::newRow("fails to start") << true << QStringLiteral("No such file") << 60'000;
        QTest::newRow("none connected") << false << QString() << 60'000;
        QTest::newRow("never sends a frame") << true << QString() << 100;
    }

    void launchEndsWithoutAWorkingCamera()
    {
        QFETCH(bool, withDevice);
        QFETCH(QString, inputError);
        QFETCH(int, firstFrameTimeoutMs);
        useCamera(CameraPlatform::Permission::Authorized, withDevice);
        // Set before start(), so the error is already in place when the camera is started.
        platform->inputError = inputError;
        ScannerVM scanner(camera.get());
        scanner.setFirstFrameTimeout(firstFrameTimeoutMs);
        // Created before start() so that no change is missed. A count of 1 means the state was
        // entered once and did not flicker.
        QSignalSpy missing(&scanner, &ScannerVM::cameraMissingChanged);
        scanner.start();
        // The 5 s limit lies between the two timeouts in the table: the 100 ms timer can fire
        // within it, the 60 s one cannot.
        QTRY_VERIFY_WITH_TIMEOUT(!scanner.launchScreenPresented(), 5000);
        QVERIFY(scanner.cameraMissing());
        QCOMPARE(missing.count(), 1);
        QCOMPARE(scanner.instructionText(), QStringLiteral("No camera found"));
        QCOMPARE(preferences->intValue("appOpenCount"), 1);
        QCOMPARE(log.filter("App Open Count: "), QStringList{"App Open Count: 1"});
        QTRY_VERIFY(scanner.onboardingViewPresented());

        // The shutter has nothing to take and opens nothing.
        scanner.shutterTapped();
        QTest::qWait(50);
        QCOMPARE(platform->counters->captures.load(), 0);
        QCOMPARE(settings->opened, 0);
    }

    void aLateFirstFrameEndsTheNoCameraState()
    {
        useCamera(CameraPlatform::Permission::Authorized, true);
        ScannerVM scanner(camera.get());
        scanner.setFirstFrameTimeout(50);
        scanner.start();
        QTRY_VERIFY(scanner.cameraMissing());
        // The source may appear later than the timeout fires, so it is awaited before a frame is
        // sent through it.
        QTRY_VERIFY(platform->source.load());
        QImage frame(64, 48, QImage::Format_RGB32);
        frame.fill(Qt::darkGreen);
        platform->source.load()->sendFrame(frame);
        QTRY_VERIFY(!scanner.cameraMissing());
        QCOMPARE(scanner.instructionText(), QStringLiteral("Take a picture of a question"));
        // The launch already ended by timeout and was counted then; the late frame must not count
        // it again.
        QCOMPARE(preferences->intValue("appOpenCount"), 1);
    }

    // The window is placed from the viewfinder's size at once, whichever side is measured
    // first, and again on every resize.
    void cropWindowFollowsEveryViewfinderSize()
    {
        useCamera(CameraPlatform::Permission::Authorized, true);
        ScannerVM scanner(camera.get());
        QVERIFY(!scanner.crop()->placed());
        scanner.setViewfinderSize(390, 0); // the width arrives before the height
        scanner.setViewfinderSize(390, 844);
        QVERIFY(scanner.crop()->placed());
        // The centre is half the width across and 44 above half the height: 390 / 2 = 195 and 844
        // / 2 - 44 = 378. Likewise 1280 x 800 gives (640, 356), and a height of 600 gives 300 - 44
        // = 256.
        QCOMPARE(scanner.crop()->focusLocation(), QPointF(195, 378));
        scanner.setViewfinderSize(1280, 800);
        QCOMPARE(scanner.crop()->focusLocation(), QPointF(640, 356));
        QCOMPARE(scanner.crop()->focusAreaWidth(), 600.0);
        scanner.setViewfinderSize(1280, 600); // only the height changes
        QCOMPARE(scanner.crop()->focusLocation(), QPointF(640, 256));
    }

    void liveCaptionAndComposerRoads()
    {
        useCamera(CameraPlatform::Permission::Authorized, true);
        ScannerVM scanner(camera.get());
        scanner.start();
        QCOMPARE(scanner.instructionText(), QStringLiteral("Take a picture of a question"));

        // Closing the composer without a question resets; with one, the answer screen opens.
        scanner.manualEntryTapped();
        QVERIFY(scanner.manualQuestionViewPresented());
        scanner.manualQuestionViewClosed();
        QVERIFY(!scanner.answerViewPresented());
        scanner.manualEntryTapped();
        // The prompt has to be set before the composer closes, because closing is what chooses
        // between resetting and opening the answer screen.
        scanner.setManualQuestionPrompt(QStringLiteral("What is 2 + 2?"));
        scanner.manualQuestionViewClosed();
        QVERIFY(!scanner.manualQuestionViewPresented());
        QVERIFY(scanner.answerViewPresented());
        scanner.answerViewClosed();
        QVERIFY(!scanner.answerViewPresented());
        // Closing the answer screen clears the typed question, so it cannot leak into the next
        // one.
        QCOMPARE(scanner.manualQuestionPrompt(), QString());
    }

    void importedPhotoIsSentWhole()
    {
        // No camera is connected and start() is not called, so the import is shown to work
        // independently of both.
        useCamera(CameraPlatform::Permission::Authorized, false);
        QTemporaryDir dir;
        QImage photo(640, 480, QImage::Format_RGB32);
        photo.fill(Qt::white);
        const QString path = dir.filePath("question.png");
        QVERIFY(photo.save(path));
        ScannerVM scanner(camera.get());
        scanner.importPhoto(QUrl::fromLocalFile(path));
        QTRY_VERIFY(scanner.answerViewPresented());
        QVERIFY(scanner.isImportedPhoto());
        // The size equals that of the saved file, which shows that no crop window was applied.
        QCOMPARE(scanner.croppedImage().size(), QSize(640, 480));

        // A file that is no image is ignored; one that cannot be read raises the alert.
        ScannerVM other(camera.get());
        QFile text(dir.filePath("notes.png"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not an image");
        // Closing flushes the text to disk before the import reads it. The .png name makes only
        // the content wrong.
        text.close();
        other.importPhoto(QUrl::fromLocalFile(text.fileName()));
        QTest::qWait(300);
        QVERIFY(!other.answerViewPresented());
        QVERIFY(!other.fetchFailed());
        other.importPhoto(QUrl::fromLocalFile(dir.filePath("missing.png")));
        // Checked without waiting: the missing file has to be reported before importPhoto()
        // returns.
        QVERIFY(other.fetchFailed());
        QVERIFY(!other.alertMessage().isEmpty());
    }
};

QTEST_MAIN(TestScanner)
#include "tst_scanner.moc"
