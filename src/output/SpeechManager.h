#pragma once

#include "platform/SpeechEngine.h"

#include <QObject>
#include <QQmlEngine>
#include <memory>
#include <optional>

// Reads text aloud with the voice, speed and pitch chosen in the voice picker (preferences
// "selectedVoiceID", "selectedVoiceSpeed", "selectedVoicePitch", read at each speak). Each
// screen that reads aloud owns one; instances share nothing but the preferences, so one
// screen's toggle never stops another screen's speech.
class SpeechManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isSpeaking READ isSpeaking NOTIFY isSpeakingChanged)
    Q_PROPERTY(QString currentVoiceIdentifier READ currentVoiceIdentifier NOTIFY
                   currentVoiceIdentifierChanged)
public:
    explicit SpeechManager(QObject *parent = nullptr);
    ~SpeechManager() override;

    bool isSpeaking() const { return m_isSpeaking; }

    // The chosen voice; else the default voice of the current locale's language; else "".
    QString currentVoiceIdentifier() const;
    // The utterance last handed over (kept after a failed start, cleared by stop).
    std::optional<SpeechUtterance> utterance() const { return m_utterance; }

    // Speaks `text` with `voiceIdentifier`, or with currentVoiceIdentifier() when none is
    // given. An unknown or empty identifier speaks with the engine's default voice. A
    // failure to start is logged and nothing is spoken.
    void speak(const QString &text, const std::optional<QString> &voiceIdentifier);
    Q_INVOKABLE void speak(const QString &text) { speak(text, std::nullopt); }
    Q_INVOKABLE void speak(const QString &text, const QString &voiceIdentifier)
    {
        speak(text, std::optional<QString>(voiceIdentifier));
    }
    // Stops at once and forgets the utterance.
    Q_INVOKABLE void stopSpeaking();
    // The toggle every speak button uses: haptic tick, then stop when speaking, else speak.
    Q_INVOKABLE void toggle(const QString &text);

Q_SIGNALS:
    void isSpeakingChanged();
    void currentVoiceIdentifierChanged();

private:
    void setSpeaking(bool speaking);

    std::unique_ptr<SpeechSynthesizer> m_synthesizer;
    std::optional<SpeechUtterance> m_utterance;
    std::optional<SpeechVoice> m_defaultVoice;
    bool m_isSpeaking = false;
    quint64 m_nextUtteranceId = 1;
};
