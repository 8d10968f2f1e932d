#pragma once

#include "platform/ModelConnection.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class CredentialStore;
class Preferences;

// The model connection the app uses: what the student chose on the Model settings screen
// over the administrator's defaults (the deployment values: environment variables, else the
// preferences file's `deployment/` group). A field the student left empty takes the
// default. Addresses, the model name and the interface are preferences under `model/`; the
// partial key and the API key live in the system keyring, never in the preferences file.
// Where no keyring service runs, a key is kept in memory for this session only.
class ModelSettings : public QObject {
    Q_OBJECT
public:
    // What the Model settings screen saves. A key left unset keeps the stored one.
    struct Choice {
        ModelConnection::Kind kind = ModelConnection::Kind::Relay;
        QUrl relayAddress;
        QUrl serverAddress;
        QString modelName;
        ModelConnection::Interface interface = ModelConnection::Interface::Responses;
        bool privateHttpConfirmed = false;
        std::optional<QString> relayKey;
        std::optional<QString> apiKey;
    };
    // How a save went: `sessionOnly` when the keyring could not take a key (kept in memory).
    struct SaveResult {
        bool sessionOnly = false;
        QString keyringError;
    };

    static inline const QString kindKey = QStringLiteral("model/kind");
    static inline const QString relayUrlKey = QStringLiteral("model/relayUrl");
    static inline const QString serverUrlKey = QStringLiteral("model/serverUrl");
    static inline const QString modelNameKey = QStringLiteral("model/modelName");
    static inline const QString interfaceKey = QStringLiteral("model/interface");
    static inline const QString privateHttpKey = QStringLiteral("model/privateHttpConfirmed");
    static inline const QString relayKeySecret = QStringLiteral("model.relayPartialKey");
    static inline const QString apiKeySecret = QStringLiteral("model.apiKey");

    static std::shared_ptr<ModelSettings> createDefault();
    ModelSettings(std::shared_ptr<Preferences> preferences,
                  std::shared_ptr<CredentialStore> credentials);
    ~ModelSettings() override;

    // Reads the student's keys from the keyring once (only those stored there); loaded()
    // and changed() follow.
    void load();
    // Asks the keyring whether it can be used at all (the Model settings screen says so
    // before a key is typed); keyringAvailable() and changed() follow.
    void checkKeyring();
    bool isLoaded() const { return m_loaded; }
    bool keyringAvailable() const { return m_keyringAvailable; }
    QString keyringError() const { return m_keyringError; }

    // The administrator's connection, from the deployment values alone.
    static ModelConnection deploymentDefaults();
    // What the student chose, without defaults (empty fields stay empty; keys not included).
    Choice studentChoice() const;
    bool hasStudentChoice() const;
    bool hasRelayKey() const { return m_relayKey.has_value(); }
    bool hasApiKey() const { return m_apiKey.has_value(); }

    // The connection a choice makes, its empty fields and unset keys filled from what is
    // stored and then from the defaults.
    ModelConnection connectionFor(const Choice &choice) const;
    // The connection every request uses now.
    ModelConnection connection() const;
    bool isConnected() const { return isUsable(connection()); }

    // A connection for this session only, over everything else and never stored (the demo's
    // local server, given on the command line). Unset with nullopt.
    void setSessionConnection(std::optional<ModelConnection> connection);

    void save(const Choice &choice, QObject *context, std::function<void(SaveResult)> done);
    // Back to the administrator's defaults: the student's values and keys are removed.
    void forget();

Q_SIGNALS:
    void changed();

private:
    void storeSecret(const QString &name, const QString &secret, std::optional<QString> &slot,
                     const std::shared_ptr<int> &pending, const std::shared_ptr<SaveResult> &result,
                     const std::function<void()> &finish);

    std::shared_ptr<Preferences> m_preferences;
    std::shared_ptr<CredentialStore> m_credentials;
    std::optional<QString> m_relayKey;
    std::optional<QString> m_apiKey;
    std::optional<ModelConnection> m_sessionConnection;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_keyringAvailable = true;
    QString m_keyringError;
};
