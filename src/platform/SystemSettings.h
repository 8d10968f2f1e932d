#pragma once

#include <memory>

// The desktop's settings application, opened at its camera page where it has one: where
// a student turns camera access back on.
class SystemSettings {
public:
    virtual ~SystemSettings() = default;
    static std::shared_ptr<SystemSettings> createDefault();
    // False, with a log line, when no settings application could be opened.
    virtual bool openCameraSettings() = 0;
};

// GNOME's or KDE's settings application, whichever is installed.
class DesktopSystemSettings : public SystemSettings {
public:
    bool openCameraSettings() override;
};
