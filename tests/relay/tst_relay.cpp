// The relay (deploy/relay, run by a real nginx) in front of the fake model server, driven by
// the real ChatProvider and RelayAiClient and by plain HTTP requests; and the client's
// development mode that talks to a server directly with the provider's key.
//
// nginx runs as a child process with everything in a temporary folder, on a free loopback
// port (RelayNginx.h); the relay's own files are used as shipped, only the listener, the
// upstream and the two secret files are the test's. The TLS check runs the shipped provider
// settings too, with only the provider's address and the CA file changed.
#include "conversation/ChatProvider.h"
#include "fakes/FakeModelServer.h"
#include "fakes/TestEnvironment.h"
#include "platform/ConsoleLog.h"
#include "platform/ModelSettings.h"
#include "platform/RelayAiClient.h"
#include "relay/RelayNginx.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace RelayFixture;

namespace {

// Upper limit in milliseconds, not a delay: the QTRY macros and the spy in post() go on as soon as
// their condition holds. It also bounds rawExchange() in the deadline case, where 15 s lies above
// the 4 s deadline and below the 20 s a trickled body would need.
constexpr int kWait = 15000;
// The app's message is one of these prefixes followed by the detail. The cases match the prefix
// with startsWith() and look for the relay's own error code in the rest, so a change of wording in
// the app has to be repeated here.
const QString kAuthenticationPrefix =
    QStringLiteral("Authentication failed. Please log in again or contact support.\n\nError: ");
const QString kTooManyPrefix =
    QStringLiteral("You're sending too many requests. Please wait and try again later.\n\nError: ");
const QString kServersPrefix = QStringLiteral("Our servers are having issues right now. Check the "
                                              "status page or try again shortly.\n\nError: ");
const QString kCouldNotProcessPrefix = QStringLiteral(
    "We couldn't process your request right now. Please try again later.\n\nError: ");
// A request that could not be sent for want of a complete model connection.
const QString kModelNotConnectedPrefix =
    QStringLiteral("No model is connected, or its connection is not complete. Open Model "
                   "Settings to connect one.\n\nError: ");
const QString kSomethingWrongPrefix = QStringLiteral(
    "Something went wrong while generating your content. Please try again.\n\nError: ");

// One finished plain HTTP exchange.
struct RawReply {
    // Stays 0 when no answer came within kWait or the exchange ended without an HTTP status, so a
    // comparison with a real status then fails instead of passing by accident.
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    // Joins the body and one "name: value" line per header, so that a single contains() covers
    // both places where a secret could show up. post() adds the result to m_seenByApp.
    QByteArray everything() const
    {
        QByteArray all = body;
        for (const auto &[name, value] : headers)
            all += name + ": " + value + "\n";
        return all;
    }
};

// With this model the provider's requests go to /v1/chat/completions, while the cases that set no
// model expect /v1/responses. Cases use the difference to drive both endpoints.
AIModel chatModel()
{
    AIModel model = configuredModel();
    model.type = ModelType::gpt4o;
    model.modelID = QStringLiteral("gpt-4o");
    return model;
}

} // namespace

// Qt Test runs the private slots in the order they are declared: initTestCase() once, init()
// before each case and each data row, cleanupTestCase() at the end. The fake server, the two
// relays and m_seenByApp live through the whole run, so request counts are compared with a value
// taken just before, and logs keep what earlier cases did. The order matters for
// secretsStayOnTheRelay(), which reads those leftovers, and for the rate limit cases, which spend
// an allowance shared by the rest.
class tst_Relay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void streamsPiecesBeforeTheUpstreamFinishes();
    void completeAnswers_data();
    void completeAnswers();
    void cancellingStopsTheUpstreamRequest();
    void unknownPartialKeyGetsAuthenticationMessage_data();
    void unknownPartialKeyGetsAuthenticationMessage();
    void missingOrUnknownKeyNeverGoesUpstream_data();
    void missingOrUnknownKeyNeverGoesUpstream();
    void otherPathsAndMethodsAreRefused_data();
    void otherPathsAndMethodsAreRefused();
    void upstreamFailuresReachTheStudent_data();
    void upstreamFailuresReachTheStudent();
    void requestHeadersAreAllowListed_data();
    void requestHeadersAreAllowListed();
    void responseHeadersAreAllowListed_data();
    void responseHeadersAreAllowListed();
    void malformedBodiesNeverGoUpstream_data();
    void malformedBodiesNeverGoUpstream();
    void bodyMustArriveWithinItsDeadline_data();
    void bodyMustArriveWithinItsDeadline();
    void longestPromptFits_data();
    void longestPromptFits();
    void oversizedBodyIsRefused();
    void rateLimitPerInstallation();
    // Has to come after cases that used m_relay with the chat model: it expects a chat completions
    // line in the access log, which it does not produce itself.
    void secretsStayOnTheRelay();
    void providerTlsIsVerified_data();
    void providerTlsIsVerified();
    // Exhausts the address's allowance: keep it last.
    void rateLimitPerAddress();

    // The direct mode cases point the client away from m_relay, so they can run after the
    // address's allowance is spent.
    void directModeSendsTheProviderKeyOnly();
    void directModeKeyIsNeverLoggedOrStored();
    void directModeRefusesMalformedKey();

private:
    // Runs one question through ChatProvider + RelayAiClient to its end.
    void ask(ChatProvider &provider, const QString &prompt);
    // A null `relay` means m_relay, with its rate limits on. Cases that send many requests pass
    // &m_unlimited, and must then also send that relay's partial key.
    RawReply post(const QByteArray &method, const QString &path, const QByteArray &body,
                  const QList<QPair<QByteArray, QByteArray>> &headers,
                  const RelayNginx *relay = nullptr);
    // Writes `head` and then `body` one piece at a time, `intervalMs` apart, to the relay at
    // `url` over a plain socket; gives everything the relay answered until it closed the
    // connection or `waitMs` passed, and in `sent` how many body bytes went out before that.
    QByteArray rawExchange(const QUrl &url, const QByteArray &head, const QByteArray &body,
                           int pieceSize, int intervalMs, int waitMs, qsizetype *sent = nullptr);
    void remember(const QString &text) { m_seenByApp += text.toUtf8(); }
    // A test certificate authority and three server certificates in m_certificates.
    bool makeCertificates(QString *problem);

    // Its list of requests grows over the whole run. A case therefore notes the size first,
    // expects a known growth, and reads its own request with last(). Where a case enqueues
    // nothing, the server still gives a successful answer.
    FakeModelServer m_upstream;
    // Runs with the rate limits on. What a case sends through it counts against the allowance of
    // the one loopback address that the cases share.
    RelayNginx m_relay;
    // The same relay without its rate limits, for the cases that send many requests and are
    // not about limits: they leave the address's allowance to the cases that are.
    RelayNginx m_unlimited;
    // Carries the plain requests of post(); the questions asked through ChatProvider go through
    // the installed AiClient instead.
    QNetworkAccessManager m_network;
    // Replaced by init() for each case, so a value written by one case, such as a new installation
    // identifier, does not reach the next.
    std::shared_ptr<MemoryPreferences> m_preferences;
    QByteArray m_seenByApp; // everything any response showed the app
    QTemporaryDir m_certificates;
    // Set after the last openssl step has succeeded. The later rows of the TLS case then reuse the
    // files, and a failed attempt is made again from the start.
    bool m_certificatesMade = false;
};

void tst_Relay::initTestCase()
{
    // The fake server has to listen before the relays start, because they are given its port as
    // their upstream.
    QVERIFY(m_upstream.listen());
    QString problem;
    QVERIFY2(m_relay.start(m_upstream.port(), &problem), qPrintable(problem));
    // Set before start(), as the deadline and the TLS front are in the cases that build a relay of
    // their own.
    m_unlimited.rateLimits = false;
    QVERIFY2(m_unlimited.start(m_upstream.port(), &problem), qPrintable(problem));
}

