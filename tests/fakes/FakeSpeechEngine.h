#pragma once

#include "platform/SpeechEngine.h"

#include <QList>
#include <QPointer>
#include <QQueue>

class FakeSpeechEngine;

// A synthesizer that plays nothing. It records what it is asked, queues like the real one,
// and reports start and end when the test says so (or starts by itself with `autoStart`).
class FakeSpeechSynthesizer : public SpeechSynthesizer {
    Q_OBJECT
public:
    explicit FakeSpeechSynthesizer(FakeSpeechEngine *engine) : m_engine(engine) {}

    bool speak(const SpeechUtterance &utterance, QString *error) override;
    void stop() override
    {
        stopCount += 1;
        queue.clear();
        if (current) {
            const quint64 id = current->id;
            current.reset();
            Q_EMIT cancelled(id);
        }
    }

    // The current utterance starts playing.
    void begin()
    {
        if (current && !currentStarted) {
            currentStarted = true;
            Q_EMIT started(current->id);
        }
    }
    // The current utterance ends; the next queued one becomes current (not yet started).
    void end()
    {
        if (!current)
            return;
        const quint64 id = current->id;
        current.reset();
        currentStarted = false;
        Q_EMIT finished(id);
        advance();
    }
    void breakOff(const QString &error)
    {
        if (!current)
            return;
        const quint64 id = current->id;
        current.reset();
        queue.clear();
        Q_EMIT failed(id, error);
    }

    std::optional<SpeechUtterance> current;
    bool currentStarted = false;
    QQueue<SpeechUtterance> queue;
    int stopCount = 0;

private:
    void advance();
    FakeSpeechEngine *m_engine;
};

class FakeSpeechEngine : public SpeechEngine {
public:
    QList<SpeechVoice> installed;
    // What voices() gives until reloadVoices() is called (the last loaded list).
    QList<SpeechVoice> loaded;
    bool loadedOnce = false;
    int reloadCount = 0;
    // Every utterance handed to any synthesizer, in order.
    QList<SpeechUtterance> spoken;
    // The next speak fails to start with this error (then it is cleared).
    QString failNextSpeak;
    bool autoStart = false;
    QList<QPointer<FakeSpeechSynthesizer>> synthesizers;

    QList<SpeechVoice> voices() override
    {
        if (!loadedOnce) {
            loaded = installed;
            loadedOnce = true;
        }
        return loaded;
    }
    void reloadVoices() override
    {
        reloadCount += 1;
        loadedOnce = false;
    }
    std::unique_ptr<SpeechSynthesizer> createSynthesizer() override
    {
        auto synthesizer = std::make_unique<FakeSpeechSynthesizer>(this);
        synthesizers.append(synthesizer.get());
        return synthesizer;
    }
    FakeSpeechSynthesizer *lastSynthesizer() const
    {
        return synthesizers.isEmpty() ? nullptr : synthesizers.last().data();
    }
};

inline bool FakeSpeechSynthesizer::speak(const SpeechUtterance &utterance, QString *error)
{
    if (!m_engine->failNextSpeak.isEmpty()) {
        if (error)
            *error = m_engine->failNextSpeak;
        m_engine->failNextSpeak.clear();
        return false;
    }
    m_engine->spoken.append(utterance);
    queue.enqueue(utterance);
    if (!current)
        advance();
    return true;
}

inline void FakeSpeechSynthesizer::advance()
{
    if (current || queue.isEmpty())
        return;
    current = queue.dequeue();
    currentStarted = false;
    if (m_engine->autoStart)
        begin();
}
