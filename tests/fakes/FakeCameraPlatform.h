/*
 * Simulates a camera without hardware. The test fills in the platform's fields, createSource
 * builds a source from the script and counters, and the test then reaches that source through a
 * raw pointer to push frames. Photos are answered by signal from within the capture call itself.
 */
#pragma once

#include "platform/CameraFileSource.h"
#include "platform/CameraPlatform.h"

#include <QMutex>
#include <QMutexLocker>
#include <atomic>

// A camera source whose session can refuse parts, and whose frames and photos the test
// triggers. Counts what the camera asked of it.
class FakeCameraSource : public CameraSource {
public:
    struct Script {
        bool refuseInput = false;
        bool refusePhotoOutput = false;
        bool refuseVideoOutput = false;
        QString photoError; // non-empty: every capture fails with it
    };
    // Held by shared pointer, so the counts outlive the source and add up over all sources of one
    // platform. Atomic, so a test can read them while the camera works on another thread.
    struct Counters {
        std::atomic<int> attached = 0, started = 0, stopped = 0, captures = 0;
        std::atomic<bool> mirrored = false;
    };

    FakeCameraSource(Script script, std::shared_ptr<Counters> counters)
        : m_script(std::move(script)), m_counters(std::move(counters))
    {
    }

    bool canAddInput() const override { return !m_script.refuseInput; }
    bool canAddPhotoOutput() const override { return !m_script.refusePhotoOutput; }
    bool canAddVideoOutput() const override { return !m_script.refuseVideoOutput; }
    void attach() override { ++m_counters->attached; }
    void setMirrored(bool mirrored) override { m_counters->mirrored = mirrored; }
    void startRunning() override
    {
        m_running = true;
        ++m_counters->started;
    }
    void stopRunning() override
    {
        m_running = false;
        ++m_counters->stopped;
    }
    bool isRunning() const override { return m_running; }
    void capturePhoto() override
    {
        // Counted before the outcome is chosen, so failed captures count too. Either photoFailed
        // or photoCaptured is emitted, before this call returns.
        ++m_counters->captures;
        if (!m_script.photoError.isEmpty()) {
            Q_EMIT photoFailed(m_script.photoError);
            return;
        }
        CameraPhoto photo;
        photo.fileData = QByteArrayLiteral("photo");
        photo.orientation = 6;
        photo.photoSize = QSize(4032, 3024);
        Q_EMIT photoCaptured(photo);
    }
    // Sends one frame of `image` as the camera would.
    void sendFrame(const QImage &image)
    {
        QVideoFrame frame = CameraFileSource::frameOf(image);
        // Only marks the frame as mirrored, following the last setMirrored call; the pixels stay
        // as they are in the image.
        frame.setMirrored(m_counters->mirrored.load());
        Q_EMIT frameAvailable(frame);
    }

private:
    Script m_script;
    std::shared_ptr<Counters> m_counters;
    bool m_running = false;
};

class FakeCameraPlatform : public CameraPlatform {
public:
    Permission status = Permission::Authorized;
    bool answer = true; // what a request answers when the status is not determined
    std::atomic<int> requests = 0;
    QList<CameraDeviceInfo> devices;
    std::optional<CameraDeviceInfo> fallback;
    QString inputError; // non-empty: creating the input fails
    FakeCameraSource::Script script;
    std::shared_ptr<FakeCameraSource::Counters> counters =
        std::make_shared<FakeCameraSource::Counters>();
    // The latest source created, not owned here: use it only while the receiver of createSource's
    // result keeps it alive. Null until the first successful creation.
    std::atomic<FakeCameraSource *> source = nullptr;

    Permission authorizationStatus() const override { return status; }
    bool requestAccess() override
    {
        // Leaves status unchanged, so a test that expects a new status after the request must set
        // it itself.
        ++requests;
        return answer;
    }
    QList<CameraDeviceInfo> discoveredDevices() const override { return devices; }
    std::optional<CameraDeviceInfo> defaultDevice() const override { return fallback; }
    std::unique_ptr<CameraSource> createSource(const CameraDeviceInfo &, QString *error) override
    {
        // Fails before anything is created, so source and the counters keep their earlier values.
        if (!inputError.isEmpty()) {
            *error = inputError;
            return nullptr;
        }
        // The script is copied: later changes to it affect only the next source, while the
        // counters stay shared.
        auto created = std::make_unique<FakeCameraSource>(script, counters);
        source = created.get();
        return created;
    }

    static CameraDeviceInfo device(const char *id, CameraDeviceInfo::Position position,
                                   bool connected = true)
    {
        CameraDeviceInfo info;
        info.id = id;
        info.description = QString::fromLatin1(id);
        info.position = position;
        info.connected = connected;
        return info;
    }
};
