/*
 * Resolves the model connection in layers: a session connection replaces everything, otherwise the
 * student's choice is completed from the keys in memory and then from the deployment values.
 * load() fills those keys from the keyring, asking only for the ones flagged as stored in the
 * preferences. save() updates preferences and memory at once, then waits for the keyring through a
 * shared counter, so its result is reported once. Loading, saving, forgetting and session changes
 * emit changed(), after which connection() gives the new answer.
 */
#include "platform/ModelSettings.h"

#include "platform/CredentialStore.h"
#include "platform/DeploymentSettings.h"
#include "platform/Preferences.h"
#include "platform/Services.h"

#include <QPointer>
#include <QStringList>

namespace {

const QString kRelay = QStringLiteral("relay");
const QString kServer = QStringLiteral("openAICompatible");
const QString kResponses = QStringLiteral("responses");
const QString kChatCompletions = QStringLiteral("chatCompletions");
// Which keys the keyring holds for the app (not the keys): nothing is asked of the keyring
// at start-up until the student has stored one.
const QString kRelayKeyStored = QStringLiteral("model/relayPartialKeyInKeyring");
const QString kApiKeyStored = QStringLiteral("model/apiKeyInKeyring");

const QString &storedFlagFor(const QString &secretName)
{
    return secretName == ModelSettings::relayKeySecret ? kRelayKeyStored : kApiKeyStored;
}

QString nonEmpty(const std::optional<QString> &value)
{
    return value ? *value : QString();
}

} // namespace

std::shared_ptr<ModelSettings> ModelSettings::createDefault()
{
    return std::make_shared<ModelSettings>(Services::shared<Preferences>(),
                                           Services::shared<CredentialStore>());
}

ModelSettings::ModelSettings(std::shared_ptr<Preferences> preferences,
                             std::shared_ptr<CredentialStore> credentials)
    : m_preferences(std::move(preferences)), m_credentials(std::move(credentials))
{
}

ModelSettings::~ModelSettings() = default;

void ModelSettings::load()
{
    // Repeated calls are ignored, both while reads are under way and after they have ended.
    if (m_loaded || m_loading)
        return;
    QStringList names;
    for (const QString &name : {relayKeySecret, apiKeySecret}) {
        if (m_preferences->boolValue(storedFlagFor(name)))
            names.append(name);
    }
    // With no key flagged, loading ends here and changed() is emitted before load() returns.
    if (names.isEmpty()) {
        m_loaded = true;
        Q_EMIT changed();
        return;
    }
    m_loading = true;
    // Set to the full count before the first read, so even a callback that runs immediately can't
    // end the load early: two keys count 2, 1, 0.
    auto pending = std::make_shared<int>(int(names.size()));
    auto read = [this, pending](const QString &name, std::optional<QString> ModelSettings::*slot) {
        m_credentials->readSecret(name, this,
                                  [this, pending, slot](const CredentialStore::Result &r) {
                                      if (r.ok() && r.secret && !r.secret->isEmpty()) {
                                          // A key typed in this session wins over what the keyring
                                          // held.
                                          if (!(this->*slot))
                                              this->*slot = *r.secret;
                                      } else if (!r.ok() && !r.notFound) {
                                          // A key that is not found doesn't come here, since the
                                          // keyring did answer; only a real error marks it
                                          // unavailable. Loading still completes, without that
                                          // key.
                                          m_keyringAvailable = false;
                                          m_keyringError = *r.error;
                                      }
                                      if (--*pending == 0) {
                                          m_loading = false;
                                          m_loaded = true;
                                          Q_EMIT changed();
                                      }
                                  });
    };
    for (const QString &name : std::as_const(names))
        read(name, name == relayKeySecret ? &ModelSettings::m_relayKey : &ModelSettings::m_apiKey);
}

