#pragma once

#include "platform/CameraPlatform.h"

#include <QImage>
#include <QTimer>
#include <atomic>

// A camera that films a still picture: an image file, or a drawn test pattern (a printed
// question on paper). It stands in for the camera in tests, in CI and on machines
// without one; $OWLVANA_CAMERA_FILE selects it (see ServiceWiring::desktopCamera).
class CameraFileSource : public CameraSource {
public:
    // Frames per second of the preview.
    static constexpr int frameRate = 15;

    // `file` is an image path or "pattern". Check isValid() and errorString() afterwards.
    explicit CameraFileSource(const QString &file);

    bool isValid() const { return !m_image.isNull(); }
    QString errorString() const { return m_error; }
    QImage image() const { return m_image; }

    void attach() override {}
    void setMirrored(bool mirrored) override { m_mirrored = mirrored; }
    void startRunning() override;
    void stopRunning() override;
    bool isRunning() const override { return m_timer.isActive(); }
    void capturePhoto() override;

    // The drawn test pattern, portrait like a phone held upright.
    static QImage testPattern();
    // A frame holding a copy of `image`.
    static QVideoFrame frameOf(const QImage &image);

private:
    void emitFrame();

    QImage m_image;
    QByteArray m_fileData; // the file's own bytes, for photos
    quint32 m_orientation = 1;
    QString m_error;
    QTimer m_timer;
    std::atomic<bool> m_mirrored = false;
};

// The platform behind CameraFileSource: one back camera, always permitted.
class CameraFilePlatform : public CameraPlatform {
public:
    explicit CameraFilePlatform(QString file) : m_file(std::move(file)) {}

    Permission authorizationStatus() const override { return Permission::Authorized; }
    bool requestAccess() override { return true; }
    QList<CameraDeviceInfo> discoveredDevices() const override { return {device()}; }
    std::optional<CameraDeviceInfo> defaultDevice() const override { return device(); }
    std::unique_ptr<CameraSource> createSource(const CameraDeviceInfo &device,
                                               QString *error) override;

private:
    CameraDeviceInfo device() const;
    QString m_file;
};
