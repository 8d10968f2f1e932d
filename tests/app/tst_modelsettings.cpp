/*
 * Tests the model connection from the stored choice to the request on the wire, and the settings
 * screen in front of it. Settings are built on in-memory preferences and an in-memory keyring,
 * while the AI client is the real one and talks to a fake server on this machine. The screen is
 * driven as a screen reader would drive it, by accessible names and actions. Console lines and Qt
 * messages are collected throughout, so that a typed key can be searched for in places where it
 * must not appear.
 */
#include "app/ConnectionTest.h"
#include "app/ModelSettingsVM.h"
#include "conversation/AIModel.h"
#include "conversation/ChatProvider.h"
#include "conversation/ChatRequest.h"
#include "fakes/FakeModelServer.h"
#include "fakes/FakeModelServerModes.h"
#include "fakes/MemoryCredentialStore.h"
#include "fakes/QuickTestSupport.h"
#include "fakes/TestEnvironment.h"
#include "platform/ConsoleLog.h"
#include "platform/ModelSettings.h"
#include "platform/RelayAiClient.h"

#include <QAccessible>
#include <QJsonDocument>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QTcpServer>
#include <QTest>

// Pulls the statically linked QML module into this program; without it the scenes' "import
// Owlvana" would not resolve.
Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

namespace {

const char *const settingsScene = R"(
import QtQuick
import Owlvana

SettingsView {
    width: 390
    height: 844
}
)";

// Keys that must never show up anywhere but the keyring and the request header.
const QString kApiKey = QStringLiteral("sk-test-Zq8vVh2pLm4");
const QString kRelayKey = QStringLiteral("sec0001|abcd0002|efgh003|ijk04");

// Every message Qt logs while a test runs (the AI client's debug lines included).
QStringList *capturedMessages = nullptr;
// The handler that was active before, filled in by initTestCase(); captured messages are passed on
// to it so they still reach the test output.
QtMessageHandler previousHandler = nullptr;
// Qt takes a plain function as message handler, with no object attached, so the list is reached
// through a pointer at file level. While that pointer is null the messages are only passed on.
void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (capturedMessages)
        capturedMessages->append(message);
    previousHandler(type, context, message);
}

// Every text assistive technology can read under `iface`.
void collectAccessibleTexts(QAccessibleInterface *iface, QStringList &texts, int depth = 0)
{
    // The depth limit ends the walk should the accessible tree lead back into itself.
    if (!iface || depth > 60)
        return;
    for (QAccessible::Text kind :
         {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help}) {
        texts.append(iface->text(kind));
    }
    // An editable field also offers its content through the text interface, which may differ from
    // its value; a key hidden in one could be readable in the other.
    if (QAccessibleTextInterface *text = iface->textInterface())
        texts.append(text->text(0, text->characterCount()));
    for (int i = 0; i < iface->childCount(); ++i)
        collectAccessibleTexts(iface->child(i), texts, depth + 1);
}

// The first visible button (or radio button, check box) under `root` that a screen reader
// calls `name`.
QQuickItem *findButton(QQuickItem *root, const QString &name)
{
    // A hidden item ends the search for its whole subtree, so a button of the same name on a page
    // that is not showing is passed over.
    if (!root || !root->isVisible())
        return nullptr;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(root);
    // The role is checked because a heading or a label can carry the same name as a button, and
    // pressing it would do nothing.
    const bool pressable = iface && (iface->role() == QAccessible::Button ||
                                     iface->role() == QAccessible::RadioButton ||
                                     iface->role() == QAccessible::CheckBox);
    if (pressable && iface->text(QAccessible::Name) == name)
        return root;
    // Depth first, in the order of the child items: with two buttons of one name the earlier
    // branch wins.
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findButton(child, name))
            return found;
    }
    return nullptr;
}

// A port on this machine where nothing listens.
QUrl closedPortUrl()
{
    // Port 0 lets the system choose a free port. Listening on it and closing again leaves a port
    // number that refuses connections, which a fixed number could not promise.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

} // namespace

