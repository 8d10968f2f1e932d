/*
 * Keeps a request on the origin it was made for. The request is first told to ask about redirects,
 * and the guard on its reply then answers each one, comparing the target with the address recorded
 * when the guard was attached. Qt waits for that answer, so a request set to ask needs a guard for
 * any redirect to go ahead.
 */
#include "platform/SameOrigin.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace SameOrigin {

const QString redirectRefused =
    QStringLiteral("The server redirected the request to another address; it was not sent there.");

namespace {
int portOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https")  ? 443
                    : scheme == QLatin1String("http") ? 80
                                                      : -1);
}
} // namespace

bool matches(const QUrl &a, const QUrl &b)
{
    return a.isValid() && b.isValid() && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host(QUrl::FullyEncoded).compare(b.host(QUrl::FullyEncoded), Qt::CaseInsensitive) ==
               0 &&
           portOf(a) == portOf(b);
}

void askBeforeRedirects(QNetworkRequest &request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
}

void guard(QNetworkReply *reply, std::function<void(const QUrl &target)> refused)
{
    const QUrl origin = reply->request().url();
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [reply, origin, refused = std::move(refused)](const QUrl &target) {
                         if (matches(origin, target)) {
                             Q_EMIT reply->redirectAllowed();
                             return;
                         }
                         // Told before the abort, because abort() emits finished() and its
                         // handlers may need the refusal.
                         if (refused)
                             refused(target);
                         reply->abort();
                     });
}

} // namespace SameOrigin
