#pragma once

#include "platform/Analytics.h"

#include <QDateTime>
#include <QList>
#include <QNetworkAccessManager>
#include <QTimer>
#include <QUrl>

// Sends signals in batches as JSON to the configured endpoint:
//   {"appId": "...", "installId": "...", "signals": [{"name": "...", "time": "ISO-8601"}]}
// With no endpoint configured nothing is queued or sent. A failed batch is dropped:
// analytics never retry or store anything on disk. A redirect is followed only within the
// endpoint's origin.
class HttpAnalytics : public QObject, public Analytics {
    Q_OBJECT
public:
    explicit HttpAnalytics(const QUrl &endpoint, QObject *parent = nullptr);
    ~HttpAnalytics() override;

    void initialize(const QString &appIdentifier) override;
    void send(const QString &signalName) override;

    // Sends what is queued now instead of waiting for the batch timer.
    void flush();
    void setBatchInterval(int milliseconds) { m_timer.setInterval(milliseconds); }
    bool isEnabled() const { return m_endpoint.isValid() && !m_endpoint.isEmpty(); }

Q_SIGNALS:
    // A batch's request has ended; `delivered` is false when it failed or was refused.
    void batchEnded(bool delivered);

private:
    struct Pending {
        QString name;
        QDateTime time;
    };

    QUrl m_endpoint;
    QString m_appIdentifier;
    QList<Pending> m_pending;
    QTimer m_timer;
    QNetworkAccessManager m_network;
};
