/*
 * Accepts TCP connections and answers one HTTP request on each with a scripted reply. A Connection
 * collects bytes until the request is whole, hands it to a callback in FakeModelServer, and plays
 * the Reply it gets back chunk by chunk, with optional delays. The callback records the request
 * and emits requestReceived before it looks at the queue, so a directly connected slot can still
 * enqueue the answer to that very request. The static builders below produce Reply values in
 * either wire format; they touch no server state and can be used without a listening server.
 */
#include "fakes/FakeModelServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace {

// Gives the text after the status code in the response line. Codes outside the list still get a
// well-formed line, with the placeholder word from the default case.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Wraps bytes as one HTTP chunk: size in hexadecimal, line break, data, line break. 26 bytes are
// sent as "1a", then the data. Empty input would give a zero-size chunk, which ends the body, so
// sendNext filters it out.
QByteArray chunkFrame(const QByteArray &bytes)
{
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
}

// Reads one HTTP request from a connection, then plays the scripted reply.
class Connection : public QObject {
public:
    // The connection is a child of the server and needs no other owner. The callback is run once,
    // when the request is complete.
    Connection(QTcpSocket *socket, FakeModelServer *server,
               std::function<FakeModelServer::Reply(const FakeModelServer::Request &)> onRequest)
        : QObject(server), m_socket(socket), m_onRequest(std::move(onRequest))
    {
        // Taking the socket over from QTcpServer ties its life to this object: when the connection
        // is deleted the socket goes too, and its destroyed signal lowers the server's open count.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
        // Deletion is deferred because the signal may arrive while a method of this object, such
        // as sendNext, is still on the stack.
        connect(socket, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
    }

private:
    // Runs for each batch of bytes that arrives. A request may come in several pieces, so parsing
    // starts afresh from the whole buffer until headers and body are both there.
    void onReadyRead()
    {
        m_buffer.append(m_socket->readAll());
        // One request per connection: later bytes are read off the socket but not answered, which
        // matches the "Connection: close" header in the reply.
        if (m_handled)
            return;
        const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        // Splitting at the line feed leaves a carriage return on the lines; the trimmed calls
        // below remove it.
        const QList<QByteArray> lines = m_buffer.left(headerEnd).split('\n');
        FakeModelServer::Request request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Lines without a name before the colon are skipped. Only the first colon separates,
            // so a value such as a host with a port keeps its own. Lower-casing the names lets
            // lookups use one spelling.
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        // A missing or unreadable Content-Length counts as 0, so a request without a body is
        // complete as soon as its headers end.
        const qsizetype length = request.headers.value("content-length").toLongLong();
        // With the header end at 100 and a length of 20, this waits until the buffer holds 124
        // bytes, the four extra being the blank line.
        if (m_buffer.size() - (headerEnd + 4) < length)
            return;
        request.body = m_buffer.mid(headerEnd + 4, length);
        // Set before the callback and the reply run, so that a further readyRead cannot start a
        // second reply.
        m_handled = true;
        play(m_onRequest(request));
    }

    void play(const FakeModelServer::Reply &reply)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " " +
                          reasonPhrase(reply.status) + "\r\n";
        head += "Content-Type: " + reply.contentType + "\r\n";
        // Extra headers have to go in before the blank line that closes the head below.
        for (const auto &[name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        // Chunked encoding removes the need for a total length up front, and lets the client tell
        // a finished body from a cut one by the closing zero chunk.
        head +=
            "Transfer-Encoding: chunked\r\nConnection: close\r\nCache-Control: no-cache\r\n\r\n";
        m_socket->write(head);
        m_socket->flush();
        // A copy is kept because delayed chunks are sent after this call has returned, when the
        // caller's reply may be gone.
        m_reply = reply;
        m_next = 0;
        sendNext();
    }

    // Sends the chunk at m_next and then calls itself through the send lambda, directly or from a
    // timer, until the list is used up. Then the reply's flags decide how the body ends.
    void sendNext()
    {
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        if (m_next >= m_reply.chunks.size()) {
            // Checked first, so neverEnd wins over dropMidStream when both are set. The socket
            // stays open until the client leaves.
            if (m_reply.neverEnd)
                return;
            // Aborting without the zero chunk makes the client see a truncated body, not a normal
            // end. The flush before it hands over what was already written.
            if (m_reply.dropMidStream) {
                m_socket->flush();
                m_socket->abort();
                return;
            }
            // The zero-size chunk marks a complete body. disconnectFromHost then waits for pending
            // data to be written before it closes.
            m_socket->write("0\r\n\r\n");
            m_socket->disconnectFromHost();
            return;
        }
        // The index moves on before the chunk is sent, so the nested sendNext picks up the
        // following one.
        const FakeModelServer::Chunk chunk = m_reply.chunks.at(m_next++);
        auto send = [this, bytes = chunk.bytes] {
            // Checked again because the client may have gone during the delay.
            if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
                return;
            // A chunk without bytes writes nothing, so it can serve as a pure pause.
            if (!bytes.isEmpty())
                m_socket->write(chunkFrame(bytes));
            m_socket->flush();
            sendNext();
        };
        // Passing this as context cancels the timer if the connection is deleted first. Without a
        // delay the chunks go out in one nested run, with no return to the event loop between
        // them.
        if (chunk.delayMs > 0)
            QTimer::singleShot(chunk.delayMs, this, send);
        else
            send();
    }

    QPointer<QTcpSocket> m_socket;
    std::function<FakeModelServer::Reply(const FakeModelServer::Request &)> m_onRequest;
    QByteArray m_buffer;
    bool m_handled = false;
    FakeModelServer::Reply m_reply;
    qsizetype m_next = 0;
};

} // namespace

// A body that is not a JSON object gives an empty object, so lookups on it yield defaults.
QJsonObject FakeModelServer::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

FakeModelServer::FakeModelServer(QObject *parent) : QObject(parent)
{
    // A Responses stream is the stored default; onNewConnection swaps in a chat stream for chat
    // paths unless a test has set its own.
    m_default = responsesStream({QStringLiteral("Hello "), QStringLiteral("from the fake model.")});
    connect(&m_server, &QTcpServer::newConnection, this, &FakeModelServer::onNewConnection);
}

FakeModelServer::~FakeModelServer() = default;

// Port 0 lets the system choose a free one; read it afterwards through port or baseUrl.
bool FakeModelServer::listen(quint16 port, const QHostAddress &address)
{
    return m_server.listen(address, port);
}

QUrl FakeModelServer::baseUrl() const
{
    return QUrl(
        QStringLiteral("http://%1:%2").arg(m_server.serverAddress().toString()).arg(port()));
}

void FakeModelServer::onNewConnection()
{
    // One newConnection signal may cover several waiting sockets, so the queue is drained.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        ++m_open;
        ++m_accepted;
        // Counts down on destruction, not on disconnect, so openConnections drops a moment after
        // the client leaves.
        connect(socket, &QObject::destroyed, this, [this] { --m_open; });
        new Connection(socket, this, [this](const Request &request) {
            m_requests.append(request);
            Q_EMIT requestReceived(request);
            // Must follow the signal above: slots called directly may just have enqueued the reply
            // taken here.
            if (!m_queue.isEmpty())
                return m_queue.dequeue();
            // The built-in default answers in the wire format the request asked for.
            if (!m_defaultSet && request.path.endsWith("/chat/completions"))
                return chatStream(
                    {QStringLiteral("Hello "), QStringLiteral("from the fake model.")});
            return m_default;
        });
    }
}

