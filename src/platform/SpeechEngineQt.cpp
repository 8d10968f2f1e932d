/*
 * Speaks through Qt's QTextToSpeech. The engine object picks a backend once, lists its voices and
 * hands the backend's name to each synthesizer. A synthesizer owns its own QTextToSpeech and a
 * queue: speak() enqueues, startNext() plays one utterance, and the state changes reported by Qt
 * end it and start the next. The optional current id is the shared state that decides all this;
 * while it is empty the synthesizer is idle and state changes are ignored.
 */
#include "platform/SpeechEngineQt.h"

#include "platform/LogCategories.h"

#include <QLoggingCategory>
#include <utility>

namespace {
const QString kSpeechDispatcher = QStringLiteral("speechd");
const QString kFlite = QStringLiteral("flite");
const QString kNoEngine = QStringLiteral("No speech engine is available.");

// Uses a temporary engine and visits each locale in turn, because availableVoices() covers only
// the locale currently set.
QList<SpeechVoice> listVoices(const QString &engineName)
{
    QList<SpeechVoice> voices;
    QTextToSpeech speech(engineName);
    if (speech.state() == QTextToSpeech::Error)
        return voices;
    const QLocale original = speech.locale();
    for (const QLocale &locale : speech.availableLocales()) {
        if (speech.locale() != locale)
            speech.setLocale(locale);
        for (const QVoice &voice : speech.availableVoices()) {
            voices.append({QtSpeechEngine::voiceIdentifier(engineName, locale, voice.name()),
                           voice.name(), SpeechEngine::normalizedLanguage(locale.name())});
        }
    }
    if (speech.locale() != original)
        speech.setLocale(original);
    return voices;
}
} // namespace

// A non-empty name settles the choice for good; an empty one leaves it to chooseEngine().
QtSpeechEngine::QtSpeechEngine(const QString &engineName)
    : m_chosen(!engineName.isEmpty()), m_engineName(engineName)
{
}

QString QtSpeechEngine::voiceIdentifier(const QString &engineName, const QLocale &locale,
                                        const QString &voiceName)
{
    // Locale names keep their underscore here ("flite:en_US:name"), while SpeechVoice::language
    // has a hyphen. selectVoice() takes this form apart again, so the two must change together.
    return engineName + QLatin1Char(':') + locale.name() + QLatin1Char(':') + voiceName;
}

void QtSpeechEngine::chooseEngine()
{
    if (m_chosen)
        return;
    // Set before probing, so the search runs once even when it finds nothing.
    m_chosen = true;
    const QStringList available = QTextToSpeech::availableEngines();
    if (available.contains(kSpeechDispatcher)) {
        QList<SpeechVoice> voices = listVoices(kSpeechDispatcher);
        if (!voices.isEmpty()) {
            m_engineName = kSpeechDispatcher;
            // Keeps the probe's list, which saves voices() from building it a second time.
            m_voices = std::move(voices);
            return;
        }
        qCInfo(lcSpeech) << "The speech dispatcher offers no voices; using flite";
    }
    if (available.contains(kFlite)) {
        m_engineName = kFlite;
        return;
    }
    qCWarning(lcSpeech) << "No speech engine found among" << available;
}

QString QtSpeechEngine::engineName()
{
    chooseEngine();
    return m_engineName;
}

QList<SpeechVoice> QtSpeechEngine::voices()
{
    chooseEngine();
    if (!m_voices)
        m_voices = m_engineName.isEmpty() ? QList<SpeechVoice>() : listVoices(m_engineName);
    return *m_voices;
}

void QtSpeechEngine::reloadVoices()
{
    // Only the list is dropped; the chosen engine stays.
    m_voices.reset();
}

std::unique_ptr<SpeechSynthesizer> QtSpeechEngine::createSynthesizer()
{
    return std::make_unique<QtSpeechSynthesizer>(engineName());
}

QtSpeechSynthesizer::QtSpeechSynthesizer(const QString &engineName) : m_engineName(engineName)
{
    // Remembered so that an utterance without a usable voice does not inherit the voice of the one
    // before it.
    if (QTextToSpeech *speech = engine()) {
        m_defaultLocale = speech->locale();
        m_defaultVoice = speech->voice();
    }
}

