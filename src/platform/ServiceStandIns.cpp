// What every platform service is when nobody installed one: a stand-in that does nothing
// and touches nothing outside the process (no clipboard, keyring, network, camera, speech,
// file or other program). Only app/ServiceWiring installs the real desktop services, so a
// test that forgets a fake gets a quiet stand-in, never the student's clipboard or keyring.
// Each stand-in answers the way its interface answers when the thing is missing.

#include "platform/AiClient.h"
#include "platform/Analytics.h"
#include "platform/CameraPlatform.h"
#include "platform/CloudAccount.h"
#include "platform/CredentialStore.h"
#include "platform/Haptics.h"
#include "platform/MailComposer.h"
#include "platform/MemoryPreferences.h"
#include "platform/MirroringEvents.h"
#include "platform/NetworkPath.h"
#include "platform/Pasteboard.h"
#include "platform/SpeechEngine.h"
#include "platform/StoreReview.h"
#include "platform/SystemSettings.h"
#include "platform/TextRecognitionEngine.h"
#include "platform/UrlOpener.h"

#include <QMetaObject>
#include <QTimer>

namespace {

// These texts are the only explanation a caller gets; they travel through whichever error channel
// the interface has: a signal, a callback, a result field or an optional out-parameter.
const QString kNoAiClient = QStringLiteral("No model client is installed.");
const QString kNoCamera = QStringLiteral("No camera is installed.");
const QString kNoCloudAccount = QStringLiteral("No cloud account service is installed.");
const QString kNoCredentialStore = QStringLiteral("No credential store is installed.");
const QString kNoMailComposer = QStringLiteral("No mail program is installed.");
const QString kNoSpeechEngine = QStringLiteral("No speech engine is installed.");
const QString kNoTextRecognition = QStringLiteral("No text recognition engine is installed.");

// Answers later, on the context's thread, as the asynchronous interfaces promise.
template <class Fn> void answerLater(QObject *context, Fn fn)
{
    // The queued call runs when the context's event loop next turns, even if the caller is already
    // on that thread, so a callback never runs inside the call that asked for it. If the context
    // is destroyed first, Qt drops the call.
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

// A stream that carries no data and ends in one configuration failure, so callers go through their
// normal error path.
class StandInStream : public AiStream {
public:
    // Using the stream itself as the timer's context ties the failure to its lifetime: if the
    // caller destroys the stream before the event loop turns, nothing is emitted.
    StandInStream()
    {
        // After the caller has connected to the signals.
        QTimer::singleShot(0, this, [this] {
            AiError error;
            error.kind = AiError::Kind::Configuration;
            error.code = AiError::BadUrlCode;
            error.description = kNoAiClient;
            Q_EMIT failed(error);
        });
    }
    void cancel() override {}
};

// Ignores the request body and the time limit. Each call hands out a fresh stream, never null, and
// the failure arrives later through that stream's signal.
class StandInAiService : public AiService {
public:
    std::unique_ptr<AiStream> streamChatCompletion(const QJsonObject &,
                                                   std::chrono::milliseconds) override
    {
        return std::make_unique<StandInStream>();
    }
    std::unique_ptr<AiStream> streamResponse(const QJsonObject &,
                                             std::chrono::milliseconds) override
    {
        return std::make_unique<StandInStream>();
    }
};

class StandInAiClient : public AiClient {
public:
    // Stored only so that configuration() gives back what was set; the services made here do not
    // consult it.
    void configure(const AiClientConfiguration &configuration) override
    {
        m_configuration = configuration;
    }
    AiClientConfiguration configuration() const override { return m_configuration; }
    // The key is neither checked nor kept. A service is returned for any key, and the problem
    // shows when one of its streams fails.
    std::shared_ptr<AiService> makeOpenAIService(const QString &) override
    {
        return std::make_shared<StandInAiService>();
    }

private:
    AiClientConfiguration m_configuration;
};

// Accepts events and drops them, so callers need no check for whether analytics is present.
class StandInAnalytics : public Analytics {
public:
    void initialize(const QString &) override {}
    void send(const QString &) override {}
};

// A machine without cameras: nothing is withheld, there is just nothing to open.
class StandInCameraPlatform : public CameraPlatform {
public:
    // Granting access sends callers past the permission step to the empty device list, so they
    // meet "no camera" and not "access denied".
    Permission authorizationStatus() const override { return Permission::Authorized; }
    bool requestAccess() override { return true; }
    QList<CameraDeviceInfo> discoveredDevices() const override { return {}; }
    std::optional<CameraDeviceInfo> defaultDevice() const override { return std::nullopt; }
    // Fails for any device description, even one the caller made up itself. The reason is written
    // only when the caller passed somewhere to put it.
    std::unique_ptr<CameraSource> createSource(const CameraDeviceInfo &, QString *error) override
    {
        if (error)
            *error = kNoCamera;
        return nullptr;
    }
};

// Nobody signed in, and nobody can.
class StandInCloudAccount : public CloudAccount {
public:
    QUrl serverUrl() const override { return {}; }
    QString userName() const override { return {}; }
    bool isConfigured() const override { return false; }
    // "No account" is delivered as an ordinary status, not as an error, and like the other answers
    // here it comes after the call has returned.
    void accountStatus(QObject *context, StatusDone done) override
    {
        answerLater(context, [done = std::move(done)] {
            done(StatusResult{CloudAccountStatus::NoAccount, std::nullopt});
        });
    }
    // Gives no connection together with the reason, so a caller must test the optional before
    // using it.
    void connection(QObject *context, ConnectionDone done) override
    {
        answerLater(context, [done = std::move(done)] { done(std::nullopt, kNoCloudAccount); });
    }
    // The address and the other sign-in arguments are dropped unread; the answer is the same for
    // any input.
    void signIn(const QUrl &, const QString &, const QString &, QObject *context,
                Done done) override
    {
        answerLater(context, [done = std::move(done)] { done(false, kNoCloudAccount); });
    }
    // Succeeds where signIn fails: with nobody signed in, the state the caller wants already
    // holds, so there is no error text to give.
    void signOut(QObject *context, Done done) override
    {
        answerLater(context, [done = std::move(done)] { done(true, QString()); });
    }
};

// Keeps nothing: every call fails as on a desktop where no secret service runs.
class StandInCredentialStore : public CredentialStore {
public:
    void readSecret(const QString &, QObject *context, Done done) override
    {
        refuse(context, std::move(done));
    }
    void writeSecret(const QString &, const QString &, QObject *context, Done done) override
    {
        refuse(context, std::move(done));
    }
    void deleteSecret(const QString &, QObject *context, Done done) override
    {
        refuse(context, std::move(done));
    }

private:
    // Shared by read, write and delete, which therefore fail in the same way. Only the error is
    // filled in and the other result fields keep their defaults, so callers have to look at the
    // error to tell this from a successful call.
    static void refuse(QObject *context, Done done)
    {
        answerLater(context, [done = std::move(done)] {
            Result result;
            result.error = kNoCredentialStore;
            done(result);
        });
    }
};

// Both methods agree: a caller that skips canSendMail() and composes directly still gets false,
// plus a reason if it asked for one.
class StandInMailComposer : public MailComposer {
public:
    bool canSendMail() override { return false; }
    bool compose(const MailDraft &, QString *error) override
    {
        if (error)
            *error = kNoMailComposer;
        return false;
    }
};

// Nobody listens to the mirroring engine.
class StandInMirroringEvents : public MirroringEvents {
public:
    void postNotification(const QVariantMap &) override {}
};

// The path is never known, so nothing is ever reported.
class StandInNetworkPath : public NetworkPath {
public:
    void start() override {}
};

// An empty pasteboard that keeps nothing.
class StandInPasteboard : public Pasteboard {
public:
    std::optional<QString> string() const override { return std::nullopt; }
    void setString(const QString &) override {}
};

// Refuses each utterance at once, so none is ever queued or playing. That is why stop() has
// nothing to do and none of the playback signals is emitted.
class StandInSynthesizer : public SpeechSynthesizer {
public:
    bool speak(const SpeechUtterance &, QString *error) override
    {
        if (error)
            *error = kNoSpeechEngine;
        return false;
    }
    void stop() override {}
};

// No voices installed.
class StandInSpeechEngine : public SpeechEngine {
public:
    QList<SpeechVoice> voices() override { return {}; }
    void reloadVoices() override {}
    // Returns a real object even though there are no voices, so callers need no null check here;
    // they learn of the missing engine from speak().
    std::unique_ptr<SpeechSynthesizer> createSynthesizer() override
    {
        return std::make_unique<StandInSynthesizer>();
    }
};

// The request is swallowed without any answer to the caller.
class StandInStoreReview : public StoreReview {
public:
    void requestReview() override {}
};

// Returning false tells the caller that no settings page was opened.
class StandInSystemSettings : public SystemSettings {
public:
    bool openCameraSettings() override { return false; }
};

class StandInTextRecognitionEngine : public TextRecognitionEngine {
public:
    TextRecognitionOutput perform(const QImage &, const TextRecognitionRequest &) override
    {
        TextRecognitionOutput output;
        output.error = kNoTextRecognition;
        return output;
    }
};

// Nothing opens anything.
class StandInUrlOpener : public UrlOpener {
public:
    // Says no before and after the fact: whether a caller asks first or just tries, it learns that
    // the address was not opened.
    bool canOpen(const QUrl &) override { return false; }
    bool open(const QUrl &) override { return false; }
};

} // namespace

// Services::shared() calls this and its siblings below when nothing is registered for the type,
// then keeps the result until it is replaced or cleared. It builds outside its lock, so two
// threads may each make one and the loser is thrown away; a default must therefore be harmless to
// create and drop.
std::shared_ptr<AiClient> AiClient::createDefault()
{
    return std::make_shared<StandInAiClient>();
}

std::shared_ptr<Analytics> Analytics::createDefault()
{
    return std::make_shared<StandInAnalytics>();
}

std::shared_ptr<CameraPlatform> CameraPlatform::createDefault()
{
    return std::make_shared<StandInCameraPlatform>();
}

std::shared_ptr<CloudAccount> CloudAccount::createDefault()
{
    return std::make_shared<StandInCloudAccount>();
}

std::shared_ptr<CredentialStore> CredentialStore::createDefault()
{
    return std::make_shared<StandInCredentialStore>();
}

std::shared_ptr<Haptics> Haptics::createDefault()
{
    return std::make_shared<SilentHaptics>();
}

std::shared_ptr<MailComposer> MailComposer::createDefault()
{
    return std::make_shared<StandInMailComposer>();
}

std::shared_ptr<MirroringEvents> MirroringEvents::createDefault()
{
    return std::make_shared<StandInMirroringEvents>();
}

std::shared_ptr<NetworkPath> NetworkPath::createDefault()
{
    return std::make_shared<StandInNetworkPath>();
}

std::shared_ptr<Pasteboard> Pasteboard::createDefault()
{
    return std::make_shared<StandInPasteboard>();
}

// Values live for the process only; no file is read or written.
std::shared_ptr<Preferences> Preferences::createDefault()
{
    return std::make_shared<MemoryPreferences>();
}

std::shared_ptr<SpeechEngine> SpeechEngine::createDefault()
{
    return std::make_shared<StandInSpeechEngine>();
}

std::shared_ptr<StoreReview> StoreReview::createDefault()
{
    return std::make_shared<StandInStoreReview>();
}

std::shared_ptr<SystemSettings> SystemSettings::createDefault()
{
    return std::make_shared<StandInSystemSettings>();
}

std::shared_ptr<TextRecognitionEngine> TextRecognitionEngine::createDefault()
{
    return std::make_shared<StandInTextRecognitionEngine>();
}

std::shared_ptr<UrlOpener> UrlOpener::createDefault()
{
    return std::make_shared<StandInUrlOpener>();
}
