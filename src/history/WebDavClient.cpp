/*
 * Sends single WebDAV requests asynchronously over one network manager and gathers each answer in
 * memory. The reply handlers of one send() share a Response: the size check and the deadline timer
 * mark it and abort, and the finished handler then settles status, body and error and calls
 * `done`. The connection has to be set before sending, because the credentials are read when the
 * request is built.
 */
#include "history/WebDavClient.h"

#include "platform/WebDavCloudAccount.h"

#include <QPointer>
#include <QTimer>

QString WebDavClient::Response::describe() const
{
    // Tested before the status, because a too large answer can carry one: a 200 over the limit
    // gives the size message, not "HTTP 200".
    if (tooLarge || timedOut)
        return error;
    if (status != 0)
        return QStringLiteral("HTTP %1").arg(status);
    return error;
}

WebDavClient::WebDavClient(QObject *parent) : QObject(parent)
{
    m_network.setTransferTimeout(30'000);
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

void WebDavClient::send(const QByteArray &method, const QUrl &url, const QByteArray &body,
                        const Headers &headers, qint64 maxBodyBytes, QObject *context, Done done)
{
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", WebDavCloudAccount::basicAuthorization(
                                              m_connection.user, m_connection.password));
    // Set after Authorization, so a caller's header of the same name replaces it.
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    if (!body.isEmpty() && !request.hasRawHeader("Content-Type"))
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");

    QNetworkReply *reply = m_network.sendCustomRequest(request, method, body);
    auto response = std::make_shared<Response>();
    auto tooLarge = [reply, response, maxBodyBytes] {
        if (response->tooLarge)
            return;
        // The flag is set before abort(), which finishes the reply at once: the finished handler
        // must already see the reason.
        response->tooLarge = true;
        response->error = QStringLiteral("The answer is larger than %1 bytes.").arg(maxBodyBytes);
        reply->abort();
    };
    // A declared length over the limit ends the request early: with a limit of 100, a
    // Content-Length of 101 aborts and 100 passes. The count in readyRead covers answers that
    // declare none.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBodyBytes, tooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBodyBytes)
            tooLarge();
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, response, maxBodyBytes, tooLarge] {
        if (response->tooLarge)
            return;
        response->body += reply->readAll();
        if (response->body.size() > maxBodyBytes) {
            response->body.clear();
            tooLarge();
        }
    });
    // The deadline covers the whole exchange: a read timeout alone restarts on every byte.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply, response, ms = m_deadlineMs] {
        if (response->tooLarge)
            return;
        response->timedOut = true;
        response->error = QStringLiteral("The server did not finish its answer within %1 s.")
                              .arg(QString::number(ms / 1000.0));
        reply->abort();
    });
    deadline->start(m_deadlineMs);
    QPointer<QObject> guard(context);
    connect(reply, &QNetworkReply::finished, this, [reply, response, guard, done] {
        reply->deleteLater();
        if (response->timedOut) {
            // Whatever arrived is not the answer: no status, no body.
            response->body.clear();
            if (guard)
                done(*response);
            return;
        }
        if (!response->tooLarge)
            response->body += reply->readAll();
        response->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        response->davHeader = reply->rawHeader("DAV");
        // An HTTP failure such as 404 leaves `error` empty, and describe() then gives "HTTP 404".
        if (!response->tooLarge && response->status == 0)
            response->error = reply->errorString();
        if (response->tooLarge)
            response->body.clear();
        if (guard)
            done(*response);
    });
}

void WebDavClient::cancelAll()
{
    const auto replies = m_network.findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies) {
        // Disconnected first, or abort() would run the finished handler and with it `done`. That
        // handler also releases the reply, so the release has to happen here instead.
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }
}

WebDavClient::~WebDavClient()
{
    cancelAll();
}
