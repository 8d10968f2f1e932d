/*
 * Runs a CloudMirror against a small local WebDAV server whose listing of the records arrives too
 * slowly to wait for, so that a deadline has to end it. The server gathers the bytes of a request
 * per socket, answers once it is complete and keeps uploads in a hash that the test can read. The
 * test queues an import and an export and expects three finished events in order: a setup that
 * succeeds, an import that fails with the message of the shorter deadline, and an export that
 * still succeeds. The server lives on the test's event loop, so it answers only while the test
 * waits.
 */
#include "fakes/FakeCloudAccount.h"
#include "fakes/FakeMirroringEvents.h"
#include "fakes/TestEnvironment.h"
#include "history/CloudMirror.h"
#include "history/PersistenceController.h"

#include <QHash>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// A server that answers every request at once except the listing of the records, which
// it sends one byte at a time: no gap is long enough for a read timeout, yet it never ends
// in useful time. The mirror must give up on it and go on with the next run.
namespace {

class DribblingDavServer : public QObject {
    Q_OBJECT
public:
    explicit DribblingDavServer(int byteIntervalMs) : m_byteIntervalMs(byteIntervalMs)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so all of them are taken.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // Port 0 lets the system choose a free port; baseUrl() is therefore right only after this
    // call.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QUrl baseUrl() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/dav/").arg(m_server.serverPort()));
    }
    // Uploaded bodies by the path of their URL, without host or port.
    QHash<QString, QByteArray> files;
    // Counts the slow listings begun, to show that the mirror asked for just one.
    int dribbling = 0;

private:
    // Called whenever bytes arrive, which may be in the middle of a request. Until headers and
    // body are complete it returns and leaves them in the buffer.
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        qsizetype length = 0;
        QByteArray destination;
        for (const QByteArray &line : lines.mid(1)) {
            // Splits at the first colon only, because the URL in a Destination header has colons
            // of its own.
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length")
                length = value.toLongLong();
            else if (name == "destination")
                destination = QUrl(QString::fromLatin1(value)).path().toLatin1();
        }
        // The 4 is the blank line that ends the headers: with headerEnd at 100 and a length of 20,
        // the request is complete at 124 bytes. Without a Content-Length the body counts as empty.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        const QByteArray method = requestLine.value(0);
        const QString path = QUrl(QString::fromLatin1(requestLine.value(1))).path();
        const QByteArray body = buffer.mid(headerEnd + 4, length);
        // `buffer` refers into this hash and is invalid from here on, so method, path and body are
        // copied out above.
        m_buffers.remove(socket);

        if (method == "OPTIONS")
            return answer(socket, 200, {}, "DAV: 1, 2\r\n");
        // In WebDAV this status says that the collection already exists; the setup has to accept
        // that and succeed.
        if (method == "MKCOL")
            return answer(socket, 405, {});
        if (method == "PUT") {
            files.insert(path, body);
            return answer(socket, 201, {});
        }
        if (method == "GET")
            return files.contains(path) ? answer(socket, 200, files.value(path))
                                        : answer(socket, 404, {});
        if (method == "DELETE") {
            files.remove(path);
            return answer(socket, 204, {});
        }
        if (method == "MOVE") {
            files.insert(QString::fromLatin1(destination), files.take(path));
            return answer(socket, 201, {});
        }
        if (method == "PROPFIND") {
            const QByteArray empty = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\">"
                                     "</d:multistatus>";
            // Other listings are answered at once as empty, so the setup is not held up and only
            // the import meets the slow answer.
            if (!path.endsWith(QLatin1String("/records/")))
                return answer(socket, 207, empty);
            return dribble(socket, empty);
        }
        answer(socket, 405, {});
    }

    static void answer(QTcpSocket *socket, int status, const QByteArray &body,
                       const QByteArray &extraHeaders = {})
    {
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " Answer\r\n" + extraHeaders +
                      "Content-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    // The headers go out at once and promise the full length, then one byte follows per tick. The
    // body has 67 bytes, so at 200 ms each it would take about 13.4 seconds, while a deadline of
    // 600 ms leaves time for about three.
    void dribble(QTcpSocket *socket, const QByteArray &body)
    {
        ++dribbling;
        socket->write("HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\n"
                      "Content-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n");
        // The timer belongs to the socket and ends with it when the mirror drops the connection.
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [socket, body, sent] {
            if (*sent < body.size())
                socket->write(body.mid((*sent)++, 1));
        });
        timer->start(m_byteIntervalMs);
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    int m_byteIntervalMs;
};

} // namespace

