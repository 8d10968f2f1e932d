#pragma once

#include "app/ConnectionTest.h"
#include "platform/ModelSettings.h"

#include <QObject>
#include <QQmlEngine>
#include <memory>

// The Model settings screen: how the app reaches a model. Either the relay (address and
// partial key) or an OpenAI-compatible server (base address, optional API key, model name,
// interface). The form is a draft until Save (or closing the screen) stores it; Test
// Connection and Detect try the draft. Keys typed here go to the keyring on saving and are
// never read back into the form: a stored key shows as a placeholder only.
class ModelSettingsVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind connectionKind READ connectionKind WRITE setConnectionKind NOTIFY formChanged)
    Q_PROPERTY(QString relayAddress READ relayAddress WRITE setRelayAddress NOTIFY formChanged)
    Q_PROPERTY(QString relayKey READ relayKey WRITE setRelayKey NOTIFY formChanged)
    Q_PROPERTY(QString serverAddress READ serverAddress WRITE setServerAddress NOTIFY formChanged)
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY formChanged)
    Q_PROPERTY(QString modelName READ modelName WRITE setModelName NOTIFY formChanged)
    Q_PROPERTY(int interfaceIndex READ interfaceIndex WRITE setInterfaceIndex NOTIFY formChanged)
    Q_PROPERTY(bool privateHttpConfirmed READ privateHttpConfirmed WRITE setPrivateHttpConfirmed
                   NOTIFY formChanged)
    Q_PROPERTY(bool needsPrivateConfirmation READ needsPrivateConfirmation NOTIFY formChanged)
    Q_PROPERTY(QString relayKeyPlaceholder READ relayKeyPlaceholder NOTIFY stateChanged)
    Q_PROPERTY(QString apiKeyPlaceholder READ apiKeyPlaceholder NOTIFY stateChanged)
    Q_PROPERTY(QString relayAddressPlaceholder READ relayAddressPlaceholder CONSTANT)
    Q_PROPERTY(QString modelNamePlaceholder READ modelNamePlaceholder CONSTANT)
    Q_PROPERTY(bool dirty READ dirty NOTIFY formChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(QString keyringNote READ keyringNote NOTIFY stateChanged)
    Q_PROPERTY(bool testing READ testing NOTIFY testChanged)
    Q_PROPERTY(QString testMessage READ testMessage NOTIFY testChanged)
    Q_PROPERTY(bool testSucceeded READ testSucceeded NOTIFY testChanged)
    Q_PROPERTY(int testOutcome READ testOutcome NOTIFY testChanged)

public:
    enum Kind { Relay = 0, Server = 1 };
    Q_ENUM(Kind)
    enum InterfaceChoice { Responses = 0, ChatCompletions = 1 };
    Q_ENUM(InterfaceChoice)

    static inline const QString notConnectedText = QStringLiteral("No model connected");
    static inline const QString relayConnectedText = QStringLiteral("Connected through the relay");
    static inline const QString serverConnectedText =
        QStringLiteral("Connected to an OpenAI-compatible server");
    static inline const QString storedKeyPlaceholder =
        QStringLiteral("Saved in your keyring (type to replace it)");
    static inline const QString sessionKeyPlaceholder =
        QStringLiteral("Kept until you quit (type to replace it)");
    static inline const QString defaultKeyPlaceholder =
        QStringLiteral("Set by your school (type to use your own)");
    static inline const QString optionalKeyPlaceholder =
        QStringLiteral("Optional for a server on your computer");
    static inline const QString partialKeyPlaceholder = QStringLiteral("Partial Key");
    static inline const QString noKeyringNote =
        QStringLiteral("No keyring service is running on this computer, so keys you enter are "
                       "kept only until you quit Owlvana.");
    static inline const QString testingText = QStringLiteral("Testing the connection…");
    static inline const QString savedText = QStringLiteral("Saved.");

    explicit ModelSettingsVM(QObject *parent = nullptr);
    ~ModelSettingsVM() override;

    Kind connectionKind() const { return m_kind; }
    void setConnectionKind(Kind kind);
    QString relayAddress() const { return m_relayAddress; }
    void setRelayAddress(const QString &value);
    QString relayKey() const { return m_relayKey; }
    void setRelayKey(const QString &value);
    QString serverAddress() const { return m_serverAddress; }
    void setServerAddress(const QString &value);
    QString apiKey() const { return m_apiKey; }
    void setApiKey(const QString &value);
    QString modelName() const { return m_modelName; }
    void setModelName(const QString &value);
    int interfaceIndex() const { return m_interface; }
    void setInterfaceIndex(int index);
    bool privateHttpConfirmed() const { return m_privateHttpConfirmed; }
    void setPrivateHttpConfirmed(bool confirmed);
    bool needsPrivateConfirmation() const;

    QString relayKeyPlaceholder() const;
    QString apiKeyPlaceholder() const;
    QString relayAddressPlaceholder() const;
    QString modelNamePlaceholder() const;
    bool dirty() const { return m_dirty; }
    bool connected() const;
    QString statusText() const;
    QString keyringNote() const;
    bool testing() const { return m_test.isRunning(); }
    QString testMessage() const { return m_testMessage; }
    bool testSucceeded() const { return m_testSucceeded; }
    int testOutcome() const { return int(m_testOutcome); }

    // The draft as the connection it would make (stored keys and defaults filled in).
    ModelConnection draftConnection() const;

    Q_INVOKABLE void testConnection();
    // Tries Responses, then Chat Completions; picks the interface that answered.
    Q_INVOKABLE void detect();
    Q_INVOKABLE void save();
    // The screen is closing: unsaved changes are kept, as the platform's settings do.
    Q_INVOKABLE void closing();
    // Back to the school's settings: the student's values and keys are removed.
    Q_INVOKABLE void useDefaults();

Q_SIGNALS:
    void formChanged();
    void stateChanged();
    void testChanged();

private:
    void loadForm();
    void edited();
    void onTestFinished(const ConnectionTest::Result &result);
    ModelSettings::Choice draftChoice() const;

    std::shared_ptr<ModelSettings> m_settings;
    ConnectionTest m_test;
    Kind m_kind = Relay;
    QString m_relayAddress;
    QString m_relayKey;
    QString m_serverAddress;
    QString m_apiKey;
    QString m_modelName;
    int m_interface = Responses;
    bool m_privateHttpConfirmed = false;
    bool m_dirty = false;
    bool m_sessionOnly = false;
    QString m_testMessage;
    bool m_testSucceeded = false;
    ConnectionTest::Outcome m_testOutcome = ConnectionTest::Outcome::Connected;
};
