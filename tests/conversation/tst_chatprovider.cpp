/*
 * Runs ChatProvider against a model server inside the test process and checks what it sends, what
 * it makes of the reply and how it reports failures. init() starts a fresh FakeModelServer for
 * each test and installs a client that points to it. A test queues replies, calls fetch() and then
 * compares the provider's response, outcome and error message, the bubble and the logged lines.
 * Replies must be queued before the request starts; with none queued, the server answers with a
 * stock Responses stream. Everything runs through the event loop, so results are read after
 * fetch() returns or with the QTRY macros.
 */
#include "conversation/ChatProvider.h"
#include "conversation/ChatRequest.h"
#include "conversation/SystemMessage.h"
#include "fakes/FakeAiClient.h"
#include "fakes/FakeModelServer.h"
#include "fakes/TestEnvironment.h"
#include "platform/ConsoleLog.h"
#include "platform/FreedMemory.h"
#include "shared/ChatBubble.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;

namespace {
// These texts end in "Error: ", and the tests append the reply's body or a description to get the
// complete message. The wording is compared letter by letter, so a changed text in the provider
// has to be changed here too.
const QString kServersPrefix = QStringLiteral("Our servers are having issues right now. Check the "
                                              "status page or try again shortly.\n\nError: ");
const QString kCouldNotProcess = QStringLiteral(
    "We couldn't process your request right now. Please try again later.\n\nError: ");
const QString kTooMany =
    QStringLiteral("You're sending too many requests. Please wait and try again later.\n\nError: ");
// Expected for 401 alone; 403 gets kCouldNotProcess.
const QString kAuth =
    QStringLiteral("Authentication failed. Please log in again or contact support.\n\nError: ");
const QString kSomethingWrong = QStringLiteral(
    "Something went wrong while generating your content. Please try again.\n\nError: ");
// Goes together with needsModelSettings(): the request could not be sent because the connection's
// settings are missing or unusable.
const QString kModelNotConnected =
    QStringLiteral("No model is connected, or its connection is not complete. Open Model "
                   "Settings to connect one.\n\nError: ");
} // namespace