// Each test starts from empty preferences, an empty keyring and a client with no address, set up
// by init(). Tests that need a server call serve() themselves, because its port is known only once
// it listens.
class TestModelSettings : public QObject {
    Q_OBJECT

    std::shared_ptr<MemoryPreferences> preferences;
    // Shared with the settings object, so tests can look at what was stored and can make the
    // keyring unavailable.
    std::shared_ptr<MemoryCredentialStore> keyring;
    std::unique_ptr<FakeModelServer> server;
    // Lines from the app's console log. Qt's own messages go to the list below, through the
    // message handler; the search for leaked keys covers both.
    QStringList log;
    QStringList messages;

    // Puts a new settings object on the same preferences and keyring. Called a second time within
    // a test it stands for a restart of the app: stored values remain, whatever was only in memory
    // is gone. Fetch the service again afterwards.
    void installModelSettings()
    {
        Services::install<ModelSettings>(std::make_shared<ModelSettings>(preferences, keyring));
    }

    // Starts a server with the given behaviour, replacing an earlier one. The modes are applied
    // before it listens, so the first request already meets them.
    void serve(const FakeServerModes &modes)
    {
        server = std::make_unique<FakeModelServer>();
        serveWithModes(*server, modes);
        QVERIFY(server->listen());
    }

    // Settings → Model: the Model screen in its sheet.
    QQuickItem *openModelScreen(QQuickWindow *window)
    {
        // Several texts may read "Model"; only something that can be pressed counts as the row.
        QQuickItem *row = findButton(window->contentItem(), QStringLiteral("Model"));
        if (!row)
            return nullptr;
        QuickTestSupport::click(row);
        QQuickItem *screen = nullptr;
        (void)QTest::qWaitFor([&] {
            // Looked up again on each round, since the sheet and its list come into being only
            // after the click. If the wait runs out, the caller gets whatever the last round
            // found, possibly null.
            screen = QuickTestSupport::find(window, QStringLiteral("modelSettingsList"));
            return screen && screen->isVisible();
        });
        QTest::qWait(300); // the sheet's slide
        return screen;
    }

    // Climbs from the list to the nearest ancestor that holds a view model in its "vm" property.
    // An item without that property gives an invalid value, the cast turns it into null, and the
    // climb goes on.
    ModelSettingsVM *viewModelOf(QQuickWindow *window)
    {
        QQuickItem *list = QuickTestSupport::find(window, QStringLiteral("modelSettingsList"));
        for (QQuickItem *item = list; item; item = item->parentItem()) {
            if (auto *vm = qvariant_cast<ModelSettingsVM *>(item->property("vm")))
                return vm;
        }
        return nullptr;
    }

    // Enters text key by key into the field with this accessible name. The keys go to the window
    // and reach whichever item has the focus, so the focus is waited for first. Characters pass
    // through Latin-1, which suits addresses, keys and model names; others would be lost.
    void type(QQuickWindow *window, const QString &fieldName, const QString &text)
    {
        QQuickItem *field = QuickTestSupport::findAccessible(window, fieldName);
        QVERIFY2(field, qPrintable(fieldName));
        // As a screen reader moves there (the field may lie below the fold).
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(field);
        QVERIFY(iface && iface->actionInterface());
        iface->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
        QTRY_VERIFY(field->hasActiveFocus());
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    }

    // Unlike a mouse click, which needs the control's position to be on screen, this triggers the
    // accessible press action directly.
    void press(QQuickWindow *window, const QString &name)
    {
        QQuickItem *control = findButton(window->contentItem(), name);
        QVERIFY2(control, qPrintable(name));
        // The screen reader's press: the buttons may lie below the fold.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
        QVERIFY(iface && iface->actionInterface());
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QAccessible::setActive(true);
        // Set before the handler is installed, so the handler has a list from its first message
        // on.
        capturedMessages = &messages;
        previousHandler = qInstallMessageHandler(capture);
    }

