// Who gets which platform service: a service nobody installed is a stand-in that touches
// nothing outside the process, and the app's wiring replaces every one of them.
#include "app/ServiceWiring.h"
#include "fakes/FakeModelServer.h"
#include "fakes/TestEnvironment.h"
#include "platform/AiClient.h"
#include "platform/Analytics.h"
#include "platform/CameraPlatform.h"
#include "platform/CloudAccount.h"
#include "platform/CredentialStore.h"
#include "platform/Haptics.h"
#include "platform/MailComposer.h"
#include "platform/MirroringEvents.h"
#include "platform/NetworkPath.h"
#include "platform/Pasteboard.h"
#include "platform/Preferences.h"
#include "platform/SettingsPreferences.h"
#include "platform/SpeechEngine.h"
#include "platform/StoreReview.h"
#include "platform/SystemSettings.h"
#include "platform/TextRecognitionEngine.h"
#include "platform/UrlOpener.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <typeinfo>

namespace {

// The dynamic types of the service in the registry and of a fresh stand-in.
struct ServiceTypes {
    QByteArray installed;
    QByteArray standIn;
};
using TypesOf = ServiceTypes (*)();

template <class T> ServiceTypes typesOf()
{
    // The reference matters: typeid on a reference to a polymorphic type reports the class of the
    // object behind it, not T itself. Asking the registry first also means the answer shows
    // whatever is installed at the moment of the call, so the wiring has to run before this
    // function does.
    T &installed = Services::get<T>();
    const std::shared_ptr<T> standIn = T::createDefault();
    return {typeid(installed).name(), typeid(*standIn).name()};
}

} // namespace

// Lets the function pointer travel through QVariant, which is how QTest::addColumn and QFETCH
// carry it from a data row to the test.
Q_DECLARE_METATYPE(TypesOf)

