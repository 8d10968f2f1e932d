#pragma once

#include "platform/CameraSource.h"

#include <QList>
#include <memory>

// Camera devices and the permission to use them.
//
// This platform asks nobody for camera access; the status says whether this user can
// open the camera devices:
// - Authorized: a video device can be opened for reading and writing, or there is no
//   video device at all (nothing is withheld; starting then finds no input);
// - Denied: video devices exist, but none may be opened by this user (for example not in
//   the "video" group, or an access list withholds them);
// - NotDetermined and Restricted are never reported by the device layer; they exist so
//   that platforms with a consent step, and tests, can report them.
class CameraPlatform {
public:
    enum class Permission { NotDetermined, Restricted, Denied, Authorized };

    virtual ~CameraPlatform() = default;
    // A machine without cameras (app/ServiceWiring picks the desktop's).
    static std::shared_ptr<CameraPlatform> createDefault();

    virtual Permission authorizationStatus() const = 0;
    // Asks for access where the status is not determined; blocks until answered.
    virtual bool requestAccess() = 0;

    virtual QList<CameraDeviceInfo> discoveredDevices() const = 0;
    virtual std::optional<CameraDeviceInfo> defaultDevice() const = 0;
    // Creates the input for `device`, on the calling (session) thread; null with `error`
    // set when the device cannot be opened.
    virtual std::unique_ptr<CameraSource> createSource(const CameraDeviceInfo &device,
                                                       QString *error) = 0;
};
