#pragma once

#include <QString>

// Keys of the standard user defaults shared by several screens.
namespace PreferenceKeys {
inline const QString hapticFeedback = QStringLiteral("hapticFeedback");
inline const QString appOpenCount = QStringLiteral("appOpenCount");
inline const QString firstAppOpen = QStringLiteral("firstAppOpen");
inline const QString onboardingPresented = QStringLiteral("onboardingPresented");
inline const QString selectedAgeLevel = QStringLiteral("selectedAgeLevel");
// The age level of a student who never chose one.
inline const QString defaultAgeLevel = QStringLiteral("18+");
// Tutoring choices, off unless the student turns them on: follow-ups carry the earlier
// turns of the conversation; requests name the student's age level.
inline const QString rememberConversation = QStringLiteral("rememberConversation");
inline const QString explainForAgeLevel = QStringLiteral("explainForAgeLevel");
// Off unless turned on: a photographed question's cut-out goes to the model beside its text.
inline const QString sendPhotoWithQuestion = QStringLiteral("sendPhotoWithQuestion");
inline const QString selectedVoiceID = QStringLiteral("selectedVoiceID");
inline const QString selectedVoiceSpeed = QStringLiteral("selectedVoiceSpeed");
inline const QString selectedVoicePitch = QStringLiteral("selectedVoicePitch");
// Where the window was left ("x,y,width,height") and whether it was maximised.
inline const QString windowGeometry = QStringLiteral("window/geometry");
inline const QString windowMaximized = QStringLiteral("window/maximized");
} // namespace PreferenceKeys
