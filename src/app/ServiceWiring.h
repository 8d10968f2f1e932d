#pragma once

#include <memory>

class CameraPlatform;

// Installs the real implementation of every platform service. Called once by main();
// the one place that decides who gets which service (a service nobody installed is a
// do-nothing stand-in, see platform/ServiceStandIns.cpp).
namespace ServiceWiring {
void installRealServices();

// The desktop's camera: $OWLVANA_CAMERA_FILE (an image file, or "pattern" for a drawn test
// pattern) gives the file camera, otherwise the system's cameras.
std::shared_ptr<CameraPlatform> desktopCamera();
} // namespace ServiceWiring
