/*
 * Keeps an account in memory and answers as an asynchronous one would. Each answer is queued on
 * this object's thread, so done runs only once that thread's event loop does, never inside the
 * call. A context destroyed by then, or null from the start, means done is not called.
 */
#pragma once

#include "platform/CloudAccount.h"

#include <QMetaObject>
#include <QPointer>

// An account whose status the test sets; counts the status queries.
class FakeCloudAccount : public CloudAccount {
    Q_OBJECT
public:
    QUrl serverUrl() const override { return connectionValue ? connectionValue->baseUrl : QUrl(); }
    QString userName() const override
    {
        return connectionValue ? connectionValue->user : QString();
    }
    bool isConfigured() const override { return connectionValue.has_value(); }

    void accountStatus(QObject *context, StatusDone done) override
    {
        ++statusQueries;
        // Copied now, so changing status before the queued answer runs does not alter that answer.
        const StatusResult result = status;
        QPointer<QObject> guard(context);
        QMetaObject::invokeMethod(
            this,
            [guard, done, result] {
                if (guard)
                    done(result);
            },
            Qt::QueuedConnection);
    }
    void connection(QObject *context, ConnectionDone done) override
    {
        const auto value = connectionValue;
        QPointer<QObject> guard(context);
        QMetaObject::invokeMethod(
            this,
            [guard, done, value] {
                if (guard)
                    done(value, QString());
            },
            Qt::QueuedConnection);
    }
    void signIn(const QUrl &url, const QString &user, const QString &password, QObject *context,
                Done done) override
    {
        // Any address, user and password are accepted and replace the earlier connection.
        connectionValue = Connection{url, user, password};
        QPointer<QObject> guard(context);
        QMetaObject::invokeMethod(
            this,
            [guard, done] {
                if (guard)
                    done(true, QString());
            },
            Qt::QueuedConnection);
        // Emitted directly while done is still queued, so directly connected listeners hear of the
        // new connection before the caller gets its answer.
        Q_EMIT accountChanged();
    }
    void signOut(QObject *context, Done done) override
    {
        connectionValue.reset();
        QPointer<QObject> guard(context);
        QMetaObject::invokeMethod(
            this,
            [guard, done] {
                if (guard)
                    done(true, QString());
            },
            Qt::QueuedConnection);
        Q_EMIT accountChanged();
    }

    // Setting the fields below emits nothing; call this afterwards when listeners should react.
    void notifyChanged() { Q_EMIT accountChanged(); }

    // Independent of the connection: signing in or out does not change it.
    StatusResult status{CloudAccountStatus::Available, std::nullopt};
    std::optional<Connection> connectionValue;
    int statusQueries = 0;
};
