#pragma once

#include <QString>

// A random identifier made once per installation and kept in the preferences. It says
// nothing about the student: it lets the analytics endpoint count installs and the relay
// rate-limit one installation.
namespace InstallIdentifier {
QString get();
}
