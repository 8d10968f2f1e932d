/*
 * Collects named signals and posts them in batches as JSON. The first signal starts a one-shot
 * timer, later ones join the waiting list, and flush() sends the list as one request. Delivery is
 * best effort: the list is emptied before the outcome is known, and batchEnded only reports
 * whether the request succeeded.
 */
#include "platform/HttpAnalytics.h"

#include "platform/DeploymentSettings.h"
#include "platform/InstallIdentifier.h"
#include "platform/LogCategories.h"
#include "platform/SameOrigin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkReply>

namespace {
// Signals travel over HTTPS; plain HTTP is only for an endpoint on this machine.
bool isAcceptableEndpoint(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") &&
           (url.host() == QLatin1String("localhost") ||
            url.host().startsWith(QLatin1String("127.")) || url.host() == QLatin1String("::1"));
}
} // namespace

HttpAnalytics::HttpAnalytics(const QUrl &endpoint, QObject *parent)
    : QObject(parent), m_endpoint(isAcceptableEndpoint(endpoint) ? endpoint : QUrl())
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(10'000);
    connect(&m_timer, &QTimer::timeout, this, &HttpAnalytics::flush);
}

HttpAnalytics::~HttpAnalytics() = default;

void HttpAnalytics::initialize(const QString &appIdentifier)
{
    // Read when a batch is built, so signals queued before this call still go out under the new
    // identifier.
    m_appIdentifier = appIdentifier;
}

void HttpAnalytics::send(const QString &signalName)
{
    if (!isEnabled())
        return;
    // The time is taken now rather than at sending, since a signal may wait ten seconds for its
    // batch.
    m_pending.append({signalName, QDateTime::currentDateTimeUtc()});
    // A running timer is not restarted, otherwise a steady stream of signals could postpone the
    // batch forever. Signals at 0, 4 and 9 seconds leave together at 10.
    if (!m_timer.isActive())
        m_timer.start();
}

void HttpAnalytics::flush()
{
    // A direct call may come before the timeout; stopping the timer lets the next signal start a
    // full interval.
    m_timer.stop();
    if (m_pending.isEmpty() || !isEnabled())
        return;
    QJsonArray signalList;
    for (const Pending &p : std::as_const(m_pending))
        signalList.append(QJsonObject{{QStringLiteral("name"), p.name},
                                      {QStringLiteral("time"), p.time.toString(Qt::ISODate)}});
    // Cleared before posting, so signals arriving during the request form a new batch. A failed
    // batch is not sent again.
    m_pending.clear();
    const QJsonObject batch{{QStringLiteral("appId"), m_appIdentifier},
                            {QStringLiteral("installId"), InstallIdentifier::get()},
                            {QStringLiteral("signals"), signalList}};
    QNetworkRequest request(m_endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(30'000);
    // The redirect policy is part of the request, so it has to be set before post().
    SameOrigin::askBeforeRedirects(request);
    QNetworkReply *reply =
        m_network.post(request, QJsonDocument(batch).toJson(QJsonDocument::Compact));
    SameOrigin::guard(reply, [](const QUrl &) {
        qCWarning(lcAnalytics).noquote()
            << "Analytics batch dropped:" << SameOrigin::redirectRefused;
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // The reply is released once control returns to the event loop, so reading its error below
        // is still valid.
        reply->deleteLater();
        Q_EMIT batchEnded(reply->error() == QNetworkReply::NoError);
    });
}
