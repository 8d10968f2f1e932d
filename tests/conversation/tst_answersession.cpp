/*
 * Runs whole question-and-answer sessions against a local fake model server and checks what is
 * requested, shown in the bubbles and saved. A test queues the replies in the order the requests
 * will come, creates a session, sets the prompt and sends it with a ChatProvider; a request with
 * no queued reply gets the server's standard answer. Answers arrive asynchronously, so the tests
 * wait for loading to start and end before they look. The client and the fakes are placed in
 * Services before a session exists, and every test works on its own database. A few tests call the
 * request-building functions directly, without a session.
 */
#include "conversation/AnswerVM.h"
#include "conversation/ChatProvider.h"
#include "conversation/ChatRequest.h"
#include "conversation/SystemMessage.h"
#include "fakes/FakeAiClient.h"
#include "fakes/FakeAnalytics.h"
#include "fakes/FakeHaptics.h"
#include "fakes/FakeModelServer.h"
#include "fakes/FakeStoreReview.h"
#include "fakes/FakeTextRecognitionEngine.h"
#include "fakes/TestEnvironment.h"
#include "history/PersistenceController.h"
#include "platform/ConsoleLog.h"
#include "shared/ChatBubble.h"
#include "shared/TutoringMode.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

// One object serves the whole run, so whatever a test changes is rebuilt in init(). Only the
// temporary folder lives through all tests.
class TestAnswerSession : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Hands out the queued replies one per request and keeps the requests, which the tests read
    // back by index.
    std::unique_ptr<FakeModelServer> server;
    // Owned here and lent to the sessions as a plain pointer. The sessions are locals of the
    // tests, so they are gone before cleanup() frees it.
    std::unique_ptr<PersistenceController> store;
    // This and the next two fakes are shared with Services, so the tests can read what the session
    // did to them.
    std::shared_ptr<FakeAnalytics> analytics;
    std::shared_ptr<FakeHaptics> haptics;
    std::shared_ptr<FakeStoreReview> review;
    // The preferences that reset() returned; values set here are the ones the session under test
    // sees.
    std::shared_ptr<MemoryPreferences> preferences;
    // Console lines caught by the sink since the start of the current test.
    QStringList log;

    // Creates a session on the common store. A test can replace the store afterwards, as
    // saveFailureIsLoggedAndKeepsThePrompt() does.
    std::unique_ptr<AnswerVM> makeSession()
    {
        auto vm = std::make_unique<AnswerVM>();
        vm->setStore(store.get());
        return vm;
    }

    // Flattens the conversation so that one comparison covers order, side and text: a question
    // "Why?" answered with "Because." becomes "Q:Why?", "A:Because.".
    static QStringList texts(AnswerVM &vm)
    {
        QStringList result;
        for (ChatBubble *bubble : vm.chatBubbles()->bubbles())
            result.append((bubble->isResponse() ? "A:" : "Q:") + bubble->text());
        return result;
    }

    // Sends the prompt field and waits until the request is over and its save handled.
    static bool sendAndWait(AnswerVM &vm, ChatProvider &provider)
    {
        // The spy is set up before sending so that it sees both changes. Waiting only for "not
        // loading" could succeed at once, before the request has even begun.
        QSignalSpy loadingChanges(&vm, &AnswerVM::isLoadingChanged);
        vm.sendPrompt(&provider);
        // Loading goes on, then off again.
        if (!QTest::qWaitFor([&] { return loadingChanges.count() >= 2 && !vm.isLoading(); },
                             10'000))
            return false;
        QTest::qWait(20); // the save's outcome is handled on the next turn of the loop
        return true;
    }

private Q_SLOTS:
    // Runs before each test and before each row of a table. Everything is installed here, ahead of
    // any makeSession() call.
    void init()
    {
        preferences = TestEnvironment::reset();
        // Haptics are on unless a test says otherwise; a value set later, as in
        // hapticsOffPlaysNothing(), takes precedence over this default.
        preferences->registerDefaults({{"hapticFeedback", true}});
        server = std::make_unique<FakeModelServer>();
        // The server listens before its address is handed to the client on the next line.
        QVERIFY(server->listen());
        Services::install<AiClient>(std::make_shared<FakeAiClient>(server->baseUrl()));
        analytics = std::make_shared<FakeAnalytics>();
        Services::install<Analytics>(analytics);
        haptics = std::make_shared<FakeHaptics>();
        Services::install<Haptics>(haptics);
        review = std::make_shared<FakeStoreReview>();
        Services::install<StoreReview>(review);
        // The folder is shared by the whole run, so test and row names make up the file name: the
        // row "both off" ends in "-both_off.sqlite". Exact record counts rely on this fresh file.
        // A slash in a row name would point into a folder that does not exist.
        store = std::make_unique<PersistenceController>(
            dir.filePath(QStringLiteral("%1-%2.sqlite")
                             .arg(QTest::currentTestFunction(),
                                  QString::fromUtf8(QTest::currentDataTag()).replace(' ', '_'))));
        log.clear();
        // The sink writes into this object's list, and it stays installed until cleanup() replaces
        // it with an empty one.
        ConsoleLog::setSink([this](const QString &line) { log.append(line); });
    }

    // The sink goes first, so lines logged while the rest is taken down do not end up in the list.
    void cleanup()
    {
        ConsoleLog::setSink({});
        server.reset();
        store.reset();
        Services::clear();
    }

    // The tutoring choices shape the follow-up's request, each only when it is on: with
    // both off a follow-up is sent exactly as a first question is (system and question).
    void tutoringChoicesShapeTheRequests_data()
    {
        // The last two columns hold the complete expected input of each request, in order, as
        // "role:content".
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("ageLevel");
        QTest::addColumn<bool>("firstFails");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("followUp");
        // The star stands for the long system message, whose wording does not matter here; the
        // test puts it in place of the real text.
        const QString system = QStringLiteral("system:*");
        // Repeats the "11-13" that the test stores as the selected level, so it is compared word
        // for word.
        const QString age = QStringLiteral("system:The student is 11-13 years old: explain at "
                                           "that age level.");
        const QString q1 = QStringLiteral("user:What is 2 + 2?");
        const QString a1 = QStringLiteral("assistant:It is 4.");
        const QString q2 = QStringLiteral("user:Why?");
        QTest::newRow("both off") << false << false << false << QStringList{system, q1}
                                  << QStringList{system, q2};
        QTest::newRow("remember the conversation")
            << true << false << false << QStringList{system, q1} << QStringList{system, q1, a1, q2};
        QTest::newRow("age level") << false << true << false << QStringList{system, age, q1}
                                   << QStringList{system, age, q2};
        QTest::newRow("both") << true << true << false << QStringList{system, age, q1}
                              << QStringList{system, age, q1, a1, q2};
        // Remembering is on, yet the follow-up goes out as system and question only: the first
        // request got a 500, so there is no answered exchange to carry.
        QTest::newRow("a failed exchange is no part of it")
            << true << false << true << QStringList{system, q1} << QStringList{system, q2};
    }

    // Sends the same two questions under each combination of preferences and compares both
    // requests item by item.
    void tutoringChoicesShapeTheRequests()
    {
        QFETCH(bool, remember);
        QFETCH(bool, ageLevel);
        QFETCH(bool, firstFails);
        QFETCH(QStringList, first);
        QFETCH(QStringList, followUp);
        preferences->setValue(QStringLiteral("rememberConversation"), remember);
        preferences->setValue(QStringLiteral("explainForAgeLevel"), ageLevel);
        // Stored in every row, also where the age switch is off, which shows that a chosen level
        // alone sends nothing.
        preferences->setValue(QStringLiteral("selectedAgeLevel"), QStringLiteral("11-13"));
        // The replies are queued in the order of the two questions. The first is either a server
        // error or the answer in two pieces, which must join to "It is 4.".
        server->enqueue(firstFails ? FakeModelServer::status(500, "{}")
                                   : FakeModelServer::responsesStream({"It is ", "4."}));
        server->enqueue(FakeModelServer::responsesStream({"Because."}));
        auto vm = makeSession();
        ChatProvider provider;
        vm->setPrompt(QStringLiteral("What is 2 + 2?"));
        QVERIFY(sendAndWait(*vm, provider));
        // Takes back the failure of the failing row before the next question; in the other rows
        // there is none to take back.
        provider.setFetchFailed(false);
        vm->setPrompt(QStringLiteral("Why?"));
        QVERIFY(sendAndWait(*vm, provider));
        QCOMPARE(server->requests().size(), 2);

        // Each input item as "role:content", the system message's text left out.
        const auto items = [](const FakeModelServer::Request &request) {
            QStringList result;
            for (const QJsonValue &item : request.json().value("input").toArray()) {
                const QJsonObject message = item.toObject();
                const QString role = message.value("role").toString();
                const QString content = message.value("content").toString();
                // Only the age instruction begins with "The student", so that system text is kept
                // in full and the general one is shortened to the star.
                result.append(role + u':' +
                              (role == "system" && !content.startsWith("The student")
                                   ? QStringLiteral("*")
                                   : content));
            }
            return result;
        };
        QCOMPARE(items(server->requests().at(0)), first);
        QCOMPARE(items(server->requests().at(1)), followUp);
        if (!remember && !ageLevel) {
            // Byte for byte what a first question with that text sends.
            const QJsonObject sent = server->requests().at(1).json();
            // Starts from the first request and swaps in the second question's text. Item 0 of the
            // input is the system message and item 1 the question.
            QJsonObject asFirst = server->requests().at(0).json();
            QJsonArray input = asFirst.value("input").toArray();
            QJsonObject question = input.at(1).toObject();
            question["content"] = QStringLiteral("Why?");
            // The JSON getters return copies, so each change has to be written back level by
            // level: the content into the question, the question into the input, the input into
            // the request.
            input[1] = question;
            asFirst["input"] = input;
            QCOMPARE(sent, asFirst);
        }
    }

    // A photographed question goes with its photo only when the student turned that on:
    // the first question's content is then its text and the cut-out (a JPEG no larger than
    // 1600 pixels a side, as a data URL); a follow-up and everything else are as without.
    void photoGoesWithTheQuestionWhenTurnedOn_data()
    {
        QTest::addColumn<bool>("send");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }
    // Photographs a question, sends it, asks a typed follow-up and compares the two requests.
    void photoGoesWithTheQuestionWhenTurnedOn()
    {
        QFETCH(bool, send);
        preferences->setValue(QStringLiteral("sendPhotoWithQuestion"), send);
        // The fake engine reports this one line as the text it read, so a blank white photo can
        // serve as the question.
        TextObservation line;
        line.boundingBox = QRectF(0, 0.4, 1, 0.2);
        line.candidates = {QStringLiteral("What is 2 + 2?")};
        TextRecognitionOutput read;
        read.results = QList<TextObservation>{line};
        Services::install<TextRecognitionEngine>(std::make_shared<FakeTextRecognitionEngine>(read));
        server->enqueue(FakeModelServer::responsesStream({"It is 4."}));
        server->enqueue(FakeModelServer::responsesStream({"Because."}));
        auto vm = makeSession();
        ChatProvider provider;
        // The long side is over the 1600 limit: 1600 / 2400 is two thirds, so 2400 x 1200 must
        // arrive as 1600 x 800.
        QImage photo(2400, 1200, QImage::Format_RGB32);
        photo.fill(Qt::white);
        // With a photo and no text, the recognised line is only put into the prompt field. The
        // test waits for it there and then sends it itself.
        vm->startAnswering(QString(), photo, &provider);
        QTRY_COMPARE(vm->prompt(), QStringLiteral("What is 2 + 2?"));
        QVERIFY(sendAndWait(*vm, provider));
        vm->setPrompt(QStringLiteral("Why?"));
        QVERIFY(sendAndWait(*vm, provider));
        QCOMPARE(server->requests().size(), 2);

        const QJsonArray first = server->requests().at(0).json().value("input").toArray();
        // The question is the last input item. Its content is a plain string without a photo and
        // an array of two parts with one.
        const QJsonValue content = first.last().toObject().value("content");
        if (!send) {
            QCOMPARE(content.toString(), QStringLiteral("What is 2 + 2?"));
        } else {
            const QJsonArray parts = content.toArray();
            QCOMPARE(parts.size(), 2);
            QCOMPARE(parts.at(0).toObject().value("type").toString(), QStringLiteral("input_text"));
            QCOMPARE(parts.at(0).toObject().value("text").toString(),
                     QStringLiteral("What is 2 + 2?"));
            QCOMPARE(parts.at(1).toObject().value("type").toString(),
                     QStringLiteral("input_image"));
            const QString url = parts.at(1).toObject().value("image_url").toString();
            const QString prefix = QStringLiteral("data:image/jpeg;base64,");
            QVERIFY(url.startsWith(prefix));
            const QImage sent =
                QImage::fromData(QByteArray::fromBase64(url.mid(prefix.size()).toLatin1()), "JPEG");
            // Decoding the sent data proves that it is a readable JPEG, and the size proves that
            // the proportions were kept.
            QCOMPARE(sent.size(), QSize(1600, 800));
        }
        // The follow-up is plain text either way; only the question's content differed.
        const QJsonArray followUp = server->requests().at(1).json().value("input").toArray();
        // toString() gives an empty string for an array, so this comparison also fails if the
        // follow-up carried parts.
        QCOMPARE(followUp.last().toObject().value("content").toString(), QStringLiteral("Why?"));
        for (const QJsonValue &item : followUp)
            QVERIFY(item.toObject().value("content").isString());
        // With the question removed from both requests, whatever remains, from the model settings
        // to the system message, must be equal.
        QJsonObject withoutQuestion = server->requests().at(0).json();
        QJsonArray input = withoutQuestion.value("input").toArray();
        input.removeLast();
        withoutQuestion["input"] = input;
        QJsonObject followUpWithoutQuestion = server->requests().at(1).json();
        input = followUpWithoutQuestion.value("input").toArray();
        input.removeLast();
        followUpWithoutQuestion["input"] = input;
        QCOMPARE(withoutQuestion, followUpWithoutQuestion);
    }

    // The photo's part in each interface's own form, on the question only.
    void photoPartsFollowTheInterface()
    {
        // Builds the requests directly, without a session or a server, because only the shape of
        // the JSON is of interest.
        RequestContext context;
        // The bytes need not be a real picture: they are only encoded as Base64 and put behind the
        // data URL prefix.
        context.photoJpeg = QByteArray("jpeg bytes");
        // An earlier turn is included to show that the photo is attached to the new question and
        // not to this one.
        context.earlierTurns = {{QStringLiteral("Before?"), QStringLiteral("Yes.")}};
        const QString url = QStringLiteral("data:image/jpeg;base64,") +
                            QString::fromLatin1(QByteArray("jpeg bytes").toBase64());

        // This model type yields a request with "messages", while the unchanged configured model
        // further down yields one with "input".
        AIModel chatModel = configuredModel();
        chatModel.type = ModelType::gpt41;
        const QJsonArray messages = buildChatRequest(chatModel, QStringLiteral("Q"), context)
                                        .body.value("messages")
                                        .toArray();
        const QJsonArray chatParts = messages.last().toObject().value("content").toArray();
        QCOMPARE(chatParts.size(), 2);
        QCOMPARE(chatParts.at(0).toObject(), (QJsonObject{{"type", "text"}, {"text", "Q"}}));
        // Here the URL sits inside an object of its own; in the "input" form below it is a plain
        // string.
        QCOMPARE(chatParts.at(1).toObject(),
                 (QJsonObject{{"type", "image_url"}, {"image_url", QJsonObject{{"url", url}}}}));

        const QJsonArray input = buildChatRequest(configuredModel(), QStringLiteral("Q"), context)
                                     .body.value("input")
                                     .toArray();
        const QJsonArray responsesParts = input.last().toObject().value("content").toArray();
        QCOMPARE(responsesParts.at(0).toObject(),
                 (QJsonObject{{"type", "input_text"}, {"text", "Q"}}));
        QCOMPARE(responsesParts.at(1).toObject(),
                 (QJsonObject{{"type", "input_image"}, {"image_url", url}}));
        for (const QJsonArray &items : {messages, input}) {
            // Stops one short of the end: the last item is the question, the only one allowed to
            // hold parts.
            for (qsizetype i = 0; i + 1 < items.size(); ++i)
                QVERIFY(items.at(i).toObject().value("content").isString());
        }
    }

    // The earlier turns that fit the request's budget are the newest; the question is
    // never cut, and with no room left no earlier turn goes.
    void earlierTurnsStayWithinTheBudget_data()
    {
        // fixedTokens is what the request needs before any earlier turn is added; a turn is kept
        // while the total stays within the budget.
        QTest::addColumn<int>("fixedTokens");
        QTest::addColumn<int>("budget");
        QTest::addColumn<QStringList>("kept");
        // Three turns of 10 + 10 tokens each (40 characters a text).
        QTest::newRow("all fit") << 40 << 200 << QStringList{"1", "2", "3"};
        // 40 + 3 x 20 = 100, which equals the budget: the limit itself still counts as fitting.
        QTest::newRow("exactly at the edge") << 40 << 100 << QStringList{"1", "2", "3"};
        // 41 + 60 = 101 is one over, so the oldest turn goes and 41 + 40 = 81 remains.
        QTest::newRow("one token short of all") << 41 << 100 << QStringList{"2", "3"};
        // 60 + 20 = 80 fills the budget exactly; a second turn would make 100.
        QTest::newRow("only the newest") << 60 << 80 << QStringList{"3"};
        // 200 is over 100 before any turn is considered, so the result is empty.
        QTest::newRow("the question alone is over") << 200 << 100 << QStringList{};
    }

    void earlierTurnsStayWithinTheBudget()
    {
        QFETCH(int, fixedTokens);
        QFETCH(int, budget);
        QFETCH(QStringList, kept);
        QList<RequestContext::Turn> turns;
        // Pads the digit to 40 characters, counted as 10 tokens at four characters each. The digit
        // stays in front, so it tells which turn was kept.
        for (const char *n : {"1", "2", "3"})
            turns.append({QString(n).leftJustified(40, u'q'), QString(n).leftJustified(40, u'a')});
        QStringList result;
        // The kept turns come back oldest first, in their original order, although it is the
        // oldest that are dropped.
        for (const RequestContext::Turn &turn : turnsWithinBudget(turns, fixedTokens, budget))
            result.append(turn.question.left(1));
        QCOMPARE(result, kept);
    }

    // A tutoring mode sends its fixed instruction as its own item right before the
    // question, tags the question's bubble, and applies to that one question only.
    void tutoringModesSendTheirInstruction_data()
    {
        // The mode travels through the table as an int and is cast back to the enum in the test.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("tag");
        QTest::newRow("hint only") << int(TutoringMode::HintOnly) << "Hint Only";
        QTest::newRow("step by step") << int(TutoringMode::StepByStep) << "Step by Step";
        QTest::newRow("check my answer") << int(TutoringMode::CheckMyAnswer) << "Check My Answer";
        QTest::newRow("similar problem") << int(TutoringMode::SimilarProblem) << "Similar Problem";
    }

    // Sends one question with the mode set and one after it without, then compares both requests,
    // both question bubbles and the saved record.
    void tutoringModesSendTheirInstruction()
    {
        QFETCH(int, mode);
        QFETCH(QString, tag);
        const auto tutoringMode = TutoringMode::Mode(mode);
        server->enqueue(FakeModelServer::responsesStream({"Try this."}));
        server->enqueue(FakeModelServer::responsesStream({"Sure."}));
        auto vm = makeSession();
        ChatProvider provider;
        vm->setTutoringMode(tutoringMode);
        vm->setPrompt(QStringLiteral("3x = 12, I got x = 5"));
        QVERIFY(sendAndWait(*vm, provider));
        // The mode falls back to the plain answer once the question is sent, so the next question
        // is not affected.
        QCOMPARE(vm->tutoringMode(), TutoringMode::Answer);
        QCOMPARE(vm->chatBubbles()->at(0)->tag(), tag);
        QCOMPARE(vm->chatBubbles()->at(0)->text(), QStringLiteral("3x = 12, I got x = 5"));
        vm->setPrompt(QStringLiteral("Thanks"));
        QVERIFY(sendAndWait(*vm, provider));
        // The bubbles alternate between question and answer, so index 2 is the second question,
        // which must carry no tag.
        QCOMPARE(vm->chatBubbles()->at(2)->tag(), QString());

        // Three items: the general system message, the instruction of the mode and the question.
        // The photo or age items of other tests play no part here.
        const QJsonArray moded = server->requests().at(0).json().value("input").toArray();
        QCOMPARE(moded.size(), 3);
        QCOMPARE(moded.at(1)["role"].toString(), QStringLiteral("system"));
        QCOMPARE(moded.at(1)["content"].toString(), TutoringMode::instruction(tutoringMode));
        QCOMPARE(moded.at(2)["content"].toString(), QStringLiteral("3x = 12, I got x = 5"));
        // Back to system message and question: the mode is gone, and the first exchange is not
        // carried because remembering is not switched on.
        QCOMPARE(server->requests().at(1).json().value("input").toArray().size(), 2);
        // Only the question is saved, as ever.
        QCOMPARE(store->fetchNewestFirst().constLast().prompt,
                 std::optional<QString>(QStringLiteral("3x = 12, I got x = 5")));
    }

    // A follow-up chip asks about the last answer: that exchange goes with it although the
    // conversation is not remembered, and only that one.
    void followUpChipCarriesTheAnswerItIsAbout()
    {
        // Three replies for two typed questions and the chip. The chip must refer to the second
        // exchange, so the first is there to be left out.
        server->enqueue(FakeModelServer::responsesStream({"One."}));
        server->enqueue(FakeModelServer::responsesStream({"Two."}));
        server->enqueue(FakeModelServer::responsesStream({"Solve 4x = 20."}));
        auto vm = makeSession();
        ChatProvider provider;
        vm->setPrompt(QStringLiteral("First?"));
        QVERIFY(sendAndWait(*vm, provider));
        vm->setPrompt(QStringLiteral("Solve 3x = 12"));
        QVERIFY(sendAndWait(*vm, provider));
        // askFollowUp() sends by itself, so sendAndWait() cannot be used and its wait for loading
        // on and off is repeated here.
        QSignalSpy loading(vm.get(), &AnswerVM::isLoadingChanged);
        vm->askFollowUp(TutoringMode::SimilarProblem, &provider);
        QTRY_VERIFY(loading.count() >= 2 && !vm->isLoading());

        QCOMPARE(texts(*vm).last(2),
                 (QStringList{"Q:Give me a similar problem.", "A:Solve 4x = 20."}));
        QStringList items;
        // Each text is cut to 24 characters to keep the expected list short, which is why the
        // chip's question ends in "proble".
        for (const QJsonValue &item : server->requests().at(2).json().value("input").toArray())
            items.append(item["role"].toString() + u':' + item["content"].toString().left(24));
        QCOMPARE(items,
                 (QStringList{
                     "system:" + systemMessage().left(24), "user:Solve 3x = 12", "assistant:Two.",
                     "system:" + TutoringMode::instruction(TutoringMode::SimilarProblem).left(24),
                     "user:Give me a similar proble"}));
    }

    // The plain success case with all its effects: bubbles, cleared field, saved record, log line,
    // analytics event and haptic signal, each exactly once.
    void answeredQuestionIsSavedAndThePromptCleared()
    {
        // The answer comes in two pieces, and the bubble and the record must both hold the joined
        // text with its markup untouched.
        server->enqueue(FakeModelServer::responsesStream({"**x** = ", "2"}, 5));
        auto vm = makeSession();
        ChatProvider provider;
        vm->setPrompt(QStringLiteral("Solve 2x = 4"));
        QVERIFY(sendAndWait(*vm, provider));

        QCOMPARE(texts(*vm), (QStringList{"Q:Solve 2x = 4", "A:**x** = 2"}));
        QVERIFY(vm->didFinishGeneratingBubble());
        QVERIFY(!vm->timerActive());
        QCOMPARE(vm->prompt(), QString());
        const QList<OVQuestion> saved = store->fetchNewestFirst();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0].prompt, std::optional<QString>(QStringLiteral("Solve 2x = 4")));
        QCOMPARE(saved[0].response, std::optional<QString>(QStringLiteral("**x** = 2")));
        QVERIFY(log.contains(QStringLiteral("✅ Saved Question")));
        // Comparing the whole list also rules out a second event for the same answer.
        QCOMPARE(analytics->sent, QStringList{"generatedResponse"});
        QCOMPARE(haptics->played, QList<Haptics::Kind>{Haptics::Kind::NotificationSuccess});
        QCOMPARE(review->requests, 0); // no window in the foreground: no review prompt
    }

    void promptsThatAreNotSent_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces and line breaks") << QStringLiteral("  \n\t \r\n ");
    }

    // White space alone counts as no question: there is no bubble, no loading and no request.
    void promptsThatAreNotSent()
    {
        QFETCH(QString, prompt);
        auto vm = makeSession();
        ChatProvider provider;
        vm->setPrompt(prompt);
        vm->sendPrompt(&provider);
        // Nothing is signalled when nothing happens, so a short wait gives a wrongly started
        // request time to show.
        QTest::qWait(50);
        QCOMPARE(vm->chatBubbles()->count(), 0);
        QVERIFY(!vm->isLoading());
        QVERIFY(server->requests().isEmpty());
    }

    void submitWhileLoadingDoesNothing()
    {
        // The delay keeps the first answer under way while the second question is submitted.
        FakeModelServer::Reply slow = FakeModelServer::responsesStream({"slow"}, 100);
        server->enqueue(slow);
        auto vm = makeSession();
        ChatProvider provider;
        vm->setPrompt(QStringLiteral("first"));
        vm->sendPrompt(&provider);
        // The second prompt is set only after loading has begun, so it really meets a running
        // request.
        QTRY_VERIFY(vm->isLoading());
        vm->setPrompt(QStringLiteral("second"));
        vm->sendPrompt(&provider);
        QTRY_VERIFY_WITH_TIMEOUT(!vm->isLoading(), 10'000);
        // One request and two bubbles at the end mean that the second question was dropped and not
        // queued for later.
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(vm->chatBubbles()->count(), 2);
    }

    void promptLimitCountsUserPerceivedCharacters_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("sent");
        const QString flag = QString::fromUtf8("🇫🇷"); // four code units, one character
        // 7499 letters and the flag make 7500 characters, although the string is 7503 code units
        // long. A limit on code units would refuse it.
        QTest::newRow("7500 with a flag") << QString(7499, 'a') + flag << true;
        // One letter more makes 7501 characters, the first length that is refused.
        QTest::newRow("7501 with a flag") << QString(7500, 'a') + flag << false;
        QTest::newRow("7500 plain") << QString(7500, 'b') << true;
        QTest::newRow("7501 plain") << QString(7501, 'b') << false;
    }

    // Checks both sides of the limit. Prompts within it get the server's standard answer, as
    // nothing is queued here.
    void promptLimitCountsUserPerceivedCharacters()
    {
        QFETCH(QString, prompt);
        QFETCH(bool, sent);
        auto vm = makeSession();
        ChatProvider provider;
        vm->setPrompt(prompt);
        // Loading goes on and off for a refused prompt too, so the same wait works although no
        // request is made.
        QVERIFY(sendAndWait(*vm, provider));
        QCOMPARE(server->requests().size(), sent ? 1 : 0);
        if (sent) {
            QCOMPARE(vm->chatBubbles()->count(), 2);
            return;
        }
        // The question stays, no answer bubble, nothing saved, the text kept for editing.
        QCOMPARE(vm->chatBubbles()->count(), 1);
        QVERIFY(!vm->chatBubbles()->last()->isResponse());
        QVERIFY(provider.fetchFailed());
        QCOMPARE(provider.errorMessage(), AnswerVM::promptTooLongMessage);
        QCOMPARE(vm->prompt(), prompt);
        QCOMPARE(store->count(), 0);
        QVERIFY(vm->didFinishGeneratingBubble());
    }

    // A request that fails with no text received must not leave an empty answer bubble behind, and
    // the question must stay ready to be sent again.
    void failureBeforeAnyTextLeavesOnlyTheQuestion()
    {
        server->enqueue(FakeModelServer::status(500, "down"));
        auto vm = makeSession();
        ChatProvider provider;
        vm->setPrompt(QStringLiteral("Why?"));
        QVERIFY(sendAndWait(*vm, provider));
        QCOMPARE(texts(*vm), QStringList{"Q:Why?"});
        QVERIFY(provider.fetchFailed());
        QCOMPARE(store->count(), 0);
        QCOMPARE(vm->prompt(), QStringLiteral("Why?")); // "Try Again" sends it again
        QCOMPARE(review->requests, 0);

        // Try Again: the question appears a second time.
        provider.setFetchFailed(false);
        // The prompt is not set again: the text still in the field is what gets sent. The reply is
        // the server's standard one, since the queue is empty.
        QVERIFY(sendAndWait(*vm, provider));
        QCOMPARE(texts(*vm), (QStringList{"Q:Why?", "Q:Why?", "A:Hello from the fake model."}));
    }

    void stoppingAfterSomeTextSavesThePartialAnswer()
    {
        FakeModelServer::Reply endless = FakeModelServer::responsesStream({"Partial"});
        // The last chunk is the one that completes the answer. Without it, and with a connection
        // that never ends, only the stop below can finish the request.
        endless.chunks.removeLast();
        endless.neverEnd = true;
        server->enqueue(endless);
        auto vm = makeSession();
        ChatProvider provider;
        vm->setPrompt(QStringLiteral("Long question"));
        vm->sendPrompt(&provider);
        // Stops only once the text has arrived; an earlier stop would leave no partial answer to
        // save.
        QTRY_COMPARE(provider.response(), QStringLiteral("Partial"));
        provider.cancelStreamTask();
        QTRY_VERIFY(!vm->isLoading());
        // The field is cleared after the save, which comes a little later than the end of loading,
        // hence the wait.
        QTRY_COMPARE(vm->prompt(), QString());
        QCOMPARE(texts(*vm), (QStringList{"Q:Long question", "A:Partial"}));
        QCOMPARE(store->fetchNewestFirst().first().response, std::optional<QString>("Partial"));
        QVERIFY(!provider.fetchFailed());
    }

    // What the student sees and what the history keeps, for every way an answer can end.
    void endingsDecideWhatIsShownAndSaved_data()
    {
        using Ending = FakeModelServer::Ending;
        // The expectations are separate columns because they do not move together: an incomplete
        // answer is marked and still saved, whereas a broken one is marked, raises the alert and
        // is not saved.
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<bool>("studentStops");
        QTest::addColumn<bool>("marked"); // the answer bubble says it was cut short
        QTest::addColumn<bool>("alert");  // "Something went wrong…" with Try Again
        QTest::addColumn<bool>("saved");
        QTest::newRow("completed") << Ending::Completed << false << false << false << true;
        // The model itself ended the answer early, so the half text is kept as an answer and there
        // is nothing to try again.
        QTest::newRow("incomplete") << Ending::Incomplete << false << true << false << true;
        QTest::newRow("connection closed early")
            << Ending::ClosedEarly << false << true << true << false;
        QTest::newRow("error event") << Ending::ErrorEvent << false << true << true << false;
        QTest::newRow("response.failed") << Ending::Failed << false << true << true << false;
        QTest::newRow("network error mid-stream")
            << Ending::NetworkError << false << true << true << false;
        // The ending named here has no effect, because the test removes the completing chunk. A
        // stop by the student leaves neither a mark nor an alert.
        QTest::newRow("student stop") << Ending::Completed << true << false << false << true;
    }

    // Lets the same two pieces of text arrive in every row, so that only the ending can make a
    // difference.
    void endingsDecideWhatIsShownAndSaved()
    {
        QFETCH(FakeModelServer::Ending, ending);
        QFETCH(bool, studentStops);
        QFETCH(bool, marked);
        QFETCH(bool, alert);
        QFETCH(bool, saved);
        // The text is "The first half" each time; the last argument decides what follows it.
        FakeModelServer::Reply reply =
            FakeModelServer::responsesStream({"The first ", "half"}, 0, ending);
        if (studentStops) {
            reply.chunks.removeLast(); // never completed: the student stops it
            reply.neverEnd = true;
        }
        server->enqueue(reply);
        auto vm = makeSession();
        ChatProvider provider;
        vm->setPrompt(QStringLiteral("Question"));
        vm->sendPrompt(&provider);
        if (studentStops) {
            // Waits for both pieces, so the stopped answer has the same text as in the other rows.
            QTRY_COMPARE(provider.response(), QStringLiteral("The first half"));
            provider.cancelStreamTask();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!vm->isLoading() && vm->didFinishGeneratingBubble(), 10'000);
        QTest::qWait(20); // the save's outcome is handled on the next turn of the loop

        // Shown: the text that arrived, whatever the ending.
        QCOMPARE(texts(*vm), (QStringList{"Q:Question", "A:The first half"}));
        QCOMPARE(vm->chatBubbles()->last()->isIncomplete(), marked);
        QCOMPARE(provider.fetchFailed(), alert);
        if (alert)
            QVERIFY(provider.errorMessage().startsWith(
                QStringLiteral("Something went wrong while generating your content. Please try "
                               "again.\n\nError: ")));
        else
            QVERIFY(provider.errorMessage().isEmpty());
        // Saved: a whole answer, one the model itself cut short, one the student stopped.
        QCOMPARE(store->count(), saved ? 1 : 0);
        if (saved)
            QCOMPARE(store->fetchNewestFirst().first().response,
                     std::optional<QString>(QStringLiteral("The first half")));
        // The prompt field keeps an unsaved question for Try Again.
        QCOMPARE(vm->prompt(), saved ? QString() : QStringLiteral("Question"));
        // The analytics event and the success signal go with a saved answer, not merely with a
        // shown one.
        QCOMPARE(analytics->sent.size(), saved ? 1 : 0);
        QCOMPARE(haptics->played.contains(Haptics::Kind::NotificationSuccess), saved);

        if (!alert)
            return;
        // Try Again asks the same question anew and keeps the marked half answer above.
        provider.setFetchFailed(false);
        QVERIFY(sendAndWait(*vm, provider));
        QCOMPARE(texts(*vm), (QStringList{"Q:Question", "A:The first half", "Q:Question",
                                          "A:Hello from the fake model."}));
        QVERIFY(!vm->chatBubbles()->last()->isIncomplete());
        // The half answer was never stored, so the retried exchange is the only record.
        QCOMPARE(store->count(), 1);
    }

    // The answer is cut short before its first word. Unlike after a server error, the empty bubble
    // stays, because it carries the mark; an answer without text is not saved.
    void answerCutShortBeforeAnyTextKeepsItsNote()
    {
        server->enqueue(
            FakeModelServer::responsesStream({}, 0, FakeModelServer::Ending::Incomplete));
        auto vm = makeSession();
        ChatProvider provider;
        vm->setPrompt(QStringLiteral("Question"));
        QVERIFY(sendAndWait(*vm, provider));
        QCOMPARE(texts(*vm), (QStringList{"Q:Question", "A:"}));
        QVERIFY(vm->chatBubbles()->last()->isIncomplete());
        QCOMPARE(store->count(), 0);
        QVERIFY(!provider.fetchFailed());
    }

    // Retry takes the question that belongs to the given answer and adds a new exchange at the
    // end, leaving the old one in place.
    void retryOnTheSecondAnswerAsksTheSecondQuestionAgain()
    {
        server->enqueue(FakeModelServer::responsesStream({"one"}));
        server->enqueue(FakeModelServer::responsesStream({"two"}));
        server->enqueue(FakeModelServer::responsesStream({"two again"}));
        auto vm = makeSession();
        ChatProvider provider;
        vm->setPrompt(QStringLiteral("first"));
        QVERIFY(sendAndWait(*vm, provider));
        vm->setPrompt(QStringLiteral("follow-up"));
        QVERIFY(sendAndWait(*vm, provider));
        // The bubbles are question, answer, question, answer, so index 3 is the second answer and
        // index 2 the question that is asked again.
        ChatBubble *secondAnswer = vm->chatBubbles()->at(3);
        vm->retry(secondAnswer, &provider);
        QTRY_VERIFY(vm->isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!vm->isLoading(), 10'000);
        QCOMPARE(texts(*vm), (QStringList{"Q:first", "A:one", "Q:follow-up", "A:two", "Q:follow-up",
                                          "A:two again"}));
        // The follow-up was sent alone, without the earlier turns.
        QCOMPARE(server->requests().at(1).json().value("input").toArray().size(), 2);
        // Both answers to the repeated question are stored: "one", "two" and "two again".
        QTRY_COMPARE(store->count(), 3);

        // Retry on the first bubble or a bubble not in the list does nothing.
        ChatBubble stranger(QStringLiteral("x"), true);
        vm->retry(&stranger, &provider);
        vm->retry(vm->chatBubbles()->at(0), &provider);
        // Gives a wrongly started request time to add bubbles; the count must still be the 6 from
        // before.
        QTest::qWait(50);
        QCOMPARE(vm->chatBubbles()->count(), 6);
    }

    // Regenerate asks the answer's question again as it was asked (its mode, the same
    // earlier turns): the request is byte for byte the first one, the new answer takes the
    // old one's place (and what followed), and both answers stay in the store.
    void regenerateAsksTheQuestionAsItWasAsked_data()
    {
        // "answer" is the index of the bubble to regenerate and "shown" the whole conversation
        // afterwards.
        QTest::addColumn<bool>("remember");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("last answer, remembered")
            << true << 3 << QStringList{"Q:first", "A:one", "Q:hint please", "A:again"};
        QTest::newRow("last answer, not remembered")
            << false << 3 << QStringList{"Q:first", "A:one", "Q:hint please", "A:again"};
        // Regenerating the answer at index 1 also removes the hint exchange behind it, so two of
        // the four bubbles remain.
        QTest::newRow("an earlier answer") << true << 1 << QStringList{"Q:first", "A:again"};
    }

    // Builds two exchanges, the second with a mode, checks the calls that must be ignored, then
    // regenerates one answer and compares its request with the original.
    void regenerateAsksTheQuestionAsItWasAsked()
    {
        QFETCH(bool, remember);
        QFETCH(int, answer);
        QFETCH(QStringList, shown);
        preferences->setValue(QStringLiteral("rememberConversation"), remember);
        server->enqueue(FakeModelServer::responsesStream({"one"}));
        server->enqueue(FakeModelServer::responsesStream({"two"}));
        server->enqueue(FakeModelServer::responsesStream({"again"}));
        auto vm = makeSession();
        ChatProvider provider;
        vm->setPrompt(QStringLiteral("first"));
        QVERIFY(sendAndWait(*vm, provider));
        // The mode is used up by the send below, so a regenerated second answer can only be right
        // if the mode was kept with the question.
        vm->setTutoringMode(TutoringMode::HintOnly);
        vm->setPrompt(QStringLiteral("hint please"));
        QVERIFY(sendAndWait(*vm, provider));

        // Not a question, not a bubble of this conversation: nothing happens.
        ChatBubble stranger(QStringLiteral("x"), true);
        vm->regenerate(&stranger, &provider);
        vm->regenerate(vm->chatBubbles()->at(0), &provider);
        // A valid answer but no provider to ask with: this call is ignored as well.
        vm->regenerate(vm->chatBubbles()->at(answer), nullptr);
        QTest::qWait(50);
        QCOMPARE(server->requests().size(), 2);

        QSignalSpy loading(vm.get(), &AnswerVM::isLoadingChanged);
        vm->regenerate(vm->chatBubbles()->at(answer), &provider);
        QTRY_VERIFY(loading.count() >= 2 && !vm->isLoading());
        QCOMPARE(texts(*vm), shown);
        QCOMPARE(server->requests().size(), 3);
        // The answer at index 1 came from request 0 and the one at index 3 from request 1.
        const int original = answer == 1 ? 0 : 1;
        QCOMPARE(server->requests().at(2).json(), server->requests().at(original).json());
        // The question sits just before its answer. It keeps its tag when the answer is replaced,
        // or stays without one if it was asked plainly.
        QCOMPARE(vm->chatBubbles()->at(answer - 1)->tag(),
                 answer == 3 ? QStringLiteral("Hint Only") : QString());
        // Replacing an answer on screen deletes nothing: two original records and the new one make
        // 3.
        QTRY_COMPARE(store->count(), 3);
        QVERIFY(vm->followUpsShown());
    }

    // Edit and Resend puts the question (and its mode) into the prompt field; sending it
    // replaces that exchange and the ones after it, with the turns before it as context.
    // The old records stay in the store.
    void editAndResendReplacesTheExchange_data()
    {
        // "question" is the index of the bubble to edit, "shown" the conversation after sending
        // and "sent" the input of that request.
        QTest::addColumn<int>("question");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("first question")
            << 0 << QStringList{"Q:edited", "A:three"} << QStringList{"system", "user:edited"};
        // The second "system" is the step-by-step instruction that came back with the question. It
        // stands between the earlier exchange and the edited text.
        QTest::newRow("second question")
            << 2 << QStringList{"Q:first", "A:one", "Q:edited", "A:three"}
            << QStringList{"system", "user:first", "assistant:one", "system", "user:edited"};
    }

    // Edits one of two questions and checks the state before sending, the conversation after it
    // and the request in between.
    void editAndResendReplacesTheExchange()
    {
        QFETCH(int, question);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, sent);
        preferences->setValue(QStringLiteral("rememberConversation"), true);
        server->enqueue(FakeModelServer::responsesStream({"one"}));
        server->enqueue(FakeModelServer::responsesStream({"two"}));
        server->enqueue(FakeModelServer::responsesStream({"three"}));
        auto vm = makeSession();
        ChatProvider provider;
        vm->setPrompt(QStringLiteral("first"));
        QVERIFY(sendAndWait(*vm, provider));
        vm->setTutoringMode(TutoringMode::StepByStep);
        vm->setPrompt(QStringLiteral("second"));
        QVERIFY(sendAndWait(*vm, provider));

        // An answer is no question to edit.
        vm->editAndResend(vm->chatBubbles()->at(1));
        QVERIFY(!vm->editingQuestion());
        // Created after the ignored call on the answer, so the count of 1 belongs to the real edit
        // alone.
        QSignalSpy focus(vm.get(), &AnswerVM::promptFocusRequested);
        vm->editAndResend(vm->chatBubbles()->at(question));
        QVERIFY(vm->editingQuestion());
        QCOMPARE(focus.count(), 1);
        QCOMPARE(vm->prompt(), question == 0 ? QStringLiteral("first") : QStringLiteral("second"));
        // The mode comes back with the question: the first was asked plainly, the second step by
        // step.
        QCOMPARE(vm->tutoringMode(),
                 question == 0 ? TutoringMode::Answer : TutoringMode::StepByStep);
        // Nothing changes on screen until it is sent.
        QCOMPARE(vm->chatBubbles()->count(), 4);
        // Replacing the text does not end the edit; only an empty field does, as the next test
        // shows.
        vm->setPrompt(QStringLiteral("edited"));
        QVERIFY(sendAndWait(*vm, provider));
        QVERIFY(!vm->editingQuestion());
        QCOMPARE(texts(*vm), shown);
        QStringList items;
        for (const QJsonValue &item : server->requests().at(2).json().value("input").toArray()) {
            const QString role = item["role"].toString();
            // System texts are reduced to their role, so the general message and the mode's
            // instruction both read "system".
            items.append(role == "system" ? role : role + u':' + item["content"].toString());
        }
        QCOMPARE(items, sent);
        // The two old records and the edited exchange; what was replaced on screen is still
        // stored.
        QTRY_COMPARE(store->count(), 3);
    }

    // Emptying the field gives the edit up: the next question is a new one at the end.
    void emptiedFieldEndsTheEdit()
    {
        // Two replies are enough, because giving up the edit sends nothing.
        server->enqueue(FakeModelServer::responsesStream({"one"}));
        server->enqueue(FakeModelServer::responsesStream({"two"}));
        auto vm = makeSession();
        ChatProvider provider;
        vm->setPrompt(QStringLiteral("first"));
        QVERIFY(sendAndWait(*vm, provider));
        vm->editAndResend(vm->chatBubbles()->at(0));
        QVERIFY(vm->editingQuestion());
        vm->setPrompt(QString());
        QVERIFY(!vm->editingQuestion());
        vm->setPrompt(QStringLiteral("new"));
        QVERIFY(sendAndWait(*vm, provider));
        // The first exchange is still there and the new one follows it. Had the edit stayed
        // active, "new" would have replaced it.
        QCOMPARE(texts(*vm), (QStringList{"Q:first", "A:one", "Q:new", "A:two"}));
    }

    // The records of one open conversation are linked by the id of its first record, which
    // carries none itself; follow-ups, chips, regenerated and edited exchanges all carry it.
    // A failed first exchange saves nothing, so the first saved one names it. Another screen
    // is another conversation.
    void recordsOfAConversationShareItsId()
    {
        // The replies in order: the failed first question, its retry, the second question, the
        // chip, the regenerated answer, the edited question and finally the other session.
        server->enqueue(FakeModelServer::status(500, "{}"));
        server->enqueue(FakeModelServer::responsesStream({"one"}));
        server->enqueue(FakeModelServer::responsesStream({"two"}));
        server->enqueue(FakeModelServer::responsesStream({"hint"}));
        server->enqueue(FakeModelServer::responsesStream({"two again"}));
        server->enqueue(FakeModelServer::responsesStream({"edited"}));
        server->enqueue(FakeModelServer::responsesStream({"alone"}));
        auto vm = makeSession();
        ChatProvider provider;
        vm->setPrompt(QStringLiteral("first"));
        QVERIFY(sendAndWait(*vm, provider));
        // Nothing was saved, so the conversation has no id yet.
        QCOMPARE(vm->conversationId(), std::nullopt);
        provider.setFetchFailed(false);
        // Created after the failed send, so it counts from zero: each request adds two changes,
        // giving 2 after the retry, 4 after the second question, 6 after the chip and 8 after
        // regenerating.
        QSignalSpy loading(vm.get(), &AnswerVM::isLoadingChanged);
        vm->tryAgain(&provider);
        QTRY_VERIFY(loading.count() >= 2 && !vm->isLoading());
        QTRY_COMPARE(store->count(), 1);
        const OVQuestion first = store->fetchNewestFirst().constFirst();
        QCOMPARE(first.conversationId, std::nullopt);
        // The session takes its id from the first saved record, while that record's own
        // conversation field stays empty.
        QCOMPARE(vm->conversationId(), first.id);

        vm->setPrompt(QStringLiteral("second"));
        QVERIFY(sendAndWait(*vm, provider));
        vm->askFollowUp(TutoringMode::HintOnly, &provider);
        QTRY_VERIFY(loading.count() >= 6 && !vm->isLoading());
        // Bubble 3 is the answer to "second"; regenerating it also takes the hint exchange off the
        // screen, though not out of the store.
        vm->regenerate(vm->chatBubbles()->at(3), &provider);
        QTRY_VERIFY(loading.count() >= 8 && !vm->isLoading());
        // Editing the very first question replaces the whole visible conversation, and still the
        // new record must join the same id.
        vm->editAndResend(vm->chatBubbles()->at(0));
        vm->setPrompt(QStringLiteral("first, edited"));
        QVERIFY(sendAndWait(*vm, provider));
        // Five records: "one", "two", "hint", "two again" and "edited". The failed request left
        // none.
        QTRY_COMPARE(store->count(), 5);
        for (const OVQuestion &record : store->fetchNewestFirst()) {
            if (record.id != first.id)
                QCOMPARE(record.conversationId, first.id);
        }
        // Looking up the first record's id returns that record together with the four that point
        // to it.
        QCOMPARE(store->fetchConversation(*first.id).size(), 5);

        // A new session with the same store and the same provider: the id belongs to the session,
        // so it is not passed on.
        auto another = makeSession();
        another->setPrompt(QStringLiteral("unrelated"));
        QVERIFY(sendAndWait(*another, provider));
        QTRY_COMPARE(store->count(), 6);
        QCOMPARE(store->fetchNewestFirst().constFirst().conversationId, std::nullopt);
        QCOMPARE(store->fetchNewestFirst().constFirst().prompt,
                 std::optional<QString>(QStringLiteral("unrelated")));
    }

    // A conversation continued from history: its records become the bubbles, the chips
    // show under its last answer, a follow-up carries its exchanges when the conversation is
    // remembered, and the new record carries the conversation's id. An id the store does
    // not know opens nothing.
    void continuedConversationGoesOn_data()
    {
        // "sent" is the full input of the question that is asked after reopening the conversation.
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("remembered")
            << true << QStringList{"system",    "user:Solve 2x = 8",      "assistant:x = 4",
                                   "user:Why?", "assistant:Divide by 2.", "user:And 3x = 9?"};
        QTest::newRow("not remembered") << false << QStringList{"system", "user:And 3x = 9?"};
    }

    // Writes the records straight into the store, reopens the conversation in a new session and
    // asks one more question.
    void continuedConversationGoesOn()
    {
        QFETCH(bool, remember);
        QFETCH(QStringList, sent);
        preferences->setValue(QStringLiteral("rememberConversation"), remember);
        OVQuestion first =
            OVQuestion::make(QStringLiteral("Solve 2x = 8"), QStringLiteral("x = 4"));
        // The times are set 30 seconds apart, so the order of the records does not depend on how
        // fast the test runs.
        first.createdAt = QDateTime::currentDateTimeUtc().addSecs(-120);
        QVERIFY(store->insert(first));
        OVQuestion other = OVQuestion::make(QStringLiteral("Unrelated"), QStringLiteral("Alone."));
        // This record lies between the two linked ones in time and must still stay out, as only
        // the id decides what belongs together.
        other.createdAt = QDateTime::currentDateTimeUtc().addSecs(-90);
        QVERIFY(store->insert(other));
        OVQuestion second =
            OVQuestion::make(QStringLiteral("Why?"), QStringLiteral("Divide by 2."));
        second.createdAt = QDateTime::currentDateTimeUtc().addSecs(-60);
        // Makes this the second exchange of the conversation; the first is recognised by its own
        // id.
        second.conversationId = first.id;
        QVERIFY(store->insert(second));

        auto unknown = makeSession();
        // One id is well formed but not in the store, the other is no id at all. Both must leave
        // the session empty.
        unknown->continueConversation(QUuid::createUuid().toString(QUuid::WithoutBraces));
        unknown->continueConversation(QStringLiteral("not an id"));
        QCOMPARE(unknown->chatBubbles()->count(), 0);
        QCOMPARE(unknown->conversationId(), std::nullopt);

        auto vm = makeSession();
        // The id is passed as text without braces and turned back into a UUID by the session.
        vm->continueConversation(first.id->toString(QUuid::WithoutBraces));
        QCOMPARE(texts(*vm),
                 (QStringList{"Q:Solve 2x = 8", "A:x = 4", "Q:Why?", "A:Divide by 2."}));
        QVERIFY(vm->followUpsShown());
        QCOMPARE(vm->conversationId(), first.id);

        server->enqueue(FakeModelServer::responsesStream({"x = 3"}));
        ChatProvider provider;
        vm->setPrompt(QStringLiteral("And 3x = 9?"));
        QVERIFY(sendAndWait(*vm, provider));
        QStringList items;
        for (const QJsonValue &item : server->requests().at(0).json().value("input").toArray()) {
            const QString role = item["role"].toString();
            items.append(role == "system" ? role : role + u':' + item["content"].toString());
        }
        QCOMPARE(items, sent);
        // Three records were inserted above, and the new answer makes 4.
        QTRY_COMPARE(store->count(), 4);
        const OVQuestion saved = store->fetchNewestFirst().constFirst();
        QCOMPARE(saved.prompt, std::optional<QString>(QStringLiteral("And 3x = 9?")));
        QCOMPARE(saved.conversationId, first.id);
        // The two old exchanges and the new one; the unrelated record is not counted.
        QCOMPARE(store->fetchConversation(*first.id).size(), 3);
    }

    // A question handed over from elsewhere goes out by itself after a short delay, without a call
    // to sendPrompt().
    void composedQuestionIsSentAfterADeferral()
    {
        auto vm = makeSession();
        ChatProvider provider;
        vm->startAnswering(QStringLiteral("Composed question"), QImage(), &provider);
        QCOMPARE(vm->chatBubbles()->count(), 0); // not yet: 0.2 s later
        QTRY_COMPARE(vm->chatBubbles()->count(), 2);
        QCOMPARE(vm->chatBubbles()->at(0)->text(), QStringLiteral("Composed question"));
    }

    // The field is filled during the delay. What the student typed wins, and the handed-over
    // question is dropped without a request.
    void composedQuestionIsNotSentWhenTheFieldHoldsText()
    {
        auto vm = makeSession();
        ChatProvider provider;
        vm->startAnswering(QStringLiteral("Composed question"), QImage(), &provider);
        vm->setPrompt(QStringLiteral("typed meanwhile"));
        // Twice the 0.2 s delay, so the postponed send would have happened by now.
        QTest::qWait(400);
        QCOMPARE(vm->chatBubbles()->count(), 0);
        QCOMPARE(vm->prompt(), QStringLiteral("typed meanwhile"));
        QVERIFY(server->requests().isEmpty());
    }

    // Shows that a successful save empties the field whatever it holds by then, and that the
    // record keeps the text that was actually sent.
    void successfulSaveClearsTextTypedWhileStreaming()
    {
        // The pauses between the three pieces leave time to change the field while the answer is
        // still coming in.
        server->enqueue(FakeModelServer::responsesStream({"a", "b", "c"}, 60));
        auto vm = makeSession();
        ChatProvider provider;
        vm->setPrompt(QStringLiteral("question"));
        vm->sendPrompt(&provider);
        QTRY_VERIFY(vm->isLoading());
        vm->setPrompt(QStringLiteral("typing the next one"));
        QTRY_VERIFY_WITH_TIMEOUT(!vm->isLoading(), 10'000);
        QTRY_COMPARE(vm->prompt(), QString());
        // The stored question is the one sent, not the field's later text.
        QCOMPARE(store->fetchNewestFirst().first().prompt, std::optional<QString>("question"));
    }

    // Follows the timer through a session: running at the start, stopped while idle, started again
    // by a request and stopped when that ends.
    void timerRunsOnlyWhileLoading()
    {
        // Long pauses between the pieces keep the request open long enough for at least one tick.
        server->enqueue(FakeModelServer::responsesStream({"x", "y"}, 700));
        auto vm = makeSession();
        QVERIFY(vm->timerActive());
        vm->stopTimerUnlessLoading();
        QVERIFY(!vm->timerActive());
        ChatProvider provider;
        // Connected only after the timer has been stopped, so the ticks counted belong to the
        // request.
        QSignalSpy ticks(vm.get(), &AnswerVM::timerTicked);
        vm->setPrompt(QStringLiteral("slow"));
        vm->sendPrompt(&provider);
        QTRY_VERIFY(vm->timerActive());
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!vm->isLoading(), 20'000);
        QVERIFY(!vm->timerActive());
    }

    void saveFailureIsLoggedAndKeepsThePrompt()
    {
        // The review prompt needs a window in the foreground.
        QWindow window;
        // Shown and active before the answer ends. Without such a window no review is requested,
        // as answeredQuestionIsSavedAndThePromptCleared() checks.
        window.show();
        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTemporaryDir other;
        // A folder under the name of the database file: SQLite cannot open it, so every save to
        // this store fails.
        QVERIFY(QDir().mkpath(other.filePath("blocked.sqlite")));
        // Declared before the session, so it is destroyed after it and the borrowed pointer stays
        // valid.
        PersistenceController broken(other.filePath("blocked.sqlite"));
        auto vm = makeSession();
        vm->setStore(&broken);
        ChatProvider provider;
        vm->setPrompt(QStringLiteral("question"));
        QVERIFY(sendAndWait(*vm, provider));
        QCOMPARE(vm->prompt(), QStringLiteral("question"));
        QCOMPARE(vm->chatBubbles()->count(), 2); // the answer stays on screen
        QVERIFY(!log.contains(QStringLiteral("✅ Saved Question")));
        QVERIFY(analytics->sent.isEmpty());
        QCOMPARE(review->requests, 1); // asked after the save attempt, whatever its outcome
    }

    // The answer is generated and saved as usual, which shows that only the haptic signal is left
    // out.
    void hapticsOffPlaysNothing()
    {
        preferences->setValue(QStringLiteral("hapticFeedback"), false);
        auto vm = makeSession();
        ChatProvider provider;
        vm->setPrompt(QStringLiteral("q"));
        QVERIFY(sendAndWait(*vm, provider));
        QCOMPARE(store->count(), 1);
        QVERIFY(haptics->played.isEmpty());
    }
};

// Starts a GUI application, which the window in saveFailureIsLoggedAndKeepsThePrompt() needs; the
// moc output follows because the class lives in a .cpp file.
QTEST_MAIN(TestAnswerSession)
#include "tst_answersession.moc"