void tst_Relay::init()
{
    // Comes first, since the installation identifier below is written into the preferences it
    // returns.
    m_preferences = TestEnvironment::reset();
    // The default is the relay with limits. A case that needs another relay, another key or direct
    // mode overwrites these two variables, and the next init() puts them back, so the override
    // lasts for one case or row.
    qputenv("OWLVANA_RELAY_URL", m_relay.baseUrl().toString().toUtf8());
    qputenv("OWLVANA_RELAY_PARTIAL_KEY", m_relay.partialKey.toUtf8());
    // Every case is its own installation, so the per-installation limit meets only the case
    // that tests it.
    m_preferences->setValue(QStringLiteral("installIdentifier"),
                            QUuid::createUuid().toString(QUuid::WithoutBraces));
    // The real client: these cases go through the relay over the network.
    Services::install<AiClient>(std::make_shared<RelayAiClient>());
    AiClientConfiguration configuration;
    // Ties the client identifier to the stored installIdentifier. rateLimitPerInstallation()
    // depends on it: it changes the stored value and expects the relay to count a new
    // installation.
    configuration.useStableClientIdentifier = true;
    Services::get<AiClient>().configure(configuration);
}

void tst_Relay::cleanupTestCase()
{
    // Ends both nginx child processes explicitly, once the last case no longer needs them.
    m_relay.stop();
    m_unlimited.stop();
}

void tst_Relay::ask(ChatProvider &provider, const QString &prompt)
{
    // The completion callback runs after success, after failure and after a refusal made before
    // sending, so waiting for `done` suits all these outcomes. A timeout returns from ask() alone:
    // the calling case goes on to its own checks, which then have to notice that the answer is
    // missing.
    bool done = false;
    provider.fetchResponse(prompt, nullptr, [&done] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, kWait);
    // Text and error are both kept, whichever of them is filled, so secretsStayOnTheRelay() can
    // later search everything these questions showed the app.
    remember(provider.response());
    remember(provider.errorMessage());
}