QByteArray FakeModelServer::sseEvent(const QByteArray &type, const QJsonObject &data)
{
    return "event: " + type + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) +
           "\n\n";
}

QByteArray FakeModelServer::sseData(const QByteArray &data)
{
    return "data: " + data + "\n\n";
}

// Builds the events up front, giving each the same delay. The search is output item 0 and the
// message item 1. Nine events (numbers 0 to 8) precede the text; with two deltas these are 9 and
// 10, and a completed stream ends with number 14.
FakeModelServer::Reply FakeModelServer::responsesStream(const QStringList &deltas, int delayMs,
                                                        Ending ending)
{
    int sequence = 0;
    const QJsonObject response{{"id", "resp_fake"},
                               {"object", "response"},
                               {"status", "in_progress"},
                               {"model", "gpt-5.4-mini"}};
    // The fields come by value, so the type and the running number can be added without changing
    // the caller's object. Events must be built in sending order, as the number grows with each
    // call.
    auto event = [&sequence](const QByteArray &type, QJsonObject fields) {
        fields.insert("type", QString::fromLatin1(type));
        fields.insert("sequence_number", sequence++);
        return sseEvent(type, fields);
    };
    const QJsonObject searchItem{
        {"id", "ws_fake"}, {"type", "web_search_call"}, {"status", "in_progress"}};
    const QJsonObject messageItem{{"id", "msg_fake"},
                                  {"type", "message"},
                                  {"role", "assistant"},
                                  {"status", "in_progress"},
                                  {"content", QJsonArray()}};
    Reply reply;
    auto add = [&reply, delayMs](const QByteArray &bytes) {
        reply.chunks.append({delayMs, bytes});
    };
    add(event("response.created", {{"response", response}}));
    add(event("response.in_progress", {{"response", response}}));
    add(event("response.output_item.added", {{"output_index", 0}, {"item", searchItem}}));
    add(event("response.web_search_call.in_progress",
              {{"output_index", 0}, {"item_id", "ws_fake"}}));
    add(event("response.web_search_call.searching", {{"output_index", 0}, {"item_id", "ws_fake"}}));
    add(event("response.web_search_call.completed", {{"output_index", 0}, {"item_id", "ws_fake"}}));
    add(event("response.output_item.done", {{"output_index", 0}, {"item", searchItem}}));
    add(event("response.output_item.added", {{"output_index", 1}, {"item", messageItem}}));
    add(event("response.content_part.added",
              {{"output_index", 1},
               {"item_id", "msg_fake"},
               {"content_index", 0},
               {"part", QJsonObject{{"type", "output_text"}, {"text", ""}}}}));
    // Gathers the deltas, because the closing events repeat the whole text and must agree with
    // what was streamed.
    QString full;
    for (const QString &delta : deltas) {
        full += delta;
        add(event("response.output_text.delta", {{"output_index", 1},
                                                 {"item_id", "msg_fake"},
                                                 {"content_index", 0},
                                                 {"delta", delta}}));
    }
    // Special endings return early. Except for NetworkError, the HTTP body still closes normally,
    // so the client has to judge the result from the events. Endings meant for chat fall through
    // to a completed stream.
    switch (ending) {
    case Ending::ClosedEarly:
        return reply;
    case Ending::NetworkError:
        reply.dropMidStream = true;
        return reply;
    case Ending::ErrorEvent:
        add(event("error", {{"code", "server_error"},
                            {"message", "The server had an error while processing your request."},
                            {"param", QJsonValue::Null}}));
        return reply;
    case Ending::Failed: {
        // Copying the opening response keeps id and model the same from the first event to the
        // last.
        QJsonObject failed = response;
        failed.insert("status", "failed");
        failed.insert("error", QJsonObject{{"code", "server_error"},
                                           {"message", "The model failed to finish."}});
        add(event("response.failed", {{"response", failed}}));
        return reply;
    }
    case Ending::Incomplete: {
        add(event(
            "response.output_text.done",
            {{"output_index", 1}, {"item_id", "msg_fake"}, {"content_index", 0}, {"text", full}}));
        QJsonObject incomplete = response;
        incomplete.insert("status", "incomplete");
        incomplete.insert("incomplete_details", QJsonObject{{"reason", "max_output_tokens"}});
        add(event("response.incomplete", {{"response", incomplete}}));
        return reply;
    }
    default:
        break;
    }
    add(event(
        "response.output_text.done",
        {{"output_index", 1}, {"item_id", "msg_fake"}, {"content_index", 0}, {"text", full}}));
    add(event("response.content_part.done",
              {{"output_index", 1},
               {"item_id", "msg_fake"},
               {"content_index", 0},
               {"part", QJsonObject{{"type", "output_text"}, {"text", full}}}}));
    add(event("response.output_item.done", {{"output_index", 1}, {"item", messageItem}}));
    QJsonObject completed = response;
    completed.insert("status", "completed");
    add(event("response.completed", {{"response", completed}}));
    return reply;
}

