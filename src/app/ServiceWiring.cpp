#include "app/ServiceWiring.h"

#include "platform/CredentialStore.h"
#include "platform/DeploymentSettings.h"
#include "platform/HttpAnalytics.h"
#include "platform/MirroringEvents.h"
#include "platform/NetworkPath.h"
#include "platform/RelayAiClient.h"
#include "platform/Services.h"
#include "platform/SettingsPreferences.h"
#include "platform/WebDavCloudAccount.h"

namespace ServiceWiring {

void installRealServices()
{
    Services::install<Preferences>(
        std::make_shared<SettingsPreferences>(SettingsPreferences::defaultPath()));
    Services::install<Analytics>(std::make_shared<HttpAnalytics>(
        QUrl(DeploymentSettings::value(DeploymentSettings::AnalyticsEndpoint))));
    Services::install<AiClient>(std::make_shared<RelayAiClient>());
    Services::install<CredentialStore>(std::make_shared<KeychainCredentialStore>());
    Services::install<NetworkPath>(std::make_shared<SystemNetworkPath>());
    Services::install<MirroringEvents>(std::make_shared<LocalMirroringEvents>());
    Services::install<CloudAccount>(std::make_shared<WebDavCloudAccount>(
        Services::shared<Preferences>(), Services::shared<CredentialStore>()));
}

} // namespace ServiceWiring
