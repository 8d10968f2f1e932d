/*
 * Drives a Camera mostly through a scripted fake platform and checks it from outside: which device
 * it picks, when its session is configured, started and stopped, which frames and photos reach a
 * listener, and what it logs. Session commands run on the camera's own queue, so the tests call
 * drain() between a command and the checks of its effect, then read the fake's atomic counters or
 * a signal spy. A message handler installed for the whole run gathers the camera's log lines in
 * one shared list, which is emptied before each test. Some later tests use the device-node and
 * file-backed platforms instead of the fake.
 */
#include "app/ServiceWiring.h"
#include "fakes/FakeCameraPlatform.h"
#include "fakes/TestEnvironment.h"
#include "intake/Camera.h"
#include "platform/CameraDevicePlatform.h"

#include <QBuffer>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Position = CameraDeviceInfo::Position;
using Permission = CameraPlatform::Permission;

namespace {

// The type is kept with the text so that tests can compare debug and critical lines separately,
// however they interleave.
struct LogLine {
    QtMsgType type;
    QString text;
};
// Guards cameraLog, because Qt calls a message handler on whichever thread logs, while the test
// thread reads and clears the list.
QMutex logMutex;
QList<LogLine> cameraLog;

// Keeps lines of the camera's category only. Others are dropped, since the previously installed
// handler is not called.
void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "owlvana.camera") != 0)
        return;
    QMutexLocker lock(&logMutex);
    cameraLog.append({type, message});
}

// Returns a copy, in logging order, of the lines with exactly this type. Tests compare the whole
// list, so an extra or repeated line fails them just as a missing one does.
QStringList logged(QtMsgType type)
{
    QMutexLocker lock(&logMutex);
    QStringList lines;
    for (const LogLine &line : cameraLog) {
        if (line.type == type)
            lines.append(line.text);
    }
    return lines;
}

// Waits until everything queued on the session queue so far has run.
bool drain(Camera &camera)
{
    // Atomic because the queue's thread sets it while this thread polls it.
    std::atomic<bool> done = false;
    // Relies on the queue running its work in order: once this task has run, so has whatever was
    // enqueued before it.
    camera.enqueue([&done] { done = true; });
    // qWaitFor keeps processing this thread's events while it polls. After 5 seconds it gives
    // false, which callers turn into a failure with QVERIFY.
    return QTest::qWaitFor([&done] { return done.load(); }, 5000);
}

// A blue picture whose leftmost column alone is red, despite the name. Being asymmetric, it shows
// whether a frame was mirrored.
QImage halves()
{
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < 4; ++y)
        image.setPixel(0, y, qRgb(255, 0, 0));
    return image;
}

} // namespace