RawReply tst_Relay::post(const QByteArray &method, const QString &path, const QByteArray &body,
                         const QList<QPair<QByteArray, QByteArray>> &headers,
                         const RelayNginx *relay)
{
    // The base URL supplies scheme, host and port, and the path is replaced. This lets a case ask
    // for paths the app itself would not use.
    QUrl url = (relay ? relay : &m_relay)->baseUrl();
    url.setPath(path);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // sendCustomRequest() takes the method as bytes and allows a body with it, which is what the
    // rows with PUT, DELETE and OPTIONS need.
    QNetworkReply *reply = m_network.sendCustomRequest(request, method, body);
    // The spy is attached before control returns to the event loop, so it cannot miss the signal.
    // Its wait() runs that loop, which is also needed for the fake server: it answers on this same
    // thread, and a blocking wait would stop both sides.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    RawReply result;
    // Gives back the default RawReply with status 0. The request is aborted first, so that it does
    // not run on into the next case.
    if (!finished.wait(kWait)) {
        reply->abort();
        reply->deleteLater();
        return result;
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    m_seenByApp += result.everything();
    return result;
}

// Shows that the relay passes pieces on as they come, then checks what the upstream received, and
// finally that cancelling keeps the partial text without counting as a failure.
void tst_Relay::streamsPiecesBeforeTheUpstreamFinishes()
{
    // The upstream sends the start of the answer and then holds the stream open: only an
    // unbuffered relay lets the first piece through now.
    FakeModelServer::Reply reply =
        FakeModelServer::responsesStream({QStringLiteral("First piece, "), QStringLiteral("rest")});
    // Finds the first chunk that carries answer text, because the stream may open with other
    // events. If that chunk has index 2, mid(0, 3) below keeps chunks 0 to 2 and drops the rest of
    // the answer.
    qsizetype firstDelta = -1;
    for (qsizetype i = 0; i < reply.chunks.size(); ++i) {
        if (reply.chunks[i].bytes.contains("response.output_text.delta")) {
            firstDelta = i;
            break;
        }
    }
    // Without this check an index of -1 would give mid(0, 0), an empty stream, and the case would
    // fail later as a timeout that says nothing about the cause.
    QVERIFY(firstDelta >= 0);
    reply.chunks = reply.chunks.mid(0, firstDelta + 1);
    reply.neverEnd = true;
    m_upstream.enqueue(reply);
    const qsizetype before = m_upstream.requests().size();

    ChatProvider provider;
    bool done = false;
    provider.fetchResponse(QStringLiteral("Explain streaming."), nullptr, [&done] { done = true; });
    QTRY_COMPARE_WITH_TIMEOUT(provider.response(), QStringLiteral("First piece, "), kWait);
    // Text is there while the completion has not run and the provider is still streaming. Together
    // these show that the piece came through an open stream and not with its end.
    QVERIFY(!done);
    QVERIFY(provider.isStreaming());
    QCOMPARE(m_upstream.requests().size(), before + 1);
    QCOMPARE(m_upstream.openConnections(), 1);

    // What reached the provider: the provider's key and host, the app's request, nothing of
    // the app's credentials or identity.
    const FakeModelServer::Request &request = m_upstream.requests().last();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/v1/responses"));
    // Header names are looked up in lower case in the fake server's requests. The bearer value has
    // to be the relay's provider key, which the client in this case was not given.
    QCOMPARE(request.headers.value("authorization"), "Bearer " + m_relay.providerKey.toUtf8());
    // The connection goes to the fake server on loopback, yet the Host header has to name the
    // provider.
    QCOMPARE(request.headers.value("host"), kProviderHost);
    QVERIFY(!request.headers.contains("x-owlvana-partial-key"));
    QVERIFY(!request.headers.contains("x-owlvana-client-id"));
    QVERIFY(!request.body.contains(m_relay.partialKey.toUtf8()));
    QCOMPARE(request.json().value(QStringLiteral("stream")).toBool(), true);
    // The question is the last element of `input`, so the check holds whatever else the app puts
    // in front of it.
    QCOMPARE(request.json()
                 .value(QStringLiteral("input"))
                 .toArray()
                 .last()
                 .toObject()
                 .value(QStringLiteral("content"))
                 .toString(),
             QStringLiteral("Explain streaming."));

    // Cancelling still runs the completion callback, but it is not an error: fetchFailed() stays
    // false and the text received so far is kept.
    provider.cancelStreamTask();
    QTRY_VERIFY_WITH_TIMEOUT(done, kWait);
    QVERIFY(!provider.fetchFailed());
    QCOMPARE(provider.response(), QStringLiteral("First piece, "));
}

void tst_Relay::completeAnswers_data()
{
    QTest::addColumn<bool>("chat");
    QTest::addColumn<QStringList>("pieces");
    // The texts mix characters of two, three and four bytes in UTF-8 (², → and 🦉), blank lines and
    // trailing spaces, so a piece that was damaged, trimmed or reordered on the way shows up in
    // the exact comparison.
    QTest::newRow("responses") << false
                               << QStringList{QStringLiteral("## Answer\n\n"),
                                              QStringLiteral("x² + 1 = 0 → x = ±i "),
                                              QStringLiteral("🦉 done.")};
    QTest::newRow("chat completions")
        << true
        << QStringList{QStringLiteral("Die Lösung "), QStringLiteral("ist 42 — "),
                       QStringLiteral("日本語も。")};
}

void tst_Relay::completeAnswers()
{
    QFETCH(bool, chat);
    QFETCH(QStringList, pieces);
    // Small pieces with pauses, and events cut across reads: what leaves the relay is put
    // back together by the client exactly.
    FakeModelServer::Reply reply =
        chat ? FakeModelServer::chatStream(pieces, 5) : FakeModelServer::responsesStream(pieces, 5);
    // Only the bytes are taken from the built chunks. split() then cuts the joined stream every 7
    // bytes without regard to events: an event of 20 bytes would arrive as 7, 7 and 6, or share a
    // piece with its neighbour.
    QByteArray all;
    for (const auto &chunk : reply.chunks)
        all += chunk.bytes;
    reply.chunks = FakeModelServer::split(all, 7, 1);
    m_upstream.enqueue(reply);

    ChatProvider provider;
    if (chat)
        provider.setModel(chatModel());
    ask(provider, QStringLiteral("What is the answer?"));
    QVERIFY2(!provider.fetchFailed(), qPrintable(provider.errorMessage()));
    // Joined without a separator, because the client has to give back exactly the concatenated
    // pieces.
    QCOMPARE(provider.response(), pieces.join(QString()));
    QCOMPARE(m_upstream.requests().last().path,
             chat ? QByteArray("/v1/chat/completions") : QByteArray("/v1/responses"));
    QCOMPARE(m_upstream.requests().last().headers.value("authorization"),
             "Bearer " + m_relay.providerKey.toUtf8());
}

void tst_Relay::cancellingStopsTheUpstreamRequest()
{
    FakeModelServer::Reply reply = FakeModelServer::chatStream({QStringLiteral("Never ")}, 0);
    // Keeps the start of the stream up to the text "Never ", which is awaited below, and leaves
    // out the end. Together with neverEnd, the upstream request stays open until someone closes
    // it.
    reply.chunks = reply.chunks.mid(0, 2);
    reply.neverEnd = true;
    m_upstream.enqueue(reply);

    ChatProvider provider;
    provider.setModel(chatModel());
    bool done = false;
    provider.fetchResponse(QStringLiteral("Stop me."), nullptr, [&done] { done = true; });
    QTRY_COMPARE_WITH_TIMEOUT(provider.response(), QStringLiteral("Never "), kWait);
    // Seeing one open connection first gives the later 0 its meaning: it was closed after the
    // cancel, and not simply absent from the start.
    QTRY_COMPARE_WITH_TIMEOUT(m_upstream.openConnections(), 1, kWait);
    provider.cancelStreamTask();
    QTRY_VERIFY_WITH_TIMEOUT(done, kWait);
    // The relay drops the provider's request once the app has gone.
    QTRY_COMPARE_WITH_TIMEOUT(m_upstream.openConnections(), 0, kWait);
}

void tst_Relay::unknownPartialKeyGetsAuthenticationMessage_data()
{
    // Each key here has the right form but is not the relay's, so the client sends it and the
    // relay has to refuse it.
    QTest::addColumn<QString>("key");
    QTest::newRow("another key") << makePartialKey();
    QString changed = m_relay.partialKey;
    // Picks a replacement that surely differs: a key starting with "a" gets "b", one starting with
    // "7" gets "a". The rest stays the same, so a comparison that skips the first character would
    // be noticed.
    changed[0] = changed[0] == u'a' ? u'b' : u'a';
    QTest::newRow("one character changed") << changed;
    // The relay has to compare the case of letters too. Should a key hold no letters, upper case
    // would change nothing, and the inequality check in the case itself would report it.
    QTest::newRow("upper case") << m_relay.partialKey.toUpper();
}

void tst_Relay::unknownPartialKeyGetsAuthenticationMessage()
{
    QFETCH(QString, key);
    // A malformed key would be stopped in the client and the relay would not be asked at all, so
    // the row would prove nothing about the relay.
    QVERIFY(RelayAiClient::isWellFormedPartialKey(key));
    QVERIFY(key != m_relay.partialKey);
    qputenv("OWLVANA_RELAY_PARTIAL_KEY", key.toUtf8());
    const qsizetype before = m_upstream.requests().size();

    ChatProvider provider;
    ask(provider, QStringLiteral("Who am I?"));
    QVERIFY(provider.fetchFailed());
    QVERIFY2(provider.errorMessage().startsWith(kAuthenticationPrefix),
             qPrintable(provider.errorMessage()));
    QVERIFY(provider.errorMessage().contains(QStringLiteral("partial key")));
    QCOMPARE(provider.response(), QString());
    // The relay decides by itself: a refused key costs no request to the provider.
    QCOMPARE(m_upstream.requests().size(), before);
}

void tst_Relay::missingOrUnknownKeyNeverGoesUpstream_data()
{
    // The app never sends a missing or malformed key; anyone else can.
    QTest::addColumn<QList<QByteArray>>("keyHeader");
    // An empty list means that no key header is added at all, unlike the next row, where the
    // header is set with an empty value.
    QTest::newRow("no header") << QList<QByteArray>{};
    QTest::newRow("empty") << QList<QByteArray>{""};
    QTest::newRow("malformed") << QList<QByteArray>{"sk-not-a-partial-key"};
    // A shortened key and, in the next row, one with a character added: both would pass if the
    // relay compared only a common beginning.
    QTest::newRow("start of a valid key")
        << QList<QByteArray>{m_relay.partialKey.toUtf8().left(29)};
    QTest::newRow("valid key and more") << QList<QByteArray>{m_relay.partialKey.toUtf8() + "0"};
    QTest::newRow("valid key in upper case")
        << QList<QByteArray>{m_relay.partialKey.toUpper().toUtf8()};
}

void tst_Relay::missingOrUnknownKeyNeverGoesUpstream()
{
    QFETCH(QList<QByteArray>, keyHeader);
    // The client identifier is sent in every row, so the key is the one thing wrong with the
    // request.
    QList<QPair<QByteArray, QByteArray>> headers{
        {RelayAiClient::ClientIdHeader, QUuid::createUuid().toByteArray(QUuid::WithoutBraces)}};
    if (!keyHeader.isEmpty())
        headers.append({RelayAiClient::PartialKeyHeader, keyHeader.first()});
    const qsizetype before = m_upstream.requests().size();
    // The two endpoints have to refuse alike. The count is compared once after the loop, which
    // covers both requests.
    for (const QString &path :
         {QStringLiteral("/v1/responses"), QStringLiteral("/v1/chat/completions")}) {
        const RawReply reply = post("POST", path, R"({"model":"gpt-4o","stream":true})", headers);
        QCOMPARE(reply.status, 401);
        QVERIFY(reply.body.contains("invalid_partial_key"));
    }
    QCOMPARE(m_upstream.requests().size(), before);
}

void tst_Relay::otherPathsAndMethodsAreRefused_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    // A known path with a wrong method gives 405; a path the relay does not offer gives 404
    // whatever the method, as GET and POST rows below show.
    QTest::newRow("GET responses") << QByteArray("GET") << QStringLiteral("/v1/responses") << 405;
    QTest::newRow("PUT responses") << QByteArray("PUT") << QStringLiteral("/v1/responses") << 405;
    QTest::newRow("DELETE chat") << QByteArray("DELETE") << QStringLiteral("/v1/chat/completions")
                                 << 405;
    QTest::newRow("OPTIONS chat") << QByteArray("OPTIONS") << QStringLiteral("/v1/chat/completions")
                                  << 405;
    QTest::newRow("models") << QByteArray("GET") << QStringLiteral("/v1/models") << 404;
    QTest::newRow("embeddings") << QByteArray("POST") << QStringLiteral("/v1/embeddings") << 404;
    // The endpoint has to match as a whole: a longer path that begins with it is treated as
    // unknown.
    QTest::newRow("below responses")
        << QByteArray("POST") << QStringLiteral("/v1/responses/abc") << 404;
    QTest::newRow("files") << QByteArray("POST") << QStringLiteral("/v1/files") << 404;
    QTest::newRow("root") << QByteArray("POST") << QStringLiteral("/") << 404;
    // A path under the relay's own name has to look absent to a client, with the same 404 as an
    // unlisted path.
    QTest::newRow("key check") << QByteArray("GET") << QStringLiteral("/owlvana-relay/partial-key")
                               << 404;
}

void tst_Relay::otherPathsAndMethodsAreRefused()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    const qsizetype before = m_upstream.requests().size();
    // Sent with the valid partial key and a usable body, so that the path or the method is the
    // only reason left for a refusal.
    const RawReply reply = post(
        method, path, R"({"model":"gpt-4o","stream":true})",
        {{RelayAiClient::PartialKeyHeader, m_relay.partialKey.toUtf8()},
         {RelayAiClient::ClientIdHeader, QUuid::createUuid().toByteArray(QUuid::WithoutBraces)}});
    QCOMPARE(reply.status, status);
    // By the rules of HTTP a HEAD answer has no body, so the JSON form is asked of the other
    // methods.
    if (method != "HEAD")
        QVERIFY2(reply.body.startsWith("{\"error\":"), reply.body.constData());
    QCOMPARE(m_upstream.requests().size(), before);
}

