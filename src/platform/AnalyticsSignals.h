/*
 * Defines each analytics signal name once, as inline constants shared by the files that include
 * them.
 */
#pragma once

#include <QString>

namespace AnalyticsSignals {
inline const QString appLaunched = QStringLiteral("appLaunched");
inline const QString generatedResponse = QStringLiteral("generatedResponse");
inline const QString finishedOnboarding = QStringLiteral("finishedOnboarding");
} // namespace AnalyticsSignals