class TestMirrorDeadlines : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { TestEnvironment::reset(); }

    // Either deadline ends the stalled import; the export queued behind it then runs.
    void aDribblingServerCannotStallMirroring_data()
    {
        // In each row one deadline is 600 ms and the other 60 seconds, far beyond the 20 seconds
        // the test waits, so the error text tells which of them fired.
        QTest::addColumn<int>("requestDeadlineMs");
        QTest::addColumn<int>("runDeadlineMs");
        QTest::addColumn<QString>("error");
        QTest::newRow("request deadline")
            << 600 << 60'000 << "The server did not finish its answer within 0.6 s.";
        QTest::newRow("run deadline")
            << 60'000 << 600 << "The sync run took longer than 0.6 s and was stopped.";
    }

    void aDribblingServerCannotStallMirroring()
    {
        QFETCH(int, requestDeadlineMs);
        QFETCH(int, runDeadlineMs);
        QFETCH(QString, error);
        DribblingDavServer server(200);
        QVERIFY(server.listen());
        QTemporaryDir dir;
        PersistenceController store(dir.filePath(QStringLiteral("Owlvana.sqlite")));
        auto account = std::make_shared<FakeCloudAccount>();
        account->connectionValue =
            CloudAccount::Connection{server.baseUrl(), QStringLiteral("student"), QString()};
        auto events = std::make_shared<FakeMirroringEvents>();
        CloudMirror mirror(store, account, events);
        mirror.setRequestDeadline(requestDeadlineMs);
        mirror.setRunDeadline(runDeadlineMs);

        QList<MirroringEvent> ended;
        // Connected before the requests, so that the setup event is recorded too.
        connect(&mirror, &CloudMirror::finished, this,
                [&](const MirroringEvent &event) { ended.append(event); });
        // Inserted before the mirror is asked for anything, so the export has a change to send.
        OVQuestion question = OVQuestion::make(QStringLiteral("q"), QStringLiteral("a"));
        QVERIFY(store.insert(question));
        mirror.requestImport();
        mirror.requestExport();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 3, 20'000);
        QCOMPARE(ended.at(0).type, MirroringEvent::Type::Setup);
        QVERIFY(ended.at(0).succeeded);
        QCOMPARE(ended.at(1).type, MirroringEvent::Type::Import);
        QVERIFY(!ended.at(1).succeeded);
        QVERIFY2(ended.at(1).error.value_or(QString()).contains(error),
                 qPrintable(ended.at(1).error.value_or(QString())));
        // Still 1 after the export: the failed import was not repeated, and the export did not
        // list the records.
        QCOMPARE(server.dribbling, 1);
        QCOMPARE(ended.at(2).type, MirroringEvent::Type::Export);
        QVERIFY2(ended.at(2).succeeded, qPrintable(ended.at(2).error.value_or(QString())));
        // The change counts as sent only if it has left the queue and its file is on the server,
        // under the id without braces.
        QVERIFY(store.pendingChanges().isEmpty());
        QVERIFY(server.files.contains(QStringLiteral("/dav/Owlvana/records/") +
                                      question.id->toString(QUuid::WithoutBraces) +
                                      QStringLiteral(".json")));
    }
};

// Sockets and timers need an event loop but no windows.
QTEST_GUILESS_MAIN(TestMirrorDeadlines)
#include "tst_mirror_deadlines.moc"