class TestServiceWiring : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { Services::clear(); }
    void cleanup() { Services::clear(); }

    void thePasteboardStandInLeavesTheSystemClipboardAlone()
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("the student's own text"));
        Pasteboard &pasteboard = Services::get<Pasteboard>();
        QCOMPARE(pasteboard.string(), std::nullopt);
        pasteboard.setString(QStringLiteral("copied answer"));
        QCOMPARE(clipboard->text(), QStringLiteral("the student's own text"));
        QCOMPARE(pasteboard.string(), std::nullopt);
    }

    void theCredentialStandInKeepsNothing()
    {
        CredentialStore &store = Services::get<CredentialStore>();
        QObject context;
        std::optional<CredentialStore::Result> written;
        std::optional<CredentialStore::Result> read;
        store.writeSecret(QStringLiteral("cloud.password"), QStringLiteral("placeholder"), &context,
                          [&](const CredentialStore::Result &result) { written = result; });
        QVERIFY(!written); // answers later, as the keyring does
        QTRY_VERIFY(written.has_value());
        // A write that is not kept has to be reported as failed, with an error text, so that a
        // caller can't take the secret for stored.
        QVERIFY(!written->ok());
        QVERIFY(!written->error->isEmpty());
        store.readSecret(QStringLiteral("cloud.password"), &context,
                         [&](const CredentialStore::Result &result) { read = result; });
        QTRY_VERIFY(read.has_value());
        QVERIFY(!read->ok());
        QCOMPARE(read->secret, std::nullopt);
    }

    void thePreferencesStandInWritesNoFile()
    {
        // Test mode makes QStandardPaths answer with test locations, so it is switched on before
        // the path is worked out and the file there is removed.
        QStandardPaths::setTestModeEnabled(true);
        const QString path = SettingsPreferences::defaultPath();
        // A file left by an earlier run would make the last check fail for the wrong reason.
        QFile::remove(path);
        Preferences &preferences = Services::get<Preferences>();
        preferences.setValue(QStringLiteral("speech/rate"), 0.7);
        // The value does read back within the process, so the missing file below can't be
        // explained by a dropped write.
        QCOMPARE(preferences.doubleValue(QStringLiteral("speech/rate")), 0.7);
        QVERIFY(!QFile::exists(path));
    }

    void theAiClientStandInSendsNothing()
    {
        FakeModelServer server;
        // A server that really listens, with a reply queued, gives a request somewhere to arrive;
        // without it, an empty request list would prove nothing.
        QVERIFY(server.listen());
        server.enqueue(FakeModelServer::Reply{});
        ModelConnection connection;
        connection.kind = ModelConnection::Kind::OpenAICompatible;
        connection.address = server.baseUrl();
        auto service = Services::get<AiClient>().makeService(connection);
        auto stream = service->streamResponse(QJsonObject{{QStringLiteral("input"), "2+2?"}},
                                              std::chrono::seconds(60));
        QSignalSpy failed(stream.get(), &AiStream::failed);
        QSignalSpy finished(stream.get(), &AiStream::finished);
        // wait() counts only signals emitted after it is called, so the failure has to come from
        // the event loop and not from inside streamResponse. Its default limit of five seconds is
        // far below the stream's 60, so a stream that merely timed out would fail here.
        QVERIFY(failed.wait());
        QCOMPARE(failed.first().first().value<AiError>().kind, AiError::Kind::Configuration);
        QCOMPARE(finished.count(), 0);
        // Counting connections as well as requests also catches a client that connects but never
        // sends a complete request.
        QCOMPARE(server.connectionsAccepted(), 0);
        QVERIFY(server.requests().isEmpty());
    }

    void theWiringReplacesEveryStandIn_data()
    {
        QTest::addColumn<TypesOf>("types");
        // Each row instantiates the template for one service, so a newly added service is checked
        // only once it has a row here. Haptics has its own test below, because there the types may
        // be equal.
        QTest::newRow("AI client") << &typesOf<AiClient>;
        QTest::newRow("analytics") << &typesOf<Analytics>;
        QTest::newRow("camera") << &typesOf<CameraPlatform>;
        QTest::newRow("cloud account") << &typesOf<CloudAccount>;
        QTest::newRow("credential store") << &typesOf<CredentialStore>;
        QTest::newRow("mail composer") << &typesOf<MailComposer>;
        QTest::newRow("mirroring events") << &typesOf<MirroringEvents>;
        QTest::newRow("network path") << &typesOf<NetworkPath>;
        QTest::newRow("pasteboard") << &typesOf<Pasteboard>;
        QTest::newRow("preferences") << &typesOf<Preferences>;
        QTest::newRow("speech engine") << &typesOf<SpeechEngine>;
        QTest::newRow("store review") << &typesOf<StoreReview>;
        QTest::newRow("system settings") << &typesOf<SystemSettings>;
        QTest::newRow("text recognition") << &typesOf<TextRecognitionEngine>;
        QTest::newRow("URL opener") << &typesOf<UrlOpener>;
    }
    void theWiringReplacesEveryStandIn()
    {
        QFETCH(TypesOf, types);
        TestEnvironment::reset();
        ServiceWiring::installRealServices();
        const ServiceTypes found = types();
        QVERIFY2(found.installed != found.standIn, found.installed.constData());
    }

    void theWiringInstallsHaptics()
    {
        // This desktop has no vibration motor: the real haptics are the silent ones, so the
        // wiring's only visible work is that it installed them.
        TestEnvironment::reset();
        // The test holds its own reference, so the object outlives its replacement in the
        // registry. Otherwise its memory could be reused for the new one, and the address
        // comparison below could fail by chance.
        auto standIn = std::make_shared<SilentHaptics>();
        Services::install<Haptics>(standIn);
        ServiceWiring::installRealServices();
        QVERIFY(&Services::get<Haptics>() != standIn.get());
    }
};

QTEST_MAIN(TestServiceWiring)
#include "tst_servicewiring.moc"
