#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

// One installed voice. `identifier` is stable across runs of the same engine, `language`
// is a language tag with a hyphen ("en-US", "fr-FR", "de").
struct SpeechVoice {
    QString identifier;
    QString name;
    QString language;
    bool operator==(const SpeechVoice &) const = default;
};

// What one utterance asks for, on the app's scales: `rate` from 0 to 1 with 0.5 the
// normal speed, `pitch` a multiplier with 1.0 the natural pitch. An empty
// `voiceIdentifier` means the engine's default voice.
struct SpeechUtterance {
    quint64 id = 0;
    QString text;
    QString voiceIdentifier;
    double rate = 0.5;
    double pitch = 1.0;
};

// One synthesizer: plays utterances one after the other (an utterance handed over while
// another plays waits behind it) and reports each one's start and end.
class SpeechSynthesizer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SpeechSynthesizer() override = default;

    // Plays `utterance`, or queues it behind the one playing. False, with `error` set,
    // when the synthesizer cannot play at all (no engine, no audio output).
    virtual bool speak(const SpeechUtterance &utterance, QString *error) = 0;
    // Stops at once, in the middle of a word, and drops the queued utterances. The playing
    // utterance, if any, reports `cancelled`.
    virtual void stop() = 0;

Q_SIGNALS:
    void started(quint64 utteranceId);
    void finished(quint64 utteranceId);
    void cancelled(quint64 utteranceId);
    // Playback broke off or never began; the utterance reports nothing more.
    void failed(quint64 utteranceId, const QString &error);
};

// The platform's speech synthesis: the installed voices and a synthesizer per reader.
class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;
    static std::shared_ptr<SpeechEngine> createDefault();

    // The installed voices, as last loaded (loaded on first use).
    virtual QList<SpeechVoice> voices() = 0;
    // Looks the installed voices up again (voices installed since appear).
    virtual void reloadVoices() = 0;
    virtual std::unique_ptr<SpeechSynthesizer> createSynthesizer() = 0;

    // The voice with this identifier, if installed.
    std::optional<SpeechVoice> voiceWithIdentifier(const QString &identifier);
    // The engine's voice for a language ("en_US" or "en-US", compared without regard to
    // case or separator): the first installed voice of exactly that language.
    std::optional<SpeechVoice> voiceForLanguage(const QString &language);

    // The app's rate (0…1, 0.5 normal) and pitch multiplier (1.0 natural) on Qt's −1…1
    // scales, where 0 is normal. Both are monotonic and clamp at the ends.
    static double qtRate(double rate);
    static double qtPitch(double pitchMultiplier);
    // "en_US" → "en-US".
    static QString normalizedLanguage(const QString &language);
};
