// The scripted Qt speech engine below is linked in as a static plugin.
#define QT_STATICPLUGIN

#include "fakes/FakeHaptics.h"
#include "fakes/FakeSpeechEngine.h"
#include "fakes/TestEnvironment.h"
#include "output/SpeechManager.h"
#include "platform/ConsoleLog.h"
#include "platform/PreferenceKeys.h"
#include "platform/SpeechEngineQt.h"

#include <QSignalSpy>
#include <QTextToSpeech>
#include <QTextToSpeechEngine>
#include <QTextToSpeechPlugin>
#include <QtTest>

namespace {
// The identifiers spell the locale with an underscore, while the language tags use a hyphen.
// voiceLookups() relies on both spellings being accepted.
const SpeechVoice kSamantha{QStringLiteral("fake:en_US:Samantha"), QStringLiteral("Samantha"),
                            QStringLiteral("en-US")};
const SpeechVoice kDaniel{QStringLiteral("fake:en_GB:Daniel"), QStringLiteral("Daniel"),
                          QStringLiteral("en-GB")};
const SpeechVoice kAmelie{QStringLiteral("fake:fr_FR:Amelie"), QStringLiteral("Amélie"),
                          QStringLiteral("fr-FR")};
} // namespace

// A Qt speech engine whose events the test drives. Like the real engines it reports every
// state change later, from the event loop, and reports the end of a stopped utterance
// after stop() has returned.
class ScriptedQtEngine : public QTextToSpeechEngine {
    Q_OBJECT
public:
    using QTextToSpeechEngine::QTextToSpeechEngine;
    // Lists the engines in the order the plugin made them, so that a test can reach one hidden
    // inside a QTextToSpeech. The QPointers turn null when an engine is deleted, so check each
    // before use.
    static inline QList<QPointer<ScriptedQtEngine>> instances;

    QList<QLocale> availableLocales() const override { return {QLocale(QLocale::English)}; }
    QList<QVoice> availableVoices() const override { return {}; }
    // Speech never ends by itself: the utterance plays until the test calls finishSpeaking() or
    // something calls stop().
    void say(const QString &text) override
    {
        said.append(text);
        report(QTextToSpeech::Speaking);
    }
    // Ready is reported even when nothing was playing, and it reaches listeners only after this
    // call has returned.
    void stop(QTextToSpeech::BoundaryHint) override { report(QTextToSpeech::Ready); }
    void pause(QTextToSpeech::BoundaryHint) override {}
    void resume() override {}
    double rate() const override { return m_rate; }
    // The comma operator stores the value and then returns true, which tells Qt that the rate was
    // accepted.
    bool setRate(double rate) override { return m_rate = rate, true; }
    double pitch() const override { return m_pitch; }
    bool setPitch(double pitch) override { return m_pitch = pitch, true; }
    QLocale locale() const override { return QLocale(QLocale::English); }
    bool setLocale(const QLocale &) override { return true; }
    double volume() const override { return 1.0; }
    bool setVolume(double) override { return true; }
    QVoice voice() const override { return {}; }
    bool setVoice(const QVoice &) override { return true; }
    QTextToSpeech::State state() const override { return m_state; }
    QTextToSpeech::ErrorReason errorReason() const override
    {
        return QTextToSpeech::ErrorReason::NoError;
    }
    QString errorString() const override { return {}; }

    // The utterance playing comes to its end.
    void finishSpeaking() { report(QTextToSpeech::Ready); }

    // The texts passed to say(), in order. They let a test recognize the engine that plays a given
    // utterance.
    QStringList said;

private:
    // state() changes at once, but the signal waits for the event loop. Each report captures its
    // own state, so stop() followed directly by say() still delivers Ready and then Speaking. The
    // timer is bound to this engine, so a report still pending when the engine is deleted is
    // dropped.
    void report(QTextToSpeech::State state)
    {
        m_state = state;
        QTimer::singleShot(0, this, [this, state] { Q_EMIT stateChanged(state); });
    }
    QTextToSpeech::State m_state = QTextToSpeech::Ready;
    double m_rate = 0;
    double m_pitch = 0;
};

// Makes the scripted engine available through Qt's ordinary plugin lookup, so the production
// synthesizer can be tested without changes and asks for it by name.
class ScriptedQtEnginePlugin : public QObject, public QTextToSpeechPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.qt.speech.tts.plugin/6.0" FILE "fake_tts_plugin.json")
    Q_INTERFACES(QTextToSpeechPlugin)
