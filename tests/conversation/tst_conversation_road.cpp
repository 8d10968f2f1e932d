// The road of a conversation through the real home screen with the conversation
// remembered: a composed question is answered, a follow-up carries it, the answer screen
// closes; the history shows the conversation, Continue opens it again, and a follow-up
// chip goes on with the earlier turns. The fake model server answers; the process's store
// keeps the records, linked by the conversation's id.
#include "conversation/AnswerVM.h"
#include "conversation/ChatProvider.h"
#include "fakes/FakeAiClient.h"
#include "fakes/FakeAnalytics.h"
#include "fakes/FakeCameraPlatform.h"
#include "fakes/FakeHaptics.h"
#include "fakes/FakeModelServer.h"
#include "fakes/FakeSpeechEngine.h"
#include "fakes/FakeStoreReview.h"
#include "fakes/QuickTestSupport.h"
#include "fakes/TestEnvironment.h"
#include "history/PersistenceController.h"
#include "intake/ScannerVM.h"
#include "platform/ConsoleLog.h"
#include "shared/TutoringMode.h"

#include <QJsonArray>
#include <QQmlExtensionPlugin>
#include <QTemporaryDir>
#include <QtTest>

// Drives a real ScannerView by clicks and key presses and judges it from three sides: view models
// read off QML properties, the request bodies the fake server recorded, and the records in the
// persistent store. init() installs the fakes into Services before any QML is built, and cleanup()
// takes the scene down before the services it was using. The single test is one continuous
// sequence, so each stage relies on the screen, the session and the server's queue as the stage
// before left them.
Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

namespace {
const QByteArray kScene = "import QtQuick\n"
                          "import Owlvana\n"
                          "ScannerView {}\n";

// A request's input items as "role:content", the system message as "system".
QStringList items(const FakeModelServer::Request &request)
{
    QStringList result;
    // A body without an input array gives an empty list, since toArray() turns a missing value
    // into an empty array; a comparison then fails on the list.
    for (const QJsonValue &item : request.json().value("input").toArray()) {
        const QString role = item["role"].toString();
        const QString content = item["content"].toString();
        // Dropping the system text keeps the expected lists independent of its wording, while its
        // position is still checked. An item with role user and content Why? becomes "user:Why?".
        result.append(role == "system" ? role : role + u':' + content);
    }
    return result;
}
} // namespace

class TestConversationRoad : public QObject {
    Q_OBJECT

    QTemporaryDir home;
    // The order of these members matters if cleanup() has not run: destruction goes backwards, so
    // the window goes before its engine, and both before the server.
    std::unique_ptr<FakeModelServer> server;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    // Not owned here: it is read off the scene's root item, so it is good only as long as the
    // window is.
    ScannerVM *scanner = nullptr;

    // Searches afresh on every call, which lets QTRY_VERIFY repeat it until a screen has created
    // the item.
    QQuickItem *item(const QString &name) const
    {
        return QuickTestSupport::find(window.get(), name);
    }

    // The screen a sheet shows once it has opened.
    QQuickItem *sheetScreen(const QString &sheetName) const
    {
        auto *sheet = QuickTestSupport::find<QObject>(window.get(), sheetName);
        // Only the opening is waited for. The sheet itself is looked up once, so it must already
        // be in the scene; null means that it was not found or did not open in time.
        if (!sheet || !QTest::qWaitFor([sheet] { return sheet->property("opened").toBool(); }))
            return nullptr;
        return sheet->property("contentScreen").value<QQuickItem *>();
    }

