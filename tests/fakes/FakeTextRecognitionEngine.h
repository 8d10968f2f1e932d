#pragma once

#include "platform/TextRecognitionEngine.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

// Answers every perform call with a scripted output and records what it was asked.
class FakeTextRecognitionEngine : public TextRecognitionEngine {
public:
    explicit FakeTextRecognitionEngine(TextRecognitionOutput output = {})
        : m_output(std::move(output))
    {
    }

    TextRecognitionOutput perform(const QImage &image,
                                  const TextRecognitionRequest &request) override
    {
        QMutexLocker lock(&m_mutex);
        images.append(image);
        requests.append(request);
        threads.append(QThread::currentThread());
        return m_output;
    }

    void prepare(const TextRecognitionRequest &request) override
    {
        QMutexLocker lock(&m_mutex);
        m_prepared.append(request);
        preparingThreads.append(QThread::currentThread());
    }

    int calls() const
    {
        QMutexLocker lock(&m_mutex);
        return int(requests.size());
    }

    // The requests `prepare` was called with, in order.
    QList<TextRecognitionRequest> prepared() const
    {
        QMutexLocker lock(&m_mutex);
        return m_prepared;
    }

    QList<QImage> images;
    QList<TextRecognitionRequest> requests;
    QList<QThread *> threads;
    QList<QThread *> preparingThreads;

    QStringList installedLanguages() const override { return installed; }
    QStringList defaultLanguages() const override { return defaults; }
    // What the fake says it can read, and reads when the student has chosen nothing.
    QStringList installed;
    QStringList defaults;

private:
    mutable QMutex m_mutex;
    TextRecognitionOutput m_output;
    QList<TextRecognitionRequest> m_prepared;
};