// Sends a role chunk with empty content, one chunk per delta, then the ending. Incomplete and
// Failed have no case here and finish like Completed, with a finish_reason and [DONE].
FakeModelServer::Reply FakeModelServer::chatStream(const QStringList &deltas, int delayMs,
                                                   Ending ending)
{
    Reply reply;
    // finish_reason is JSON null while text is running and a string in the closing chunk, whose
    // delta is empty.
    auto chunk = [](const QJsonObject &delta, const QJsonValue &finish) {
        const QJsonObject choice{{"index", 0}, {"delta", delta}, {"finish_reason", finish}};
        const QJsonObject object{{"id", "chatcmpl-fake"},
                                 {"object", "chat.completion.chunk"},
                                 {"created", 1765700000},
                                 {"model", "gpt-4o"},
                                 {"choices", QJsonArray{choice}}};
        return sseData(QJsonDocument(object).toJson(QJsonDocument::Compact));
    };
    reply.chunks.append(
        {delayMs, chunk({{"role", "assistant"}, {"content", ""}}, QJsonValue::Null)});
    for (const QString &delta : deltas)
        reply.chunks.append({delayMs, chunk({{"content", delta}}, QJsonValue::Null)});
    switch (ending) {
    case Ending::ClosedEarly:
        return reply;
    case Ending::NetworkError:
        reply.dropMidStream = true;
        return reply;
    case Ending::ErrorEvent:
        reply.chunks.append(
            {delayMs,
             sseData(R"({"error":{"message":"The model is overloaded.","type":"server_error"}})")});
        return reply;
    case Ending::DoneOnly:
        reply.chunks.append({delayMs, sseData("[DONE]")});
        return reply;
    case Ending::FinishReasonOnly:
        reply.chunks.append({delayMs, chunk({}, QStringLiteral("stop"))});
        return reply;
    default:
        reply.chunks.append({delayMs, chunk({}, QStringLiteral("stop"))});
        reply.chunks.append({delayMs, sseData("[DONE]")});
        return reply;
    }
}