    // Waits until the session has asked and the answer has ended and been saved.
    static bool answered(AnswerVM *session, int bubbles)
    {
        // All three conditions must hold in the same poll. The count is cumulative, a question and
        // an answer per exchange, so the callers pass 2, 4 and 6.
        return QTest::qWaitFor(
            [&] {
                return session->chatBubbles()->count() == bubbles && !session->isLoading() &&
                       session->prompt().isEmpty();
            },
            10'000);
    }

private Q_SLOTS:
    // Runs once, before init() and thus before anything here touches the store, whose path is
    // expected to follow HOME. The test confirms this through databasePath() at its end.
    void initTestCase()
    {
        QVERIFY(home.isValid());
        // The process's store lives under the home folder: a fresh one for this run.
        qputenv("HOME", home.path().toUtf8());
    }

    void init()
    {
        std::shared_ptr<MemoryPreferences> preferences = TestEnvironment::reset();
        preferences->registerDefaults({{"hapticFeedback", true},
                                       {"appOpenCount", 0},
                                       {"onboardingPresented", true},
                                       {"firstAppOpen", false}});
        preferences->setValue(QStringLiteral("rememberConversation"), true);
        // No camera: the question is composed.
        auto camera = std::make_shared<FakeCameraPlatform>();
        camera->status = CameraPlatform::Permission::Denied;
        Services::install<CameraPlatform>(camera);
        server = std::make_unique<FakeModelServer>();
        // The server listens before its baseUrl() is read for the client on the next line; keep
        // that order.
        QVERIFY(server->listen());
        Services::install<AiClient>(std::make_shared<FakeAiClient>(server->baseUrl()));
        Services::install<Analytics>(std::make_shared<FakeAnalytics>());
        Services::install<Haptics>(std::make_shared<FakeHaptics>());
        Services::install<StoreReview>(std::make_shared<FakeStoreReview>());
        Services::install<SpeechEngine>(std::make_shared<FakeSpeechEngine>());
        ConsoleLog::setSink([](const QString &) {});
    }

    void cleanup()
    {
        // The order is deliberate: the window's items need the engine, and both may still reach
        // the server and the services, so those go last. The scanner pointer is cleared because
        // its scene is gone.
        window.reset();
        engine.reset();
        scanner = nullptr;
        ConsoleLog::setSink({});
        server.reset();
        Services::clear();
    }

    void askFollowUpCloseContinueFollowUpAgain()
    {
        // One reply per question, in the order they will be asked. The first arrives in two
        // pieces, "It is " and "4.", which the second request must carry joined as "It is 4.".
        server->enqueue(FakeModelServer::responsesStream({"It is ", "4."}));
        server->enqueue(FakeModelServer::responsesStream({"Two and two make four."}));
        server->enqueue(FakeModelServer::responsesStream({"Count on from 2."}));
        engine = std::make_unique<QQmlEngine>();
        QuickTestSupport::prepareEngine(*engine);
        window = QuickTestSupport::show(*engine, kScene);
        QVERIFY(window);
        // The scene's root, the ScannerView, is the first child of the window's content item.
        scanner = window->contentItem()->childItems().value(0)->property("vm").value<ScannerVM *>();
        QVERIFY(scanner);
        QTRY_VERIFY(!scanner->launchScreenPresented());

        // Ask: the composer hands the question to the answer screen.
        QuickTestSupport::click(item(QStringLiteral("trailingBarButton")));
        QQuickItem *field = nullptr;
        // Existence is not enough: key clicks go to the window, which passes them to the item with
        // active focus, so typing any earlier would lose characters.
        QTRY_VERIFY((field = item(QStringLiteral("questionField"))) && field->hasActiveFocus());
        for (const QChar c : QStringLiteral("What is two plus two"))
            QTest::keyClick(window.get(), c.toLatin1());
        QuickTestSupport::click(item(QStringLiteral("submitButton")));
        QTRY_VERIFY(scanner->answerViewPresented());
        QQuickItem *answerScreen = sheetScreen(QStringLiteral("answerSheet"));
        QVERIFY(answerScreen);
        auto *session = answerScreen->property("vm").value<AnswerVM *>();
        QVERIFY(answered(session, 2));

        // Follow up: the first exchange goes with it.
        answerScreen->property("promptField").value<QQuickItem *>()->setProperty("text", "Why?");
        QuickTestSupport::click(QuickTestSupport::findAccessible(window.get(), "Submit"));
        QVERIFY(answered(session, 4));
        // The server's list grows over the whole test, so index 1 is the follow-up, and a size of
        // 2 shows that no extra request was made.
        QCOMPARE(server->requests().size(), 2);
        QCOMPARE(items(server->requests().at(1)),
                 (QStringList{"system", "user:What is two plus two", "assistant:It is 4.",
                              "user:Why?"}));

        // Close.
        QuickTestSupport::click(QuickTestSupport::findAccessible(window.get(), "Close"));
        QTRY_VERIFY(!scanner->answerViewPresented());
        // The view model's flag and the sheet's visibility are separate states; waiting for both
        // keeps the next click from meeting a sheet that is still closing.
        QTRY_VERIFY(!QuickTestSupport::find<QObject>(window.get(), QStringLiteral("answerSheet"))
                         ->property("visible")
                         .toBool());

        // The history: the newest record's detail shows the whole conversation; Continue.
        QuickTestSupport::click(item(QStringLiteral("historyButton")));
        QTRY_VERIFY(scanner->historyViewPresented());
        QQuickItem *history = sheetScreen(QStringLiteral("historySheet"));
        QVERIFY(history);
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = item(QStringLiteral("historyRow0"))));
        QuickTestSupport::click(row);
        QObject *stack = history->property("stack").value<QObject *>();
        // Depth 2 is the list plus the detail pushed on it. Waiting until the stack is no longer
        // busy lets the transition end before currentItem is read and clicked.
        QTRY_VERIFY(stack->property("depth").toInt() == 2 && !stack->property("busy").toBool());
        QQuickItem *detail = stack->property("currentItem").value<QQuickItem *>();
        // Bubbles count from 0, so number 3 is the second answer. Its presence shows that the
        // detail goes beyond the one exchange of the tapped record.
        QVERIFY(QuickTestSupport::findItem(detail, QStringLiteral("historyBubble3")));
        QuickTestSupport::click(
            QuickTestSupport::findItem(detail, QStringLiteral("continueButton")));
        QTRY_VERIFY(!scanner->historyViewPresented());
        QTRY_VERIFY(scanner->answerViewPresented());
        answerScreen = sheetScreen(QStringLiteral("answerSheet"));
        QVERIFY(answerScreen);
        // Read again from the reopened screen, since the earlier pointer belongs to the session
        // that was closed.
        session = answerScreen->property("vm").value<AnswerVM *>();
        // Compared without waiting: the four restored turns must be there once the sheet is open.
        // Index 2 is the second question; the visual bubbles get time to appear below.
        QCOMPARE(session->chatBubbles()->count(), 4);
        QCOMPARE(session->chatBubbles()->at(2)->text(), QStringLiteral("Why?"));
        QTRY_VERIFY(item(QStringLiteral("bubble3")));