public:
    // The parent owns the new engine; the instances list only watches it.
    QTextToSpeechEngine *createTextToSpeechEngine(const QVariantMap &, QObject *parent,
                                                  QString *) const override
    {
        auto *engine = new ScriptedQtEngine(parent);
        ScriptedQtEngine::instances.append(engine);
        return engine;
    }
};
// A static plugin is not found by searching directories. This line registers it at startup, and
// its argument must match the class name.
Q_IMPORT_PLUGIN(ScriptedQtEnginePlugin)

class TestSpeech : public QObject {
    Q_OBJECT

private:
    // Made anew by init() and kept here so that a test can change preferences or inspect the fakes
    // while the speech code uses them.
    std::shared_ptr<MemoryPreferences> m_preferences;
    std::shared_ptr<FakeSpeechEngine> m_engine;
    std::shared_ptr<FakeHaptics> m_haptics;
    QStringList m_log;

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row, so rows do not see
    // each other's preferences, spoken texts or log.
    void init()
    {
        m_preferences = TestEnvironment::reset();
        m_engine = std::make_shared<FakeSpeechEngine>();
        m_engine->installed = {kSamantha, kDaniel, kAmelie};
        Services::install<SpeechEngine>(m_engine);
        m_haptics = std::make_shared<FakeHaptics>();
        Services::install<Haptics>(m_haptics);
        // Sets the locale back, since freshInstallUsesDefaultsAndTheLocalesVoice() changes it for
        // the whole process.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        m_log.clear();
        ConsoleLog::setSink([this](const QString &line) { m_log.append(line); });
    }
    // The sink holds a pointer to this object, so it is removed before the object can go away.
    void cleanup() { ConsoleLog::setSink({}); }

