/*
 * Finds voices by walking the engine's own voices() list and converts the app's rate and pitch to
 * Qt's scales. Nothing is cached here, so each lookup sees the engine's current list.
 */
#include "platform/SpeechEngine.h"

#include <QtGlobal>

std::optional<SpeechVoice> SpeechEngine::voiceWithIdentifier(const QString &identifier)
{
    if (identifier.isEmpty())
        return std::nullopt;
    for (const SpeechVoice &voice : voices()) {
        if (voice.identifier == identifier)
            return voice;
    }
    return std::nullopt;
}

std::optional<SpeechVoice> SpeechEngine::voiceForLanguage(const QString &language)
{
    const QString wanted = normalizedLanguage(language);
    if (wanted.isEmpty())
        return std::nullopt;
    for (const SpeechVoice &voice : voices()) {
        // Whole tags are compared: "en_us" finds "en-US", but plain "en" does not.
        if (normalizedLanguage(voice.language).compare(wanted, Qt::CaseInsensitive) == 0)
            return voice;
    }
    return std::nullopt;
}

double SpeechEngine::qtRate(double rate)
{
    // 0 → −1 (slowest), 0.5 → 0 (normal), 1 → +1 (fastest), linear in between.
    return qBound(-1.0, (rate - 0.5) * 2.0, 1.0);
}

double SpeechEngine::qtPitch(double pitchMultiplier)
{
    // 0.5 → −1 (lowest), 1.0 → 0 (natural), 2.0 → +1 (highest), linear on each side;
    // multipliers outside 0.5…2 take the nearest end.
    if (pitchMultiplier >= 1.0)
        return qMin(1.0, pitchMultiplier - 1.0);
    // 0.75 gives −0.5; 0.25 would give −1.5 and is held at −1.
    return qMax(-1.0, (pitchMultiplier - 1.0) * 2.0);
}

QString SpeechEngine::normalizedLanguage(const QString &language)
{
    QString normalized = language.trimmed();
    normalized.replace(QLatin1Char('_'), QLatin1Char('-'));
    return normalized;
}
