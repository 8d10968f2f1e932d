/*
 * Opens a desktop settings application at its camera page by trying a fixed list in order and
 * stopping at the first program that starts.
 */
#include "platform/SystemSettings.h"

#include "platform/LogCategories.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

bool DesktopSystemSettings::openCameraSettings()
{
    // Fixed programs and arguments only: nothing from outside reaches the command line.
    struct Candidate {
        const char *program;
        const char *argument;
    };
    static constexpr Candidate candidates[] = {
        {"gnome-control-center", "camera"},
        {"systemsettings", "kcm_cameras"},
    };
    for (const Candidate &candidate : candidates) {
        const QString program =
            QStandardPaths::findExecutable(QString::fromLatin1(candidate.program));
        if (program.isEmpty())
            continue;
        // True says only that the program started, not that it showed the page. A failed start
        // moves on to the next candidate.
        if (QProcess::startDetached(program, {QString::fromLatin1(candidate.argument)}))
            return true;
    }
    qCInfo(lcSettings) << "No settings application to open for the camera";
    return false;
}
