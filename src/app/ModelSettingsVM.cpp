/*
 * Holds the form for the model connection as a draft and moves it between the QML fields, the
 * shared settings and the connection test. Setters change only the draft and mark it dirty; tests
 * build a connection from the draft without saving it. Saving hands the draft over and forgets the
 * typed keys. Three signals split the state: one for form fields, one for what the settings hold
 * and one for the test line.
 */
#include "app/ModelSettingsVM.h"

#include "conversation/AIModel.h"
#include "platform/Services.h"

namespace {
const QString kRelayExample = QStringLiteral("https://relay.example.org");
} // namespace

ModelSettingsVM::ModelSettingsVM(QObject *parent)
    : QObject(parent), m_settings(Services::shared<ModelSettings>())
{
    // Connected before loading, so that changes signalled by the two calls below are heard. The
    // form is filled last, from the loaded settings.
    connect(m_settings.get(), &ModelSettings::changed, this, &ModelSettingsVM::stateChanged);
    connect(&m_test, &ConnectionTest::finished, this, &ModelSettingsVM::onTestFinished);
    m_settings->load();
    m_settings->checkKeyring();
    loadForm();
}

ModelSettingsVM::~ModelSettingsVM() = default;

// Writes the members directly instead of through the setters, which would mark the form dirty, and
// then announces all fields once. The key fields start empty even when keys are stored.
void ModelSettingsVM::loadForm()
{
    const ModelSettings::Choice choice = m_settings->studentChoice();
    m_kind = choice.kind == ModelConnection::Kind::Relay ? Relay : Server;
    m_relayAddress = choice.relayAddress.toString();
    m_serverAddress = choice.serverAddress.toString();
    m_modelName = choice.modelName;
    m_interface =
        choice.interface == ModelConnection::Interface::Responses ? Responses : ChatCompletions;
    m_privateHttpConfirmed = choice.privateHttpConfirmed;
    m_relayKey.clear();
    m_apiKey.clear();
    m_dirty = false;
    Q_EMIT formChanged();
}

void ModelSettingsVM::edited()
{
    m_dirty = true;
    Q_EMIT formChanged();
}

void ModelSettingsVM::setConnectionKind(Kind kind)
{
    // Anything but the server (a number QML wrote) is the relay.
    kind = kind == Server ? Server : Relay;
    if (kind == m_kind)
        return;
    m_kind = kind;
    edited();
}

void ModelSettingsVM::setRelayAddress(const QString &value)
{
    // The same text again is no edit: it must not mark the form dirty and cause a save on closing.
    // The other setters follow this rule too.
    if (value == m_relayAddress)
        return;
    m_relayAddress = value;
    edited();
}

void ModelSettingsVM::setRelayKey(const QString &value)
{
    if (value == m_relayKey)
        return;
    m_relayKey = value;
    edited();
}

void ModelSettingsVM::setServerAddress(const QString &value)
{
    if (value == m_serverAddress)
        return;
    m_serverAddress = value;
    edited();
}

void ModelSettingsVM::setApiKey(const QString &value)
{
    if (value == m_apiKey)
        return;
    m_apiKey = value;
    edited();
}

void ModelSettingsVM::setModelName(const QString &value)
{
    if (value == m_modelName)
        return;
    m_modelName = value;
    edited();
}

void ModelSettingsVM::setInterfaceIndex(int index)
{
    // Any number other than ChatCompletions becomes Responses, so a 7 from QML is stored as 0.
    index = index == ChatCompletions ? ChatCompletions : Responses;
    if (index == m_interface)
        return;
    m_interface = index;
    edited();
}

void ModelSettingsVM::setPrivateHttpConfirmed(bool confirmed)
{
    if (confirmed == m_privateHttpConfirmed)
        return;
    m_privateHttpConfirmed = confirmed;
    edited();
}

// Turns the raw field texts into typed values. Addresses are parsed only here, so the fields keep
// exactly what the student typed.
ModelSettings::Choice ModelSettingsVM::draftChoice() const
{
    ModelSettings::Choice choice;
    choice.kind =
        m_kind == Server ? ModelConnection::Kind::OpenAICompatible : ModelConnection::Kind::Relay;
    choice.relayAddress = ModelAddress::fromUserInput(m_relayAddress);
    choice.serverAddress = ModelAddress::fromUserInput(m_serverAddress);
    choice.modelName = m_modelName.trimmed();
    choice.interface = m_interface == ChatCompletions ? ModelConnection::Interface::ChatCompletions
                                                      : ModelConnection::Interface::Responses;
    choice.privateHttpConfirmed = m_privateHttpConfirmed;
    // A blank field does not mean "remove the key": the choice's key is then left unassigned, as a
    // stored key is never shown in the form.
    if (!m_relayKey.trimmed().isEmpty())
        choice.relayKey = m_relayKey.trimmed();
    if (!m_apiKey.trimmed().isEmpty())
        choice.apiKey = m_apiKey.trimmed();
    return choice;
}

ModelConnection ModelSettingsVM::draftConnection() const
{
    return m_settings->connectionFor(draftChoice());
}

