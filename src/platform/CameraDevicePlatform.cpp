/*
 * Finds the system's cameras through Qt Multimedia and wraps one as a source of frames and JPEG
 * photos. createSource() looks a device up by its id and returns a QtCameraSource, whose attach()
 * must run before frames or photos can arrive. A photo is put together from two signals:
 * imageCaptured leaves a preview in m_preview, and imageAvailable encodes the full frame and emits
 * both. Permission is worked out from access to the video device nodes, without a prompt.
 */
#include "platform/CameraDevicePlatform.h"

#include <QBuffer>
#include <QCamera>
#include <QCameraDevice>
#include <QDir>
#include <QImageCapture>
#include <QImageWriter>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoSink>
#include <atomic>
#include <unistd.h>

namespace {

CameraDeviceInfo infoOf(const QCameraDevice &device)
{
    CameraDeviceInfo info;
    info.id = device.id();
    info.description = device.description();
    switch (device.position()) {
    case QCameraDevice::BackFace:
        info.position = CameraDeviceInfo::Position::Back;
        break;
    case QCameraDevice::FrontFace:
        info.position = CameraDeviceInfo::Position::Front;
        break;
    default:
        info.position = CameraDeviceInfo::Position::Unspecified;
    }
    return info;
}

QByteArray jpeg(const QImage &image)
{
    QByteArray data;
    // The buffer writes straight into data. An image that cannot be encoded leaves it empty, which
    // the photo handler in attach() reports as a failure.
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    writer.write(image);
    return data;
}

// A camera of the system, its capture session, photo output and frame output.
class QtCameraSource : public CameraSource {
public:
    explicit QtCameraSource(const QCameraDevice &device) : m_camera(device) {}
    ~QtCameraSource() override
    {
        // Members are destroyed in reverse order, so the sink and the photo output go before the
        // session that refers to them. Detaching them first keeps the session from pointing at
        // destroyed objects.
        m_session.setVideoSink(nullptr);
        m_session.setImageCapture(nullptr);
        m_session.setCamera(nullptr);
    }

    bool isAvailable() const { return m_camera.isAvailable(); }

    // Call it once per source: a second call would connect the handlers again and deliver each
    // frame and photo twice.
    void attach() override
    {
        m_camera.setFlashMode(QCamera::FlashOff);
        m_session.setCamera(&m_camera);
        m_capture.setFileFormat(QImageCapture::JPEG);
        m_capture.setQuality(QImageCapture::VeryHighQuality);
        m_session.setImageCapture(&m_capture);
        m_session.setVideoSink(&m_sink);
        QObject::connect(
            &m_sink, &QVideoSink::videoFrameChanged, this,
            [this](const QVideoFrame &frame) {
                QVideoFrame f = frame;
                // The direct connection runs this on whichever thread delivers the frame, so the
                // flag is atomic and setMirrored() may change it meanwhile.
                f.setMirrored(m_mirrored.load());
                Q_EMIT frameAvailable(f);
            },
            Qt::DirectConnection);
        QObject::connect(&m_capture, &QImageCapture::imageCaptured, this,
                         [this](int, const QImage &preview) { m_preview = preview; });
        QObject::connect(
            &m_capture, &QImageCapture::imageAvailable, this,
            [this](int, const QVideoFrame &frame) {
                const QImage image = frame.toImage();
                CameraPhoto photo;
                photo.fileData = jpeg(image);
                // Without a preview from imageCaptured, one is scaled down to a quarter of each
                // side: 4000 x 3000 becomes 1000 x 750.
                photo.preview = m_preview.isNull()
                                    ? image.scaled(image.size() / 4, Qt::KeepAspectRatio,
                                                   Qt::SmoothTransformation)
                                    : m_preview;
                photo.previewSize = photo.preview.size();
                photo.photoSize = image.size();
                photo.orientation = 1; // frames arrive upright
                // Cleared so that the next photo cannot be paired with this one's preview.
                m_preview = QImage();
                if (photo.fileData.isEmpty())
                    Q_EMIT photoFailed(QStringLiteral("The photo could not be encoded."));
                else
                    Q_EMIT photoCaptured(photo);
            });
        QObject::connect(&m_capture, &QImageCapture::errorOccurred, this,
                         [this](int, QImageCapture::Error, const QString &message) {
                             Q_EMIT photoFailed(message);
                         });
    }
    void setMirrored(bool mirrored) override { m_mirrored = mirrored; }
    void startRunning() override { m_camera.start(); }
    void stopRunning() override { m_camera.stop(); }
    bool isRunning() const override { return m_camera.isActive(); }
    void capturePhoto() override
    {
        // A negative id means that no capture began, so no imageAvailable will follow and the
        // failure is reported here.
        if (m_capture.capture() < 0)
            Q_EMIT photoFailed(m_capture.errorString());
    }

private:
    QCamera m_camera;
    QMediaCaptureSession m_session;
    QImageCapture m_capture;
    QVideoSink m_sink;
    // Bridges the gap between imageCaptured and imageAvailable; null while no preview is waiting.
    QImage m_preview;
    std::atomic<bool> m_mirrored = false;
};

} // namespace

