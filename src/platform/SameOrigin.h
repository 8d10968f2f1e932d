#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QNetworkReply;
class QNetworkRequest;

// Requests that carry keys or identifiers never leave the origin they were made for: a
// redirect is followed only to the same scheme, host and port, so neither the request nor
// any of its headers reaches another server.
namespace SameOrigin {

// Same scheme, host and port (a missing port is the scheme's default).
bool matches(const QUrl &a, const QUrl &b);

// Makes `request` ask before it follows a redirect. Call before sending it.
void askBeforeRedirects(QNetworkRequest &request);

// Follows a redirect of `reply` within its origin; any other redirect calls `refused` with
// its target and then aborts the reply (finished() follows at once).
void guard(QNetworkReply *reply, std::function<void(const QUrl &target)> refused);

// The failure's description.
extern const QString redirectRefused;

} // namespace SameOrigin