void tst_Relay::upstreamFailuresReachTheStudent_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("prefix");
    // The relay's body that replaces the provider's, by its code.
    QTest::addColumn<QString>("relayCode");
    // Every failure's body can name the operator's account or show part of the provider's
    // key: none reaches the app, each status gets the relay's own body.
    QTest::newRow("500") << 500 << kServersPrefix << QStringLiteral("provider_failed");
    QTest::newRow("501") << 501 << kServersPrefix << QStringLiteral("provider_failed");
    QTest::newRow("503") << 503 << kServersPrefix << QStringLiteral("provider_failed");
    QTest::newRow("400") << 400 << kCouldNotProcessPrefix << QStringLiteral("provider_bad_request");
    QTest::newRow("409") << 409 << kCouldNotProcessPrefix << QStringLiteral("provider_bad_request");
    QTest::newRow("418") << 418 << kCouldNotProcessPrefix << QStringLiteral("provider_bad_request");
    QTest::newRow("422") << 422 << kCouldNotProcessPrefix << QStringLiteral("provider_bad_request");
    // The key the provider refuses here is the relay's, not the student's. The student therefore
    // gets the servers message and no request to log in again.
    QTest::newRow("401: the relay's key refused")
        << 401 << kServersPrefix << QStringLiteral("provider_refused");
    QTest::newRow("403") << 403 << kServersPrefix << QStringLiteral("provider_refused");
    // Shares its prefix with the relay's own limit. The code tells them apart: provider_busy here,
    // rate_limit_exceeded when the relay itself refuses.
    QTest::newRow("429 from the provider")
        << 429 << kTooManyPrefix << QStringLiteral("provider_busy");
    QTest::newRow("404 from the provider")
        << 404 << kCouldNotProcessPrefix << QStringLiteral("provider_not_found");
    // Gets the same code as a provider the relay cannot connect to, which providerTlsIsVerified()
    // also expects after a failed handshake.
    QTest::newRow("502 from the provider")
        << 502 << kServersPrefix << QStringLiteral("provider_unreachable");
}

void tst_Relay::upstreamFailuresReachTheStudent()
{
    QFETCH(int, status);
    QFETCH(QString, prefix);
    QFETCH(QString, relayCode);
    // For status 500 the message reads "scripted failure 500 for org-operator, key
    // sk-rel****abcd". The checks below look for three separate marks of it, so even a partly
    // forwarded body is noticed.
    const QByteArray body = R"({"error":{"message":"scripted failure )" +
                            QByteArray::number(status) +
                            R"( for org-operator, key sk-rel****abcd"}})";
    FakeModelServer::Reply failure = FakeModelServer::status(status, body);
    // Puts the same kind of detail into response headers, including the complete provider key, for
    // the plain request at the end of the case.
    failure.headers = {{"OpenAI-Organization", "org-operator"},
                       {"X-Echo-Authorization", "Bearer " + m_unlimited.providerKey.toUtf8()}};
    m_upstream.enqueue(failure);
    const qsizetype before = m_upstream.requests().size();
    // Twelve rows with two requests each make 24 requests, so they go through the relay without
    // limits. With limits on, the relay's own 429 could take the place of the scripted failure.
    qputenv("OWLVANA_RELAY_URL", m_unlimited.baseUrl().toString().toUtf8());
    qputenv("OWLVANA_RELAY_PARTIAL_KEY", m_unlimited.partialKey.toUtf8());

    ChatProvider provider;
    ask(provider, QStringLiteral("Fail, please."));
    // Exactly one more request: a retry by the client or by the relay would raise the count to two
    // and could hide the failure behind a later success.
    QCOMPARE(m_upstream.requests().size(), before + 1);
    QVERIFY(provider.fetchFailed());
    QVERIFY2(provider.errorMessage().startsWith(prefix), qPrintable(provider.errorMessage()));
    QVERIFY2(provider.errorMessage().contains(relayCode), qPrintable(provider.errorMessage()));
    QVERIFY(!provider.errorMessage().contains(QStringLiteral("org-operator")));
    QVERIFY(!provider.errorMessage().contains(QStringLiteral("abcd")));
    QVERIFY(!provider.errorMessage().contains(QStringLiteral("scripted failure")));
    // The access log keeps the provider's real status, so an operator can still see the cause that
    // the replaced body no longer shows.
    QVERIFY(m_unlimited.accessLog().contains("upstream=" + QByteArray::number(status)));

    // The same failure as a plain client sees it, headers included.
    m_upstream.enqueue(failure);
    const RawReply reply = post(
        "POST", QStringLiteral("/v1/responses"), R"({"model":"gpt-4o","stream":true})",
        {{RelayAiClient::PartialKeyHeader, m_unlimited.partialKey.toUtf8()},
         {RelayAiClient::ClientIdHeader, QUuid::createUuid().toByteArray(QUuid::WithoutBraces)}},
        &m_unlimited);
    QVERIFY2(reply.body.contains(relayCode.toUtf8()), reply.body.constData());
    QVERIFY(!reply.everything().contains("org-operator"));
    QVERIFY(!reply.everything().contains(m_unlimited.providerKey.toUtf8()));
}

void tst_Relay::requestHeadersAreAllowListed_data()
{
    // Headers a client may add; none of them reaches the provider.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("organisation that pays")
        << QByteArray("OpenAI-Organization") << QByteArray("org-chosen-by-client");
    QTest::newRow("project that pays")
        << QByteArray("OpenAI-Project") << QByteArray("proj_chosen_by_client");
    QTest::newRow("a beta feature") << QByteArray("OpenAI-Beta") << QByteArray("assistants=v2");
    QTest::newRow("cookie") << QByteArray("Cookie") << QByteArray("session=client");
    QTest::newRow("forwarded address")
        << QByteArray("X-Forwarded-For") << QByteArray("203.0.113.7");
    QTest::newRow("user agent") << QByteArray("User-Agent") << QByteArray("client-agent/1.0");
    QTest::newRow("compression") << QByteArray("Accept-Encoding") << QByteArray("gzip, br");
    QTest::newRow("any other") << QByteArray("X-Anything") << QByteArray("client-value");
}

void tst_Relay::requestHeadersAreAllowListed()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    const qsizetype before = m_upstream.requests().size();
    // The row's header goes along with an Authorization header of the client's own. Both have to
    // be gone upstream, while Accept is passed on.
    const RawReply reply = post(
        "POST", QStringLiteral("/v1/chat/completions"), R"({"model":"gpt-4o","stream":true})",
        {{RelayAiClient::PartialKeyHeader, m_unlimited.partialKey.toUtf8()},
         {RelayAiClient::ClientIdHeader, QUuid::createUuid().toByteArray(QUuid::WithoutBraces)},
         {"Accept", "text/event-stream"},
         {name, value},
         // A client's own key never replaces the provider's.
         {"Authorization", "Bearer sk-chosen-by-client"}},
        &m_unlimited);
    QCOMPARE(reply.status, 200);
    QCOMPARE(m_upstream.requests().size(), before + 1);
    const FakeModelServer::Request &request = m_upstream.requests().last();
    // Sorted so that the comparison does not depend on the order in which the container gives its
    // keys. The whole list is compared, not just the row's header, so other additions fail too,
    // such as the User-Agent that Qt's network code sends by itself.
    QList<QByteArray> names = request.headers.keys();
    std::sort(names.begin(), names.end());
    QCOMPARE(names, (QList<QByteArray>{"accept", "authorization", "content-length", "content-type",
                                       "host"}));
    QCOMPARE(request.headers.value("authorization"), "Bearer " + m_unlimited.providerKey.toUtf8());
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(request.headers.value("accept"), QByteArray("text/event-stream"));
    QCOMPARE(request.headers.value("host"), kProviderHost);
    // The body has to arrive byte for byte, with nothing rewritten or added by the relay.
    QCOMPARE(request.body, QByteArray(R"({"model":"gpt-4o","stream":true})"));
}

