#pragma once

#include <QString>

// The diagnostic block at the end of a feedback mail, and the values in it.
namespace SupportDiagnostics {

// The app's version ("1.0.0"), or "" when the application has none set.
QString appVersion();
// The machine's hardware identifier from uname ("x86_64"); the value of
// SIMULATOR_MODEL_IDENTIFIER instead when that variable is set.
QString deviceModelIdentifier();
// The operating system's version as major.minor.patch ("6.1.0"), from the kernel release.
QString osVersion();
// "6.1.0-18-amd64" → "6.1.0"; missing parts are 0.
QString versionTriple(const QString &release);

// Twelve empty lines for the message, a separator, the request to keep the block, and the
// app version, device type and OS version lines (no line feed after the last).
QString mailBody(const QString &appName);

} // namespace SupportDiagnostics
