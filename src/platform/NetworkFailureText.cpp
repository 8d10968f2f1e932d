/*
 * Maps a QNetworkReply error code, passed as a plain int, to a fixed sentence for the student.
 * Codes without a sentence return the caller's fallback unchanged.
 */
#include "platform/NetworkFailureText.h"

#include <QNetworkReply>

namespace {
const QString kRefused =
    QStringLiteral("Nothing answered at that address (connection refused). Check the address and "
                   "port, and that the model server is running.");
const QString kHostNotFound =
    QStringLiteral("That address could not be found. Check it for typing mistakes and that this "
                   "computer is online.");
const QString kTimedOut = QStringLiteral(
    "The server did not answer in time. Check your internet connection and try again.");
const QString kTls = QStringLiteral(
    "A secure connection could not be made: the server's certificate is not valid or not "
    "trusted. Check the address, or ask whoever runs the server.");
const QString kClosed =
    QStringLiteral("The server closed the connection before it answered. Try again in a moment.");
const QString kOffline = QStringLiteral(
    "This computer seems to be offline. Check your network connection and try again.");
} // namespace

QString networkFailureText(int networkError, const QString &fallback)
{
    switch (QNetworkReply::NetworkError(networkError)) {
    case QNetworkReply::ConnectionRefusedError:
        return kRefused;
    case QNetworkReply::HostNotFoundError:
        return kHostNotFound;
    case QNetworkReply::TimeoutError:
        return kTimedOut;
    case QNetworkReply::SslHandshakeFailedError:
        return kTls;
    case QNetworkReply::RemoteHostClosedError:
        return kClosed;
    // Qt can report a lost network link under either code, so both give the offline text.
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return kOffline;
    // Errors from an HTTP status, such as ContentNotFoundError for 404, end here, as do proxy
    // errors. So does NoError, which means a caller should ask only after a request has failed.
    default:
        return fallback;
    }
}
