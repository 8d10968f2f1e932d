#pragma once

#include "platform/SpeechEngine.h"

#include <QLocale>
#include <QPointer>
#include <QQueue>
#include <QTextToSpeech>

// Speech over Qt TextToSpeech. The engine is "speechd" when the speech dispatcher answers
// and offers voices, otherwise "flite"; with neither, no voices and every speak fails.
class QtSpeechEngine : public SpeechEngine {
public:
    // `engineName` empty: choose as above, on first use.
    explicit QtSpeechEngine(const QString &engineName = QString());

    QList<SpeechVoice> voices() override;
    void reloadVoices() override;
    std::unique_ptr<SpeechSynthesizer> createSynthesizer() override;

    // The Qt engine in use ("speechd", "flite", or empty when none works).
    QString engineName();

    // "<engine>:<locale>:<voice name>", for example "flite:en_US:slt".
    static QString voiceIdentifier(const QString &engineName, const QLocale &locale,
                                   const QString &voiceName);

private:
    void chooseEngine();
    bool m_chosen = false;
    QString m_engineName;
    std::optional<QList<SpeechVoice>> m_voices;
};

class QtSpeechSynthesizer : public SpeechSynthesizer {
    Q_OBJECT
public:
    explicit QtSpeechSynthesizer(const QString &engineName);

    bool speak(const SpeechUtterance &utterance, QString *error) override;
    void stop() override;

private:
    QTextToSpeech *engine();
    void retireEngine();
    void startNext();
    void onStateChanged(QTextToSpeech::State state);
    bool selectVoice(const QString &identifier);

    QString m_engineName;
    // Plays the utterances until one is stopped. A Qt engine reports the end of a stopped
    // utterance later, and its state changes carry no utterance: a stopped engine is
    // disconnected and dropped, and the next utterance gets a fresh one, so nothing that
    // belonged to the stopped utterance can be taken for the next one's start or end.
    QTextToSpeech *m_speech = nullptr;
    QLocale m_defaultLocale;
    QVoice m_defaultVoice;
    QQueue<SpeechUtterance> m_queue;
    std::optional<quint64> m_current;
    bool m_currentStarted = false;
};
