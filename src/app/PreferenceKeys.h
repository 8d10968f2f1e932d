/*
 * Names the preference entries once, so that code reading, writing or watching an entry uses the
 * same string.
 */
#pragma once

#include <QString>

// Keys of the standard user defaults shared by several screens.
namespace PreferenceKeys {
// The text is the stored name itself: after changing it, a value saved under the old name is no
// longer found.
inline const QString hapticFeedback = QStringLiteral("hapticFeedback");
inline const QString appOpenCount = QStringLiteral("appOpenCount");
inline const QString firstAppOpen = QStringLiteral("firstAppOpen");
inline const QString onboardingPresented = QStringLiteral("onboardingPresented");
inline const QString selectedAgeLevel = QStringLiteral("selectedAgeLevel");
inline const QString selectedVoiceID = QStringLiteral("selectedVoiceID");
inline const QString selectedVoiceSpeed = QStringLiteral("selectedVoiceSpeed");
inline const QString selectedVoicePitch = QStringLiteral("selectedVoicePitch");
} // namespace PreferenceKeys
