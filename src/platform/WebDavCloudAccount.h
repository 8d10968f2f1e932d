#pragma once

#include "platform/CloudAccount.h"

#include <QNetworkAccessManager>
#include <optional>

class CredentialStore;
class Preferences;

// A cloud account on a WebDAV server: a base URL and a user name in the preferences, the
// app password in the secret service. HTTPS only, except for loopback addresses.
//
// Status, decided by an authenticated PROPFIND (depth 0) on the base URL:
//   nothing configured, or no password stored      → no account
//   207 Multi-Status                               → available
//   401 or 403                                     → restricted
//   unreachable, other answers, secret service down → could not determine (error kept)
class WebDavCloudAccount : public CloudAccount {
    Q_OBJECT
public:
    static constexpr const char *serverUrlKey = "cloud/serverUrl";
    static constexpr const char *userNameKey = "cloud/userName";

    WebDavCloudAccount(std::shared_ptr<Preferences> preferences,
                       std::shared_ptr<CredentialStore> credentials, QObject *parent = nullptr);

    QUrl serverUrl() const override;
    QString userName() const override;
    bool isConfigured() const override;

    void accountStatus(QObject *context, StatusDone done) override;
    void connection(QObject *context, ConnectionDone done) override;
    void signIn(const QUrl &serverUrl, const QString &user, const QString &password,
                QObject *context, Done done) override;
    void signOut(QObject *context, Done done) override;

    // Why `url` may not be used as an account's server (empty when it may). Plain http is
    // refused unless the host is a loopback address.
    static QString serverUrlProblem(const QUrl &url);
    // The URL as a collection (its path ends with '/').
    static QUrl collectionUrl(const QUrl &url);
    static QByteArray basicAuthorization(const QString &user, const QString &password);
    void setTimeout(int milliseconds) { m_network.setTransferTimeout(milliseconds); }

private:
    QString secretKey(const QUrl &serverUrl, const QString &user) const;
    void readPassword(
        QObject *context,
        std::function<void(const std::optional<QString> &, bool notFound, const QString &)> done);

    std::shared_ptr<Preferences> m_preferences;
    std::shared_ptr<CredentialStore> m_credentials;
    std::optional<QString> m_password; // kept in memory once read; never written elsewhere
    quint64 m_generation = 0;          // bumped on every sign-in and sign-out
    QNetworkAccessManager m_network;
};