void tst_Relay::responseHeadersAreAllowListed_data()
{
    QTest::addColumn<int>("status");
    // Success, server failure and refused key: the relay replaces the body of the last two, so the
    // headers need checking on these ways as well as on the normal one.
    QTest::newRow("answer") << 200;
    QTest::newRow("failure") << 500;
    QTest::newRow("refusal") << 401;
}

void tst_Relay::responseHeadersAreAllowListed()
{
    QFETCH(int, status);
    // The 200 row needs a real stream, since its text is looked for at the end. For the failures
    // an empty JSON object will do, because the relay replaces it.
    FakeModelServer::Reply reply = status == 200
                                       ? FakeModelServer::responsesStream({QStringLiteral("Hello")})
                                       : FakeModelServer::status(status, "{}");
    reply.headers = {{"OpenAI-Organization", "org-operator"},
                     {"OpenAI-Project", "proj_operator"},
                     {"X-Request-Id", "req_123"},
                     {"Set-Cookie", "__cf_bm=provider; path=/"},
                     {"X-Echo-Authorization", "Bearer " + m_unlimited.providerKey.toUtf8()},
                     {"Location", "https://elsewhere.invalid/"},
                     {"Refresh", "0; url=https://elsewhere.invalid/"},
                     {"Link", "<https://elsewhere.invalid/>; rel=preload"}};
    m_upstream.enqueue(reply);
    const RawReply answer = post(
        "POST", QStringLiteral("/v1/responses"), R"({"model":"gpt-4o","stream":true})",
        {{RelayAiClient::PartialKeyHeader, m_unlimited.partialKey.toUtf8()},
         {RelayAiClient::ClientIdHeader, QUuid::createUuid().toByteArray(QUuid::WithoutBraces)}},
        &m_unlimited);
    // Compares success with success and failure with failure only. The relay may answer a
    // provider's failure with a status of its own, so the numbers are not required to be equal.
    QCOMPARE(answer.status == 200, status == 200);
    // What nginx itself frames a response with, and the provider's content type.
    const QSet<QByteArray> allowed{"content-type", "content-length", "transfer-encoding",
                                   "connection",   "date",           "server"};
    // Checks what is there against the allowed set and not the other way round: an allowed header
    // may be absent, for instance the length of a streamed answer. Names are lowered first because
    // their case is free in HTTP.
    for (const auto &[name, value] : answer.headers)
        QVERIFY2(allowed.contains(name.toLower()), (name + ": " + value).constData());
    QVERIFY(!answer.everything().contains(m_unlimited.providerKey.toUtf8()));
    QVERIFY(!answer.everything().contains("elsewhere.invalid"));
    if (status == 200)
        QVERIFY(answer.body.contains("response.output_text.delta"));
}

// Works below Qt's HTTP classes, which would build the framing themselves and send the body
// without pauses.
QByteArray tst_Relay::rawExchange(const QUrl &url, const QByteArray &head, const QByteArray &body,
                                  int pieceSize, int intervalMs, int waitMs, qsizetype *sent)
{
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port()));
    // Without a connection the result is empty and `sent` is left untouched, so callers that read
    // it set it beforehand.
    if (!socket.waitForConnected(kWait))
        return {};
    socket.write(head);
    socket.flush();
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    qsizetype written = 0;
    QElapsedTimer sinceLastPiece;
    sinceLastPiece.start();
    bool first = true;
    while (clock.elapsed() < waitMs) {
        // The first piece goes out at once, later ones when intervalMs has passed. With 40 bytes,
        // pieces of 10 and 300 ms they leave at about 0, 300, 600 and 900 ms; the 20 ms wait below
        // makes the times slightly coarse.
        if (written < body.size() && (first || sinceLastPiece.elapsed() >= intervalMs)) {
            first = false;
            socket.write(body.mid(written, pieceSize));
            socket.flush();
            // The last piece may be shorter than pieceSize: with 35 of 40 bytes written and pieces
            // of 10, only 5 are added, so `written` stops exactly at the body's size.
            written += qMin<qsizetype>(pieceSize, body.size() - written);
            sinceLastPiece.restart();
        }
        QTest::qWait(20); // the fake upstream answers on this thread
        received += socket.readAll();
        // Ends early when the relay closes the connection. On a connection that is kept open the
        // loop runs for the full waitMs, even if the answer is already complete.
        if (socket.state() != QAbstractSocket::ConnectedState)
            break;
    }
    // Picks up what arrived between the last read and the close; otherwise the end of an answer
    // could be lost.
    received += socket.readAll();
    if (sent)
        *sent = written;
    return received;
}

void tst_Relay::malformedBodiesNeverGoUpstream_data()
{
    // Framings a client could use to slip a body past the relay's reader or to smuggle a
    // second request behind the first.
    QTest::addColumn<QByteArray>("framing");
    QTest::addColumn<QByteArray>("body");
    // A correct chunked body: one chunk of 2 bytes, "{}", then the closing chunk of size 0. The
    // relay still has to refuse it, since it wants a length stated in advance.
    QTest::newRow("chunked") << QByteArray("Transfer-Encoding: chunked\r\n")
                             << QByteArray("2\r\n{}\r\n0\r\n\r\n");
    QTest::newRow("length and chunked")
        << QByteArray("Content-Length: 2\r\nTransfer-Encoding: chunked\r\n")
        << QByteArray("2\r\n{}\r\n0\r\n\r\n");
    // Two lengths that disagree: a reader that believed 30 would take the next 28 bytes on the
    // connection as part of this body. The relay must not choose between them.
    QTest::newRow("two lengths") << QByteArray("Content-Length: 2\r\nContent-Length: 30\r\n")
                                 << QByteArray("{}");
    // A length may consist of digits only, so neither the minus sign here nor the plus sign in the
    // next row is accepted, although "+2" would fit the body.
    QTest::newRow("negative length") << QByteArray("Content-Length: -1\r\n") << QByteArray("{}");
    QTest::newRow("length with a sign") << QByteArray("Content-Length: +2\r\n") << QByteArray("{}");
}

void tst_Relay::malformedBodiesNeverGoUpstream()
{
    QFETCH(QByteArray, framing);
    QFETCH(QByteArray, body);
    const qsizetype before = m_upstream.requests().size();
    // `framing` ends its last header line itself, so the "\r\n" after it is the empty line that
    // closes the headers. The partial key is valid, which leaves the framing as the reason for the
    // refusal.
    const QByteArray head = QByteArray("POST /v1/responses HTTP/1.1\r\nHost: relay\r\n") +
                            RelayAiClient::PartialKeyHeader + ": " +
                            m_unlimited.partialKey.toUtf8() + "\r\n" + framing + "\r\n";
    // A piece as large as the body with no interval sends everything at once; 3 s are left for the
    // answer.
    const QByteArray answer =
        rawExchange(m_unlimited.baseUrl(), head, body, int(body.size()), 0, 3000);
    // Either status will do: 400 for a request that cannot be read, 411 for one without a usable
    // length.
    QVERIFY2(answer.startsWith("HTTP/1.1 400") || answer.startsWith("HTTP/1.1 411"),
             answer.constData());
    // A second answer behind the refusal would mean that the leftover bytes had been read as a
    // further request on the same connection.
    QVERIFY(!answer.contains("\r\nHTTP/1.1 200"));
    QCOMPARE(m_upstream.requests().size(), before);
}

void tst_Relay::bodyMustArriveWithinItsDeadline_data()
{
    QTest::addColumn<int>("pieceSize");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<bool>("cut");
    // A 40-byte body against a 4 s deadline: one byte every 500 ms would take 20 s, and each
    // wait is far below the per-read timeout; ten bytes every 300 ms take about a second.
    QTest::newRow("trickled one byte at a time") << 1 << 500 << true;
    QTest::newRow("slow but within the deadline") << 10 << 300 << false;
}