CameraDevicePlatform::CameraDevicePlatform(QString deviceFolder)
    : m_deviceFolder(std::move(deviceFolder))
{
}

CameraPlatform::Permission CameraDevicePlatform::statusFor(int deviceNodes, int openableNodes)
{
    // No nodes means no camera, which is not a refusal, so it counts as authorized. One usable
    // node is enough: two nodes with one openable give Authorized, two with none give Denied.
    if (deviceNodes == 0 || openableNodes > 0)
        return Permission::Authorized;
    return Permission::Denied;
}

CameraPlatform::Permission CameraDevicePlatform::authorizationStatus() const
{
    const QDir folder(m_deviceFolder);
    // Device nodes are neither regular files nor folders to QDir, so the System filter is needed
    // to list them. A folder that does not exist gives an empty list and therefore Authorized.
    const QStringList nodes = folder.entryList({QStringLiteral("video*")}, QDir::System);
    int openable = 0;
    for (const QString &node : nodes) {
        // Checks read and write permission without opening the device, so a camera in use
        // elsewhere still counts.
        if (::access(QFile::encodeName(folder.filePath(node)).constData(), R_OK | W_OK) == 0)
            ++openable;
    }
    return statusFor(int(nodes.size()), openable);
}

bool CameraDevicePlatform::requestAccess()
{
    // Nobody is asked on this platform: the answer is the device access as it stands.
    return authorizationStatus() == Permission::Authorized;
}

QList<CameraDeviceInfo> CameraDevicePlatform::discoveredDevices() const
{
    QList<CameraDeviceInfo> devices;
    for (const QCameraDevice &device : QMediaDevices::videoInputs())
        devices.append(infoOf(device));
    return devices;
}

std::optional<CameraDeviceInfo> CameraDevicePlatform::defaultDevice() const
{
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull())
        return std::nullopt;
    return infoOf(device);
}

// `error` must not be null, since both failures write through it; on success it is left untouched.
std::unique_ptr<CameraSource> CameraDevicePlatform::createSource(const CameraDeviceInfo &device,
                                                                 QString *error)
{
    // The inputs are listed afresh because the camera may have been unplugged since `device` was
    // discovered.
    for (const QCameraDevice &candidate : QMediaDevices::videoInputs()) {
        if (candidate.id() != device.id)
            continue;
        auto source = std::make_unique<QtCameraSource>(candidate);
        if (!source->isAvailable()) {
            *error = QStringLiteral("The camera \"%1\" is not available.").arg(device.description);
            return nullptr;
        }
        return source;
    }
    *error = QStringLiteral("The camera \"%1\" is no longer connected.").arg(device.description);
    return nullptr;
}
