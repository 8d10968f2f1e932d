/*
 * Runs one camera source and passes its frames and photos to streams that listeners connect to.
 * The constructor picks a device and starts two threads. Session work is queued to the first,
 * where configureSession() creates the source, checks it, connects it and starts it; the second
 * carries frames through deliverFrame(). The atomic flags let other threads read the state without
 * waiting, while the source itself is used on the session thread. Stop and photo requests have an
 * effect only after a start has configured the session.
 */
#include "intake/Camera.h"

#include "platform/LogCategories.h"
#include "platform/Services.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace {
const char *const accessAuthorized = "Camera access authorized.";
const char *const accessNotDetermined = "Camera access not determined.";
const char *const accessDenied = "Camera access denied.";
const char *const accessRestricted = "Camera library access restricted.";
const char *const accessNotAuthorized = "Camera access was not authorized.";
const char *const usingDevice = "Using capture device: %s";
const char *const noVideoInput = "Failed to obtain video input.";
const char *const inputRefused = "Unable to add device input to capture session.";
const char *const photoOutputRefused = "Unable to add photo output to capture session.";
const char *const videoOutputRefused = "Unable to add video output to capture session.";
const char *const inputError = "Error getting capture device input: %s";
const char *const photoError = "Error capturing photo: %s";

// Set by shared() alone. A Camera built directly is not recorded here, which is why the destructor
// compares before clearing.
Camera *sharedCamera = nullptr;
} // namespace

Camera::Camera(std::shared_ptr<CameraPlatform> platform, QObject *parent)
    : QObject(parent), m_platform(std::move(platform))
{
    m_sessionThread = new QThread(this);
    m_sessionThread->setObjectName(QStringLiteral("session queue"));
    // Created without a parent, because an object that has one cannot be moved to another thread.
    // The destructor therefore deletes both contexts itself.
    m_sessionContext = new QObject;
    m_sessionContext->moveToThread(m_sessionThread);
    m_sessionThread->start();

    m_frameThread = new QThread(this);
    m_frameThread->setObjectName(QStringLiteral("VideoDataOutputQueue"));
    m_frameContext = new QObject;
    m_frameContext->moveToThread(m_frameThread);
    m_frameThread->start();

    // The first usable back camera, else the first usable front camera, else the default.
    m_discovered = m_platform->discoveredDevices();
    // Holds at most one device per side: if the first back camera is suspended, the first front
    // camera is tried next, not a second back camera.
    QList<CameraDeviceInfo> candidates;
    if (const auto back = backDevices(); !back.isEmpty())
        candidates.append(back.first());
    if (const auto front = frontDevices(); !front.isEmpty())
        candidates.append(front.first());
    std::optional<CameraDeviceInfo> device;
    for (const CameraDeviceInfo &candidate : candidates) {
        if (candidate.connected && !candidate.suspended) {
            device = candidate;
            break;
        }
    }
    if (!device)
        device = m_platform->defaultDevice();
    setCaptureDevice(device);
}

Camera::~Camera()
{
    // Blocks until the work queued earlier and this job are done, so earlier jobs still find the
    // object alive and the source is stopped and destroyed on the thread that uses it. Run on the
    // session thread itself, this would wait for itself forever.
    QMetaObject::invokeMethod(
        m_sessionContext,
        [this] {
            if (m_source)
                m_source->stopRunning();
            m_source.reset();
        },
        Qt::BlockingQueuedConnection);
    m_sessionThread->quit();
    m_sessionThread->wait();
    m_frameThread->quit();
    m_frameThread->wait();
    delete m_sessionContext;
    delete m_frameContext;
    // The streams go only after both threads have ended, because a frame or photo handler could
    // otherwise still be emitting through them.
    delete m_previewStream.load();
    delete m_photoStream.load();
    if (sharedCamera == this)
        sharedCamera = nullptr;
}

Camera &Camera::shared()
{
    // The application object becomes the parent, so the shared camera is destroyed along with it.
    if (!sharedCamera)
        sharedCamera = new Camera(Services::shared<CameraPlatform>(), QCoreApplication::instance());
    return *sharedCamera;
}

Camera *Camera::create(QQmlEngine *, QJSEngine *)
{
    Camera *camera = &shared();
    // Without this the QML engine would take ownership and delete the shared object along with
    // itself, while C++ callers may still hold it.
    QQmlEngine::setObjectOwnership(camera, QQmlEngine::CppOwnership);
    return camera;
}

bool Camera::logStatus(Permission status)
{
    switch (status) {
    case Permission::Authorized:
        qCDebug(lcCamera, "%s", accessAuthorized);
        return true;
    case Permission::NotDetermined:
        qCDebug(lcCamera, "%s", accessNotDetermined);
        return false;
    case Permission::Denied:
        qCDebug(lcCamera, "%s", accessDenied);
        return false;
    case Permission::Restricted:
        qCDebug(lcCamera, "%s", accessRestricted);
        return false;
    }
    return false;
}

