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
// the rest is never read. Redirects are not followed.
class WebDavClient : public QObject {
    Q_OBJECT
public:
    struct Response {
        int status = 0; // 0 when no HTTP answer came
        QByteArray body;
        QByteArray davHeader; // the DAV header of the answer
        bool tooLarge = false;
        QString error; // set when the request failed below HTTP, or too large
        bool isSuccess() const { return status >= 200 && status < 300 && !tooLarge; }
        QString describe() const; // for logs and events: the status or the failure
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    using Done = std::function<void(const Response &)>;

    explicit WebDavClient(QObject *parent = nullptr);
    ~WebDavClient() override;

    void setConnection(const CloudAccount::Connection &connection) { m_connection = connection; }
    const CloudAccount::Connection &connection() const { return m_connection; }
    void setTimeout(int milliseconds) { m_network.setTransferTimeout(milliseconds); }

    // `done` runs on this object's thread unless `context` is gone by then.
    void send(const QByteArray &method, const QUrl &url, const QByteArray &body,
              const Headers &headers, qint64 maxBodyBytes, QObject *context, Done done);
    // Drops every running request; their `done` never runs.
    void cancelAll();

private:
    CloudAccount::Connection m_connection;
    QNetworkAccessManager m_network;
};
