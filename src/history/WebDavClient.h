#pragma once

#include "platform/CloudAccount.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QUrl>
#include <functional>

// The few WebDAV requests the mirroring engine makes, with the account's credentials.
// Answers are read up to a size limit: a longer body fails the request as too large and
// the rest is never read. Each request has a deadline for the whole exchange, so a server
// that trickles its answer cannot hold it open; a read timeout ends a silent one sooner.
// Redirects are not followed.
class WebDavClient : public QObject {
    Q_OBJECT
public:
    struct Response {
        int status = 0; // 0 when no HTTP answer came
        QByteArray body;
        QByteArray davHeader; // the DAV header of the answer
        bool tooLarge = false;
        bool timedOut = false; // the deadline passed before the answer was whole
        QString error;         // set when the request failed below HTTP, too large or too slow
        bool isSuccess() const { return status >= 200 && status < 300 && !tooLarge && !timedOut; }
        QString describe() const; // for logs and events: the status or the failure
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    using Done = std::function<void(const Response &)>;

    explicit WebDavClient(QObject *parent = nullptr);
    ~WebDavClient() override;

    void setConnection(const CloudAccount::Connection &connection) { m_connection = connection; }
    const CloudAccount::Connection &connection() const { return m_connection; }
    // The longest silence while a request runs.
    void setTimeout(int milliseconds) { m_network.setTransferTimeout(milliseconds); }
    // The longest a whole request may take, body included.
    static constexpr int defaultDeadlineMs = 60'000;
    void setDeadline(int milliseconds) { m_deadlineMs = milliseconds; }

    // `done` runs on this object's thread unless `context` is gone by then.
    void send(const QByteArray &method, const QUrl &url, const QByteArray &body,
              const Headers &headers, qint64 maxBodyBytes, QObject *context, Done done);
    // Drops every running request; their `done` never runs.
    void cancelAll();

private:
    CloudAccount::Connection m_connection;
    QNetworkAccessManager m_network;
    int m_deadlineMs = defaultDeadlineMs;
};