    void freshInstallUsesDefaultsAndTheLocalesVoice_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expectedVoice");
        QTest::newRow("locale with a voice") << "en_US" << kSamantha.identifier;
        QTest::newRow("other region's voice") << "en_GB" << kDaniel.identifier;
        // An empty identifier stands for the engine's own default voice, so a locale without a
        // match is no failure.
        QTest::newRow("locale without a voice: engine default") << "ja_JP" << QString();
    }
    void freshInstallUsesDefaultsAndTheLocalesVoice()
    {
        QFETCH(QString, locale);
        QFETCH(QString, expectedVoice);
        QLocale::setDefault(QLocale(locale));
        SpeechManager speech;
        QCOMPARE(speech.currentVoiceIdentifier(), expectedVoice);
        speech.speak(QStringLiteral("Two plus two is four."));
        QCOMPARE(m_engine->spoken.size(), 1);
        const SpeechUtterance &utterance = m_engine->spoken.first();
        QCOMPARE(utterance.text, QStringLiteral("Two plus two is four."));
        QCOMPARE(utterance.voiceIdentifier, expectedVoice);
        // The middle of the app's rate scale and a pitch of 1.0 are natural speech;
        // scalesMapMonotonically_data() maps both to Qt's 0.0.
        QCOMPARE(utterance.rate, 0.5);
        QCOMPARE(utterance.pitch, 1.0);
        QVERIFY(!speech.isSpeaking()); // only the start event makes it speak
    }

    // The manager is built before the preferences change, so values read only once in its
    // constructor would fail this test.
    void choicesApplyToAnAlreadyOpenScreen()
    {
        SpeechManager answerScreen;
        QSignalSpy voiceChanged(&answerScreen, &SpeechManager::currentVoiceIdentifierChanged);
        m_preferences->setValue(PreferenceKeys::selectedVoiceID, kAmelie.identifier);
        m_preferences->setValue(PreferenceKeys::selectedVoiceSpeed, 0.6);
        m_preferences->setValue(PreferenceKeys::selectedVoicePitch, 0.3);
        // Three preferences were set, but only the voice emits this signal; speed and pitch are
        // silent.
        QCOMPARE(voiceChanged.size(), 1);
        QCOMPARE(answerScreen.currentVoiceIdentifier(), kAmelie.identifier);

        answerScreen.speak(QStringLiteral("Bonjour"));
        const SpeechUtterance &utterance = m_engine->spoken.last();
        QCOMPARE(utterance.voiceIdentifier, kAmelie.identifier);
        QCOMPARE(utterance.rate, 0.6);
        QCOMPARE(utterance.pitch, 0.3);
    }

    void explicitAndUnknownVoices_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expectedVoice");
        QTest::newRow("explicit voice wins over the chosen one")
            << kDaniel.identifier << kDaniel.identifier;
        // The fallback is the engine default, not the Amélie voice chosen in the preferences.
        QTest::newRow("unknown voice: engine default") << "fake:xx:Nobody" << QString();
        // Passing an empty identifier differs from leaving the argument out, which would use the
        // chosen voice.
        QTest::newRow("empty voice: engine default") << QString() << QString();
    }
    void explicitAndUnknownVoices()
    {
        QFETCH(QString, argument);
        QFETCH(QString, expectedVoice);
        m_preferences->setValue(PreferenceKeys::selectedVoiceID, kAmelie.identifier);
        SpeechManager speech;
        speech.speak(QStringLiteral("Hello"), argument);
        QCOMPARE(m_engine->spoken.last().voiceIdentifier, expectedVoice);
        QVERIFY(m_log.isEmpty()); // not an error
    }

    void toggleStopsAtOnceAndRestartsFromTheBeginning()
    {
        SpeechManager speech;
        QSignalSpy speakingChanged(&speech, &SpeechManager::isSpeakingChanged);
        const QString text = QStringLiteral("A long answer.");
        speech.toggle(text);
        auto *synthesizer = m_engine->lastSynthesizer();
        QVERIFY(synthesizer);
        // The utterance has been handed over, but the manager counts as speaking only once the
        // synthesizer reports the start.
        QVERIFY(!speech.isSpeaking());
        synthesizer->begin();
        QVERIFY(speech.isSpeaking());

        speech.toggle(text);
        QCOMPARE(synthesizer->stopCount, 1);
        // The test sends no event between the toggle and this check, so the manager must go idle
        // by itself instead of waiting for the synthesizer.
        QVERIFY(!speech.isSpeaking());
        QVERIFY(!speech.utterance().has_value());

        speech.toggle(text);
        QCOMPARE(m_engine->spoken.size(), 2);
        QCOMPARE(m_engine->spoken.last().text, text);
        QVERIFY(speech.utterance().has_value());
        // One change comes from begin() and one from the second toggle. The third toggle adds
        // none, because its utterance has not started.
        QCOMPARE(speakingChanged.size(), 2);
        // Every toggle ticks.
        QCOMPARE(m_haptics->played.size(), 3);
    }

    void screensDoNotStopEachOther()
    {
        SpeechManager answerScreen;
        SpeechManager historyScreen;
        // Each manager has its own synthesizer from construction on, so the first entry belongs to
        // the manager declared first. Swapping the two declarations would swap the roles.
        auto *answerSynthesizer = m_engine->synthesizers.at(0).data();
        answerScreen.toggle(QStringLiteral("answer"));
        answerSynthesizer->begin();
        QVERIFY(answerScreen.isSpeaking());
        QVERIFY(!historyScreen.isSpeaking());

        // The history screen's toggle speaks with its own synthesizer.
        historyScreen.toggle(QStringLiteral("history"));
        QCOMPARE(answerSynthesizer->stopCount, 0);
        QVERIFY(answerScreen.isSpeaking());
        QCOMPARE(m_engine->spoken.last().text, QStringLiteral("history"));
    }

    void queuedUtteranceFollowsTheFirst()
    {
        SpeechManager speech;
        QSignalSpy speakingChanged(&speech, &SpeechManager::isSpeakingChanged);
        speech.speak(QStringLiteral("first"));
        auto *synthesizer = m_engine->lastSynthesizer();
        synthesizer->begin();
        speech.speak(QStringLiteral("second"));
        // A second speak() queues behind the first and does not interrupt it, unlike toggle(),
        // which stops.
        QCOMPARE(synthesizer->current->text, QStringLiteral("first"));
        QVERIFY(speech.isSpeaking());

        synthesizer->end(); // the first ends: idle until the queued one starts
        QVERIFY(!speech.isSpeaking());
        QCOMPARE(synthesizer->current->text, QStringLiteral("second"));
        synthesizer->begin();
        QVERIFY(speech.isSpeaking());
        synthesizer->end();
        QVERIFY(!speech.isSpeaking());
        // Start and end of both utterances give four changes, as the manager is idle for a moment
        // between them.
        QCOMPARE(speakingChanged.size(), 4);
    }

    void failuresAreLoggedAndSpeakNothing()
    {
        SpeechManager speech;
        // The failure applies to one call only; the later "broken" utterance is accepted and
        // starts.
        m_engine->failNextSpeak = QStringLiteral("No audio device available");
        speech.speak(QStringLiteral("unheard"));
        QCOMPARE(m_log, QStringList{QStringLiteral("No audio device available")});
        QVERIFY(m_engine->spoken.isEmpty());
        QVERIFY(!speech.isSpeaking());
        QCOMPARE(speech.utterance()->text, QStringLiteral("unheard")); // kept

        // Playback that breaks off later is logged too and leaves the manager idle.
        speech.speak(QStringLiteral("broken"));
        auto *synthesizer = m_engine->lastSynthesizer();
        synthesizer->begin();
        QVERIFY(speech.isSpeaking());
        // Unlike the refusal above, this failure comes after the start, so the manager also has to
        // leave its speaking state.
        synthesizer->breakOff(QStringLiteral("Audio output lost"));
        QVERIFY(!speech.isSpeaking());
        QCOMPARE(m_log.last(), QStringLiteral("Audio output lost"));
    }

    void closingTheScreenStopsItsSpeech()
    {
        // Held by pointer so that the manager can be destroyed in the middle of the test.
        auto speech = std::make_unique<SpeechManager>();
        speech->speak(QStringLiteral("text"));
        // A QPointer turns null when its object is deleted, so the check after reset() does not
        // touch a dead object.
        QPointer<FakeSpeechSynthesizer> synthesizer = m_engine->lastSynthesizer();
        synthesizer->begin();
        speech.reset();
        QVERIFY(synthesizer.isNull()); // the synthesizer goes with its manager
    }

    void scalesMapMonotonically_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("qtRate");
        QTest::addColumn<double>("pitch");
        QTest::addColumn<double>("qtPitch");
        // The rates fit twice the value minus one, so 0.3 gives -0.4. Pitch has two slopes: 0.5 to
        // 1.0 spans -1 to 0, and 1.0 to 2.0 spans 0 to 1.
        QTest::newRow("defaults") << 0.5 << 0.0 << 1.0 << 0.0;
        // The pitch of 0.3 lies below 0.5, the lowest that Qt's scale can express here, so it is
        // held at -1.
        QTest::newRow("slow, low") << 0.3 << -0.4 << 0.3 << -1.0;
        QTest::newRow("fast, high") << 0.6 << 0.2 << 1.5 << 0.5;
        QTest::newRow("ends") << 0.0 << -1.0 << 0.5 << -1.0;
        QTest::newRow("top") << 1.0 << 1.0 << 2.0 << 1.0;
        QTest::newRow("beyond") << 1.7 << 1.0 << 3.0 << 1.0;
    }
    void scalesMapMonotonically()
    {
        QFETCH(double, rate);
        QFETCH(double, qtRate);
        QFETCH(double, pitch);
        QFETCH(double, qtPitch);
        // QCOMPARE allows doubles a relative rounding error, which suits -0.4, but an expected 0.0
        // has to be met exactly.
        QCOMPARE(SpeechEngine::qtRate(rate), qtRate);
        QCOMPARE(SpeechEngine::qtPitch(pitch), qtPitch);
        // Both start below the lowest possible result, -1, so the first step passes.
        double previousRate = -2, previousPitch = -2;
        // The walk runs past the top of both scales to include the clamped ends. Results are flat
        // there, which is why the checks allow equal values.
        for (double x = 0.0; x <= 2.5; x += 0.05) {
            QVERIFY(SpeechEngine::qtRate(x) >= previousRate);
            QVERIFY(SpeechEngine::qtPitch(x) >= previousPitch);
            previousRate = SpeechEngine::qtRate(x);
            previousPitch = SpeechEngine::qtPitch(x);
        }
    }

    void voiceLookups()
    {
        // Case and the choice of underscore or hyphen do not matter, but the region does: a bare
        // "fr" finds nothing below.
        QCOMPARE(m_engine->voiceForLanguage(QStringLiteral("fr_FR")), std::optional(kAmelie));
        QCOMPARE(m_engine->voiceForLanguage(QStringLiteral("EN-gb")), std::optional(kDaniel));
        QVERIFY(!m_engine->voiceForLanguage(QStringLiteral("fr")).has_value());
        QCOMPARE(m_engine->voiceWithIdentifier(kSamantha.identifier), std::optional(kSamantha));
        QVERIFY(!m_engine->voiceWithIdentifier(QString()).has_value());
    }

    // The end of a stopped utterance, reported late by the engine, is not the end (or the
    // start) of the utterance spoken next.
    void aStoppedUtterancesLateEndIsNotTheNextOnes()
    {
        // Shows that the static plugin was registered; without it the synthesizer below would not
        // get the scripted engine.
        QVERIFY(QTextToSpeech::availableEngines().contains(QStringLiteral("owlvanatest")));
        QtSpeechSynthesizer synthesizer(QStringLiteral("owlvanatest"));
        QSignalSpy started(&synthesizer, &SpeechSynthesizer::started);
        QSignalSpy finished(&synthesizer, &SpeechSynthesizer::finished);
        QSignalSpy cancelled(&synthesizer, &SpeechSynthesizer::cancelled);
        QString error;
        QVERIFY(synthesizer.speak({1, QStringLiteral("first"), {}, 0.5, 1.0}, &error));
        // The engine reports from the event loop, so the start has to be waited for. The signal's
        // first argument is the utterance's id.
        QTRY_COMPARE(started.size(), 1);
        QCOMPARE(started.first().first().toULongLong(), 1u);

        synthesizer.stop();
        // Compared without waiting: the cancellation is announced during stop() itself, before the
        // engine has reported anything.
        QCOMPARE(cancelled.size(), 1);
        // Spoken before the event loop runs again, so the first utterance's end is still on its
        // way when the second begins.
        QVERIFY(synthesizer.speak({2, QStringLiteral("second"), {}, 0.5, 1.0}, &error));
        QTRY_COMPARE(started.size(), 2);
        QCOMPARE(started.last().first().toULongLong(), 2u);
        QTest::qWait(20); // the first utterance's late end has been delivered by now
        // A late Ready credited to the current utterance would have finished number 2 here,
        // although it is still playing.
        QCOMPARE(finished.size(), 0);

        // The engine that plays "second" ends it: that, and only that, finishes it.
        QPointer<ScriptedQtEngine> playing;
        // More than one engine may have been created, and some may be gone by now, so the right
        // one is recognized by what it was told to say. std::as_const keeps the loop from
        // detaching the shared list.
        for (const auto &engine : std::as_const(ScriptedQtEngine::instances)) {
            if (engine && engine->said.contains(QStringLiteral("second")))
                playing = engine;
        }
        QVERIFY(playing);
        playing->finishSpeaking();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toULongLong(), 2u);
        // Finishing the second utterance must not repeat a start or a cancellation either.
        QCOMPARE(started.size(), 2);
        QCOMPARE(cancelled.size(), 1);
    }

    // The real engine on this machine: flite (or the speech dispatcher when it runs).
    void realEngineListsVoicesAndSetsRateAndPitchEveryTime()
    {
        if (!QTextToSpeech::availableEngines().contains(QStringLiteral("flite")))
            QSKIP("The flite speech plugin is not installed");
        QtSpeechEngine engine(QStringLiteral("flite"));
        const QList<SpeechVoice> voices = engine.voices();
        QVERIFY(!voices.isEmpty());
        QSet<QString> identifiers;
        for (const SpeechVoice &voice : voices) {
            QVERIFY(!voice.name.isEmpty());
            QVERIFY(voice.language.contains(QLatin1Char('-')));
            identifiers.insert(voice.identifier);
            QCOMPARE(engine.voiceWithIdentifier(voice.identifier), std::optional(voice));
        }
        // A set drops duplicates, so equal sizes prove that no two voices share an identifier.
        QCOMPARE(identifiers.size(), voices.size());

        auto synthesizer = engine.createSynthesizer();
        // The QTextToSpeech is a child object of the synthesizer, which lets the test read what
        // was really set on it.
        auto *speech = synthesizer->findChild<QTextToSpeech *>();
        QVERIFY(speech);
        QSignalSpy failed(synthesizer.get(), &SpeechSynthesizer::failed);
        QSignalSpy finished(synthesizer.get(), &SpeechSynthesizer::finished);
        SpeechUtterance utterance{1, QStringLiteral("Hi"), voices.last().identifier, 0.5, 1.0};
        QString error;
        // The result depends on the machine's audio, so it is kept for later; voice, rate and
        // pitch must be set either way.
        const bool accepted = synthesizer->speak(utterance, &error);
        // flite starts at its highest pitch; the utterance sets the natural one.
        QCOMPARE(speech->pitch(), 0.0);
        QCOMPARE(speech->rate(), 0.0);
        QCOMPARE(speech->voice().name(), voices.last().name);
        if (accepted) {
            // Without an audio device flite reports a playback failure; with one it plays.
            QTRY_VERIFY_WITH_TIMEOUT(failed.size() + finished.size() == 1, 20000);
        } else {
            QVERIFY(!error.isEmpty());
        }
        synthesizer->stop();

        utterance.id = 2;
        utterance.rate = 0.6;
        utterance.pitch = 0.3;
        // The second utterance has other values to show that they are applied again and not only
        // on first use. By the scale table, 0.6 becomes 0.2 and 0.3 becomes -1.0.
        synthesizer->speak(utterance, &error);
        QCOMPARE(speech->rate(), 0.2);
        QCOMPARE(speech->pitch(), -1.0);
        synthesizer->stop();
    }
};

// Creates an application object, which the zero timers and the waiting checks need for their event
// loop.
QTEST_MAIN(TestSpeech)
#include "tst_speech.moc"