QTextToSpeech *QtSpeechSynthesizer::engine()
{
    if (!m_speech && !m_engineName.isEmpty()) {
        m_speech = new QTextToSpeech(m_engineName, this);
        connect(m_speech, &QTextToSpeech::stateChanged, this, &QtSpeechSynthesizer::onStateChanged);
    }
    return m_speech;
}

void QtSpeechSynthesizer::retireEngine()
{
    if (!m_speech)
        return;
    // Cleared and disconnected before stop(), so the old engine's last state change cannot be
    // taken for the end of a later utterance. The next engine() call builds a fresh one.
    QTextToSpeech *stopped = std::exchange(m_speech, nullptr);
    disconnect(stopped, nullptr, this, nullptr);
    stopped->stop();
    stopped->deleteLater();
}

bool QtSpeechSynthesizer::speak(const SpeechUtterance &utterance, QString *error)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    QTextToSpeech *speech = engine();
    if (!speech)
        return fail(kNoEngine);
    // An engine that could not start never will; a playback error may pass, so the next
    // utterance tries again.
    if (speech->state() == QTextToSpeech::Error &&
        speech->errorReason() == QTextToSpeech::ErrorReason::Initialization) {
        const QString reason = speech->errorString();
        return fail(reason.isEmpty() ? kNoEngine : reason);
    }
    m_queue.enqueue(utterance);
    // If something is playing, onStateChanged() starts this one when its turn comes.
    if (!m_current)
        startNext();
    return true;
}

void QtSpeechSynthesizer::stop()
{
    m_queue.clear();
    if (!m_current)
        return;
    const quint64 id = *m_current;
    // The state is reset before cancelled() is emitted, so a handler may call speak() right away.
    // Queued utterances vanish without a signal.
    m_current.reset();
    m_currentStarted = false;
    retireEngine();
    Q_EMIT cancelled(id);
}

bool QtSpeechSynthesizer::selectVoice(const QString &identifier)
{
    // "<engine>:<locale>:<name>"; a voice name may itself contain ':'.
    const QStringList parts = identifier.split(QLatin1Char(':'));
    // An identifier saved under another engine is refused, and startNext() then uses the default
    // voice.
    if (parts.size() < 3 || parts.first() != m_engineName)
        return false;
    const QLocale locale(parts.at(1));
    // For "flite:en_US:a:b" the name is rejoined as "a:b".
    const QString name = parts.mid(2).join(QLatin1Char(':'));
    if (m_speech->locale() != locale)
        m_speech->setLocale(locale);
    for (const QVoice &voice : m_speech->availableVoices()) {
        if (voice.name() == name) {
            m_speech->setVoice(voice);
            return true;
        }
    }
    return false;
}

void QtSpeechSynthesizer::startNext()
{
    if (m_queue.isEmpty() || !engine())
        return;
    const SpeechUtterance utterance = m_queue.dequeue();
    if (utterance.voiceIdentifier.isEmpty() || !selectVoice(utterance.voiceIdentifier)) {
        if (m_speech->locale() != m_defaultLocale)
            m_speech->setLocale(m_defaultLocale);
        m_speech->setVoice(m_defaultVoice);
    }
    // Set on every utterance: an engine keeps whatever the last one left (flite starts at
    // its highest pitch).
    m_speech->setRate(SpeechEngine::qtRate(utterance.rate));
    m_speech->setPitch(SpeechEngine::qtPitch(utterance.pitch));
    // Set before say(), since state changes that arrive with no current utterance are ignored.
    m_current = utterance.id;
    m_currentStarted = false;
    m_speech->say(utterance.text);
}

void QtSpeechSynthesizer::onStateChanged(QTextToSpeech::State state)
{
    if (!m_current)
        return;
    const quint64 id = *m_current;
    switch (state) {
    case QTextToSpeech::Speaking:
        // Speaking can be reported again, for instance after a pause; started() is emitted once
        // per utterance.
        if (!m_currentStarted) {
            m_currentStarted = true;
            Q_EMIT started(id);
        }
        break;
    case QTextToSpeech::Ready:
        m_current.reset();
        if (m_currentStarted)
            Q_EMIT finished(id);
        m_currentStarted = false;
        startNext();
        break;
    case QTextToSpeech::Error: {
        m_current.reset();
        m_currentStarted = false;
        // The waiting utterances are dropped too; only the current one reports the failure.
        m_queue.clear();
        Q_EMIT failed(id, m_speech->errorString());
        break;
    }
    case QTextToSpeech::Paused:
        break;
    }
}
