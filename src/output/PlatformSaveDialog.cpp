/*
 * Asks Qt's current platform theme whether it supplies native file dialogs; having no theme counts
 * as no.
 */
#include "output/PlatformSaveDialog.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformtheme.h>

namespace PlatformSaveDialog {

bool available()
{
    const QPlatformTheme *theme = QGuiApplicationPrivate::platformTheme();
    return theme && theme->usePlatformNativeDialog(QPlatformTheme::FileDialog);
}

} // namespace PlatformSaveDialog