    void cleanupTestCase()
    {
        // The handler is taken out before its list is dropped, the reverse of the set-up.
        qInstallMessageHandler(previousHandler);
        capturedMessages = nullptr;
    }

    void init()
    {
        preferences = TestEnvironment::reset();
        // Nothing configured by an administrator.
        qunsetenv("OWLVANA_RELAY_PARTIAL_KEY");
        // Cleared after reset(), so no relay address is left over from the shared test
        // environment.
        qunsetenv("OWLVANA_RELAY_URL");
        keyring = std::make_shared<MemoryCredentialStore>();
        Services::install<CredentialStore>(keyring);
        installModelSettings();
        auto client = std::make_shared<RelayAiClient>();
        AiClientConfiguration configuration;
        // The most talkative setting used here is chosen on purpose: the search for keys in the
        // log means little if the client logs nothing.
        configuration.logLevel = AiClientConfiguration::LogLevel::Debug;
        configuration.useStableClientIdentifier = true;
        client->configure(configuration);
        Services::install<AiClient>(client);
        log.clear();
        // The handler stays installed for the whole run, so its list is emptied between tests.
        messages.clear();
        ConsoleLog::setSink([this](const QString &line) { log.append(line); });
    }

    void cleanup()
    {
        // The sink captures this object and writes to its log, so it is removed as soon as the
        // test is over.
        ConsoleLog::setSink({});
        server.reset();
        Services::clear();
    }

    // The student's values override the administrator's; fields left empty take them.
    void studentChoiceOverridesDeploymentDefaults()
    {
        qputenv("OWLVANA_RELAY_URL", "https://relay.school.example");
        qputenv("OWLVANA_RELAY_PARTIAL_KEY", TestEnvironment::partialKey.toUtf8());
        // The variables are set after init() built this object and it still sees them, so the
        // deployment values are read when they are needed.
        ModelSettings &settings = Services::get<ModelSettings>();
        QVERIFY(settings.isConnected());
        QCOMPARE(settings.connection().address, QUrl("https://relay.school.example"));
        QCOMPARE(settings.connection().secret, TestEnvironment::partialKey);

        ModelSettings::Choice choice;
        choice.relayAddress = QUrl("https://relay.student.example");
        // Counts from before the first save. The expected totals of 1 and then 2 also show that
        // each save reports its change once.
        QSignalSpy saved(&settings, &ModelSettings::changed);
        settings.save(choice, this, {});
        QTRY_COMPARE(saved.count(), 1);
        QCOMPARE(settings.connection().address, QUrl("https://relay.student.example"));
        QCOMPARE(settings.connection().secret, TestEnvironment::partialKey); // the default key

        // The address from the first save is still in the choice, so this step differs only in the
        // key.
        choice.relayKey = kRelayKey;
        settings.save(choice, this, {});
        QTRY_COMPARE(saved.count(), 2);
        QCOMPARE(settings.connection().secret, kRelayKey);
        QCOMPARE(keyring->secrets.value(ModelSettings::relayKeySecret), kRelayKey);

        // A new start reads the key back from the keyring.
        installModelSettings();
        ModelSettings &restarted = Services::get<ModelSettings>();
        // Before load() the keyring has not been read, and the deployment's key stands in for the
        // student's.
        QCOMPARE(restarted.connection().secret, TestEnvironment::partialKey);
        restarted.load();
        QTRY_VERIFY(restarted.isLoaded());
        QCOMPARE(restarted.connection().secret, kRelayKey);

        // Forgetting removes the stored secret too, not just the choice, and the deployment's
        // address applies again.
        restarted.forget();
        QCOMPARE(restarted.connection().address, QUrl("https://relay.school.example"));
        QVERIFY(!keyring->secrets.contains(ModelSettings::relayKeySecret));
        qunsetenv("OWLVANA_RELAY_URL");
    }