        // Follow up again with a chip: the earlier turns go with it.
        QQuickItem *chips = nullptr;
        QTRY_VERIFY((chips = item(QStringLiteral("followUps"))) && chips->isVisible());
        // A chip's object name ends in the number of its TutoringMode value, so the name follows
        // the enum.
        QuickTestSupport::click(QuickTestSupport::findItem(
            chips, QStringLiteral("followUp_%1").arg(int(TutoringMode::HintOnly))));
        QVERIFY(answered(session, 6));
        QCOMPARE(server->requests().size(), 3);
        // Seven items: the opening system message, four earlier turns, then a second system
        // message and the chip's question. The typed follow-up carried no such second system
        // message.
        QCOMPARE(items(server->requests().at(2)),
                 (QStringList{"system", "user:What is two plus two", "assistant:It is 4.",
                              "user:Why?", "assistant:Two and two make four.", "system",
                              "user:" + TutoringMode::followUpQuestion(TutoringMode::HintOnly)}));

        // Three records, the later two carrying the first one's id.
        PersistenceController &store = PersistenceController::shared();
        QVERIFY(store.databasePath().startsWith(home.path()));
        // Waits for the count, as the last save may land after the answer is shown.
        QTRY_COMPARE(store.count(), 3);
        const QList<OVQuestion> records = store.fetchNewestFirst();
        // Newest first, so the opening question is last, at index 2.
        const OVQuestion &first = records.at(2);
        QCOMPARE(first.prompt, std::optional<QString>(QStringLiteral("What is two plus two")));
        QCOMPARE(first.conversationId, std::nullopt);
        QCOMPARE(records.at(1).conversationId, first.id);
        QCOMPARE(records.at(0).conversationId, first.id);
        QCOMPARE(records.at(0).response,
                 std::optional<QString>(QStringLiteral("Count on from 2.")));
        // The first record has no conversation id of its own, yet three records are expected, so
        // the lookup has to match a record's own id as well as the link to it.
        QCOMPARE(store.fetchConversation(*first.id).size(), 3);
    }
};

QTEST_MAIN(TestConversationRoad)
#include "tst_conversation_road.moc"
