#pragma once

#include "platform/CameraPlatform.h"

#include <QStringList>

// The system's cameras through Qt Multimedia; permission from the video device nodes.
class CameraDevicePlatform : public CameraPlatform {
public:
    // `deviceFolder` holds the video device nodes (video0, video1, …).
    explicit CameraDevicePlatform(QString deviceFolder = QStringLiteral("/dev"));

    Permission authorizationStatus() const override;
    bool requestAccess() override;
    QList<CameraDeviceInfo> discoveredDevices() const override;
    std::optional<CameraDeviceInfo> defaultDevice() const override;
    std::unique_ptr<CameraSource> createSource(const CameraDeviceInfo &device,
                                               QString *error) override;

    // The status for a set of device nodes, given which of them this user may open.
    static Permission statusFor(int deviceNodes, int openableNodes);

private:
    QString m_deviceFolder;
};