// Follows the location as given; a relative one is passed through unchanged.
FakeModelServer::Reply FakeModelServer::redirect(int code, const QByteArray &location)
{
    Reply reply = status(code, "moved", "text/plain");
    reply.headers.append({"Location", location});
    return reply;
}

FakeModelServer::Reply FakeModelServer::status(int code, const QByteArray &body,
                                               const QByteArray &contentType)
{
    Reply reply;
    reply.status = code;
    reply.contentType = contentType;
    // An empty body adds no chunk, so the reply is just the head and the closing zero chunk.
    if (!body.isEmpty())
        reply.chunks.append({0, body});
    return reply;
}

// Cuts by bytes without regard to content: 10 bytes at size 4 give 4, 4 and 2. The size must be
// positive, since the loop advances by it; empty input gives an empty list.
QList<FakeModelServer::Chunk> FakeModelServer::split(const QByteArray &bytes, int size, int delayMs)
{
    QList<Chunk> chunks;
    for (qsizetype i = 0; i < bytes.size(); i += size)
        chunks.append({delayMs, bytes.mid(i, size)});
    return chunks;
}

// Backslashes are doubled for C++, so the client receives single ones. Changing the text affects
// whatever compares against it.
QString FakeModelServer::mathAnswer()
{
    return QStringLiteral(
        "## Solving $ax^2 + bx + c = 0$\n\n"
        "The roots are \\(x = \\frac{-b \\pm \\sqrt{b^2-4ac}}{2a}\\), real when "
        "$b^2 \\ge 4ac$.\n\n"
        "$$\n\\int_0^1 x^2\\,dx = \\frac{1}{3}\n$$\n\n"
        "\\[\n\\sum_{n=1}^{\\infty} \\frac{1}{n^2} = \\frac{\\pi^2}{6}\n\\]\n\n"
        "\\begin{align}\ny &= mx + b \\\\\nm &= \\frac{\\Delta y}{\\Delta x}\n\\end{align}\n\n"
        "In code, `$x$` stays as it is:\n\n```python\nprice = \"$5\"\n```\n\n"
        "A calculator costs $12 to $15, and \\$3 buys a pencil.\n");
}
