/*
 * Keeps secrets in a hash and answers reads, writes and deletes the way an asynchronous keychain
 * does. The hash is read or changed during the call itself, while the callback runs later from the
 * event loop of the context's thread, so a caller must let events run before it sees a result.
 */
#pragma once

#include "platform/CredentialStore.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>

// Secrets in memory. With `unavailable` set it fails every call like a desktop where no
// secret service runs.
class MemoryCredentialStore : public CredentialStore {
public:
    static inline const QString unavailableError = QStringLiteral("No keychain service available");

    void readSecret(const QString &key, QObject *context, Done done) override
    {
        // An unavailable store sets only the error and leaves notFound at its default, so callers
        // can tell a broken store from a missing key.
        Result result = failedIfUnavailable();
        if (!unavailable) {
            result.notFound = !secrets.contains(key);
            if (result.notFound)
                result.error = QStringLiteral("Entry not found");
            else
                result.secret = secrets.value(key);
        }
        answer(context, std::move(done), result);
    }
    void writeSecret(const QString &key, const QString &secret, QObject *context,
                     Done done) override
    {
        Result result = failedIfUnavailable();
        if (!unavailable)
            secrets.insert(key, secret);
        answer(context, std::move(done), result);
    }
    void deleteSecret(const QString &key, QObject *context, Done done) override
    {
        Result result = failedIfUnavailable();
        if (!unavailable) {
            // QHash::remove returns how many entries went, so 0 means the key was not there.
            result.notFound = secrets.remove(key) == 0;
            if (result.notFound)
                result.error = QString(); // a failure without a description
        }
        answer(context, std::move(done), result);
    }

    bool unavailable = false;
    QHash<QString, QString> secrets;

private:
    Result failedIfUnavailable() const
    {
        Result result;
        if (unavailable)
            result.error = unavailableError;
        return result;
    }
    static void answer(QObject *context, Done done, const Result &result)
    {
        // Queued even though the result is ready. If the context is destroyed first, Qt drops the
        // call and done never runs.
        QMetaObject::invokeMethod(
            context, [done = std::move(done), result] { done(result); }, Qt::QueuedConnection);
    }
};
