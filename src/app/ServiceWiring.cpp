/*
 * Fills the service registry with the implementations the app runs on, and picks the camera from
 * the environment. Most services stand alone, but the model settings and the cloud account are
 * built from the preferences and the credential store, which they fetch back from the registry.
 * That makes the order of the installs matter.
 */
#include "app/ServiceWiring.h"

#include "platform/CameraDevicePlatform.h"
#include "platform/CameraFileSource.h"
#include "platform/CameraPlatform.h"
#include "platform/CredentialStore.h"
#include "platform/DeploymentSettings.h"
#include "platform/Haptics.h"
#include "platform/HttpAnalytics.h"
#include "platform/MailComposer.h"
#include "platform/MirroringEvents.h"
#include "platform/ModelSettings.h"
#include "platform/NetworkPath.h"
#include "platform/Pasteboard.h"
#include "platform/RecognitionModule.h"
#include "platform/RelayAiClient.h"
#include "platform/Services.h"
#include "platform/SettingsPreferences.h"
#include "platform/SpeechEngineQt.h"
#include "platform/StoreReview.h"
#include "platform/SystemSettings.h"
#include "platform/UrlOpener.h"
#include "platform/WebDavCloudAccount.h"

namespace ServiceWiring {

std::shared_ptr<CameraPlatform> desktopCamera()
{
    // Unset and empty both come back as an empty string, so an empty variable also selects the
    // system's cameras.
    const QString file = qEnvironmentVariable("OWLVANA_CAMERA_FILE");
    if (!file.isEmpty())
        return std::make_shared<CameraFilePlatform>(file);
    return std::make_shared<CameraDevicePlatform>();
}

void installRealServices()
{
    // First, since later constructor calls here ask the registry for the preferences.
    Services::install<Preferences>(
        std::make_shared<SettingsPreferences>(SettingsPreferences::defaultPath()));
    // The endpoint is looked up once, here, and handed over as a URL.
    Services::install<Analytics>(std::make_shared<HttpAnalytics>(
        QUrl(DeploymentSettings::value(DeploymentSettings::AnalyticsEndpoint))));
    Services::install<AiClient>(std::make_shared<RelayAiClient>());
    Services::install<SpeechEngine>(std::make_shared<QtSpeechEngine>());
    // Tesseract is loaded when the first photo is read (or the engine warmed after the
    // first frame), not with the program.
    Services::install<TextRecognitionEngine>(std::make_shared<RecognitionModule>());
    // The environment is read at this moment; changing the variable later does not swap the
    // camera.
    Services::install<CameraPlatform>(desktopCamera());
    Services::install<Haptics>(std::make_shared<SilentHaptics>());
    Services::install<Pasteboard>(std::make_shared<ClipboardPasteboard>());
    Services::install<UrlOpener>(std::make_shared<DesktopUrlOpener>());
    Services::install<MailComposer>(std::make_shared<DesktopMailComposer>());
    // Must come before the model settings and the cloud account: their arguments are evaluated
    // during their own install, so they receive whatever credential store is registered by then.
    Services::install<CredentialStore>(std::make_shared<KeychainCredentialStore>());
    // The student's model connection over the deployment's, keys in the keyring.
    Services::install<ModelSettings>(std::make_shared<ModelSettings>(
        Services::shared<Preferences>(), Services::shared<CredentialStore>()));
    Services::install<NetworkPath>(std::make_shared<SystemNetworkPath>());
    Services::install<MirroringEvents>(std::make_shared<LocalMirroringEvents>());
    // Gets the same preferences and credential store objects as the model settings, not copies of
    // its own.
    Services::install<CloudAccount>(std::make_shared<WebDavCloudAccount>(
        Services::shared<Preferences>(), Services::shared<CredentialStore>()));
    Services::install<StoreReview>(std::make_shared<LoggingStoreReview>());
    Services::install<SystemSettings>(std::make_shared<DesktopSystemSettings>());
}

} // namespace ServiceWiring
