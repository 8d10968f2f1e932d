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

    int calls() const
    {
        QMutexLocker lock(&m_mutex);
        return int(requests.size());
    }

    QList<QImage> images;
    QList<TextRecognitionRequest> requests;
    QList<QThread *> threads;

private:
    mutable QMutex m_mutex;
    TextRecognitionOutput m_output;
};