// QTest runs all tests on one object, so `platform` outlives a single test. Each test that uses it
// must assign a new fake before building its Camera.
class TestCamera : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeCameraPlatform> platform;

    // Makes a new fake on each call, so script settings do not carry over from another test. Tests
    // adjust its devices or script before they build the Camera.
    std::shared_ptr<FakeCameraPlatform> backCamera()
    {
        auto p = std::make_shared<FakeCameraPlatform>();
        p->devices = {FakeCameraPlatform::device("Back Camera", Position::Back)};
        return p;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The choice of device and the permission status are logged at debug level, so that level
        // must be enabled for the exact comparisons to work.
        QLoggingCategory::setFilterRules(QStringLiteral("owlvana.camera.debug=true"));
        qInstallMessageHandler(captureLog);
    }

    // QTest calls this before each test function and again before each data row, so logged()
    // covers the current row only. The reset comes first, so that anything it might log is cleared
    // as well.
    void init()
    {
        TestEnvironment::reset();
        QMutexLocker lock(&logMutex);
        cameraLog.clear();
    }

    // An empty `chosen` means that no device is expected. The first row lists the front camera
    // ahead of two back ones: position beats list order, and between equal positions the earlier
    // entry wins.
    void deviceChoice_data()
    {
        QTest::addColumn<QList<CameraDeviceInfo>>("devices");
        QTest::addColumn<bool>("hasFallback");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("front");
        // A call through a function pointer gets no default arguments, so the rows must spell out
        // the third one, whether the device is connected.
        auto d = &FakeCameraPlatform::device;
        QTest::newRow("back and front: back")
            << QList{d("Front", Position::Front, true), d("Back", Position::Back, true),
                     d("Back 2", Position::Back, true)}
            << true << "Back" << true << false;
        QTest::newRow("only a front camera: front")
            << QList{d("Front", Position::Front, true)} << true << "Front" << false << true;
        QTest::newRow("back camera disconnected: front")
            << QList{d("Back", Position::Back, false), d("Front", Position::Front, true)} << true
            << "Front" << false << true;
        // A camera without a position is not picked from the list; the platform's fallback is
        // used, and it counts as neither back nor front.
        QTest::newRow("no positioned camera: the default")
            << QList{d("USB", Position::Unspecified, true)} << true << "Default" << false << false;
        QTest::newRow("no camera at all")
            << QList<CameraDeviceInfo>{} << false << QString() << false << false;
    }
    void deviceChoice()
    {
        QFETCH(QList<CameraDeviceInfo>, devices);
        QFETCH(bool, hasFallback);
        QFETCH(QString, chosen);
        QFETCH(bool, back);
        QFETCH(bool, front);
        platform = std::make_shared<FakeCameraPlatform>();
        platform->devices = devices;
        if (hasFallback)
            platform->fallback = FakeCameraPlatform::device("Default", Position::Unspecified);
        Camera camera(platform);
        QCOMPARE(camera.captureDevice().has_value(), !chosen.isEmpty());
        if (!chosen.isEmpty()) {
            QCOMPARE(camera.captureDevice()->description, chosen);
            // captureDevice() has been called twice by now, yet one line is expected: asking again
            // must not log the choice again.
            QCOMPARE(logged(QtDebugMsg), QStringList{"Using capture device: " + chosen});
        }
        QCOMPARE(camera.isUsingBackDevice(), back);
        QCOMPARE(camera.isUsingFrontDevice(), front);

        camera.startSession(true);
        QVERIFY(drain(camera));
        // The row without a camera must stay unconfigured even though access was granted.
        QCOMPARE(camera.isCaptureSessionConfigured(), !chosen.isEmpty());
        // Frames of a front camera are mirrored, of any other not.
        QCOMPARE(platform->counters->mirrored.load(), front);
    }

    void startWithoutPermissionTouchesNothing()
    {
        platform = backCamera();
        Camera camera(platform);
        camera.startSession(false);
        QVERIFY(drain(camera));
        QCOMPARE(logged(QtCriticalMsg), QStringList{"Camera access was not authorized."});
        QVERIFY(!camera.isCaptureSessionConfigured());
        // No source exists on the fake, so the refusal came before any input was opened.
        QCOMPARE(platform->source.load(), nullptr);
    }

    // `attached` tracks configuration, `started` and `stopped` the real transitions. Over start,
    // start, stop, stop, start they end at 1, 2 and 1: redundant calls count for nothing, and a
    // restart reuses the configured session.
    void configuresOnceThenOnlyStartsAndStops()
    {
        platform = backCamera();
        Camera camera(platform);
        camera.stopSession(); // unconfigured: nothing
        QVERIFY(drain(camera));
        QCOMPARE(platform->counters->stopped.load(), 0);

        camera.startSession(true);
        QVERIFY(drain(camera));
        QVERIFY(camera.isCaptureSessionConfigured());
        QVERIFY(camera.isRunning());
        QCOMPARE(platform->counters->attached.load(), 1);
        QCOMPARE(platform->counters->started.load(), 1);

        camera.startSession(true); // running already
        QVERIFY(drain(camera));
        QCOMPARE(platform->counters->started.load(), 1);

        camera.stopSession();
        QVERIFY(drain(camera));
        QVERIFY(!camera.isRunning());
        QCOMPARE(platform->counters->stopped.load(), 1);
        camera.stopSession(); // stopped already
        QVERIFY(drain(camera));
        QCOMPARE(platform->counters->stopped.load(), 1);

        camera.startSession(true);
        QVERIFY(drain(camera));
        QCOMPARE(platform->counters->started.load(), 2);
        QCOMPARE(platform->counters->attached.load(), 1);
        QVERIFY(logged(QtCriticalMsg).isEmpty());
    }

    // `refuse` is a key that the test compares with to make one step of the fake fail. A missing
    // camera and an input that cannot be created share one message.
    void failedConfigurationIsRetriedOnEveryStart_data()
    {
        QTest::addColumn<QString>("refuse");
        QTest::addColumn<QString>("message");
        QTest::newRow("no camera") << "device"
                                   << "Failed to obtain video input.";
        QTest::newRow("input cannot be created") << "inputError"
                                                 << "Failed to obtain video input.";
        QTest::newRow("input refused") << "input"
                                       << "Unable to add device input to capture session.";
        QTest::newRow("photo output refused") << "photo"
                                              << "Unable to add photo output to capture session.";
        QTest::newRow("video output refused") << "video"
                                              << "Unable to add video output to capture session.";
    }
    void failedConfigurationIsRetriedOnEveryStart()
    {
        QFETCH(QString, refuse);
        QFETCH(QString, message);
        platform = backCamera();
        if (refuse == "device")
            platform->devices.clear();
        platform->inputError = refuse == "inputError" ? "busy" : QString();
        platform->script.refuseInput = refuse == "input";
        platform->script.refusePhotoOutput = refuse == "photo";
        platform->script.refuseVideoOutput = refuse == "video";
        Camera camera(platform);
        QSignalSpy frames(camera.previewStream(), &CameraPreviewStream::frame);

        // Two starts must give the message twice: a failed attempt leaves the session
        // unconfigured, so the second start tries the whole configuration again.
        camera.startSession(true);
        camera.startSession(true);
        QVERIFY(drain(camera));
        QCOMPARE(logged(QtCriticalMsg), (QStringList{message, message}));
        QVERIFY(!camera.isCaptureSessionConfigured());
        // Holds for the output rows too: a session with only some of its parts accepted does not
        // count as attached and is not started.
        QCOMPARE(platform->counters->attached.load(), 0);
        QCOMPARE(platform->counters->started.load(), 0);

        camera.capturePhoto(); // before configuration: ignored
        QVERIFY(drain(camera));
        QCOMPARE(platform->counters->captures.load(), 0);
        // A signal that should not come can only be checked by giving it time to arrive.
        QTest::qWait(50);
        QCOMPARE(frames.count(), 0);
    }

    void framesReachOnlyAnOpenUnpausedStream()
    {
        platform = std::make_shared<FakeCameraPlatform>();
        platform->devices = {FakeCameraPlatform::device("Front", Position::Front)};
        Camera camera(platform);
        camera.startSession(true);
        QVERIFY(drain(camera));
        // Read after drain(), because the source comes into being while the session is being
        // configured on the queue.
        FakeCameraSource *source = platform->source.load();
        QVERIFY(source);

        source->sendFrame(halves()); // nobody has asked for the stream yet: lost
        QTest::qWait(50);

        QString frameThread;
        // The direct connection runs the lambda on the emitting thread, which is how that thread's
        // name is recorded. Calling previewStream() here is also what opens the stream.
        connect(
            camera.previewStream(), &CameraPreviewStream::frame, this,
            [&frameThread](const QVideoFrame &) {
                frameThread = QThread::currentThread()->objectName();
            },
            Qt::DirectConnection);
        // Connected after the lambda, and Qt calls slots in connection order, so frameThread is
        // already written when the spy counts a frame.
        QSignalSpy frames(camera.previewStream(), &CameraPreviewStream::frame);
        source->sendFrame(halves());
        source->sendFrame(halves());
        QTRY_COMPARE(frames.count(), 2);
        QCOMPARE(frameThread, QStringLiteral("VideoDataOutputQueue"));

        // A front camera's frames show mirrored.
        const QImage shown = Camera::imageOf(frames.first().first().value<QVideoFrame>());
        QCOMPARE(shown.size(), QSize(8, 4));
        // The red column at x = 0 lands at 8 - 1 - 0 = 7 when a picture 8 pixels wide is mirrored.
        QCOMPARE(shown.pixel(7, 1), qRgb(255, 0, 0));
        QCOMPARE(shown.pixel(0, 1), qRgb(0, 0, 255));

        // Frames sent during a pause are dropped, not held back: after resuming, one new frame
        // brings the count from 2 to 3, not 4.
        camera.setPreviewPaused(true);
        source->sendFrame(halves());
        QTest::qWait(50);
        QCOMPARE(frames.count(), 2);
        camera.setPreviewPaused(false);
        source->sendFrame(halves());
        QTRY_COMPARE(frames.count(), 3);
    }

    void photos()
    {
        platform = backCamera();
        Camera camera(platform);
        camera.startSession(true);
        QVERIFY(drain(camera));

        camera.capturePhoto(); // nobody has asked for the stream yet: lost
        QVERIFY(drain(camera));
        // Creating the spy calls photoStream(), which opens the stream. The earlier photo is not
        // replayed to it.
        QSignalSpy photos(camera.photoStream(), &CameraPhotoStream::photo);
        QTest::qWait(50);
        QCOMPARE(photos.count(), 0);

        camera.capturePhoto();
        QTRY_COMPARE(photos.count(), 1);
        const auto photo = photos.first().first().value<CameraPhoto>();
        QCOMPARE(photo.fileData, QByteArrayLiteral("photo"));
        QCOMPARE(photo.orientation, std::optional<quint32>(6));
        // Both captures reached the device; the first photo was taken and only its delivery was
        // lost.
        QCOMPARE(platform->counters->captures.load(), 2);
    }

    void captureErrorIsLoggedAndDeliversNothing()
    {
        platform = backCamera();
        platform->script.photoError = "sensor overheated";
        Camera camera(platform);
        // The stream is opened before the session starts, so the final count of zero photos cannot
        // be put down to a missing listener.
        QSignalSpy photos(camera.photoStream(), &CameraPhotoStream::photo);
        camera.startSession(true);
        camera.capturePhoto(); // enqueued before configuration finished: still ignored
        QVERIFY(drain(camera));
        camera.capturePhoto();
        QVERIFY(drain(camera));
        // One line, not two: had the early capture gone through, it would have logged the same
        // error.
        QTRY_COMPARE(logged(QtCriticalMsg),
                     QStringList{"Error capturing photo: sensor overheated"});
        QCOMPARE(photos.count(), 0);
    }

    // `granted` is the answer expected without asking anybody. Only the undetermined status may
    // lead to a question to the user.
    void permission_data()
    {
        QTest::addColumn<Permission>("status");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("requested"); // whether a request asks the user
        QTest::newRow("authorized")
            << Permission::Authorized << true << "Camera access authorized." << false;
        QTest::newRow("denied") << Permission::Denied << false << "Camera access denied." << false;
        QTest::newRow("restricted")
            << Permission::Restricted << false << "Camera library access restricted." << false;
        QTest::newRow("not determined")
            << Permission::NotDetermined << false << "Camera access not determined." << true;
    }
    void permission()
    {
        QFETCH(Permission, status);
        QFETCH(bool, granted);
        QFETCH(QString, message);
        QFETCH(bool, requested);
        platform = backCamera();
        platform->status = status;
        // cameraAccessGranted() is static and takes no platform, so the fake has to be installed
        // as a service before the call.
        Services::install<CameraPlatform>(platform);
        {
            // The inner scope matters: logged() locks the same non-recursive mutex, so holding it
            // any longer would deadlock.
            QMutexLocker lock(&logMutex);
            cameraLog.clear();
        }
        QCOMPARE(Camera::cameraAccessGranted(), granted);
        QCOMPARE(logged(QtDebugMsg), QStringList{message});
        // Looking up the status must not prompt the user.
        QCOMPARE(platform->requests.load(), 0);

        Camera camera(platform);
        std::optional<bool> answer;
        camera.requestCameraAccess(this, [&answer](bool g) { answer = g; });
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(platform->requests.load(), requested ? 1 : 0);
        // With a settled status the callback repeats the stored decision without a request.
        // Otherwise it passes on what the fake user answered.
        QCOMPARE(*answer, requested ? platform->answer : granted);
    }

    // One openable node among several is enough. Having no nodes at all is not a denial; only
    // nodes that all refuse to open are.
    void devicePermissionFromDeviceNodes_data()
    {
        QTest::addColumn<int>("nodes");
        QTest::addColumn<int>("openable");
        QTest::addColumn<Permission>("status");
        QTest::newRow("no video device") << 0 << 0 << Permission::Authorized;
        QTest::newRow("one of two openable") << 2 << 1 << Permission::Authorized;
        QTest::newRow("none openable") << 2 << 0 << Permission::Denied;
    }
    void devicePermissionFromDeviceNodes()
    {
        QFETCH(int, nodes);
        QFETCH(int, openable);
        QFETCH(Permission, status);
        QCOMPARE(CameraDevicePlatform::statusFor(nodes, openable), status);
    }

    void deviceNodesAreRead()
    {
        // A temporary directory takes the place of the one with the device nodes, so no real
        // camera is needed. It is checked empty, then with one file that can be opened.
        QTemporaryDir dev;
        QCOMPARE(CameraDevicePlatform(dev.path()).authorizationStatus(), Permission::Authorized);
        QFile node(dev.filePath("video0"));
        QVERIFY(node.open(QIODevice::WriteOnly));
        node.close();
        QCOMPARE(CameraDevicePlatform(dev.path()).authorizationStatus(), Permission::Authorized);
    }

    // "pattern" is passed on as the setting itself, while "file" is replaced in the test by the
    // path of a picture saved there.
    void fileCamera_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::newRow("test pattern") << "pattern";
        QTest::newRow("image file") << "file";
    }
    void fileCamera()
    {
        QFETCH(QString, setting);
        QTemporaryDir dir;
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(QColor(10, 200, 30));
        const QString path = dir.filePath("question.png");
        QVERIFY(picture.save(path));
        // The variable is set only around the call that builds the platform, so that it cannot
        // leak into later tests.
        qputenv("OWLVANA_CAMERA_FILE", (setting == "file" ? path : setting).toUtf8());
        auto filePlatform = ServiceWiring::desktopCamera();
        qunsetenv("OWLVANA_CAMERA_FILE");
        QCOMPARE(filePlatform->authorizationStatus(), Permission::Authorized);

        Camera camera(filePlatform);
        QVERIFY(camera.isUsingBackDevice());
        // Both spies exist before the session starts, so the streams are open from the first frame
        // on.
        QSignalSpy frames(camera.previewStream(), &CameraPreviewStream::frame);
        QSignalSpy photos(camera.photoStream(), &CameraPhotoStream::photo);
        camera.startSession(true);
        QTRY_VERIFY(frames.count() >= 2); // a live stream, not one frame
        const QImage frame = Camera::imageOf(frames.first().first().value<QVideoFrame>());
        // A file keeps its own size, while the test pattern is a portrait picture of fixed size.
        // Preview frames and photos must agree on it.
        const QSize expected = setting == "file" ? QSize(300, 200) : QSize(1080, 1920);
        QCOMPARE(frame.size(), expected);

        camera.capturePhoto();
        QTRY_COMPARE(photos.count(), 1);
        const auto photo = photos.first().first().value<CameraPhoto>();
        QCOMPARE(photo.orientation, std::optional<quint32>(1));
        QCOMPARE(photo.photoSize, expected);
        QImage decoded = QImage::fromData(photo.fileData);
        QCOMPARE(decoded.size(), expected);
        if (setting == "file")
            QCOMPARE(decoded.pixel(5, 5), QColor(10, 200, 30).rgb());

        camera.stopSession();
        QVERIFY(drain(camera));
        // Counted after drain(), when the stop has already run, so that frames sent before it are
        // not mistaken for late ones.
        const int seen = int(frames.count());
        QTest::qWait(200);
        QCOMPARE(frames.count(), seen); // stopped: no more frames
    }

    // A path that does not exist ends like an input that cannot be created: the platform and the
    // Camera are still built, and the start logs the error.
    void missingFileMeansNoInput()
    {
        qputenv("OWLVANA_CAMERA_FILE", "/nonexistent/question.jpg");
        auto filePlatform = ServiceWiring::desktopCamera();
        qunsetenv("OWLVANA_CAMERA_FILE");
        Camera camera(filePlatform);
        camera.startSession(true);
        QVERIFY(drain(camera));
        QCOMPARE(logged(QtCriticalMsg), QStringList{"Failed to obtain video input."});
    }

    void sharedIsOne()
    {
        platform = backCamera();
        Services::install<CameraPlatform>(platform);
        // Compares addresses, so both calls must return the very same object.
        QCOMPARE(&Camera::shared(), &Camera::shared());
    }
};

QTEST_MAIN(TestCamera)
#include "tst_camera.moc"
