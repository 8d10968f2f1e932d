/*
 * Chooses the camera backend when called: a non-empty environment variable selects the still
 * picture, otherwise the system's devices are used.
 */
#include "platform/CameraPlatform.h"

#include "platform/CameraDevicePlatform.h"
#include "platform/CameraFileSource.h"

std::shared_ptr<CameraPlatform> CameraPlatform::createDefault()
{
    const QString file = qEnvironmentVariable("OWLVANA_CAMERA_FILE");
    if (!file.isEmpty())
        return std::make_shared<CameraFilePlatform>(file);
    return std::make_shared<CameraDevicePlatform>();
}