    void addressChecks_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("confirmed");
        // The enum travels as an int, because a column type has to be known to Qt's meta-type
        // system.
        QTest::addColumn<int>("check");
        using C = ModelAddress::Check;
        QTest::newRow("https") << "https://api.example.org/v1" << false << int(C::Ok);
        QTest::newRow("loopback") << "http://127.0.0.1:8080" << false << int(C::Ok);
        QTest::newRow("localhost") << "http://localhost:11434/v1" << false << int(C::Ok);
        // The confirmation is given and still does not help: it covers private addresses, while a
        // public one needs https in either case.
        QTest::newRow("public http") << "http://api.example.org" << true << int(C::NeedsHttps);
        // This row and the next show the two sides of a private address: without a confirmation
        // the student is asked, with one plain http is accepted.
        QTest::newRow("private unconfirmed")
            << "http://192.168.1.20:8080" << false << int(C::NeedsConfirmation);
        QTest::newRow("private confirmed") << "http://10.0.0.5:8000" << true << int(C::Ok);
        QTest::newRow("lan name") << "http://gpu-box.local:8080" << false
                                  << int(C::NeedsConfirmation);
        // The private range beginning with 172 runs from 172.16 to 172.31, so 172.32 is the first
        // address block beyond it; a check of the first number alone would get this row wrong.
        QTest::newRow("172.32 is public") << "http://172.32.0.1" << true << int(C::NeedsHttps);
        QTest::newRow("no scheme") << "ftp://example.org" << false << int(C::Invalid);
        // An empty address is told apart from a malformed one, so it has a result of its own.
        QTest::newRow("empty") << "" << false << int(C::Missing);
    }

    void addressChecks()
    {
        QFETCH(QString, address);
        QFETCH(bool, confirmed);
        QFETCH(int, check);
        QCOMPARE(int(ModelAddress::check(QUrl(address), confirmed)), check);
    }

    // Through the relay, or to a server without a model name of its own, the request is the
    // catalogue model's, byte for byte; another model name goes without the web search.
    void requestBodiesForTheCatalogueModelStayTheSame()
    {
        serve({});
        // The expected body comes from the same builder the app uses, so the test follows a change
        // of catalogue model. A QJsonObject keeps its keys sorted, so compact text of two equal
        // objects is equal byte for byte.
        const QByteArray catalogueBody =
            QJsonDocument(buildChatRequest(configuredModel(), QStringLiteral("Q")).body)
                .toJson(QJsonDocument::Compact);
        // Saves the choice, asks one question through the provider and returns the body that
        // arrived. On failure it returns a short text instead, which can never equal the expected
        // JSON and shows up in the comparison's message.
        auto bodyOf = [this](const ModelSettings::Choice &choice, const QByteArray &path) {
            bool saved = false;
            Services::get<ModelSettings>().save(
                choice, this, [&saved](ModelSettings::SaveResult) { saved = true; });
            (void)QTest::qWaitFor([&saved] { return saved; });
            // Counted after the save and before the question, so exactly one new request is
            // demanded: a repeated or additional request fails as well.
            const qsizetype before = server->requests().size();
            ChatProvider provider;
            bool done = false;
            provider.fetchResponse(QStringLiteral("Q"), nullptr, [&done] { done = true; });
            (void)QTest::qWaitFor([&done] { return done; }, 10'000);
            if (server->requests().size() != before + 1)
                return QByteArray("no request");
            const FakeModelServer::Request request = server->requests().last();
            if (!request.path.endsWith(path))
                return QByteArray("wrong path ") + request.path;
            QJsonObject body = request.json();
            // The flag for streaming is added on the way out and is no part of the built request,
            // so it is removed before the comparison.
            body.remove(QStringLiteral("stream"));
            return QJsonDocument(body).toJson(QJsonDocument::Compact);
        };

        ModelSettings::Choice relay;
        relay.relayAddress = server->baseUrl();
        relay.relayKey = TestEnvironment::partialKey;
        QCOMPARE(bodyOf(relay, "/v1/responses"), catalogueBody);
        QCOMPARE(server->requests().last().headers.value("x-owlvana-partial-key"),
                 TestEnvironment::partialKey.toUtf8());

        ModelSettings::Choice direct;
        direct.kind = ModelConnection::Kind::OpenAICompatible;
        // Resolving against the server's address keeps host and port and sets the path to /v1; the
        // request must then go to /v1/responses, not to /v1/v1/responses.
        direct.serverAddress = server->baseUrl().resolved(QUrl("/v1"));
        QCOMPARE(bodyOf(direct, "/v1/responses"), catalogueBody);
        // No API key was given, so no authorization header may go out, and the relay key saved a
        // moment ago must not travel to a different kind of server.
        QVERIFY(!server->requests().last().headers.contains("authorization"));
        QVERIFY(!server->requests().last().headers.contains("x-owlvana-partial-key"));

        // From here the model has a name of its own, so the body is no longer compared as a whole
        // but by the fields that matter.
        direct.modelName = QStringLiteral("llama3.2");
        direct.interface = ModelConnection::Interface::ChatCompletions;
        direct.apiKey = kApiKey;
        const QJsonObject chat =
            QJsonDocument::fromJson(bodyOf(direct, "/v1/chat/completions")).object();
        QCOMPARE(chat.value("model").toString(), QStringLiteral("llama3.2"));
        // Two entries for a single question: the instructions travel as a message of their own
        // beside the student's text.
        QCOMPARE(chat.value("messages").toArray().size(), 2);
        QCOMPARE(chat.value("max_completion_tokens").toInt(), 10000);
        QCOMPARE(server->requests().last().headers.value("authorization"),
                 "Bearer " + kApiKey.toUtf8());

        // Only the interface changes; model name and key are still in the choice.
        direct.interface = ModelConnection::Interface::Responses;
        const QJsonObject responses =
            QJsonDocument::fromJson(bodyOf(direct, "/v1/responses")).object();
        QCOMPARE(responses.value("model").toString(), QStringLiteral("llama3.2"));
        // The web search is sent with the catalogue model only, so a server's own model must get a
        // request without tools.
        QVERIFY(!responses.contains("tools"));
        QCOMPARE(responses.value("input").toArray().size(), 2);
    }

    // Settings → Model → Test Connection, against the fake model server, for each outcome.
    void testConnectionSaysWhatHappened_data()
    {
        QTest::addColumn<bool>("serverKind");
        QTest::addColumn<QString>("address"); // {server}, {closed} or a literal address
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("acceptedKey");
        QTest::addColumn<QStringList>("models");
        QTest::addColumn<bool>("noResponses");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("interfaceAfter");

        using O = ConnectionTest::Outcome;
        // The view model's interface values as ints, to fit the column. Almost all rows expect the
        // choice to stay on Responses; only detection may move it.
        const int responses = ModelSettingsVM::Responses;
        const int chat = ModelSettingsVM::ChatCompletions;
        const QString test = QStringLiteral("Test Connection");
        // The server accepts just the key that is typed. The expected message stops early because
        // only a part of the shown text is looked for.
        QTest::newRow("relay connected")
            << false << "{server}" << kRelayKey << "" << kRelayKey << QStringList() << false << test
            << int(O::Connected) << "Connected. The model answered: “Hello there" << responses;
        // The server expects a different key than the one typed, so the refusal comes from the
        // server and not from a check in the app.
        QTest::newRow("relay key refused")
            << false << "{server}" << kRelayKey << "" << TestEnvironment::partialKey
            << QStringList() << false << test << int(O::KeyRefused)
            << "The relay refused the partial key." << responses;
        QTest::newRow("server connected")
            << true << "{server}/v1"
            << ""
            << "llama3"
            << "" << QStringList{"llama3"} << false << test << int(O::Connected)
            << "Connected. The model answered" << responses;
        QTest::newRow("server key refused")
            << true << "{server}/v1" << kApiKey << "llama3"
            << "sk-the-right-one" << QStringList() << false << test << int(O::KeyRefused)
            << "The server refused the API key." << responses;
        // The server lists only llama3 and is asked for mistral, and the message has to name the
        // model that was asked for.
        QTest::newRow("model missing")
            << true << "{server}/v1"
            << ""
            << "mistral"
            << "" << QStringList{"llama3"} << false << test << int(O::ModelMissing)
            << "The server has no model called “mistral”." << responses;
        // The same server as in the next row, but pressed with Test Connection: the missing
        // interface is reported and the setting stays as it was.
        QTest::newRow("no responses interface")
            << true << "{server}/v1"
            << ""
            << "llama3"
            << "" << QStringList() << true << test << int(O::InterfaceMissing)
            << "does not speak the Responses interface" << responses;
        // Detect goes further than the test: it finds no Responses interface, tries the other one
        // and changes the setting, the only row that ends on Chat Completions.
        QTest::newRow("detect falls back to chat completions")
            << true << "{server}/v1"
            << ""
            << "llama3"
            << "" << QStringList() << true << "Detect" << int(O::Connected)
            << "Owlvana will use Chat Completions" << chat;
        QTest::newRow("unreachable") << true << "{closed}"
                                     << ""
                                     << "llama3"
                                     << "" << QStringList() << false << test << int(O::Unreachable)
                                     << "connection refused" << responses;
        // A key is typed as well, so this row also proves that it is not sent in the clear: the
        // address is refused before any request.
        QTest::newRow("https required")
            << true << "http://models.example.org/v1" << kApiKey << ""
            << "" << QStringList() << false << test << int(O::NeedsHttps)
            << "must start with https://" << responses;
        QTest::newRow("private address needs a yes")
            << true << "http://192.168.1.20:8080/v1"
            << ""
            << ""
            << "" << QStringList() << false << test << int(O::NeedsConfirmation)
            << "private network address" << responses;
    }

    // Takes one row through the real screen: type the values, press the button, wait for the
    // verdict, then compare the outcome, its wording and the interface setting. Rows with a key go
    // on to save it and search for it in all the places it must stay out of.
    void testConnectionSaysWhatHappened()
    {
        QFETCH(bool, serverKind);
        QFETCH(QString, address);
        QFETCH(QString, key);
        QFETCH(QString, model);
        QFETCH(QString, acceptedKey);
        QFETCH(QStringList, models);
        QFETCH(bool, noResponses);
        QFETCH(QString, button);
        QFETCH(int, outcome);
        QFETCH(QString, message);
        QFETCH(int, interfaceAfter);

        FakeServerModes modes;
        modes.acceptedKey = acceptedKey;
        modes.models = models;
        modes.noResponses = noResponses;
        // The answer comes without pauses, so the time limit below is left for the connection
        // itself.
        modes.delayMs = 0;
        modes.answer = QStringLiteral("Hello there, student! Ready to learn something today?");
        serve(modes);
        // The placeholders are filled in only now, since both ports are known only at run time.
        address.replace(QLatin1String("{server}"), server->baseUrl().toString());
        address.replace(QLatin1String("{closed}"), closedPortUrl().toString());

        // Declared before the window, so the window is destroyed first at the end of the test,
        // while its engine still exists.
        QQmlEngine engine;
        QuickTestSupport::prepareEngine(engine);
        auto window = QuickTestSupport::show(engine, settingsScene);
        QVERIFY(window);
        QVERIFY(openModelScreen(window.get()));
        ModelSettingsVM *vm = viewModelOf(window.get());
        QVERIFY(vm);
        QCOMPARE(vm->statusText(), ModelSettingsVM::notConnectedText);

        if (serverKind) {
            // The kind comes first, as the fields for address, key and model belong to the chosen
            // kind and could not be found before.
            press(window.get(), QStringLiteral("OpenAI-Compatible Server"));
            QTRY_COMPARE(vm->connectionKind(), ModelSettingsVM::Server);
            type(window.get(), QStringLiteral("Server Address"), address);
            if (!key.isEmpty())
                type(window.get(), QStringLiteral("API Key"), key);
            if (!model.isEmpty())
                type(window.get(), QStringLiteral("Model Name"), model);
        } else {
            type(window.get(), QStringLiteral("Relay Address"), address);
            type(window.get(), QStringLiteral("Partial Key"), key);
        }
        // Taken before the press, for the rows that must not send anything.
        const qsizetype requestsBefore = server->requests().size();
        press(window.get(), button);
        // The press must have an effect at once: either a test is running, or it was refused
        // without one and already has its message.
        QVERIFY(vm->testing() || !vm->testMessage().isEmpty());
        // Both conditions are needed, so that neither a running test nor its progress text is
        // taken for the result.
        QTRY_VERIFY_WITH_TIMEOUT(
            !vm->testing() && vm->testMessage() != ModelSettingsVM::testingText, 15'000);

        QCOMPARE(vm->testOutcome(), outcome);
        QVERIFY2(vm->testMessage().contains(message), qPrintable(vm->testMessage()));
        QCOMPARE(vm->interfaceIndex(), interfaceAfter);
        auto *result = QuickTestSupport::find(window.get(), QStringLiteral("testResult"));
        QVERIFY(result && result->isVisible());
        // The result is also read out, so its accessible name has to match the message exactly.
        QCOMPARE(QuickTestSupport::accessibleName(result), vm->testMessage());
        // Nothing is sent where the address is refused before sending.
        if (outcome == int(ConnectionTest::Outcome::NeedsHttps) ||
            outcome == int(ConnectionTest::Outcome::NeedsConfirmation))
            QCOMPARE(server->requests().size(), requestsBefore);

        // Keys reach the server in their header and go nowhere else: not the
        // accessibility tree, not the log, not the preferences.
        if (!key.isEmpty()) {
            // Collected before saving, while the key still stands in its field; afterwards the
            // field is empty and the search would prove nothing.
            QStringList texts;
            collectAccessibleTexts(QAccessible::queryAccessibleInterface(window.get()), texts);
            for (const QString &text : std::as_const(texts))
                QVERIFY2(!text.contains(key), qPrintable(text));
            press(window.get(), QStringLiteral("Save"));
            // Saving writes to the keyring and finishes later, so the confirmation is waited for
            // before the stores are inspected.
            QTRY_COMPARE(vm->testMessage(), ModelSettingsVM::savedText);
            const QString secretName =
                serverKind ? ModelSettings::apiKeySecret : ModelSettings::relayKeySecret;
            QCOMPARE(keyring->secrets.value(secretName), key);
            // The positive check comes first: the key is in the keyring, and the loop then shows
            // that it is in none of the preferences.
            const QVariantMap stored = preferences->stored();
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                QVERIFY2(!it.value().toString().contains(key), qPrintable(it.key()));
            // Covers the whole test up to here, the requests and the save included, because both
            // lists were last emptied in init().
            for (const QString &line : std::as_const(log) + messages)
                QVERIFY2(!line.contains(key), qPrintable(line));
            // The stored key never comes back into the field.
            QVERIFY(vm->relayKey().isEmpty() && vm->apiKey().isEmpty());
        }
    }

    // The screen as a student meets it: both kinds, light and dark, phone and laptop size.
    void looks_data()
    {
        QTest::addColumn<bool>("serverKind");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("relay-light") << false << false << QSize(390, 844);
        QTest::newRow("server-dark") << true << true << QSize(390, 844);
        QTest::newRow("server-light-wide") << true << false << QSize(1280, 800);
        QTest::newRow("relay-dark-narrow") << false << true << QSize(320, 568);
    }

    void looks()
    {
        QFETCH(bool, serverKind);
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        // The theme is set from within the scene once it is complete, so the row's choice replaces
        // whatever the desktop suggests.
        const QByteArray scene = "import QtQuick\nimport Owlvana\nModelSettingsView {\n"
                                 "    Component.onCompleted: Theme.dark = " +
                                 QByteArray(dark ? "true" : "false") + "\n}\n";
        QQmlEngine engine;
        QuickTestSupport::prepareEngine(engine);
        auto window = QuickTestSupport::show(engine, scene, size);
        QVERIFY(window);
        QQuickItem *root = window->contentItem()->childItems().value(0);
        auto *vm = qvariant_cast<ModelSettingsVM *>(root->property("vm"));
        QVERIFY(vm);
        if (serverKind) {
            // Set straight on the view model, as typing is covered by the connection test. The
            // address is a private one, the case the question about the student's own network is
            // meant for.
            vm->setConnectionKind(ModelSettingsVM::Server);
            vm->setServerAddress(QStringLiteral("http://192.168.1.20:8080/v1"));
        }
        QVERIFY(QuickTestSupport::findAccessible(window.get(), QStringLiteral("Test Connection")));
        // Presence is compared with the kind in both directions: Detect must show for a server and
        // must be missing for the relay.
        QCOMPARE(QuickTestSupport::findAccessible(window.get(), QStringLiteral("Detect")) !=
                     nullptr,
                 serverKind);
        QCOMPARE(QuickTestSupport::findAccessible(
                     window.get(), QStringLiteral("This server is on my own network")) != nullptr,
                 serverKind);
        // Nothing runs off the side of the screen.
        auto *list = QuickTestSupport::find(window.get(), QStringLiteral("modelSettingsList"));
        QVERIFY(list);
        // A list wider than the window would push its content out of view, which the narrow
        // 320-pixel row is most likely to show.
        QCOMPARE(list->width(), qreal(size.width()));
        const QImage shot = QuickTestSupport::screenshot(
            window.get(),
            QStringLiteral("model-settings-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
        QVERIFY(!shot.isNull());
        // The page follows the theme: a light or dark grouped background at the edge.
        const QColor edge = shot.pixelColor(2, shot.height() - 2);
        // Lightness runs from 0 to 255. The wide gap between 60 and 200 lets a medium grey fail in
        // both themes, so a page that ignores the theme is noticed.
        QVERIFY2(dark ? edge.lightness() < 60 : edge.lightness() > 200, qPrintable(edge.name()));
    }

    // Where no keyring service runs the screen says so, and the key still works for the
    // session.
    void withoutAKeyringTheKeyIsKeptForTheSession()
    {
        // Set before the view model exists, so the very first look at the keyring already fails.
        keyring->unavailable = true;
        serve({});
        ModelSettingsVM vm;
        // Loading has to finish even though the keyring gives nothing; otherwise the screen would
        // wait for good. The test never calls load() itself, so making the view model is what
        // leads to it.
        QTRY_VERIFY(Services::get<ModelSettings>().isLoaded());
        // Said on opening the screen, before a key is typed.
        QTRY_COMPARE(vm.keyringNote(), ModelSettingsVM::noKeyringNote);
        vm.setRelayAddress(server->baseUrl().toString());
        vm.setRelayKey(kRelayKey);
        vm.save();
        QTRY_COMPARE(vm.testMessage(), ModelSettingsVM::savedText);
        QVERIFY(vm.connected());
        // The placeholder tells the student that a key is held for now, without showing any part
        // of it.
        QCOMPARE(vm.relayKeyPlaceholder(), ModelSettingsVM::sessionKeyPlaceholder);
        // The key is in use for the connection while, as the next check shows, nothing was written
        // to the keyring.
        QCOMPARE(Services::get<ModelSettings>().connection().secret, kRelayKey);
        QVERIFY(keyring->secrets.isEmpty());
    }
};

QTEST_MAIN(TestModelSettings)
#include "tst_modelsettings.moc"
