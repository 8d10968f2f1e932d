#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// Secrets (the cloud account's app password) kept by the desktop's secret service,
// never in the preferences file or a log line. Every call answers later, on the main
// thread, through `done`, unless `context` was destroyed first.
class CredentialStore {
public:
    struct Result {
        std::optional<QString> error;  // set when it failed: why, never the secret
        bool notFound = false;         // read or delete of a key that holds nothing
        std::optional<QString> secret; // read only
        bool ok() const { return !error; }
    };
    using Done = std::function<void(const Result &)>;

    virtual ~CredentialStore() = default;
    static std::shared_ptr<CredentialStore> createDefault();

    virtual void readSecret(const QString &key, QObject *context, Done done) = 0;
    virtual void writeSecret(const QString &key, const QString &secret, QObject *context,
                             Done done) = 0;
    virtual void deleteSecret(const QString &key, QObject *context, Done done) = 0;
};

// The secret service through QtKeychain (no insecure fallback: where no secret service
// runs, every call fails with the keychain's error).
class KeychainCredentialStore : public CredentialStore {
public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("Owlvana"))
        : m_service(std::move(service))
    {
    }
    void readSecret(const QString &key, QObject *context, Done done) override;
    void writeSecret(const QString &key, const QString &secret, QObject *context,
                     Done done) override;
    void deleteSecret(const QString &key, QObject *context, Done done) override;

private:
    QString m_service;
};