bool Camera::cameraAccessGranted()
{
    // Asks the installed platform directly, so a mere check creates no Camera and no threads.
    return logStatus(Services::get<CameraPlatform>().authorizationStatus());
}

bool Camera::accessGranted() const
{
    return logStatus(m_platform->authorizationStatus());
}

void Camera::requestCameraAccess(QObject *context, std::function<void(bool)> done)
{
    QPointer<QObject> guard(context);
    // The answer is queued to the context's thread even when the status is already decided, so
    // `done` never runs inside this call. A status of Denied gives false without asking.
    auto answer = [guard, done](bool granted) {
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, done, granted] {
                if (guard)
                    done(granted);
            },
            Qt::QueuedConnection);
    };
    const Permission status = m_platform->authorizationStatus();
    if (status != Permission::NotDetermined) {
        answer(logStatus(status));
        return;
    }
    qCDebug(lcCamera, "%s", accessNotDetermined);
    // Asked on the session queue: session work queued meanwhile waits for the answer.
    enqueue([platform = m_platform, answer] { answer(platform->requestAccess()); });
}

void Camera::requestCameraAccess()
{
    // This object is the context, so the signal comes on the camera's own thread and not on the
    // session queue.
    requestCameraAccess(this, [this](bool granted) { Q_EMIT accessRequestFinished(granted); });
}

void Camera::enqueue(std::function<void()> work)
{
    // Queued even when called from the session thread, so one job never starts in the middle of
    // another.
    QMetaObject::invokeMethod(m_sessionContext, std::move(work), Qt::QueuedConnection);
}

QList<CameraDeviceInfo> Camera::backDevices() const
{
    QList<CameraDeviceInfo> devices;
    for (const CameraDeviceInfo &d : m_discovered) {
        if (d.position == CameraDeviceInfo::Position::Back)
            devices.append(d);
    }
    return devices;
}

QList<CameraDeviceInfo> Camera::frontDevices() const
{
    QList<CameraDeviceInfo> devices;
    for (const CameraDeviceInfo &d : m_discovered) {
        if (d.position == CameraDeviceInfo::Position::Front)
            devices.append(d);
    }
    return devices;
}

bool Camera::isUsingBackDevice() const
{
    // Looks the device up by equality among the discovered ones. With a default device that was
    // not discovered, both this and isUsingFrontDevice() are false.
    return m_captureDevice && backDevices().contains(*m_captureDevice);
}

bool Camera::isUsingFrontDevice() const
{
    return m_captureDevice && frontDevices().contains(*m_captureDevice);
}

void Camera::setCaptureDevice(const std::optional<CameraDeviceInfo> &device)
{
    m_captureDevice = device;
    // With no device there is nothing to attach, and a later start ends in sessionFailed().
    if (!device)
        return;
    qCDebug(lcCamera, usingDevice, qUtf8Printable(device->description));
    // The job does nothing before the first configuration; configureSession() reads
    // m_captureDevice for itself.
    enqueue([this] { reattachInput(); });
}

void Camera::reattachInput()
{
    if (!m_configured.load())
        return;
    // Read before the replacement, because this state belongs to the old source, which is
    // destroyed when the new one is moved in.
    const bool wasRunning = m_source && m_source->isRunning();
    QString error;
    std::unique_ptr<CameraSource> source =
        m_captureDevice ? m_platform->createSource(*m_captureDevice, &error) : nullptr;
    // When no new source can be made, the old one stays in place and keeps its state.
    if (!source) {
        qCCritical(lcCamera, inputError, qUtf8Printable(error));
        return;
    }
    m_source = std::move(source);
    m_source->attach();
    // The receiver object decides the thread: frames are handled on the frame thread, photos and
    // photo errors on the session thread. The connections are made before starting, so the first
    // frame is not missed.
    connect(m_source.get(), &CameraSource::frameAvailable, m_frameContext,
            [this](const QVideoFrame &frame) { deliverFrame(frame); });
    connect(m_source.get(), &CameraSource::photoCaptured, m_sessionContext,
            [this](const CameraPhoto &photo) { deliverPhoto(photo); });
    connect(
        m_source.get(), &CameraSource::photoFailed, m_sessionContext,
        [](const QString &message) { qCCritical(lcCamera, photoError, qUtf8Printable(message)); });
    updateMirroring();
    if (wasRunning)
        m_source->startRunning();
}

void Camera::startSession(bool authorized)
{
    if (!authorized) {
        qCCritical(lcCamera, "%s", accessNotAuthorized);
        return;
    }
    // A configured session needs at most a restart. Otherwise configureSession() is queued, also
    // after a failed attempt, since a failure leaves m_configured false.
    if (m_configured.load()) {
        if (!m_running.load()) {
            enqueue([this] {
                // Checked again on the session thread, because two starts may have been queued
                // before either ran.
                if (m_source && !m_source->isRunning())
                    m_source->startRunning();
                m_running = true;
            });
        }
        return;
    }
    enqueue([this] { configureSession(); });
}

