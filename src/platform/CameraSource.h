#pragma once

#include <QByteArray>
#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVideoFrame>
#include <optional>

// A camera as the capture session sees it.
struct CameraDeviceInfo {
    enum class Position { Unspecified, Back, Front };
    QByteArray id;
    QString description; // the name shown to people
    Position position = Position::Unspecified;
    bool connected = true;
    bool suspended = false;
    bool operator==(const CameraDeviceInfo &o) const { return id == o.id; }
};

// One captured photo.
struct CameraPhoto {
    QByteArray fileData;                // the encoded full photo (JPEG)
    QImage preview;                     // a small embedded preview, as stored
    std::optional<quint32> orientation; // the orientation tag (1 to 8) of the stored bitmap
    QSize previewSize;
    QSize photoSize;
};
Q_DECLARE_METATYPE(CameraPhoto)

// The input and outputs of the capture session for one device. Every method is called on
// the camera's session thread; the signals may come from any thread.
class CameraSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CameraSource() override = default;

    // Whether the session accepts the input and the two outputs.
    virtual bool canAddInput() const { return true; }
    virtual bool canAddPhotoOutput() const { return true; }
    virtual bool canAddVideoOutput() const { return true; }
    // Connects input, photo output and frame output.
    virtual void attach() = 0;
    // Frames of a front camera come mirrored.
    virtual void setMirrored(bool mirrored) = 0;
    virtual void startRunning() = 0;
    virtual void stopRunning() = 0;
    virtual bool isRunning() const = 0;
    // Takes one photo: photoCaptured or photoFailed follows.
    virtual void capturePhoto() = 0;

Q_SIGNALS:
    void frameAvailable(const QVideoFrame &frame);
    void photoCaptured(const CameraPhoto &photo);
    void photoFailed(const QString &error);
};
