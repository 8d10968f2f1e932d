/*
 * Turns a request to read text into an utterance for a synthesizer this class owns, and mirrors
 * that synthesizer's state. speak() hands the text over without touching the speaking flag; the
 * flag follows the started, finished, cancelled and failed signals through setSpeaking(). Voice,
 * rate and pitch are read from the preferences at each call, so a change applies from the next
 * utterance on.
 */
#include "output/SpeechManager.h"

#include "platform/ConsoleLog.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/Services.h"
#include "shared/HapticTick.h"

#include <QLocale>

namespace {
constexpr double kDefaultSpeed = 0.5;
constexpr double kDefaultPitch = 1.0;
} // namespace

SpeechManager::SpeechManager(QObject *parent) : QObject(parent)
{
    auto &engine = Services::get<SpeechEngine>();
    // Looked up once, so a later change of locale or of the installed voices leaves this fallback
    // as it is.
    m_defaultVoice = engine.voiceForLanguage(QLocale().name());
    m_synthesizer = engine.createSynthesizer();
    connect(m_synthesizer.get(), &SpeechSynthesizer::started, this,
            [this](quint64) { setSpeaking(true); });
    // Finished or cancelled: idle again. There is no audio session to hand back on this
    // platform: the sound server mixes every stream, so other audio was never interrupted.
    connect(m_synthesizer.get(), &SpeechSynthesizer::finished, this,
            [this](quint64) { setSpeaking(false); });
    connect(m_synthesizer.get(), &SpeechSynthesizer::cancelled, this,
            [this](quint64) { setSpeaking(false); });
    connect(m_synthesizer.get(), &SpeechSynthesizer::failed, this,
            [this](quint64, const QString &error) {
                ConsoleLog::line(error);
                setSpeaking(false);
            });
    connect(&Services::get<Preferences>(), &Preferences::changed, this, [this](const QString &key) {
        // The signal reports changes by key; rate and pitch need no signal here because speak()
        // reads them afresh.
        if (key == PreferenceKeys::selectedVoiceID)
            Q_EMIT currentVoiceIdentifierChanged();
    });
}

SpeechManager::~SpeechManager()
{
    // Disconnecting comes first so that a signal raised by stop() cannot reach setSpeaking() on an
    // object already being destroyed.
    if (m_synthesizer) {
        m_synthesizer->disconnect(this);
        m_synthesizer->stop();
    }
}

QString SpeechManager::currentVoiceIdentifier() const
{
    const QString selected =
        Services::get<Preferences>().stringValue(PreferenceKeys::selectedVoiceID);
    if (!selected.isEmpty())
        return selected;
    return m_defaultVoice ? m_defaultVoice->identifier : QString();
}

void SpeechManager::speak(const QString &text, const std::optional<QString> &voiceIdentifier)
{
    auto &preferences = Services::get<Preferences>();
    SpeechUtterance utterance;
    utterance.id = m_nextUtteranceId++;
    utterance.text = text;
    // Only a missing identifier falls back to the chosen voice; one that is given but empty stays
    // empty.
    const QString wanted = voiceIdentifier.value_or(currentVoiceIdentifier());
    const auto voice = Services::get<SpeechEngine>().voiceWithIdentifier(wanted);
    utterance.voiceIdentifier = voice ? voice->identifier : QString();
    utterance.rate = preferences.doubleValue(PreferenceKeys::selectedVoiceSpeed, kDefaultSpeed);
    utterance.pitch = preferences.doubleValue(PreferenceKeys::selectedVoicePitch, kDefaultPitch);
    m_utterance = utterance;

    QString error;
    if (!m_synthesizer->speak(utterance, &error))
        ConsoleLog::line(error);
}

void SpeechManager::stopSpeaking()
{
    m_synthesizer->stop();
    m_utterance.reset();
}

void SpeechManager::toggle(const QString &text)
{
    HapticTick::selection();
    if (m_isSpeaking)
        stopSpeaking();
    else
        speak(text, std::nullopt);
}

void SpeechManager::setSpeaking(bool speaking)
{
    // Several synthesizer signals lead to the same state, so only a real change is announced.
    if (m_isSpeaking == speaking)
        return;
    m_isSpeaking = speaking;
    Q_EMIT isSpeakingChanged();
}