void ModelSettings::checkKeyring()
{
    // The read serves only as a probe: a key that comes back is discarded, and "not found" counts
    // as available.
    m_credentials->readSecret(relayKeySecret, this, [this](const CredentialStore::Result &r) {
        const bool available = r.ok() || r.notFound;
        // With availability unchanged, nothing is emitted and an earlier error text stays as it
        // was.
        if (available == m_keyringAvailable)
            return;
        m_keyringAvailable = available;
        m_keyringError = available ? QString() : *r.error;
        Q_EMIT changed();
    });
}

ModelConnection ModelSettings::deploymentDefaults()
{
    ModelConnection defaults;
    defaults.address = QUrl(DeploymentSettings::value(DeploymentSettings::RelayUrl));
    const QString apiKey = DeploymentSettings::value(DeploymentSettings::OpenAIApiKey);
    // A deployed API key decides the kind by itself, and the relay's partial key is then not read.
    if (apiKey.isEmpty()) {
        defaults.secret = DeploymentSettings::value(DeploymentSettings::RelayPartialKey);
    } else {
        // Development mode: the same address is an OpenAI-compatible server.
        defaults.kind = ModelConnection::Kind::OpenAICompatible;
        defaults.secret = apiKey;
    }
    return defaults;
}

bool ModelSettings::hasStudentChoice() const
{
    // save() writes the kind every time and forget() removes it, so its presence alone marks a
    // choice, even when the other fields are empty.
    return m_preferences->hasStoredValue(kindKey);
}

ModelSettings::Choice ModelSettings::studentChoice() const
{
    Choice choice;
    const QString kind = m_preferences->stringValue(kindKey);
    // Without a saved kind the deployment's kind applies; a saved value other than kServer is read
    // as the relay.
    if (kind.isEmpty())
        choice.kind = deploymentDefaults().kind;
    else
        choice.kind = kind == kServer ? ModelConnection::Kind::OpenAICompatible
                                      : ModelConnection::Kind::Relay;
    choice.relayAddress = QUrl(m_preferences->stringValue(relayUrlKey));
    choice.serverAddress = QUrl(m_preferences->stringValue(serverUrlKey));
    choice.modelName = m_preferences->stringValue(modelNameKey);
    choice.interface = m_preferences->stringValue(interfaceKey) == kChatCompletions
                           ? ModelConnection::Interface::ChatCompletions
                           : ModelConnection::Interface::Responses;
    choice.privateHttpConfirmed = m_preferences->boolValue(privateHttpKey);
    return choice;
}

ModelConnection ModelSettings::connectionFor(const Choice &choice) const
{
    const ModelConnection defaults = deploymentDefaults();
    // Defaults fill gaps only within their own kind. If the deployment gives a relay and the
    // student picks a server without an address or key, both stay empty, so the relay's partial
    // key is not sent to a server.
    const bool defaultsApply = defaults.kind == choice.kind;
    ModelConnection connection;
    connection.kind = choice.kind;
    connection.privateHttpConfirmed = choice.privateHttpConfirmed;
    const bool relay = choice.kind == ModelConnection::Kind::Relay;
    const QUrl address = relay ? choice.relayAddress : choice.serverAddress;
    connection.address = !address.isEmpty() ? address : defaultsApply ? defaults.address : QUrl();
    const QString typed = nonEmpty(relay ? choice.relayKey : choice.apiKey);
    const QString stored = nonEmpty(relay ? m_relayKey : m_apiKey);
    // The first non-empty key wins: one typed in this choice, then the one in memory, then the
    // default. That lets an unsaved choice be resolved as it would be once saved.
    connection.secret = !typed.isEmpty()    ? typed
                        : !stored.isEmpty() ? stored
                        : defaultsApply     ? defaults.secret
                                            : QString();
    if (!relay) {
        connection.modelName = choice.modelName.trimmed();
        connection.interface = choice.interface;
    }
    return connection;
}

ModelConnection ModelSettings::connection() const
{
    // Returned as it is; neither the student's values nor the defaults fill its empty fields.
    if (m_sessionConnection)
        return *m_sessionConnection;
    return connectionFor(studentChoice());
}

void ModelSettings::setSessionConnection(std::optional<ModelConnection> connection)
{
    m_sessionConnection = std::move(connection);
    Q_EMIT changed();
}

