#pragma once

#include <QtGlobal>

// Starting without a display: the app says so in one line and exits with status 1, instead
// of Qt's abort ("Reinstalling the application may fix this problem"). Help and version
// are answered without a display at all.
namespace StartupDisplay {

// The one line shown when there is no display to open the window on.
const char *noDisplayMessage();
// --help, -h, --help-all, -?, --version or -v among the arguments.
bool asksForTextOnly(int argc, char **argv);
// Whether the platform Qt will use (-platform, else QT_QPA_PLATFORM, else the desktop's)
// can start: a windowing platform needs DISPLAY or WAYLAND_DISPLAY; offscreen, minimal
// and the like need nothing.
bool displayAvailable(int argc, char **argv);

// While alive, a fatal message (the platform plugin could not connect) prints
// noDisplayMessage() and exits with status 1; the plugin's own warnings are held back.
class Guard {
public:
    Guard();
    ~Guard();
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;

private:
    QtMessageHandler m_previous;
};

} // namespace StartupDisplay