void tst_Relay::bodyMustArriveWithinItsDeadline()
{
    QFETCH(int, pieceSize);
    QFETCH(int, intervalMs);
    QFETCH(bool, cut);
    // A relay of its own, so the short deadline does not touch other cases, and the access log
    // read below holds just this exchange.
    RelayNginx relay;
    relay.bodyDeadlineSeconds = 4;
    QString problem;
    QVERIFY2(relay.start(m_upstream.port(), &problem), qPrintable(problem));
    const qsizetype before = m_upstream.requests().size();

    // The JSON takes 31 bytes and 9 spaces fill it up to 40, which JSON permits after a value. The
    // size is checked because the Content-Length in the head below is written as a fixed 40.
    const QByteArray body = R"({"model":"gpt-4o","input":"hi"})" + QByteArray(9, ' ');
    QCOMPARE(body.size(), 40);
    const QByteArray head = QByteArray("POST /v1/responses HTTP/1.1\r\nHost: relay\r\n") +
                            RelayAiClient::PartialKeyHeader + ": " + relay.partialKey.toUtf8() +
                            "\r\nContent-Type: application/json\r\nContent-Length: 40\r\n\r\n";
    qsizetype sent = 0;
    const QByteArray answer =
        rawExchange(relay.baseUrl(), head, body, pieceSize, intervalMs, kWait, &sent);
    if (cut) {
        // Closed without an answer long before the body was complete; nothing went upstream.
        QVERIFY2(answer.isEmpty(), answer.constData());
        // In 4 s at one byte every 500 ms about 8 bytes go out, so the bound of 20 leaves room for
        // a slow machine and still shows that the relay closed long before the 20 s were over.
        QVERIFY2(sent < body.size() / 2, qPrintable(QString::number(sent)));
        QCOMPARE(m_upstream.requests().size(), before);
        // The client sees a bare close, but the log has to record the request as 408, so that
        // these cases can be recognised.
        QVERIFY2(relay.accessLog().contains("\"POST /v1/responses\" 408"),
                 relay.accessLog().constData());
    } else {
        // On failure the access log is printed in place of the answer, which may well be empty
        // then.
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), relay.accessLog().constData());
        QCOMPARE(sent, body.size());
        QCOMPARE(m_upstream.requests().size(), before + 1);
        QCOMPARE(m_upstream.requests().last().body, body);
    }
}

void tst_Relay::longestPromptFits_data()
{
    QTest::addColumn<QString>("prompt");
    // Counted in UTF-16 units, as QString::size() does, and not in bytes. That is why the same
    // limit gives bodies of very different size in the rows below.
    const int limit = ChatProvider::maxPromptCount;
    // Each the longest prompt of its kind: escaped control characters (6 bytes each in JSON),
    // quotes (2 bytes), three-byte characters, and four-byte characters (two UTF-16 units).
    QTest::newRow("control characters") << QString(limit, QChar(0x01));
    QTest::newRow("quotes") << QString(limit, u'"');
    QTest::newRow("three-byte characters") << QString(limit, QChar(0x20AC));
    QString emoji;
    // Every owl takes two units, so limit / 2 of them stay within the limit, also when it is odd.
    // In bytes that is four per owl or two per unit, less than the three per unit of the row
    // before.
    for (int i = 0; i < limit / 2; ++i)
        emoji += QString::fromUcs4(U"\U0001F989", 1);
    QTest::newRow("four-byte characters") << emoji;
}

void tst_Relay::longestPromptFits()
{
    QFETCH(QString, prompt);
    // Guards the rows themselves: a prompt above the limit would test the app's handling of long
    // input and not the relay's size limit.
    QVERIFY(prompt.size() <= ChatProvider::maxPromptCount);
    ChatProvider provider;
    ask(provider, prompt);
    // Cut to 300 characters, so that a very long message does not flood the test output.
    QVERIFY2(!provider.fetchFailed(), qPrintable(provider.errorMessage().left(300)));
    QVERIFY(!provider.response().isEmpty());
    const QJsonArray input =
        m_upstream.requests().last().json().value(QStringLiteral("input")).toArray();
    // Compares the parsed text, not the raw JSON, so the way the client escapes characters does
    // not matter as long as the prompt arrives unchanged.
    QCOMPARE(input.last().toObject().value(QStringLiteral("content")).toString(), prompt);
}

void tst_Relay::oversizedBodyIsRefused()
{
    const qsizetype before = m_upstream.requests().size();
    // 70 * 1024 gives 71,680 letters plus the JSON around them. Together with longestPromptFits()
    // this brackets the relay's body limit: above the largest prompt the app may send, below this
    // size. Raising maxPromptCount means checking that limit again.
    const QByteArray body =
        R"({"model":"gpt-4o","stream":true,"input":")" + QByteArray(70 * 1024, 'a') + R"("})";
    const RawReply reply = post(
        "POST", QStringLiteral("/v1/responses"), body,
        {{RelayAiClient::PartialKeyHeader, m_relay.partialKey.toUtf8()},
         {RelayAiClient::ClientIdHeader, QUuid::createUuid().toByteArray(QUuid::WithoutBraces)}});
    QCOMPARE(reply.status, 413);
    QCOMPARE(m_upstream.requests().size(), before);
}

void tst_Relay::rateLimitPerInstallation()
{
    // One installation asking as fast as it can: the relay answers 429 once its burst is
    // spent, and the student sees the too-many-requests message. Another installation from
    // the same address still gets through.
    ChatProvider provider;
    provider.setModel(chatModel());
    int answered = 0;
    // Ends at the first refusal. Should 30 quick questions all be answered, the check after the
    // loop fails, because the limit then did not act.
    for (int i = 0; i < 30 && !provider.fetchFailed(); ++i) {
        ask(provider, QStringLiteral("Quick question %1").arg(i));
        if (!provider.fetchFailed())
            ++answered;
    }
    QVERIFY(provider.fetchFailed());
    QVERIFY2(provider.errorMessage().startsWith(kTooManyPrefix),
             qPrintable(provider.errorMessage()));
    // This code is the relay's own; a limit reported by the provider would carry provider_busy
    // under the same prefix.
    QVERIFY(provider.errorMessage().contains(QStringLiteral("rate_limit_exceeded")));
    // The limit must not be too tight either: at least ten questions in quick succession have to
    // be answered before the refusal.
    QVERIFY2(answered >= 10, qPrintable(QString::number(answered)));

    // Only the installation changes; address, partial key and relay stay the same. An answer now
    // shows that the refusal above was tied to the installation and not to the address.
    m_preferences->setValue(QStringLiteral("installIdentifier"),
                            QUuid::createUuid().toString(QUuid::WithoutBraces));
    ChatProvider other;
    other.setModel(chatModel());
    ask(other, QStringLiteral("My turn?"));
    QVERIFY2(!other.fetchFailed(), qPrintable(other.errorMessage()));
    QVERIFY(m_relay.accessLog().contains("limit=REJECTED"));
}

void tst_Relay::secretsStayOnTheRelay()
{
    // A whole successful exchange as the app sees it, headers included.
    const RawReply answer = post(
        "POST", QStringLiteral("/v1/responses"), R"({"model":"gpt-4o","stream":true})",
        {{RelayAiClient::PartialKeyHeader, m_relay.partialKey.toUtf8()},
         {RelayAiClient::ClientIdHeader, QUuid::createUuid().toByteArray(QUuid::WithoutBraces)}});
    QCOMPARE(answer.status, 200);
    QVERIFY(answer.body.contains("response.output_text.delta"));

    const QByteArray providerKey = m_relay.providerKey.toUtf8();
    const QByteArray partialKey = m_relay.partialKey.toUtf8();
    const QByteArray access = m_relay.accessLog();
    const QByteArray errors = m_relay.errorLog();
    QVERIFY(access.contains("POST /v1/responses"));
    // This line comes from earlier cases, since the request above went to the responses endpoint.
    // Finding both shows that the log searched below really covers the earlier traffic.
    QVERIFY(access.contains("POST /v1/chat/completions"));
    QVERIFY(!access.contains(providerKey));
    QVERIFY(!errors.contains(providerKey));
    QVERIFY(!access.contains(partialKey));
    QVERIFY(!errors.contains(partialKey));
    // These words are the prompts of rateLimitPerInstallation(), sent through this same relay, so
    // their absence says something about the log once that case has run.
    QVERIFY(!access.contains("Quick question")); // no bodies either
    // An empty record would satisfy the two checks below without proving anything.
    QVERIFY(!m_seenByApp.isEmpty());
    QVERIFY(!m_seenByApp.contains(providerKey));
    QVERIFY(!m_seenByApp.contains(providerKey.mid(3))); // not even without its prefix
}