void Camera::configureSession()
{
    if (m_configured.load()) { // a start queued twice before the first configuration ran
        if (!m_running.load()) {
            m_source->startRunning();
            m_running = true;
        }
        return;
    }
    QString error;
    // Stays local until every check has passed. A refused source is destroyed on return, and
    // m_source and the flags remain as they were, so the next start tries afresh.
    std::unique_ptr<CameraSource> source =
        m_captureDevice ? m_platform->createSource(*m_captureDevice, &error) : nullptr;
    if (!source) {
        qCCritical(lcCamera, "%s", noVideoInput);
        Q_EMIT sessionFailed();
        return;
    }
    if (!source->canAddInput()) {
        qCCritical(lcCamera, "%s", inputRefused);
        Q_EMIT sessionFailed();
        return;
    }
    if (!source->canAddPhotoOutput()) {
        qCCritical(lcCamera, "%s", photoOutputRefused);
        Q_EMIT sessionFailed();
        return;
    }
    if (!source->canAddVideoOutput()) {
        qCCritical(lcCamera, "%s", videoOutputRefused);
        Q_EMIT sessionFailed();
        return;
    }
    source->attach();
    connect(source.get(), &CameraSource::frameAvailable, m_frameContext,
            [this](const QVideoFrame &frame) { deliverFrame(frame); });
    connect(source.get(), &CameraSource::photoCaptured, m_sessionContext,
            [this](const CameraPhoto &photo) { deliverPhoto(photo); });
    connect(source.get(), &CameraSource::photoFailed, m_sessionContext, [](const QString &message) {
        qCCritical(lcCamera, photoError, qUtf8Printable(message));
    });
    m_source = std::move(source);
    m_photoOutput = true;
    updateMirroring();
    // Set only once m_source holds a source, since the branch at the top starts m_source without a
    // null test. The flag is not cleared again: later starts reuse the source, and reattachInput()
    // may swap it but does not empty it.
    m_configured = true;
    m_source->startRunning();
    m_running = true;
}

void Camera::updateMirroring()
{
    // Mirroring is a setting of the source, so it has to be made again for each new one: on for a
    // front device, off for others.
    if (m_source)
        m_source->setMirrored(isUsingFrontDevice());
}

void Camera::stopSession()
{
    if (!m_configured.load() || !m_running.load())
        return;
    enqueue([this] {
        if (m_source)
            m_source->stopRunning();
        m_running = false;
    });
}

void Camera::capturePhoto()
{
    if (!m_configured.load())
        return; // no photo output yet
    // Only triggers the shot. The picture comes back later through deliverPhoto(); a failure is
    // just logged, so listeners of photoStream() hear nothing of it.
    enqueue([this] {
        if (m_source && m_photoOutput)
            m_source->capturePhoto();
    });
}

CameraPreviewStream *Camera::previewStream()
{
    // Once created, the stream stays until the destructor deletes it. Callers may keep the pointer
    // while the camera lives but must not delete it.
    if (!m_previewStream.load())
        m_previewStream = new CameraPreviewStream;
    return m_previewStream.load();
}

CameraPhotoStream *Camera::photoStream()
{
    if (!m_photoStream.load())
        m_photoStream = new CameraPhotoStream;
    return m_photoStream.load();
}

void Camera::setPreviewPaused(bool paused)
{
    // exchange() returns the old value, so setting true twice signals once. Only the preview is
    // held back: the session keeps running and photos still arrive.
    if (m_previewPaused.exchange(paused) != paused)
        Q_EMIT previewPausedChanged();
}

void Camera::deliverFrame(const QVideoFrame &frame)
{
    // Runs on the frame thread. Frames refused here are dropped, not stored, so after a pause the
    // preview goes on with the next live frame.
    CameraPreviewStream *stream = m_previewStream.load();
    if (!stream || !frame.isValid() || m_previewPaused.load())
        return;
    Q_EMIT stream->frame(frame);
}

void Camera::deliverPhoto(const CameraPhoto &photo)
{
    // Runs on the session thread, so a directly connected slot that is slow holds up later session
    // work.
    if (CameraPhotoStream *stream = m_photoStream.load())
        Q_EMIT stream->photo(photo);
}

QImage Camera::imageOf(const QVideoFrame &frame)
{
    QVideoFrame upright = frame;
    const bool mirrored = upright.mirrored();
    upright.setMirrored(false);
    const QImage image = upright.toImage();
    // The flag was cleared before the conversion so that the flip happens once, here. It swaps
    // left and right and leaves top and bottom: in a picture 640 wide, column 0 moves to column
    // 639.
    return mirrored ? image.mirrored(true, false) : image;
}
