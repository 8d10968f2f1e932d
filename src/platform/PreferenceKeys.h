#pragma once

#include <QString>

// Keys of the standard user defaults shared by several screens.
namespace PreferenceKeys {
inline const QString hapticFeedback = QStringLiteral("hapticFeedback");
inline const QString appOpenCount = QStringLiteral("appOpenCount");
inline const QString firstAppOpen = QStringLiteral("firstAppOpen");
inline const QString onboardingPresented = QStringLiteral("onboardingPresented");
inline const QString selectedAgeLevel = QStringLiteral("selectedAgeLevel");
inline const QString selectedVoiceID = QStringLiteral("selectedVoiceID");
inline const QString selectedVoiceSpeed = QStringLiteral("selectedVoiceSpeed");
inline const QString selectedVoicePitch = QStringLiteral("selectedVoicePitch");
// Where the window was left ("x,y,width,height") and whether it was maximised.
inline const QString windowGeometry = QStringLiteral("window/geometry");
inline const QString windowMaximized = QStringLiteral("window/maximized");
} // namespace PreferenceKeys
