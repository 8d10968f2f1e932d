#include "fakes/FakeModelServer.h"
#include "fakes/TestEnvironment.h"
#include "platform/HttpAnalytics.h"
#include "platform/InstallIdentifier.h"
#include "platform/RelayAiClient.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {
QStringList capturedMessages;
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedMessages.append(message);
}
} // namespace

class TestRelayAiClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { TestEnvironment::reset(); }
    void cleanup() { Services::clear(); }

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
        server.enqueue(FakeModelServer::status(401, "unknown key"));
        RelayAiClient client(server.baseUrl());
        AiClientConfiguration configuration;
        configuration.logLevel = AiClientConfiguration::LogLevel::Debug;
        configuration.useStableClientIdentifier = true;
        client.configure(configuration);

        capturedMessages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        auto service = client.makeOpenAIService(TestEnvironment::partialKey);
        auto stream = service->streamResponse(QJsonObject{{"model", "m"}}, 5s);
        QSignalSpy failed(stream.get(), &AiStream::failed);
        QVERIFY(failed.wait(5000));
        qInstallMessageHandler(previous);

        QVERIFY(!capturedMessages.isEmpty()); // debug level really logged the request
        for (const QString &message : std::as_const(capturedMessages))
            QVERIFY2(!message.contains(TestEnvironment::partialKey), qPrintable(message));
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
        for (int i = 0; i < 2; ++i) {
            auto stream =
                client.makeOpenAIService(TestEnvironment::partialKey)->streamResponse({}, 5s);
            QSignalSpy finished(stream.get(), &AiStream::finished);
            QVERIFY(finished.wait(5000));
        }
        const QByteArray first = server.requests().at(0).headers.value("x-owlvana-client-id");
        QVERIFY(!QUuid::fromString(QString::fromLatin1(first)).isNull());
        QCOMPARE(server.requests().at(1).headers.value("x-owlvana-client-id"), first);
        QCOMPARE(QString::fromLatin1(first), InstallIdentifier::get());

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
        FakeModelServer::Reply endless = FakeModelServer::responsesStream({"x"});
        endless.neverEnd = true;
        server.enqueue(endless);
        RelayAiClient client(server.baseUrl());
        auto stream = client.makeOpenAIService(TestEnvironment::partialKey)->streamResponse({}, 5s);
        QSignalSpy elements(stream.get(), &AiStream::element);
        QTRY_VERIFY(elements.count() > 0);
        stream.reset();
        QTRY_COMPARE(server.openConnections(), 0);
    }

    void analyticsBatchesSignalsWithoutPersonalData()
    {
        FakeModelServer sink;
        QVERIFY(sink.listen());
        sink.setDefaultReply(FakeModelServer::status(204, {}));
        HttpAnalytics analytics(QUrl(sink.baseUrl().toString() + "/collect"));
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
        QCOMPARE(signalList[0].toObject().keys(), (QStringList{"name", "time"}));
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
        HttpAnalytics analytics{QUrl(endpoint)};
        QVERIFY(!analytics.isEnabled());
        analytics.send(QStringLiteral("appLaunched"));
        analytics.flush(); // nothing queued, nothing sent, no crash
    }
};

QTEST_GUILESS_MAIN(TestRelayAiClient)
#include "tst_relayaiclient.moc"