void ModelSettings::save(const Choice &choice, QObject *context,
                         std::function<void(SaveResult)> done)
{
    const bool relay = choice.kind == ModelConnection::Kind::Relay;
    m_preferences->setValue(kindKey, relay ? kRelay : kServer);
    auto storeUrl = [this](const QString &key, const QUrl &url) {
        // Removing the key, instead of storing an empty text, leaves studentChoice() with an empty
        // address, which connectionFor() can fill from the defaults.
        if (url.isEmpty())
            m_preferences->remove(key);
        else
            m_preferences->setValue(key, url.toString());
    };
    storeUrl(relayUrlKey, choice.relayAddress);
    storeUrl(serverUrlKey, choice.serverAddress);
    if (choice.modelName.trimmed().isEmpty())
        m_preferences->remove(modelNameKey);
    else
        m_preferences->setValue(modelNameKey, choice.modelName.trimmed());
    m_preferences->setValue(interfaceKey,
                            choice.interface == ModelConnection::Interface::ChatCompletions
                                ? kChatCompletions
                                : kResponses);
    m_preferences->setValue(privateHttpKey, choice.privateHttpConfirmed);

    auto result = std::make_shared<SaveResult>();
    // Starts at one, a hold that save() itself releases at the end. With two keys the count rises
    // to 3, drops to 2 on release and reaches 0 with the second answer. Without the hold, a first
    // write that answered immediately would finish the save before the second key was handed over.
    auto pending = std::make_shared<int>(1);
    // If the context is null or has been destroyed by then, done is not called, but changed() is
    // still emitted.
    QPointer<QObject> guard(context);
    auto finish = [this, result, guard, done = std::move(done)] {
        Q_EMIT changed();
        if (guard && done)
            done(*result);
    };
    // An empty key counts as unset and keeps the stored one, so save() can't clear a key; forget()
    // does that.
    if (!nonEmpty(choice.relayKey).isEmpty())
        storeSecret(relayKeySecret, *choice.relayKey, m_relayKey, pending, result, finish);
    if (!nonEmpty(choice.apiKey).isEmpty())
        storeSecret(apiKeySecret, *choice.apiKey, m_apiKey, pending, result, finish);
    if (--*pending == 0)
        finish();
}

// The slot reference is used only before the write starts. The callback must not capture it; it
// holds the name and the shared counters by value instead.
void ModelSettings::storeSecret(const QString &name, const QString &secret,
                                std::optional<QString> &slot, const std::shared_ptr<int> &pending,
                                const std::shared_ptr<SaveResult> &result,
                                const std::function<void()> &finish)
{
    // In memory at once, so the next request uses it whatever the keyring answers.
    slot = secret;
    ++*pending;
    m_credentials->writeSecret(
        name, secret, this,
        [this, name, pending, result, finish](const CredentialStore::Result &r) {
            if (r.ok()) {
                // Flagged only once the keyring has confirmed the write, because load() reads just
                // the flagged keys in later sessions.
                m_preferences->setValue(storedFlagFor(name), true);
            } else {
                m_keyringAvailable = false;
                m_keyringError = *r.error;
                result->sessionOnly = true;
                result->keyringError = *r.error;
            }
            if (--*pending == 0)
                finish();
        });
}

void ModelSettings::forget()
{
    // The stored flags go too, so a later start doesn't ask the keyring for these keys.
    for (const QString &key : {kindKey, relayUrlKey, serverUrlKey, modelNameKey, interfaceKey,
                               privateHttpKey, kRelayKeyStored, kApiKeyStored})
        m_preferences->remove(key);
    m_relayKey.reset();
    m_apiKey.reset();
    // The deletions' results are ignored and changed() doesn't wait for them, since the keys in
    // memory are already gone. A session connection stays in force.
    for (const QString &name : {relayKeySecret, apiKeySecret})
        m_credentials->deleteSecret(name, this, [](const CredentialStore::Result &) {});
    Q_EMIT changed();
}
