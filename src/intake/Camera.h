#pragma once

#include "platform/CameraPlatform.h"

#include <QImage>
#include <QLoggingCategory>
#include <QObject>
#include <QQmlEngine>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Live frames of the camera. Signals come from the frame thread ("VideoDataOutputQueue");
// connect with the default connection to receive them, in order, on your own thread.
class CameraPreviewStream : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void frame(const QVideoFrame &frame);
};

// Photos taken with capturePhoto(), from the thread the camera delivers photos on.
class CameraPhotoStream : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void photo(const CameraPhoto &photo);
};

// The camera service: one per process, Camera::shared().
//
// Every change to the capture session runs in order on the "session queue" thread;
// start and stop only enqueue. Frames pass through the "VideoDataOutputQueue" thread
// into previewStream(); photos into photoStream(). A stream exists from its first access
// on; what the camera produces before that is discarded. Messages go to the
// "owlvana.camera" logging category.
class Camera : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isUsingBackDevice READ isUsingBackDevice CONSTANT)
    Q_PROPERTY(bool isUsingFrontDevice READ isUsingFrontDevice CONSTANT)
    Q_PROPERTY(bool isPreviewPaused READ isPreviewPaused WRITE setPreviewPaused NOTIFY
                   previewPausedChanged)

public:
    using Permission = CameraPlatform::Permission;

    // A camera on `platform`; the app uses shared() instead.
    explicit Camera(std::shared_ptr<CameraPlatform> platform, QObject *parent = nullptr);
    ~Camera() override;

    // The process's camera on the installed CameraPlatform, created on first use.
    static Camera &shared();
    static Camera *create(QQmlEngine *, QJSEngine *);

    // Whether access is granted, without asking anybody. Logs the status.
    static bool cameraAccessGranted();
    Q_INVOKABLE bool accessGranted() const;
    // Like cameraAccessGranted(), but asks when the status was never decided; the session
    // queue waits for the answer. `done` runs on `context`'s thread.
    void requestCameraAccess(QObject *context, std::function<void(bool)> done);
    Q_INVOKABLE void requestCameraAccess();

    // Brings the session to running; `authorized` says whether the caller established
    // permission. Returns at once.
    Q_INVOKABLE void startSession(bool authorized);
    Q_INVOKABLE void stopSession();
    Q_INVOKABLE void capturePhoto();

    CameraPreviewStream *previewStream();
    CameraPhotoStream *photoStream();

    bool isPreviewPaused() const { return m_previewPaused.load(); }
    void setPreviewPaused(bool paused);
    bool isUsingBackDevice() const;
    bool isUsingFrontDevice() const;
    std::optional<CameraDeviceInfo> captureDevice() const { return m_captureDevice; }
    bool isCaptureSessionConfigured() const { return m_configured.load(); }
    bool isRunning() const { return m_running.load(); }

    // Runs `work` on the session queue after everything already queued.
    void enqueue(std::function<void()> work);

    // A frame as an upright picture, mirrored when the frame says so.
    static QImage imageOf(const QVideoFrame &frame);

Q_SIGNALS:
    void previewPausedChanged();
    // The answer of requestCameraAccess() (QML).
    void accessRequestFinished(bool granted);
    // A start found no usable input or outputs: no frame will come. Emitted on the session
    // queue; connect queued.
    void sessionFailed();

private:
    QList<CameraDeviceInfo> backDevices() const;
    QList<CameraDeviceInfo> frontDevices() const;
    void setCaptureDevice(const std::optional<CameraDeviceInfo> &device);
    void reattachInput();
    void configureSession();
    void updateMirroring();
    void deliverFrame(const QVideoFrame &frame);
    void deliverPhoto(const CameraPhoto &photo);
    static bool logStatus(Permission status);

    std::shared_ptr<CameraPlatform> m_platform;
    QList<CameraDeviceInfo> m_discovered;
    std::optional<CameraDeviceInfo> m_captureDevice;
    QThread *m_sessionThread = nullptr;
    QObject *m_sessionContext = nullptr; // lives on the session thread
    QThread *m_frameThread = nullptr;
    QObject *m_frameContext = nullptr;      // lives on the frame thread
    std::unique_ptr<CameraSource> m_source; // session thread only
    bool m_photoOutput = false;             // session thread only
    std::atomic<bool> m_configured = false;
    std::atomic<bool> m_running = false;
    std::atomic<bool> m_previewPaused = false;
    std::atomic<CameraPreviewStream *> m_previewStream = nullptr;
    std::atomic<CameraPhotoStream *> m_photoStream = nullptr;
};
