#pragma once

#include <QLoggingCategory>

// Every diagnostic logging category of the app, one per subsystem, each defined once in
// LogCategories.cpp. Turn one on with QT_LOGGING_RULES="owlvana.ai.debug=true".
// The student-facing log lines go through ConsoleLog instead.
Q_DECLARE_LOGGING_CATEGORY(lcAiClient)        // owlvana.ai: model requests (never bodies or keys)
Q_DECLARE_LOGGING_CATEGORY(lcAnalytics)       // owlvana.analytics
Q_DECLARE_LOGGING_CATEGORY(lcCamera)          // owlvana.camera
Q_DECLARE_LOGGING_CATEGORY(lcCloudAccount)    // owlvana.cloud
Q_DECLARE_LOGGING_CATEGORY(lcMail)            // owlvana.mail
Q_DECLARE_LOGGING_CATEGORY(lcMath)            // owlvana.math
Q_DECLARE_LOGGING_CATEGORY(lcMirror)          // owlvana.sync
Q_DECLARE_LOGGING_CATEGORY(lcNetworkPath)     // owlvana.network
Q_DECLARE_LOGGING_CATEGORY(lcSettings)        // owlvana.settings
Q_DECLARE_LOGGING_CATEGORY(lcSpeech)          // owlvana.speech
Q_DECLARE_LOGGING_CATEGORY(lcStoreReview)     // owlvana.review
Q_DECLARE_LOGGING_CATEGORY(lcSymbols)         // owlvana.symbols
Q_DECLARE_LOGGING_CATEGORY(lcTextRecognition) // owlvana.textrecognition
Q_DECLARE_LOGGING_CATEGORY(lcUrlOpener)       // owlvana.urlopener
