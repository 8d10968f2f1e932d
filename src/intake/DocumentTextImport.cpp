/*
 * Runs one document import at a time on a worker thread and reports the result by signal on the
 * object's own thread. Each start creates a Job, shared with the worker, whose flag asks it to
 * stop; m_job names the current one. Completion, deadline, cancel and replacement all pass through
 * end, which detaches the job without waiting for the worker.
 */
#include "intake/DocumentTextImport.h"

#include "intake/DocumentText.h"
#include "output/MarkdownConversions.h"

#include <QFutureWatcher>
#include <QtConcurrent>

namespace {

struct Outcome {
    QString question;
    QString message;
};

Outcome importDocument(const QUrl &url, const DocumentTextLimits &limits,
                       const std::atomic<bool> *cancelled)
{
    const DocumentText::Result extracted = DocumentText::extract(url, limits, cancelled);
    // Skips the Markdown conversion, since a cancelled job's result is dropped anyway.
    if (cancelled->load())
        return {};
    Outcome outcome{plainTextFromMarkdown(extracted.text.value_or(QString())), extracted.message};
    // This limit applies after the conversion, and its message replaces one from the extraction.
    if (outcome.question.size() > limits.questionCharacters) {
        outcome.question.truncate(limits.questionCharacters);
        if (!outcome.question.isEmpty() && outcome.question.back().isHighSurrogate())
            outcome.question.chop(1);
        outcome.message = DocumentText::questionCutMessage(limits.questionCharacters);
    }
    return outcome;
}

} // namespace

DocumentTextImport::DocumentTextImport(QObject *parent) : QObject(parent)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        end();
        Q_EMIT finished(QString(), DocumentText::tooSlowMessage(m_limits.deadlineMs));
    });
}

DocumentTextImport::~DocumentTextImport()
{
    // The worker holds its own pointer to the job, so the flag outlives this object.
    if (m_job)
        m_job->cancelled = true;
}

void DocumentTextImport::start(const QUrl &url)
{
    if (m_job)
        end();
    auto job = std::make_shared<Job>();
    m_job = job;
    auto *watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcher<Outcome>::finished, this, [this, watcher, job] {
        watcher->deleteLater();
        if (job != m_job || job->cancelled)
            return; // cancelled, timed out or replaced: the result is dropped
        const Outcome outcome = watcher->result();
        // Ending first means a handler of finished sees no running import and can start the next
        // one.
        end();
        Q_EMIT finished(outcome.question, outcome.message);
    });
    const DocumentTextLimits limits = m_limits;
    watcher->setFuture(QtConcurrent::run(
        [url, limits, job] { return importDocument(url, limits, &job->cancelled); }));
    // The clock starts when the job is queued, so waiting for a free thread counts towards the
    // deadline.
    m_deadline.start(limits.deadlineMs);
    Q_EMIT runningChanged();
}

void DocumentTextImport::cancel()
{
    if (m_job)
        end();
}

void DocumentTextImport::end()
{
    m_deadline.stop();
    // The flag is set before the pointer is let go, as afterwards this object cannot reach the
    // worker. No finished signal comes from here, so a cancelled import only reports
    // runningChanged.
    if (m_job)
        m_job->cancelled = true;
    m_job.reset();
    Q_EMIT runningChanged();
}