class TestChatProvider : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeModelServer> server;
    // Lines caught by the sink that init() sets. Several tests compare the complete list, so one
    // additional log line from the provider makes them fail.
    QStringList log;

    // Runs one request to the end and returns once the provider says it has.
    bool fetch(ChatProvider &provider, const QString &prompt, ChatBubble *bubble = nullptr,
               int timeoutMs = 10'000)
    {
        // The completion callback sets this flag while qWaitFor() runs the event loop, which the
        // network traffic needs to make progress. The result is false if the time runs out first,
        // and callers wrap the call in QVERIFY to stop there.
        bool done = false;
        provider.fetchResponse(prompt, bubble, [&done] { done = true; });
        return QTest::qWaitFor([&done] { return done; }, timeoutMs);
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test calls init() before every test function and every data row, so no settings,
        // queued replies or log lines carry over.
        TestEnvironment::reset();
        server = std::make_unique<FakeModelServer>();
        // The server listens before its address is handed to the client below.
        QVERIFY(server->listen());
        auto client = std::make_shared<FakeAiClient>(server->baseUrl());
        AiClientConfiguration configuration;
        configuration.useStableClientIdentifier = true;
        client->configure(configuration);
        // Replaces whatever client is installed. Tests that need another one install it again
        // before they create their provider.
        Services::install<AiClient>(client);
        log.clear();
        ConsoleLog::setSink([this](const QString &line) { log.append(line); });
    }

    void cleanup()
    {
        // The sink captures this object and writes to log, so it is taken out before anything else
        // is torn down.
        ConsoleLog::setSink({});
        server.reset();
        Services::clear();
    }

    void streamsTheAnswerIntoResponseAndBubble()
    {
        // The last argument is the pause between chunks in milliseconds, so the deltas arrive
        // separately and the bubble can be seen growing.
        server->enqueue(
            FakeModelServer::responsesStream({"## Pythagoras\n\n", "a² + b² ", "= c²"}, 5));
        ChatProvider provider;
        ChatBubble bubble(QString(), true);
        // Records the text at every change, which shows the order and number of updates and not
        // just the final text.
        QStringList bubbleTexts;
        connect(&bubble, &ChatBubble::textChanged, this,
                [&] { bubbleTexts.append(bubble.text()); });
        QVERIFY(fetch(provider, QStringLiteral("What is the theorem?"), &bubble));

        QCOMPARE(provider.response(), QStringLiteral("## Pythagoras\n\na² + b² = c²"));
        QCOMPARE(bubble.text(), provider.response());
        // The bubble grew in place, one delta at a time.
        QCOMPARE(bubbleTexts, (QStringList{"## Pythagoras\n\n", "## Pythagoras\n\na² + b² ",
                                           "## Pythagoras\n\na² + b² = c²"}));
        // A finished answer must leave neither the failure flag nor a message, since those two
        // raise the alert.
        QVERIFY(!provider.fetchFailed());
        QVERIFY(provider.errorMessage().isEmpty());
    }

    void sendsTheResponsesRequestFieldByField()
    {
        ChatProvider provider;
        // Spaces at both ends and a line break inside, so trimming or normalising anywhere on the
        // way would show in the comparison further down.
        const QString prompt = QStringLiteral("  Solve 2x + 3 = 7\n(show steps)  ");
        QVERIFY(fetch(provider, prompt));
        QCOMPARE(server->requests().size(), 1);
        const FakeModelServer::Request &request = server->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/v1/responses"));
        // The partial key travels in a header of its own, and no authorization header may be sent
        // beside it.
        QCOMPARE(request.headers.value("x-owlvana-partial-key"),
                 TestEnvironment::partialKey.toUtf8());
        QVERIFY(!request.headers.value("x-owlvana-client-id").isEmpty());
        QVERIFY(!request.headers.contains("authorization"));

        const QJsonObject body = request.json();
        // keys() returns the names sorted, so the expected list is alphabetical. Comparing the
        // full list also catches a field that was added by mistake.
        QCOMPARE(body.keys(),
                 (QStringList{"input", "max_output_tokens", "model", "stream", "tools"}));
        QCOMPARE(body.value("model").toString(), QStringLiteral("gpt-5.4-mini"));
        QCOMPARE(body.value("max_output_tokens").toInt(), 10000);
        QCOMPARE(body.value("stream").toBool(), true);
        const QJsonArray input = body.value("input").toArray();
        // The system message comes first and the prompt second; the indexes below depend on that
        // order.
        QCOMPARE(input.size(), 2);
        QCOMPARE(input[0].toObject().value("role").toString(), QStringLiteral("system"));
        QCOMPARE(input[0].toObject().value("content").toString(), systemMessage());
        QCOMPARE(input[0].toObject().value("type").toString(), QStringLiteral("message"));
        QCOMPARE(input[1].toObject().value("role").toString(), QStringLiteral("user"));
        // Sent exactly as given: not trimmed.
        QCOMPARE(input[1].toObject().value("content").toString(), prompt);
        const QJsonArray tools = body.value("tools").toArray();
        QCOMPARE(tools.size(), 1);
        // The tool is compared as a complete object, so an additional or missing option fails as
        // well.
        QCOMPARE(tools[0].toObject(),
                 (QJsonObject{{"type", "web_search"}, {"search_context_size", "medium"}}));
    }

    void requestLayoutForEveryModelType_data()
    {
        // One row per model type. responses selects the endpoint, withSystem says whether a system
        // message precedes the prompt, and tokens is the expected output limit.
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("responses");
        QTest::addColumn<bool>("withSystem");
        QTest::addColumn<int>("tokens");
        QTest::newRow("gpt4o") << "gpt4o" << false << true << 4096;
        // The o3 and o4 rows are the two without a system message: their request holds the user's
        // prompt alone.
        QTest::newRow("openAIo3") << "openAIo3" << false << false << 10000;
        QTest::newRow("openAIo4") << "openAIo4" << false << false << 10000;
        QTest::newRow("gpt41") << "gpt41" << false << true << 10000;
        // The one type here that goes to /v1/responses. For it the test compares the path, the
        // model and the token limit, then returns.
        QTest::newRow("gpt4oSearch") << "gpt4oSearch" << true << true << 10000;
        QTest::newRow("grok3Mini") << "grok3Mini" << false << true << 10000;
        QTest::newRow("grok3") << "grok3" << false << true << 10000;
    }

    void requestLayoutForEveryModelType()
    {
        QFETCH(QString, type);
        QFETCH(bool, responses);
        QFETCH(bool, withSystem);
        QFETCH(int, tokens);
        AIModel model = configuredModel();
        // The result is dereferenced without a check, so the first column must hold raw values
        // that modelTypeFromRawValue() knows.
        model.type = *modelTypeFromRawValue(type);
        model.modelID = QStringLiteral("model-under-test");
        // The server's stock reply is a Responses stream, which a chat request could not read, so
        // the chat types need a reply of their own.
        if (!responses)
            server->enqueue(FakeModelServer::chatStream({"ok"}));

        ChatProvider provider;
        provider.setModel(model);
        QVERIFY(fetch(provider, QStringLiteral("Q")));
        QCOMPARE(provider.response(),
                 responses ? QStringLiteral("Hello from the fake model.") : QStringLiteral("ok"));
        const FakeModelServer::Request request = server->requests().first();
        const QJsonObject body = request.json();
        QCOMPARE(body.value("model").toString(), QStringLiteral("model-under-test"));
        if (responses) {
            QCOMPARE(request.path, QByteArray("/v1/responses"));
            QCOMPARE(body.value("max_output_tokens").toInt(), tokens);
            return;
        }
        QCOMPARE(request.path, QByteArray("/v1/chat/completions"));
        QCOMPARE(body.keys(),
                 (QStringList{"max_completion_tokens", "messages", "model", "stream"}));
        // The chat interface names this field max_completion_tokens, the Responses interface
        // max_output_tokens; the value follows the model type.
        QCOMPARE(body.value("max_completion_tokens").toInt(), tokens);
        const QJsonArray messages = body.value("messages").toArray();
        // With a system message there are two entries and the prompt is the second; without one
        // the prompt is both first and last. Using last() below covers both cases.
        QCOMPARE(messages.size(), withSystem ? 2 : 1);
        if (withSystem)
            QCOMPARE(messages[0].toObject(),
                     (QJsonObject{{"role", "system"}, {"content", systemMessage()}}));
        QCOMPARE(messages.last().toObject(), (QJsonObject{{"role", "user"}, {"content", "Q"}}));
    }

    void unsuccessfulStatusBecomesTheStudentsMessage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // The status picks the opening text and the body is appended unchanged: 429 with "rate
        // limited" gives kTooMany followed by "rate limited".
        QTest::newRow("429") << 429 << QByteArray("rate limited") << kTooMany + "rate limited";
        QTest::newRow("500") << 500 << QByteArray("boom") << kServersPrefix + "boom";
        QTest::newRow("503") << 503 << QByteArray("down") << kServersPrefix + "down";
        QTest::newRow("401") << 401 << QByteArray("bad key") << kAuth + "bad key";
        QTest::newRow("403") << 403 << QByteArray("forbidden") << kCouldNotProcess + "forbidden";
        // A JSON body is not parsed for a message; the student sees it as it came.
        QTest::newRow("400") << 400 << QByteArray("{\"error\":{}}")
                             << kCouldNotProcess + "{\"error\":{}}";
        // With no body the message ends right after "Error: ", with no filler text.
        QTest::newRow("empty body") << 500 << QByteArray() << kServersPrefix;
    }

    void unsuccessfulStatusBecomesTheStudentsMessage()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        server->enqueue(FakeModelServer::status(status, body));
        ChatProvider provider;
        // Attached before the request, so it shows that the flag is raised exactly once for a
        // failed reply.
        QSignalSpy failed(&provider, &ChatProvider::fetchFailedChanged);
        QVERIFY(fetch(provider, QStringLiteral("Q")));
        QCOMPARE(provider.errorMessage(), message);
        QVERIFY(provider.fetchFailed());
        QCOMPARE(failed.count(), 1);
        // The body of a failed reply goes into the error message and must not appear as an answer.
        QVERIFY(provider.response().isEmpty());
        // The log has the bare status and body, for example "Received 429 with body: rate
        // limited", without the student's wording.
        QVERIFY(log.contains(QStringLiteral("Received %1 with body: ").arg(status) +
                             QString::fromUtf8(body)));
    }

    void noConnectionIsSomethingWentWrong()
    {
        // A port nobody listens on.
        QTcpServer probe;
        // Without a port argument the system picks a free one. Once the probe is closed, a
        // connection to that port is refused.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QUrl closed(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
        probe.close();
        // Takes the place of the client from init(), so the running fake server is not contacted.
        Services::install<AiClient>(std::make_shared<FakeAiClient>(closed));

        ChatProvider provider;
        QVERIFY(fetch(provider, QStringLiteral("Q")));
        QVERIFY(provider.fetchFailed());
        // Only the opening is fixed. The rest comes from the network layer and differs between
        // platforms, so the next check merely asks that there is some.
        QVERIFY2(provider.errorMessage().startsWith(kSomethingWrong),
                 qPrintable(provider.errorMessage()));
        QVERIFY(provider.errorMessage().size() >
                kSomethingWrong.size()); // the platform's description
        QVERIFY(log.first().startsWith(QStringLiteral("Streaming error: ")));
    }

    void cancelAfterSomeTextKeepsThePartialAnswerWithoutAlert()
    {
        FakeModelServer::Reply endless = FakeModelServer::responsesStream({"Partial ", "answer"});
        // Keeps the connection open after the last chunk, so nothing but the cancel below can end
        // this request in time.
        endless.neverEnd = true;
        endless.chunks.removeLast(); // no "completed": the stream just stays open
        server->enqueue(endless);
        ChatProvider provider;
        ChatBubble bubble(QString(), true);
        bool done = false;
        provider.fetchResponse(QStringLiteral("Q"), &bubble, [&done] { done = true; });
        // Both deltas must have arrived before the cancel; otherwise the partial text would depend
        // on timing.
        QTRY_COMPARE(provider.response(), QStringLiteral("Partial answer"));
        QVERIFY(provider.isStreaming());
        provider.cancelStreamTask();
        // The completion callback runs after a cancel too, possibly in a later turn of the event
        // loop. A caller waiting for it is not left hanging.
        QTRY_VERIFY(done);
        QCOMPARE(provider.response(), QStringLiteral("Partial answer"));
        QCOMPARE(bubble.text(), QStringLiteral("Partial answer"));
        // A cancel takes the same path as a stream error, as the log shows, but must not raise the
        // alert.
        QVERIFY(!provider.fetchFailed());
        QVERIFY(provider.errorMessage().isEmpty());
        QCOMPARE(log,
                 (QStringList{"Streaming error: cancelled", "Request was cancelled by the user"}));
    }

    void waitLimitEndsASilentStream()
    {
        FakeModelServer::Reply silent = FakeModelServer::responsesStream({"start"});
        silent.chunks = silent.chunks.mid(0, 2); // created, in progress; then nothing
        silent.neverEnd = true;
        server->enqueue(silent);
        ChatProvider provider;
        // Far below the 10 seconds that fetch() waits, so it is the provider that ends the request
        // and not the test's own timeout.
        provider.setWaitLimit(300ms);
        QVERIFY(fetch(provider, QStringLiteral("Q")));
        QVERIFY(provider.fetchFailed());
        QCOMPARE(provider.errorMessage(),
                 kSomethingWrong + QStringLiteral("The request timed out."));
    }

    void waitLimitIsAboutSilenceNotTotalLength()
    {
        // Five chunks 150 ms apart take longer than the 400 ms limit, but none is late.
        server->enqueue(FakeModelServer::responsesStream({"a", "b", "c", "d", "e"}, 150));
        ChatProvider provider;
        // Passes only if each arriving chunk restarts the wait: the gaps add up to about 750 ms,
        // which a limit on the total time would cut off.
        provider.setWaitLimit(400ms);
        QVERIFY(fetch(provider, QStringLiteral("Q"), nullptr, 20'000));
        QVERIFY(!provider.fetchFailed());
        QCOMPARE(provider.response(), QStringLiteral("abcde"));
    }

    void twoRequestsInARowStartFromEmpty()
    {
        // Replies are served in the order they are queued: the first request gets the 500, the
        // second the stream.
        server->enqueue(FakeModelServer::status(500, "first failed"));
        server->enqueue(FakeModelServer::responsesStream({"second"}));
        ChatProvider provider;
        QVERIFY(fetch(provider, QStringLiteral("one")));
        QVERIFY(provider.fetchFailed());
        QSignalSpy responseSpy(&provider, &ChatProvider::responseChanged);
        QVERIFY(fetch(provider, QStringLiteral("two")));
        // The answer is just the new text, with nothing kept from the request before.
        QCOMPARE(provider.response(), QStringLiteral("second"));
        // The failure text stays until the next failure; the screen resets the flag.
        QCOMPARE(provider.errorMessage(), kServersPrefix + "first failed");
        QCOMPARE(server->requests().size(), 2);

        server->enqueue(FakeModelServer::responsesStream({"third"}));
        QVERIFY(fetch(provider, QStringLiteral("three")));
        // Now after a successful answer: "third" replaces "second" and is not appended to it.
        QCOMPARE(provider.response(), QStringLiteral("third"));
    }

    void nonTextEventsChangeNothing()
    {
        // No deltas at all, so whatever changes the response or the bubble must come from the
        // events added below.
        FakeModelServer::Reply reply = FakeModelServer::responsesStream({});
        // Events of kinds this app does not know, before the end.
        reply.chunks.insert(
            reply.chunks.size() - 1,
            {0, FakeModelServer::sseEvent("response.output_text.annotation.added",
                                          {{"type", "response.output_text.annotation.added"}})});
        // Inserting at size() - 1 puts the event just before the closing one, so it is read while
        // the answer is still open.
        reply.chunks.insert(reply.chunks.size() - 1,
                            {0, FakeModelServer::sseEvent("response.future_kind",
                                                          {{"type", "response.future_kind"}})});
        server->enqueue(reply);
        ChatProvider provider;
        // Starts with a text of its own, which shows that a request neither clears the bubble nor
        // writes an empty answer into it.
        ChatBubble bubble(QStringLiteral("untouched"), true);
        QSignalSpy responseSpy(&provider, &ChatProvider::responseChanged);
        QVERIFY(fetch(provider, QStringLiteral("Q"), &bubble));
        QVERIFY(provider.response().isEmpty());
        QCOMPARE(bubble.text(), QStringLiteral("untouched"));
        // The response was empty already, so even starting over from empty must not be announced.
        QCOMPARE(responseSpy.count(), 0);
        QVERIFY(!provider.fetchFailed());
    }

    void finishedAnswerIsHeldOnceWithoutSpareRoom()
    {
        QStringList pieces;
        // Many short pieces make the string grow again and again, which normally leaves spare
        // capacity at the end.
        for (int i = 0; i < 500; ++i)
            pieces.append(QStringLiteral("step %1; ").arg(i));
        server->enqueue(FakeModelServer::responsesStream(pieces));
        ChatProvider provider;
        ChatBubble bubble(QString(), true);
        QSignalSpy textSpy(&bubble, &ChatBubble::textChanged);
        QVERIFY(fetch(provider, QStringLiteral("Q"), &bubble));
        // Equal text would also hold for two separate copies. The pointer comparison that follows
        // tells them apart: QString shares its buffer between copies until one is changed, and
        // constData() does not detach it.
        QCOMPARE(bubble.text(), pieces.join(QString()));
        // One buffer of the answer's own size, not one per holder or the growth slack.
        QCOMPARE(bubble.text().constData(), provider.response().constData());
        // Capacity equal to size means the slack left by appending has been given back. As the
        // buffer is shared, this holds for the bubble too.
        QCOMPARE(provider.response().capacity(), provider.response().size());
        // Tightening the storage is not a change the screen redraws for.
        QCOMPARE(textSpy.count(), pieces.size());
    }

    void chatChunksWithoutContentStillUpdateTheBubble()
    {
        server->enqueue(FakeModelServer::chatStream({"Hi", " there"}));
        AIModel model = configuredModel();
        // This type uses the chat interface, matching the reply queued above.
        model.type = ModelType::gpt4o;
        ChatProvider provider;
        provider.setModel(model);
        ChatBubble bubble(QString(), true);
        // Counts announcements, not changes of text: chunks without content announce the response
        // as well, whereas events without text on the Responses interface do not.
        QSignalSpy responseSpy(&provider, &ChatProvider::responseChanged);
        QVERIFY(fetch(provider, QStringLiteral("Q"), &bubble));
        QCOMPARE(provider.response(), QStringLiteral("Hi there"));
        // role chunk, two deltas, the finish chunk: four chunks, [DONE] is no chunk.
        QCOMPARE(responseSpy.count(), 4);
        QCOMPARE(bubble.text(), QStringLiteral("Hi there"));
    }

    void badEventDataIsSkippedAndSplitCharactersComeOutWhole()
    {
        QByteArray stream;
        // A complete event whose data is not JSON. It must be dropped without ending the stream.
        stream += "data: this is not json\n\n";
        // Valid JSON under a known event name, but an array where an object is needed.
        stream += "event: response.output_text.delta\ndata: [1,2,3]\n\n";
        // The closing brace is missing, so a delta with the right name and type still has to be
        // skipped as unreadable.
        stream +=
            "event: response.output_text.delta\ndata: {\"type\":\"response.output_text.delta\"\n\n";
        // Ends with a single newline, so it stands directly in front of the good event. Skipping
        // this line must not lose the event after it.
        stream += "garbage without colon\n";
        // In UTF-8, Ω, ç and é take two bytes, ≈ and √ three and the owl four. The owl cannot fit
        // into one three-byte piece, so bytes have to be held back until the character is
        // complete.
        stream += FakeModelServer::sseEvent("response.output_text.delta",
                                            {{"type", "response.output_text.delta"},
                                             {"delta", QString::fromUtf8("Ω≈ç√ 🦉 é")}});
        stream += FakeModelServer::sseEvent("response.completed", {{"type", "response.completed"}});
        FakeModelServer::Reply reply;
        // Three-byte pieces, 10 ms apart: every multi-byte character arrives cut.
        reply.chunks = FakeModelServer::split(stream, 3, 2);
        server->enqueue(reply);
        ChatProvider provider;
        QVERIFY(fetch(provider, QStringLiteral("Q")));
        QCOMPARE(provider.response(), QString::fromUtf8("Ω≈ç√ 🦉 é"));
        QVERIFY(!provider.fetchFailed());
    }

    void dropMidStreamKeepsTextAndAlerts()
    {
        FakeModelServer::Reply reply = FakeModelServer::responsesStream({"Half ", "an answer"});
        // Takes off the last four chunks. Both deltas remain, as the expected response shows, but
        // the event that completes the answer is gone.
        reply.chunks = reply.chunks.mid(0, reply.chunks.size() - 4);
        reply.dropMidStream = true;
        server->enqueue(reply);
        ChatProvider provider;
        QVERIFY(fetch(provider, QStringLiteral("Q")));
        QCOMPARE(provider.response(), QStringLiteral("Half an answer"));
        // Text that has arrived does not turn a broken connection into a success: the answer is
        // kept and the alert is raised as well.
        QVERIFY(provider.fetchFailed());
        QVERIFY(provider.errorMessage().startsWith(kSomethingWrong));
    }

    void longAnswersArriveWholeUpToTheLimit_data()
    {
        QTest::addColumn<int>("extra");
        QTest::addColumn<bool>("accepted");
        // The limit itself is still allowed, so the comparison in the provider must not be off by
        // one.
        QTest::newRow("exactly the limit") << 0 << true;
        QTest::newRow("one character past it") << 1 << false;
    }

    void longAnswersArriveWholeUpToTheLimit()
    {
        QFETCH(int, extra);
        QFETCH(bool, accepted);
        // One piece is 1000 characters long, which keeps the number of events small for a long
        // answer.
        const QString piece = QStringLiteral("0123456789").repeated(100);
        // Integer division: the pieces add up to exactly the limit as long as maxAnswerLength is a
        // multiple of 1000. Another value would make the first row fall short of it.
        QStringList deltas(ChatProvider::maxAnswerLength / piece.size(), piece);
        if (extra > 0)
            deltas.append(QString(extra, 'x'));
        server->enqueue(FakeModelServer::responsesStream(deltas));
        ChatProvider provider;
        ChatBubble bubble(QString(), true);
        // Allows a minute instead of the usual 10 seconds because of the amount of text.
        QVERIFY(fetch(provider, QStringLiteral("Q"), &bubble, 60'000));
        // The same size in both rows: the text is kept up to the limit and the one character past
        // it is not added.
        QCOMPARE(provider.response().size(), ChatProvider::maxAnswerLength);
        QCOMPARE(provider.fetchFailed(), !accepted);
        // An answer that was cut off is marked in the bubble, so it does not pass for a complete
        // one.
        QCOMPARE(bubble.isIncomplete(), !accepted);
        if (accepted) {
            QCOMPARE(provider.outcome(), ChatProvider::Outcome::Completed);
            return;
        }
        QCOMPARE(provider.outcome(), ChatProvider::Outcome::Failed);
        QCOMPARE(provider.errorMessage(), kSomethingWrong + ChatProvider::answerTooLongDescription);
        QCOMPARE(log.last(),
                 QStringLiteral("Streaming error: ") + ChatProvider::answerTooLongDescription);
        // The rest of the stream is not read: the connection is let go.
        QTRY_COMPARE(server->openConnections(), 0);
    }

    // Only the interface's own word ends an answer; anything else before it is a failure
    // that keeps the text, marks the bubble and raises the alert.
    void streamEndings_data()
    {
        using Ending = FakeModelServer::Ending;
        using Outcome = ChatProvider::Outcome;
        QTest::addColumn<bool>("chat");
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<Outcome>("outcome");
        // An empty value means no alert and nothing logged. "*" means that the text comes from the
        // platform, so only its opening and its presence are checked.
        QTest::addColumn<QString>("failure"); // the description after "Error: ", or none
        // Both interfaces give the same description when the connection closes cleanly but without
        // the word that ends the answer.
        const QString endedEarly =
            QStringLiteral("The connection closed before the answer was complete.");
        QTest::newRow("responses completed")
            << false << Ending::Completed << Outcome::Completed << QString();
        // Incomplete is an ending the server states itself: the bubble is marked, but there is no
        // alert and no log line.
        QTest::newRow("responses incomplete")
            << false << Ending::Incomplete << Outcome::Incomplete << QString();
        QTest::newRow("responses closed early")
            << false << Ending::ClosedEarly << Outcome::Failed << endedEarly;
        QTest::newRow("responses error event")
            << false << Ending::ErrorEvent << Outcome::Failed
            << QStringLiteral("The server had an error while processing your request.");
        QTest::newRow("responses failed") << false << Ending::Failed << Outcome::Failed
                                          << QStringLiteral("The model failed to finish.");
        QTest::newRow("responses network error")
            << false << Ending::NetworkError << Outcome::Failed << QStringLiteral("*");
        QTest::newRow("chat finish reason and done")
            << true << Ending::Completed << Outcome::Completed << QString();
        // A finish reason without [DONE] completes the answer, and so does [DONE] without a finish
        // reason in the row below. Either one is enough.
        QTest::newRow("chat finish reason only")
            << true << Ending::FinishReasonOnly << Outcome::Completed << QString();
        QTest::newRow("chat done only")
            << true << Ending::DoneOnly << Outcome::Completed << QString();
        QTest::newRow("chat closed early")
            << true << Ending::ClosedEarly << Outcome::Failed << endedEarly;
        // The chat interface reports the error as a chunk inside the stream, and its own text
        // becomes the description.
        QTest::newRow("chat error chunk") << true << Ending::ErrorEvent << Outcome::Failed
                                          << QStringLiteral("The model is overloaded.");
        QTest::newRow("chat network error")
            << true << Ending::NetworkError << Outcome::Failed << QStringLiteral("*");
    }

    void streamEndings()
    {
        QFETCH(bool, chat);
        QFETCH(FakeModelServer::Ending, ending);
        QFETCH(ChatProvider::Outcome, outcome);
        QFETCH(QString, failure);
        const QStringList deltas{"Half ", "an ", "answer"};
        ChatProvider provider;
        if (chat) {
            AIModel model = configuredModel();
            // gpt41 goes to the chat interface; without setModel() the configured model uses the
            // Responses interface. The queued reply has to match.
            model.type = ModelType::gpt41;
            provider.setModel(model);
            server->enqueue(FakeModelServer::chatStream(deltas, 0, ending));
        } else {
            server->enqueue(FakeModelServer::responsesStream(deltas, 0, ending));
        }
        ChatBubble bubble(QString(), true);
        QVERIFY(fetch(provider, QStringLiteral("Q"), &bubble));

        QCOMPARE(provider.outcome(), outcome);
        // Whatever arrived stays in the answer and on screen.
        QCOMPARE(provider.response(), QStringLiteral("Half an answer"));
        QCOMPARE(bubble.text(), provider.response());
        // The mark in the bubble is set for Incomplete and for Failed, the alert only for Failed.
        QCOMPARE(bubble.isIncomplete(), outcome == ChatProvider::Outcome::Incomplete ||
                                            outcome == ChatProvider::Outcome::Failed);
        QCOMPARE(provider.fetchFailed(), outcome == ChatProvider::Outcome::Failed);
        if (failure.isEmpty()) {
            QVERIFY(provider.errorMessage().isEmpty());
            QVERIFY(log.isEmpty());
        } else if (failure == QLatin1String("*")) {
            // The platform's own description of the broken connection.
            QVERIFY(provider.errorMessage().size() > kSomethingWrong.size());
            QVERIFY(provider.errorMessage().startsWith(kSomethingWrong));
        } else {
            QCOMPARE(provider.errorMessage(), kSomethingWrong + failure);
            // The complete list is compared, so a failure must be logged once and not again when
            // the request finishes.
            QCOMPARE(log, QStringList{QStringLiteral("Streaming error: ") + failure});
        }
    }

    void anIncompleteAnswerBeforeAnyTextIsStillMarked()
    {
        // No delta arrives, so the mark cannot depend on a change of the bubble's text.
        server->enqueue(
            FakeModelServer::responsesStream({}, 0, FakeModelServer::Ending::Incomplete));
        ChatProvider provider;
        ChatBubble bubble(QString(), true);
        QVERIFY(fetch(provider, QStringLiteral("Q"), &bubble));
        QCOMPARE(provider.outcome(), ChatProvider::Outcome::Incomplete);
        QVERIFY(provider.response().isEmpty());
        QVERIFY(bubble.isIncomplete());
        // Incomplete is no failure, even when there is nothing to show.
        QVERIFY(!provider.fetchFailed());
    }

    void memoryIsReturnedOnlyWhileTheProviderLives()
    {
        // A finished stream hands its memory back once it is deleted...
        auto provider = std::make_unique<ChatProvider>();
        // The counter is read before the request and compared as a difference, since earlier tests
        // in this process may have raised it.
        int before = FreedMemory::releasesRequested();
        QVERIFY(fetch(*provider, QStringLiteral("Q")));
        // Waits, because the release happens after the completion callback, in a later turn of the
        // event loop.
        QTRY_COMPARE(FreedMemory::releasesRequested(), before + 1);

        // ...but nothing deferred outlives the provider that asked for it.
        before = FreedMemory::releasesRequested();
        QVERIFY(fetch(*provider, QStringLiteral("Q")));
        // Deleted straight after fetch() returns, while the release is still pending. The
        // provider's end must cancel it.
        provider.reset();
        // Gives a release that was left behind time to run, so that the comparison below would
        // notice it.
        QTest::qWait(100);
        QCOMPARE(FreedMemory::releasesRequested(), before);
    }

    void responseAccumulatesWithoutABubble()
    {
        ChatProvider provider;
        // Without a bubble the text must still collect in the provider, so nothing on the way may
        // rely on having one.
        QVERIFY(fetch(provider, QStringLiteral("Q"), nullptr));
        QCOMPARE(provider.response(), QStringLiteral("Hello from the fake model."));
    }

    void missingConfigurationFailsTheRequestClearly_data()
    {
        QTest::addColumn<QString>("relay");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("description");
        // Plain http is accepted for the local machine: the complaint is about the key and not
        // about HTTPS.
        QTest::newRow("no key") << "http://127.0.0.1:9"
                                << ""
                                << "The relay service partial key is missing or malformed.";
        // Not empty, but "a|b|c|d" is not accepted as a partial key either; both cases share one
        // description.
        QTest::newRow("short key") << "http://127.0.0.1:9"
                                   << "a|b|c|d"
                                   << "The relay service partial key is missing or malformed.";
        // The key is the good one from TestEnvironment, so the address is the only thing that can
        // be wrong. The row below does the same.
        QTest::newRow("no relay") << "" << TestEnvironment::partialKey
                                  << "The relay service address is not configured.";
        QTest::newRow("plain http far away")
            << "http://relay.example.com" << TestEnvironment::partialKey
            << "The relay service address must use HTTPS.";
    }

    void missingConfigurationFailsTheRequestClearly()
    {
        QFETCH(QString, relay);
        QFETCH(QString, key);
        QFETCH(QString, description);
        // Installs the real client, because these checks belong to it and the fake one from init()
        // would simply reach its server.
        Services::install<AiClient>(std::make_shared<RelayAiClient>());
        // Set after the client is built, so the test relies on the settings being read later than
        // its construction.
        qputenv("OWLVANA_RELAY_URL", relay.toUtf8());
        qputenv("OWLVANA_RELAY_PARTIAL_KEY", key.toUtf8());
        ChatProvider provider;
        QVERIFY(fetch(provider, QStringLiteral("Q")));
        QCOMPARE(provider.errorMessage(), kModelNotConnected + description);
        QVERIFY(provider.fetchFailed());
        // Tells this case apart from other failures: the screen can offer the model settings
        // instead of a retry.
        QVERIFY(provider.needsModelSettings());
        QVERIFY(server->requests().isEmpty());
    }
};

// Starts a QCoreApplication, so the tests need no display; a test that uses fonts or pictures
// would need QTEST_MAIN. The .moc file is included below because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestChatProvider)
#include "tst_chatprovider.moc"
