/*
 * Turns each credential call into one asynchronous keychain job. The three public methods differ
 * only in the job they build; run() sets the shared options, starts the job and translates its
 * outcome into a Result.
 */
#include "platform/CredentialStore.h"

#include <qt6keychain/keychain.h>

namespace {

// The keychain's own texts are often just "Unknown error": say which kind of failure it was.
QString describe(QKeychain::Error code, const QString &text)
{
    QString kind;
    switch (code) {
    case QKeychain::NoBackendAvailable:
        kind = QStringLiteral("No secret service is available");
        break;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        kind = QStringLiteral("The secret service denied access");
        break;
    case QKeychain::EntryNotFound:
        kind = QStringLiteral("Nothing is stored under this key");
        break;
    default:
        kind = QStringLiteral("The secret service could not be used");
        break;
    }
    // The keychain's own text follows in brackets when there is one: a denied read with the text
    // "locked" becomes "The secret service denied access (locked)".
    return text.isEmpty() ? kind : kind + QStringLiteral(" (") + text + QLatin1Char(')');
}

template <class Job> void run(Job *job, QObject *context, CredentialStore::Done done)
{
    // The job deletes itself after finishing, so nobody may keep the pointer. Both options have to
    // be set before start().
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    // The job outlives this call, so the context is watched rather than owned. A null context
    // looks the same as a destroyed one, and `done` would then never be called.
    QPointer<QObject> guard(context);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [guard, done = std::move(done)](QKeychain::Job *finished) {
                         if (!guard)
                             return;
                         CredentialStore::Result result;
                         // A missing entry sets notFound and an error as well, so ok() is false;
                         // callers that treat an absent key as normal must test notFound.
                         result.notFound = finished->error() == QKeychain::EntryNotFound;
                         if (finished->error() != QKeychain::NoError)
                             result.error = describe(finished->error(), finished->errorString());
                         if (result.ok()) {
                             // Write and delete jobs fail this cast, which leaves the secret unset
                             // for them even on success.
                             if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(finished))
                                 result.secret = read->textData();
                         }
                         done(result);
                     });
    job->start();
}

} // namespace

void KeychainCredentialStore::readSecret(const QString &key, QObject *context, Done done)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    run(job, context, std::move(done));
}

void KeychainCredentialStore::writeSecret(const QString &key, const QString &secret,
                                          QObject *context, Done done)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(secret);
    run(job, context, std::move(done));
}

void KeychainCredentialStore::deleteSecret(const QString &key, QObject *context, Done done)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    run(job, context, std::move(done));
}
