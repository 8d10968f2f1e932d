#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QQueue>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

// A local model server on loopback that speaks the provider's wire format: Responses
// event streams and Chat Completions chunks over server-sent events, scripted status
// codes and bodies, delays between chunks, a drop mid-stream and a stream that never
// ends. It records every request it received.
class FakeModelServer : public QObject {
    Q_OBJECT
public:
    struct Chunk {
        int delayMs = 0;
        QByteArray bytes;
    };

    // How a scripted answer stream ends.
    enum class Ending {
        Completed,        // Responses: response.completed; Chat: a finish_reason, then [DONE]
        Incomplete,       // Responses: response.incomplete (the output limit was reached)
        FinishReasonOnly, // Chat: the finish_reason chunk, then the body ends without [DONE]
        DoneOnly,         // Chat: [DONE] without any finish_reason
        ClosedEarly,      // the text, then a clean end of the body with no word of the end
        ErrorEvent,       // Responses: an "error" event; Chat: a chunk carrying an error
        Failed,           // Responses: response.failed
        NetworkError,     // the text, then the connection is cut in the middle of the body
    };
    Q_ENUM(Ending)

    struct Reply {
        int status = 200;
        QByteArray contentType = "text/event-stream";
        QList<QPair<QByteArray, QByteArray>> headers; // extra response headers
        QList<Chunk> chunks;
        bool dropMidStream = false; // close the connection before the stream's end
        bool neverEnd = false;      // keep the connection open after the last chunk
    };

    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;
        QJsonObject json() const;
    };

    explicit FakeModelServer(QObject *parent = nullptr);
    ~FakeModelServer() override;

    bool listen(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    quint16 port() const { return m_server.serverPort(); }
    QUrl baseUrl() const;

    // Replies are used in order, one per request; with none queued the default reply
    // (a short stream in the format of the path asked for, unless one was set) is sent.
    void enqueue(const Reply &reply) { m_queue.enqueue(reply); }
    void setDefaultReply(const Reply &reply)
    {
        m_default = reply;
        m_defaultSet = true;
    }
    const QList<Request> &requests() const { return m_requests; }
    int openConnections() const { return m_open; }
    // Every connection ever made to the server, whether or not a request followed.
    int connectionsAccepted() const { return m_accepted; }

    // Wire-format builders.
    static QByteArray sseEvent(const QByteArray &type, const QJsonObject &data);
    static QByteArray sseData(const QByteArray &data);
    // A Responses stream as the provider sends it: created, in progress, a web search,
    // an output message whose text arrives as the given deltas, done and completed.
    static Reply responsesStream(const QStringList &deltas, int delayMs = 0,
                                 Ending ending = Ending::Completed);
    // Chat Completions chunks, one per delta, then a finish_reason and [DONE].
    static Reply chatStream(const QStringList &deltas, int delayMs = 0,
                            Ending ending = Ending::Completed);
    // A redirect to `location`, with a small body.
    static Reply redirect(int code, const QByteArray &location);
    static Reply status(int code, const QByteArray &body,
                        const QByteArray &contentType = "application/json");
    // An answer as models write maths: inline and display formulas in every delimiter, an
    // environment, a formula in a code block that is no formula, and prices.
    static QString mathAnswer();
    // Splits bytes into chunks of `size` bytes (to cut events and characters apart).
    static QList<Chunk> split(const QByteArray &bytes, int size, int delayMs = 0);

Q_SIGNALS:
    void requestReceived(const FakeModelServer::Request &request);

private:
    void onNewConnection();

    QTcpServer m_server;
    QQueue<Reply> m_queue;
    Reply m_default;
    bool m_defaultSet = false;
    QList<Request> m_requests;
    int m_open = 0;
    int m_accepted = 0;
};