// Makes a certificate authority, two server certificates signed by it and one self-signed
// certificate. On failure it returns false and `problem` holds the missing tool or the openssl
// command with its output.
bool tst_Relay::makeCertificates(QString *problem)
{
    if (m_certificatesMade)
        return true;
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        *problem = QStringLiteral("openssl is not installed (scripts/install-deps.sh)");
        return false;
    }
    const QString dir = m_certificates.path();
    // One file serves as configuration and as source of the extensions. The section names are what
    // the steps below pass as `-extensions`; "provider" and "other" differ only in the host name
    // they certify.
    writeFile(dir + QStringLiteral("/openssl.cnf"), "[req]\n"
                                                    "distinguished_name = dn\n"
                                                    "[dn]\n"
                                                    "[ca]\n"
                                                    "basicConstraints = critical,CA:TRUE\n"
                                                    "keyUsage = critical,keyCertSign,cRLSign\n"
                                                    "subjectKeyIdentifier = hash\n"
                                                    "[provider]\n"
                                                    "basicConstraints = CA:FALSE\n"
                                                    "subjectAltName = DNS:api.openai.com\n"
                                                    "[other]\n"
                                                    "basicConstraints = CA:FALSE\n"
                                                    "subjectAltName = DNS:other.invalid\n");
    // Shared by the steps that create a key. -nodes leaves the key file without a passphrase,
    // since nobody is there to type one when nginx loads it. The relative file name works because
    // the commands run inside the temporary folder.
    const QStringList newKey{
        QStringLiteral("-newkey"),    QStringLiteral("ec"),
        QStringLiteral("-pkeyopt"),   QStringLiteral("ec_paramgen_curve:prime256v1"),
        QStringLiteral("-nodes"),     QStringLiteral("-config"),
        QStringLiteral("openssl.cnf")};
    // This and the two lambdas after it just build argument lists; the loop further down runs
    // them.
    auto selfSigned = [&](const QString &name, const QString &subject, const QString &section) {
        return QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKey +
               QStringList{QStringLiteral("-extensions"), section,
                           QStringLiteral("-subj"),       subject,
                           QStringLiteral("-days"),       QStringLiteral("2"),
                           QStringLiteral("-keyout"),     name + QStringLiteral(".key"),
                           QStringLiteral("-out"),        name + QStringLiteral(".pem")};
    };
    auto request = [&](const QString &name, const QString &subject) {
        return QStringList{QStringLiteral("req"), QStringLiteral("-new")} + newKey +
               QStringList{QStringLiteral("-subj"),   subject,
                           QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                           QStringLiteral("-out"),    name + QStringLiteral(".csr")};
    };
    // The extensions are named again here because `openssl x509 -req` does not take them from the
    // request unless told to; without them the certificate would lack its host name.
    auto sign = [&](const QString &name, const QString &section) {
        return QStringList{QStringLiteral("x509"),
                           QStringLiteral("-req"),
                           QStringLiteral("-in"),
                           name + QStringLiteral(".csr"),
                           QStringLiteral("-CA"),
                           QStringLiteral("ca.pem"),
                           QStringLiteral("-CAkey"),
                           QStringLiteral("ca.key"),
                           QStringLiteral("-CAcreateserial"),
                           QStringLiteral("-days"),
                           QStringLiteral("2"),
                           QStringLiteral("-extfile"),
                           QStringLiteral("openssl.cnf"),
                           QStringLiteral("-extensions"),
                           section,
                           QStringLiteral("-out"),
                           name + QStringLiteral(".pem")};
    };
    // The order counts: signing needs ca.pem and ca.key from the first step and the request file
    // made just before it. "unknown" comes last and signs itself, with the provider's name but
    // without the authority.
    const QList<QStringList> steps{
        selfSigned(QStringLiteral("ca"), QStringLiteral("/CN=Owlvana relay test CA"),
                   QStringLiteral("ca")),
        request(QStringLiteral("provider"), QStringLiteral("/CN=api.openai.com")),
        sign(QStringLiteral("provider"), QStringLiteral("provider")),
        request(QStringLiteral("other"), QStringLiteral("/CN=other.invalid")),
        sign(QStringLiteral("other"), QStringLiteral("other")),
        selfSigned(QStringLiteral("unknown"), QStringLiteral("/CN=api.openai.com"),
                   QStringLiteral("provider")),
    };
    for (const QStringList &arguments : steps) {
        QProcess process;
        process.setWorkingDirectory(dir);
        // openssl reports errors on the error channel; merged, they end up in the text read for
        // `problem`.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(openssl, arguments);
        // Three ways to fail: still running after 30 s, crashed, or ended with an error code. The
        // exit code means nothing after a crash, so the exit status is asked first.
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            *problem = QStringLiteral("openssl ") + arguments.join(u' ') + QStringLiteral(": ") +
                       QString::fromUtf8(process.readAll());
            return false;
        }
    }
    m_certificatesMade = true;
    return true;
}

void tst_Relay::providerTlsIsVerified_data()
{
    // The shipped provider settings (verification on, the trusted CA file, the provider's
    // name sent and checked) against a TLS front with each certificate.
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<bool>("accepted");
    // One good certificate and two with a single fault each. A relay that checked only the issuer
    // would accept "other", one that checked only the name would accept "unknown".
    QTest::newRow("the provider's name, trusted authority") << QStringLiteral("provider") << true;
    QTest::newRow("another name, trusted authority") << QStringLiteral("other") << false;
    QTest::newRow("the provider's name, unknown authority") << QStringLiteral("unknown") << false;
}

void tst_Relay::providerTlsIsVerified()
{
    QFETCH(QString, certificate);
    QFETCH(bool, accepted);
    QString problem;
    QVERIFY2(makeCertificates(&problem), qPrintable(problem));
    const QString dir = m_certificates.path() + u'/';
    RelayNginx relay;
    // The first two files are what the TLS front presents, the third is the authority the relay
    // trusts. That one is ca.pem in every row, so "unknown" has no trusted issuer.
    relay.tlsFront = RelayNginx::TlsFront{dir + certificate + QStringLiteral(".pem"),
                                          dir + certificate + QStringLiteral(".key"),
                                          dir + QStringLiteral("ca.pem")};
    QVERIFY2(relay.start(m_upstream.port(), &problem), qPrintable(problem));
    qputenv("OWLVANA_RELAY_URL", relay.baseUrl().toString().toUtf8());
    qputenv("OWLVANA_RELAY_PARTIAL_KEY", relay.partialKey.toUtf8());
    const qsizetype before = m_upstream.requests().size();

    ChatProvider provider;
    ask(provider, QStringLiteral("Over TLS?"));
    if (accepted) {
        QVERIFY2(!provider.fetchFailed(), qPrintable(provider.errorMessage()));
        QVERIFY(!provider.response().isEmpty());
        QCOMPARE(m_upstream.requests().size(), before + 1);
        const FakeModelServer::Request &request = m_upstream.requests().last();
        QCOMPARE(request.headers.value("x-test-server-name"), QByteArray("api.openai.com"));
        QCOMPARE(request.headers.value("host"), QByteArray("api.openai.com"));
        QCOMPARE(request.headers.value("authorization"), "Bearer " + relay.providerKey.toUtf8());
        QVERIFY(!request.headers.contains("x-owlvana-partial-key"));
    } else {
        QVERIFY(provider.fetchFailed());
        // The student cannot do anything about a certificate, so the failure appears as trouble on
        // the servers' side, with provider_unreachable as its code.
        QVERIFY2(provider.errorMessage().startsWith(kServersPrefix),
                 qPrintable(provider.errorMessage()));
        QVERIFY(provider.errorMessage().contains(QStringLiteral("provider_unreachable")));
        QCOMPARE(m_upstream.requests().size(), before);
        // nginx begins its messages for an untrusted issuer and for a wrong name with these words.
        // The check makes sure the request failed because of the certificate and not because, say,
        // the front was not running.
        QVERIFY2(relay.errorLog().contains("upstream SSL certificate"),
                 relay.errorLog().constData());
    }
    QVERIFY(!relay.errorLog().contains(relay.providerKey.toUtf8()));
    QVERIFY(!relay.accessLog().contains(relay.providerKey.toUtf8()));
}