bool ModelSettingsVM::needsPrivateConfirmation() const
{
    // Passes false rather than the student's tick, so the answer depends on the address alone and
    // the question does not vanish once it is confirmed.
    return ModelAddress::check(draftConnection().address, false) ==
           ModelAddress::Check::NeedsConfirmation;
}

// The student's own key comes first, then a key from the deployment defaults, then the bare label.
// A default key counts only if the defaults use a relay; the API key follows the same order for a
// server.
QString ModelSettingsVM::relayKeyPlaceholder() const
{
    if (m_settings->hasRelayKey())
        return m_sessionOnly || !m_settings->keyringAvailable() ? sessionKeyPlaceholder
                                                                : storedKeyPlaceholder;
    const ModelConnection defaults = ModelSettings::deploymentDefaults();
    if (defaults.kind == ModelConnection::Kind::Relay && !defaults.secret.isEmpty())
        return defaultKeyPlaceholder;
    return partialKeyPlaceholder;
}

QString ModelSettingsVM::apiKeyPlaceholder() const
{
    if (m_settings->hasApiKey())
        return m_sessionOnly || !m_settings->keyringAvailable() ? sessionKeyPlaceholder
                                                                : storedKeyPlaceholder;
    const ModelConnection defaults = ModelSettings::deploymentDefaults();
    if (defaults.kind == ModelConnection::Kind::OpenAICompatible && !defaults.secret.isEmpty())
        return defaultKeyPlaceholder;
    return optionalKeyPlaceholder;
}

QString ModelSettingsVM::relayAddressPlaceholder() const
{
    const ModelConnection defaults = ModelSettings::deploymentDefaults();
    if (defaults.kind == ModelConnection::Kind::Relay && !defaults.address.isEmpty())
        return defaults.address.toString();
    return kRelayExample;
}

QString ModelSettingsVM::modelNamePlaceholder() const
{
    return configuredModel().modelID;
}

bool ModelSettingsVM::connected() const
{
    return m_settings->isConnected();
}

// Describes the settings' connection, not the draft, so edits in the form do not change it before
// saving.
QString ModelSettingsVM::statusText() const
{
    if (!m_settings->isConnected())
        return notConnectedText;
    return m_settings->connection().kind == ModelConnection::Kind::Relay ? relayConnectedText
                                                                         : serverConnectedText;
}

QString ModelSettingsVM::keyringNote() const
{
    return m_settings->keyringAvailable() && !m_sessionOnly ? QString() : noKeyringNote;
}

void ModelSettingsVM::testConnection()
{
    m_test.run(draftConnection(), false);
    // Set after run(), which reports a bad address only through the event loop; the result
    // therefore replaces this text and not the other way round.
    m_testMessage = testingText;
    m_testSucceeded = false;
    Q_EMIT testChanged();
}

void ModelSettingsVM::detect()
{
    // Must come before the draft is built: the test detects only on a server connection and would
    // treat a relay as a plain test.
    setConnectionKind(Server);
    m_test.run(draftConnection(), true);
    m_testMessage = testingText;
    m_testSucceeded = false;
    Q_EMIT testChanged();
}

void ModelSettingsVM::onTestFinished(const ConnectionTest::Result &result)
{
    m_testMessage = result.message;
    m_testOutcome = result.outcome;
    m_testSucceeded = result.outcome == ConnectionTest::Outcome::Connected;
    // Takes over the interface that answered, which may differ from the selected one after
    // detection. A change marks the form dirty, so it is also saved when the screen closes.
    if (m_testSucceeded && m_kind == Server)
        setInterfaceIndex(result.interface == ModelConnection::Interface::ChatCompletions
                              ? ChatCompletions
                              : Responses);
    Q_EMIT testChanged();
}

void ModelSettingsVM::save()
{
    const ModelSettings::Choice choice = draftChoice();
    // The typed keys now live in the settings (and the keyring); the form forgets them.
    m_relayKey.clear();
    // The choice above already holds copies of the keys; clearing them before it was built would
    // lose them.
    m_apiKey.clear();
    m_dirty = false;
    Q_EMIT formChanged();
    m_settings->save(choice, this, [this](ModelSettings::SaveResult result) {
        // Once a save was for this session only, the flag stays on: results of true and then false
        // still leave it true. Only useDefaults() resets it.
        m_sessionOnly = m_sessionOnly || result.sessionOnly;
        m_testMessage = savedText;
        m_testSucceeded = false;
        Q_EMIT stateChanged();
        Q_EMIT testChanged();
    });
}

// A running test is dropped, as its result would have no screen to appear on. An untouched form is
// not saved.
void ModelSettingsVM::closing()
{
    m_test.cancel();
    if (m_dirty)
        save();
}

void ModelSettingsVM::useDefaults()
{
    m_test.cancel();
    m_settings->forget();
    m_sessionOnly = false;
    m_testMessage.clear();
    Q_EMIT testChanged();
    // Comes after forget(), so the form shows what remains in the settings and any unsaved edits
    // are discarded.
    loadForm();
}
