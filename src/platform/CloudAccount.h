#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

// The account's status, the five values the platform's cloud account knows.
enum class CloudAccountStatus {
    CouldNotDetermine,
    Available,
    Restricted,
    NoAccount,
    TemporarilyUnavailable
};

// The student's cloud account: where the question history is mirrored. Signing in or
// out, or a changed password, posts `accountChanged`. Every call answers later through
// its callback on the main thread, unless `context` was destroyed first.
class CloudAccount : public QObject {
    Q_OBJECT
public:
    struct StatusResult {
        CloudAccountStatus status = CloudAccountStatus::CouldNotDetermine;
        std::optional<QString> error; // set when the status could not be decided
    };
    // What the mirroring engine needs to reach the account's storage.
    struct Connection {
        QUrl baseUrl; // a collection: its path ends with '/'
        QString user;
        QString password;
    };
    using StatusDone = std::function<void(const StatusResult &)>;
    using ConnectionDone =
        std::function<void(const std::optional<Connection> &, const QString &error)>;
    using Done = std::function<void(bool ok, const QString &error)>;

    using QObject::QObject;
    ~CloudAccount() override = default;

    static std::shared_ptr<CloudAccount> createDefault();

    virtual QUrl serverUrl() const = 0;
    virtual QString userName() const = 0;
    virtual bool isConfigured() const = 0;

    virtual void accountStatus(QObject *context, StatusDone done) = 0;
    virtual void connection(QObject *context, ConnectionDone done) = 0;
    virtual void signIn(const QUrl &serverUrl, const QString &user, const QString &password,
                        QObject *context, Done done) = 0;
    virtual void signOut(QObject *context, Done done) = 0;

Q_SIGNALS:
    void accountChanged();
};
