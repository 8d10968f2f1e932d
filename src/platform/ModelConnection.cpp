/*
 * Judges an address by its text alone, without a DNS lookup, and turns typed text into an address.
 * check() accepts HTTPS and sorts plain HTTP by host: loopback passes, a private host needs
 * confirmation, and the rest need HTTPS. fromUserInput() picks a scheme with the same host tests,
 * and isUsable() adds the key rules of each connection kind.
 */
#include "platform/ModelConnection.h"

#include "platform/RelayAiClient.h"

#include <QHostAddress>

namespace ModelAddress {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        host.endsWith(QLatin1String(".localhost"), Qt::CaseInsensitive))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isPrivateNetworkHost(const QString &host)
{
    const QHostAddress address(host);
    if (!address.isNull()) {
        static const char *const ranges[] = {"10.0.0.0/8",     "172.16.0.0/12", "192.168.0.0/16",
                                             "169.254.0.0/16", "100.64.0.0/10", "fc00::/7",
                                             "fe80::/10"};
        for (const char *range : ranges) {
            const auto subnet = QHostAddress::parseSubnet(QLatin1String(range));
            if (address.isInSubnet(subnet))
                return true;
        }
        return false;
    }
    if (host.isEmpty())
        return false;
    // Must follow the literal test: a public IPv6 address has no dot either and would pass here as
    // a one-label name.
    if (!host.contains(QLatin1Char('.')))
        return true;
    static const char *const suffixes[] = {".local", ".lan", ".internal", ".home.arpa"};
    for (const char *suffix : suffixes) {
        if (host.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

Check check(const QUrl &address, bool privateHttpConfirmed)
{
    if (address.isEmpty())
        return Check::Missing;
    if (!address.isValid() || address.host().isEmpty())
        return Check::Invalid;
    const QString scheme = address.scheme();
    if (scheme == QLatin1String("https"))
        return Check::Ok;
    if (scheme != QLatin1String("http"))
        return Check::Invalid;
    if (isLoopbackHost(address.host()))
        return Check::Ok;
    if (isPrivateNetworkHost(address.host()))
        return privateHttpConfirmed ? Check::Ok : Check::NeedsConfirmation;
    return Check::NeedsHttps;
}

QUrl fromUserInput(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QUrl();
    // Looks for "://" because QUrl would read "localhost:8080" as having the scheme "localhost".
    if (trimmed.contains(QLatin1String("://")))
        return QUrl(trimmed, QUrl::StrictMode);
    // No scheme: a local or private machine is most likely a model server without TLS.
    const QUrl guess(QStringLiteral("http://") + trimmed, QUrl::StrictMode);
    if (guess.isValid() && (isLoopbackHost(guess.host()) || isPrivateNetworkHost(guess.host())))
        return guess;
    return QUrl(QStringLiteral("https://") + trimmed, QUrl::StrictMode);
}

} // namespace ModelAddress

bool isUsable(const ModelConnection &connection)
{
    if (ModelAddress::check(connection.address, connection.privateHttpConfirmed) !=
        ModelAddress::Check::Ok)
        return false;
    if (connection.kind == ModelConnection::Kind::Relay)
        return RelayAiClient::isWellFormedPartialKey(connection.secret);
    return connection.secret.isEmpty() || RelayAiClient::isWellFormedApiKey(connection.secret);
}
