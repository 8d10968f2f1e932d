/*
 * Runs the relay client and the analytics sender against FakeModelServer, which plays scripted
 * replies over loopback connections and records the requests. Most tests queue a reply, start a
 * stream or a batch, wait for its closing signal, and then check both the reported error and what
 * the server received. The redirect tests use two servers, so that a connection to the wrong place
 * can be counted. The remaining tests check the rules for keys, relay addresses and origins
 * without a network.
 */
#include "fakes/FakeModelServer.h"
#include "fakes/TestEnvironment.h"
#include "platform/HttpAnalytics.h"
#include "platform/InstallIdentifier.h"
#include "platform/RelayAiClient.h"
#include "platform/SameOrigin.h"
#include "platform/SseParser.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {
// Lives outside the tests because a Qt message handler is a plain function pointer and can't carry
// any state. It is shared, so a test clears it before installing the handler.
QStringList capturedMessages;
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedMessages.append(message);
}

// A server and a second one that a redirect points at: on another port, on another
// loopback host with the same port, or the first server itself under another scheme.
struct RedirectPair {
    FakeModelServer origin;
    FakeModelServer elsewhere;
    QUrl target; // where the redirect points

    // The origin has to listen first, because the other two addresses are derived from it or
    // compared with it. Any change other than "scheme" or "host" is taken as another port.
    bool listen(const QString &change)
    {
        if (!origin.listen())
            return false;
        // The second server stays unused here. The target is the origin's own host and port under
        // https, so a client that followed the redirect would show up as a further connection to
        // the origin.
        if (change == QLatin1String("scheme")) {
            target = origin.baseUrl();
            target.setScheme(QStringLiteral("https"));
            return true;
        }
        if (change == QLatin1String("host")) {
            // Takes the origin's port number on a second loopback address, so host is the only
            // thing that differs.
            if (!elsewhere.listen(origin.port(), QHostAddress(QStringLiteral("127.0.0.2"))))
                return false;
        } else if (!elsewhere.listen()) {
            return false;
        }
        target = elsewhere.baseUrl();
        return true;
    }
    // Connections that reached anything but the origin's one request.
    int strayConnections() const
    {
        // One connection to the origin is the request itself. With that one alone the result is 1
        // + 0 - 1 = 0, and a second one to either server makes it 1. Counting connections instead
        // of requests also catches an https attempt, which would never become a readable request.
        // The result means something only after the first request; before it, it is -1.
        return elsewhere.connectionsAccepted() + origin.connectionsAccepted() - 1;
    }
};
} // namespace

class TestRelayAiClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { TestEnvironment::reset(); }
    // Runs after each test and each data row, even a failed one, so installed services don't reach
    // the next.
    void cleanup() { Services::clear(); }

    // A well-formed key has 30 characters in four non-empty fields separated by "|", with neither
    // spaces nor non-ASCII letters.
    void partialKeyShape_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("wellFormed");
        QTest::newRow("four fields, 30 chars") << TestEnvironment::partialKey << true;
        QTest::newRow("29 chars") << TestEnvironment::partialKey.chopped(1) << false;
        QTest::newRow("31 chars") << TestEnvironment::partialKey + "x" << false;
        QTest::newRow("three fields") << QStringLiteral("test0001|fake0002|relay003k0400") << false;
        QTest::newRow("five fields") << QStringLiteral("test0001|fake0002|relay003|k|04") << false;
        QTest::newRow("empty field") << QStringLiteral("test00012|fake00023|relay0034||") << false;
        // Has the right length, 8 + 1 + 8 + 1 + 8 + 1 + 3 = 30, and four fields, so only the space
        // can make it fail. The "ü" row is built the same way.
        QTest::newRow("space inside") << QStringLiteral("test0001|fake0002|relay003|k 4") << false;
        QTest::newRow("non-ascii") << QStringLiteral("test0001|fake0002|relay003|kü4") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void partialKeyShape()
    {
        QFETCH(QString, key);
        QFETCH(bool, wellFormed);
        QCOMPARE(RelayAiClient::isWellFormedPartialKey(key), wellFormed);
    }

    void relayAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("https") << "https://relay.example.com/base" << true;
        QTest::newRow("http loopback v4") << "http://127.0.0.1:8080" << true;
        QTest::newRow("http localhost") << "http://localhost:8080" << true;
        QTest::newRow("http loopback v6") << "http://[::1]:8080" << true;
        QTest::newRow("http elsewhere") << "http://relay.example.com" << false;
        QTest::newRow("http private range") << "http://192.168.1.2" << false;
        QTest::newRow("ftp") << "ftp://relay.example.com" << false;
        QTest::newRow("no host") << "https://" << false;
    }

    void relayAddress()
    {
        QFETCH(QString, url);
        QFETCH(bool, acceptable);
        QCOMPARE(RelayAiClient::isAcceptableRelayUrl(QUrl(url)), acceptable);
    }

    void keyNeverReachesTheLogEvenAtDebugLevel()
    {
        FakeModelServer server;
        QVERIFY(server.listen());
        // An error reply makes the client pass through its failure handling too, so the log check
        // covers more than the request.
        server.enqueue(FakeModelServer::status(401, "unknown key"));
        RelayAiClient client(server.baseUrl());
        AiClientConfiguration configuration;
        configuration.logLevel = AiClientConfiguration::LogLevel::Debug;
        configuration.useStableClientIdentifier = true;
        client.configure(configuration);

        capturedMessages.clear();
        // The handler applies to the whole process and takes the place of the one QtTest uses, so
        // the previous one is kept for putting back.
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        auto service = client.makeOpenAIService(TestEnvironment::partialKey);
        auto stream = service->streamResponse(QJsonObject{{"model", "m"}}, 5s);
        // Attaching the spy after the start is early enough, as the outcome arrives through the
        // event loop, which runs inside wait().
        QSignalSpy failed(stream.get(), &AiStream::failed);
        QVERIFY(failed.wait(5000));
        qInstallMessageHandler(previous);

        QVERIFY(!capturedMessages.isEmpty()); // debug level really logged the request
        for (const QString &message : std::as_const(capturedMessages))
            QVERIFY2(!message.contains(TestEnvironment::partialKey), qPrintable(message));
        // The body sent by the server must reach the caller along with the status code, so that
        // the reason for a refusal isn't lost.
        const AiError error = failed.first().first().value<AiError>();
        QCOMPARE(error.kind, AiError::Kind::Unsuccessful);
        QCOMPARE(error.statusCode, 401);
        QCOMPARE(error.body, QStringLiteral("unknown key"));
    }

    void stableClientIdentifierIsSentAndKept()
    {
        FakeModelServer server;
        QVERIFY(server.listen());
        RelayAiClient client(server.baseUrl());
        AiClientConfiguration configuration;
        configuration.useStableClientIdentifier = true;
        client.configure(configuration);
        // Makes a new service for each request, so an identifier that was created per service
        // would differ between the two.
        for (int i = 0; i < 2; ++i) {
            auto stream =
                client.makeOpenAIService(TestEnvironment::partialKey)->streamResponse({}, 5s);
            QSignalSpy finished(stream.get(), &AiStream::finished);
            QVERIFY(finished.wait(5000));
        }
        const QByteArray first = server.requests().at(0).headers.value("x-owlvana-client-id");
        // fromString gives a null QUuid for a text it can't parse, so this fails for a missing
        // header as well as for a malformed one.
        QVERIFY(!QUuid::fromString(QString::fromLatin1(first)).isNull());
        QCOMPARE(server.requests().at(1).headers.value("x-owlvana-client-id"), first);
        QCOMPARE(QString::fromLatin1(first), InstallIdentifier::get());

        // Configures the same client again: services made from now on must leave the header out,
        // which the third request, at index 2, shows.
        configuration.useStableClientIdentifier = false;
        client.configure(configuration);
        auto stream = client.makeOpenAIService(TestEnvironment::partialKey)->streamResponse({}, 5s);
        QSignalSpy finished(stream.get(), &AiStream::finished);
        QVERIFY(finished.wait(5000));
        QVERIFY(!server.requests().at(2).headers.contains("x-owlvana-client-id"));
    }

    void deletingAStreamCancelsItSilently()
    {
        FakeModelServer server;
        QVERIFY(server.listen());
        // A reply that stays open, so the connection can't close because the server has finished.
        FakeModelServer::Reply endless = FakeModelServer::responsesStream({"x"});
        endless.neverEnd = true;
        server.enqueue(endless);
        RelayAiClient client(server.baseUrl());
        auto stream = client.makeOpenAIService(TestEnvironment::partialKey)->streamResponse({}, 5s);
        QSignalSpy elements(stream.get(), &AiStream::element);
        // Waits for a first element to be sure that the connection is up. Without this, the count
        // of 0 below could be met before the stream had even connected.
        QTRY_VERIFY(elements.count() > 0);
        stream.reset();
        QTRY_COMPARE(server.openConnections(), 0);
    }

    // Two signals sent in a row must arrive as one request, in the order they were sent, with the
    // two identifiers given once for the batch and not on each signal.
    void analyticsBatchesSignalsWithoutPersonalData()
    {
        FakeModelServer sink;
        QVERIFY(sink.listen());
        sink.setDefaultReply(FakeModelServer::status(204, {}));
        HttpAnalytics analytics(QUrl(sink.baseUrl().toString() + "/collect"));
        // A short interval, so the batch goes out by itself without a call to flush().
        analytics.setBatchInterval(50);
        analytics.initialize(QStringLiteral("app-id-1"));
        analytics.send(QStringLiteral("appLaunched"));
        analytics.send(QStringLiteral("generatedResponse"));
        QTRY_COMPARE(sink.requests().size(), 1);
        const QJsonObject batch = sink.requests().first().json();
        QCOMPARE(sink.requests().first().path, QByteArray("/collect"));
        QCOMPARE(batch.value("appId").toString(), QStringLiteral("app-id-1"));
        QCOMPARE(batch.value("installId").toString(), InstallIdentifier::get());
        const QJsonArray signalList = batch.value("signals").toArray();
        QCOMPARE(signalList.size(), 2);
        QCOMPARE(signalList[0].toObject().value("name").toString(), QStringLiteral("appLaunched"));
        QCOMPARE(signalList[1].toObject().value("name").toString(),
                 QStringLiteral("generatedResponse"));
        // keys() lists every field of the object in sorted order, so any field beyond name and
        // time makes this fail.
        QCOMPARE(signalList[0].toObject().keys(), (QStringList{"name", "time"}));
    }

    // The request and every header (the partial key, the install identifier, a development
    // key) stay with the origin whatever redirect the server answers with.
    void redirectsNeverLeaveTheOrigin_data()
    {
        // Five statuses times three kinds of change give 15 rows, plus two with a development key.
        // The statuses differ in what a client that follows them does: 307 and 308 repeat the
        // method and body, while after 303 a client normally goes on with a GET.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("development");
        for (int status : {301, 302, 303, 307, 308}) {
            for (const char *change : {"port", "host", "scheme"})
                QTest::addRow("%d to another %s", status, change)
                    << status << QString::fromLatin1(change) << false;
        }
        QTest::newRow("307 to another port with a development key") << 307 << "port" << true;
        QTest::newRow("308 to another host with a development key") << 308 << "host" << true;
    }

    void redirectsNeverLeaveTheOrigin()
    {
        QFETCH(int, status);
        QFETCH(QString, change);
        QFETCH(bool, development);
        // With this variable set the request carries an authorization header, and without it there
        // is none, as checked below. That header must stay with the origin too.
        if (development)
            qputenv("OWLVANA_OPENAI_API_KEY", "dev-key-for-tests");
        RedirectPair servers;
        QVERIFY(servers.listen(change));
        servers.origin.enqueue(FakeModelServer::redirect(
            status, servers.target.toString().toLatin1() + "/v1/responses"));
        RelayAiClient client(servers.origin.baseUrl());
        AiClientConfiguration configuration;
        configuration.useStableClientIdentifier = true;
        client.configure(configuration);
        auto stream = client.makeOpenAIService(TestEnvironment::partialKey)->streamResponse({}, 5s);
        QSignalSpy failed(stream.get(), &AiStream::failed);
        QVERIFY(failed.wait(5000));

        // A refused redirect has its own error kind, so callers can tell it from a server that
        // answered with an error status.
        const AiError error = failed.first().first().value<AiError>();
        QCOMPARE(error.kind, AiError::Kind::Redirected);
        QCOMPARE(error.description, SameOrigin::redirectRefused);
        QCOMPARE(servers.origin.requests().size(), 1);
        QCOMPARE(servers.origin.requests().first().headers.contains("authorization"), development);
        // Keeps the event loop running a little longer, so a connection made after the failure was
        // reported would still be counted.
        QTest::qWait(50);
        QCOMPARE(servers.strayConnections(), 0);
        QVERIFY(servers.elsewhere.requests().isEmpty());
    }

    void redirectsWithinTheOriginAreFollowed_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("307") << 307;
        QTest::newRow("308") << 308;
    }

    // The counterpart to the refusals above: within the same origin the client must go on and
    // repeat the request in full.
    void redirectsWithinTheOriginAreFollowed()
    {
        QFETCH(int, status);
        FakeModelServer server;
        QVERIFY(server.listen());
        // A Location without scheme and host is resolved against the request's address, so it
        // stays on this server.
        server.enqueue(FakeModelServer::redirect(status, "/moved/v1/responses"));
        server.enqueue(FakeModelServer::responsesStream({"moved"}));
        RelayAiClient client(server.baseUrl());
        auto stream = client.makeOpenAIService(TestEnvironment::partialKey)
                          ->streamResponse(QJsonObject{{"model", "m"}}, 5s);
        QSignalSpy finished(stream.get(), &AiStream::finished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(server.requests().size(), 2);
        const FakeModelServer::Request &moved = server.requests().at(1);
        QCOMPARE(moved.path, QByteArray("/moved/v1/responses"));
        // Both the key header and the JSON body must be in the second request, since 307 and 308
        // repeat the request instead of turning it into a GET without a body.
        QCOMPARE(moved.headers.value("x-owlvana-partial-key"),
                 TestEnvironment::partialKey.toUtf8());
        QCOMPARE(moved.json().value("model").toString(), QStringLiteral("m"));
    }

    void analyticsNeverFollowsARedirectElsewhere_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("change");
        for (int status : {301, 302, 303, 307, 308}) {
            for (const char *change : {"port", "host", "scheme"})
                QTest::addRow("%d to another %s", status, change)
                    << status << QString::fromLatin1(change);
        }
    }

    void analyticsNeverFollowsARedirectElsewhere()
    {
        QFETCH(int, status);
        QFETCH(QString, change);
        RedirectPair servers;
        QVERIFY(servers.listen(change));
        servers.origin.enqueue(
            FakeModelServer::redirect(status, servers.target.toString().toLatin1() + "/collect"));
        // No batch interval is set here; flush() sends the queued signal at once.
        HttpAnalytics analytics(QUrl(servers.origin.baseUrl().toString() + "/collect"));
        analytics.initialize(QStringLiteral("app-id-1"));
        QSignalSpy ended(&analytics, &HttpAnalytics::batchEnded);
        capturedMessages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        analytics.send(QStringLiteral("appLaunched"));
        analytics.flush();
        // The result is kept and checked only after the handler has been put back. A failing
        // QVERIFY returns from the function, which would leave the capturing handler installed for
        // later tests.
        const bool over = ended.wait(5000);
        qInstallMessageHandler(previous);
        QVERIFY(over);
        // The signal's argument is false for a batch that was not delivered. A single request at
        // the origin shows that it was not sent again either.
        QCOMPARE(ended.first().first().toBool(), false);
        QCOMPARE(servers.origin.requests().size(), 1);
        QTest::qWait(50);
        QCOMPARE(servers.strayConnections(), 0);
        QVERIFY(capturedMessages.contains(QStringLiteral("Analytics batch dropped: ") +
                                          SameOrigin::redirectRefused));
    }

    void sameOriginMeansSchemeHostAndPort_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("other path") << "https://relay.example.com/a"
                                    << "https://relay.example.com/b/c" << true;
        // 443 is the default port of https, so leaving it out and writing it mean the same origin.
        QTest::newRow("default port spelled out") << "https://relay.example.com/"
                                                  << "https://relay.example.com:443/x" << true;
        QTest::newRow("host case") << "https://Relay.Example.com/"
                                   << "https://relay.example.com/" << true;
        QTest::newRow("other port") << "https://relay.example.com/"
                                    << "https://relay.example.com:8443/" << false;
        QTest::newRow("other host") << "https://relay.example.com/"
                                    << "https://relay.example.org/" << false;
        QTest::newRow("subdomain") << "https://relay.example.com/"
                                   << "https://a.relay.example.com/" << false;
        // The port is written out to match the https default, which leaves the scheme as the only
        // difference.
        QTest::newRow("other scheme") << "https://relay.example.com/"
                                      << "http://relay.example.com:443/" << false;
        // Everything between "//" and "@" is user info, so the host of the second address is the
        // part after the "@", although it starts like the first.
        QTest::newRow("user info cannot hide a host")
            << "https://relay.example.com/"
            << "https://relay.example.com@evil.example/" << false;
    }

    void sameOriginMeansSchemeHostAndPort()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        // Checked in both directions, because the answer must not depend on which address comes
        // first.
        QCOMPARE(SameOrigin::matches(QUrl(a), QUrl(b)), same);
        QCOMPARE(SameOrigin::matches(QUrl(b), QUrl(a)), same);
    }

    // Sends a small event, then one over the size limit, then the normal end of the stream. The
    // stream must fail at the second one and not skip it and finish.
    void anEventPastTheLimitFailsTheStreamClearly()
    {
        FakeModelServer server;
        QVERIFY(server.listen());
        FakeModelServer::Reply reply = FakeModelServer::responsesStream({"kept"});
        // The text alone is as long as the limit, so the event and field names around it push the
        // event past it.
        const QByteArray huge = "event: response.output_text.delta\ndata: {\"type\":\"response."
                                "output_text.delta\",\"delta\":\"" +
                                QByteArray(SseParser::DefaultMaxEventBytes, 'a') + "\"}\n\n";
        // Takes the closing event off and puts it back after the large one. A client that merely
        // dropped the large event would then finish normally, and the wait for a failure would
        // time out.
        const FakeModelServer::Chunk completed = reply.chunks.takeLast();
        // Sent in pieces of 1 MiB, so the limit has to hold for the event as it builds up across
        // reads, not for a single read.
        reply.chunks += FakeModelServer::split(huge, 1024 * 1024);
        reply.chunks.append(completed);
        server.enqueue(reply);
        RelayAiClient client(server.baseUrl());
        auto stream = client.makeOpenAIService(TestEnvironment::partialKey)->streamResponse({}, 5s);
        QStringList deltas;
        connect(stream.get(), &AiStream::element, this, [&deltas](const QJsonObject &element) {
            if (element.value("type").toString() == QLatin1String("response.output_text.delta"))
                deltas.append(element.value("delta").toString());
        });
        QSignalSpy failed(stream.get(), &AiStream::failed);
        // Allows far more time than the other tests because more than 16 MiB have to pass through
        // the connection.
        QVERIFY(failed.wait(20'000));
        const AiError error = failed.first().first().value<AiError>();
        QCOMPARE(error.kind, AiError::Kind::TooLarge);
        QCOMPARE(error.description,
                 QStringLiteral("The server sent a stream event larger than 16 MiB."));
        // What arrived before the failure is still delivered, and no part of the large event is.
        QCOMPARE(deltas, QStringList{"kept"});
    }

    void analyticsWithoutAnAcceptableEndpointSendsNothing_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("none") << QString();
        QTest::newRow("plain http elsewhere") << QStringLiteral("http://analytics.example.com/c");
    }

    void analyticsWithoutAnAcceptableEndpointSendsNothing()
    {
        QFETCH(QString, endpoint);
        // The braces are needed: with round brackets this line would declare a function taking a
        // QUrl named endpoint instead of creating an object.
        HttpAnalytics analytics{QUrl(endpoint)};
        QVERIFY(!analytics.isEnabled());
        analytics.send(QStringLiteral("appLaunched"));
        analytics.flush(); // nothing queued, nothing sent, no crash
    }
};

// The event loop for sockets and timers is all these tests need, so an application object without
// GUI support is enough and no display is required.
QTEST_GUILESS_MAIN(TestRelayAiClient)
#include "tst_relayaiclient.moc"