void tst_Relay::rateLimitPerAddress()
{
    // Each request claims a new installation, so only the per-address limit holds; the
    // requests carry a wrong key, and are still counted.
    int refusedForKey = 0;
    RawReply reply;
    // Stops at the first answer other than 401. If the limit did not act within 200 requests, the
    // last reply would still be a 401 and the comparison with 429 below would fail.
    for (int i = 0; i < 200; ++i) {
        reply = post("POST", QStringLiteral("/v1/chat/completions"), "{}",
                     {{RelayAiClient::PartialKeyHeader, makePartialKey().toUtf8()},
                      {RelayAiClient::ClientIdHeader,
                       QUuid::createUuid().toByteArray(QUuid::WithoutBraces)}});
        if (reply.status != 401)
            break;
        ++refusedForKey;
    }
    QCOMPARE(reply.status, 429);
    QVERIFY(reply.body.contains("rate_limit_exceeded"));
    // A few wrong keys must still get their 401 before the limit sets in. The bound is low because
    // earlier cases through m_relay may have used part of the same allowance.
    QVERIFY2(refusedForKey > 10, qPrintable(QString::number(refusedForKey)));
}

void tst_Relay::directModeSendsTheProviderKeyOnly()
{
    // Development mode goes to the server directly (here the fake model server), not
    // through the relay.
    const QString key = QStringLiteral("sk-direct-") + randomHex(20);
    // A provider key in this variable puts the client into direct mode, and the relay URL then
    // names the model server itself. The partial key is removed, so the requests have to work
    // without one.
    qputenv("OWLVANA_OPENAI_API_KEY", key.toUtf8());
    qputenv("OWLVANA_RELAY_URL", m_upstream.baseUrl().toString().toUtf8());
    qunsetenv("OWLVANA_RELAY_PARTIAL_KEY");
    const qsizetype before = m_upstream.requests().size();

    // The responses pass has to come first: the chat pass stores the interface in the preferences,
    // and that choice would still be in force for a pass after it.
    for (bool chat : {false, true}) {
        ChatProvider provider;
        if (chat) {
            // A server's interface is the connection's: chosen in the Model settings.
            provider.setModel(chatModel());
            m_preferences->setValue(ModelSettings::interfaceKey, QStringLiteral("chatCompletions"));
            m_upstream.enqueue(FakeModelServer::chatStream({QStringLiteral("Yes.")}));
        }
        ask(provider, QStringLiteral("Direct?"));
        QVERIFY2(!provider.fetchFailed(), qPrintable(provider.errorMessage()));
        QVERIFY(!provider.response().isEmpty());
        const FakeModelServer::Request &request = m_upstream.requests().last();
        QCOMPARE(request.path,
                 chat ? QByteArray("/v1/chat/completions") : QByteArray("/v1/responses"));
        QCOMPARE(request.headers.value("authorization"), "Bearer " + key.toUtf8());
        QVERIFY(!request.headers.contains("x-owlvana-partial-key"));
        QVERIFY(!request.headers.contains("x-owlvana-client-id"));
    }
    QCOMPARE(m_upstream.requests().size(), before + 2);
    // Taken back together with the key variable, so that direct mode ends with this case.
    m_preferences->remove(ModelSettings::interfaceKey);
    qunsetenv("OWLVANA_OPENAI_API_KEY");
}

void tst_Relay::directModeKeyIsNeverLoggedOrStored()
{
    const QString key = QStringLiteral("sk-direct-") + randomHex(20);
    qputenv("OWLVANA_OPENAI_API_KEY", key.toUtf8());
    qputenv("OWLVANA_RELAY_URL", m_upstream.baseUrl().toString().toUtf8());

    // The most talkative client there is, and a failure that writes the status line.
    AiClientConfiguration configuration;
    configuration.logLevel = AiClientConfiguration::LogLevel::Debug;
    configuration.printRequestBodies = true;
    configuration.printResponseBodies = true;
    configuration.useStableClientIdentifier = true;
    Services::get<AiClient>().configure(configuration);

    // Static because a Qt message handler is a plain function pointer and its lambda cannot
    // capture a local variable. Cleared before use, since a static keeps its contents between
    // calls.
    static QByteArray messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &context, const QString &text) {
            messages +=
                QByteArray(context.category ? context.category : "") + ' ' + text.toUtf8() + '\n';
        });
    QByteArray lines;
    // The sink refers to the local `lines`, so it has to be taken out again before the function
    // returns.
    ConsoleLog::setSink([&lines](const QString &line) { lines += line.toUtf8() + '\n'; });

    ChatProvider provider;
    ask(provider, QStringLiteral("Log everything."));
    // The first question succeeds and this one is refused, so that both the normal log and the
    // status line for a failure are written while the logs are being collected.
    m_upstream.enqueue(FakeModelServer::status(401, R"({"error":"bad key"})"));
    ask(provider, QStringLiteral("And fail."));

    // Both hooks are removed before the first check of this function. A failing QVERIFY returns at
    // once and would otherwise leave the handler and a sink with a dead reference behind.
    ConsoleLog::setSink({});
    qInstallMessageHandler(previous);
    QVERIFY(provider.fetchFailed());
    // This and the next line prove that the logs were really captured; the search for the key in
    // empty text would succeed for the wrong reason.
    QVERIFY(messages.contains("POST")); // the debug log was on
    QVERIFY(lines.contains("Received 401"));
    const QByteArray secret = key.toUtf8();
    QVERIFY(!messages.contains(secret));
    QVERIFY(!lines.contains(secret));
    for (const QVariant &value : m_preferences->stored())
        QVERIFY(!value.toString().contains(key));
    qunsetenv("OWLVANA_OPENAI_API_KEY");
}

void tst_Relay::directModeRefusesMalformedKey()
{
    // The space makes the key malformed, while the server address is usable, so the message has to
    // be about the key. The client refuses before sending: the request count stays the same.
    qputenv("OWLVANA_OPENAI_API_KEY", "sk-has a space");
    qputenv("OWLVANA_RELAY_URL", m_upstream.baseUrl().toString().toUtf8());
    const qsizetype before = m_upstream.requests().size();
    ChatProvider provider;
    ask(provider, QStringLiteral("Never sent."));
    QVERIFY(provider.fetchFailed());
    QCOMPARE(provider.errorMessage(),
             kModelNotConnectedPrefix + QStringLiteral("The development API key is malformed."));
    QCOMPARE(m_upstream.requests().size(), before);

    // Not for a server elsewhere over plain HTTP either: the key would travel in the clear.
    qputenv("OWLVANA_OPENAI_API_KEY", "sk-well-formed");
    // An address set aside for documentation, not a loopback one. The other direct mode cases use
    // plain HTTP to the local fake server and are accepted, so the demand for HTTPS concerns
    // servers elsewhere.
    qputenv("OWLVANA_RELAY_URL", "http://192.0.2.1:8080");
    // The same provider is used again, so its message has to be replaced by the new reason and not
    // keep the one about the malformed key.
    ask(provider, QStringLiteral("Never sent."));
    QVERIFY2(provider.errorMessage().startsWith(kModelNotConnectedPrefix) &&
                 provider.errorMessage().contains(QStringLiteral("must use HTTPS")),
             qPrintable(provider.errorMessage()));
    QCOMPARE(m_upstream.requests().size(), before);
    qunsetenv("OWLVANA_OPENAI_API_KEY");
}

// Supplies main() with an application object, whose event loop the network code, the fake server
// and the timed waits share. The moc output is included below because the class with Q_OBJECT is
// defined in this source file and not in a header.
QTEST_MAIN(tst_Relay)
#include "tst_relay.moc"
