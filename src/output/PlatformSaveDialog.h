#pragma once

// Whether the platform theme brings its own file dialogs (GTK, KDE's Plasma integration,
// the desktop portal). Without one, Qt Quick's stand-in save dialog cannot create a new
// file, so the app shows its own save sheet instead.
namespace PlatformSaveDialog {
bool available();
} // namespace PlatformSaveDialog
