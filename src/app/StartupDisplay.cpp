/*
 * Decides from the arguments and the environment whether a window can open, and replaces Qt's
 * abort on a failed platform start with one line and exit status 1. displayAvailable() only checks
 * that a display is named; a Guard held while the application object is created catches one that
 * is named but cannot be reached. The Guard and its handler share previousHandler, so two Guards
 * must not overlap.
 */
#include "app/StartupDisplay.h"

#include <QByteArray>
#include <QList>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace StartupDisplay {

namespace {

QtMessageHandler previousHandler = nullptr;

void guardedHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", noDisplayMessage());
        // _Exit runs no exit handlers and need not flush streams, so the line is flushed first.
        std::fflush(stderr);
        std::_Exit(1);
    }
    // The platform plugin's own complaints would only repeat the line above.
    if (context.category && std::strncmp(context.category, "qt.qpa", 6) == 0)
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

// The first platform argument wins over the environment; one with no value after it is passed
// over.
QByteArray requestedPlatform(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return QByteArray(argv[i + 1]);
    }
    return qgetenv("QT_QPA_PLATFORM");
}

bool needsDisplay(const QByteArray &platform)
{
    // Qt tries a list in order: one that needs no display is enough.
    for (const QByteArray &name : platform.split(';')) {
        const QByteArray plugin = name.split(':').first().trimmed();
        if (plugin.isEmpty())
            continue;
        if (plugin != "xcb" && !plugin.startsWith("wayland"))
            return false;
    }
    // Reached when only windowing names, or no names at all, were given: an empty value leaves the
    // choice to the desktop and counts as needing a display.
    return true;
}

} // namespace

const char *noDisplayMessage()
{
    return "owlvana: no display to open the window on: set DISPLAY (X11) or WAYLAND_DISPLAY "
           "(Wayland), or start without a window with QT_QPA_PLATFORM=offscreen.";
}

bool asksForTextOnly(int argc, char **argv)
{
    static const char *const textOnly[] = {"--help", "-h", "--help-all", "-?", "--version", "-v"};
    for (int i = 1; i < argc; ++i) {
        for (const char *option : textOnly) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

bool displayAvailable(int argc, char **argv)
{
    if (!needsDisplay(requestedPlatform(argc, argv)))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

Guard::Guard()
{
    m_previous = qInstallMessageHandler(guardedHandler);
    previousHandler = m_previous;
}

Guard::~Guard()
{
    qInstallMessageHandler(m_previous);
    previousHandler = nullptr;
}

} // namespace StartupDisplay
