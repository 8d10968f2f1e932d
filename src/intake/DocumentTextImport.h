#pragma once

#include "intake/DocumentTextLimits.h"

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <memory>

// One document import of the composer, off the main thread: the text is extracted within
// the limits (a PDF in a child process), rendered from Markdown to plain text and cut to the
// question's limit. The main thread stays free: a deadline ends an import that takes too
// long, and Cancel ends it at once; a PDF child is killed either way, other work that is
// still running is bounded by the limits and its result dropped.
class DocumentTextImport : public QObject {
    Q_OBJECT
public:
    explicit DocumentTextImport(QObject *parent = nullptr);
    ~DocumentTextImport() override;

    void setLimits(const DocumentTextLimits &limits) { m_limits = limits; }
    const DocumentTextLimits &limits() const { return m_limits; }

    // Starts importing `url`, ending an import still running without a result.
    void start(const QUrl &url);
    // Ends the running import without a result.
    void cancel();
    bool isRunning() const { return m_job != nullptr; }

Q_SIGNALS:
    // The import ended: `question` is the text for the question (empty when nothing could be
    // read), `message` names the limit that refused or cut the document, or is empty.
    void finished(const QString &question, const QString &message);
    void runningChanged();

private:
    struct Job {
        std::atomic<bool> cancelled{false};
    };
    void end();

    DocumentTextLimits m_limits;
    std::shared_ptr<Job> m_job;
    QTimer m_deadline;
};
