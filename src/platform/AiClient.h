#pragma once

#include "platform/ModelConnection.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

// The AI chat-completion client: a relay-backed service for the OpenAI interface that
// streams Chat Completions chunks and Responses events.

// How a stream ended when it did not end normally.
struct AiError {
    enum class Kind {
        Unsuccessful,  // the server answered with a status that is not a success
        Cancelled,     // cancel() was called
        TimedOut,      // nothing arrived within the wait limit
        Network,       // connection, TLS or transport failure
        Configuration, // address or key missing or malformed
        EndedEarly,    // the connection ended before the interface said the answer was whole
        StreamError,   // the server reported an error inside the stream
        TooLarge,      // a line, an event or the answer passed its limit
        Redirected,    // a redirect to another origin, which is never followed
    };

    // Error codes of the URL loading system, kept so callers can tell cancellation apart.
    static constexpr int CancelledCode = -999;
    static constexpr int TimedOutCode = -1001;
    static constexpr int NetworkCode = -1005;
    static constexpr int BadUrlCode = -1000;
    static constexpr int RedirectCode = -1010;
    static constexpr int BadServerResponseCode = -1011;
    static constexpr int TooLargeCode = -1103;

    Kind kind = Kind::Network;
    int statusCode = 0;  // HTTP status, Unsuccessful only
    QString body;        // response body, Unsuccessful only
    QString description; // the localised description shown to the student
    int code = NetworkCode;
    // Network only: the transport's error (QNetworkReply::NetworkError), so callers can say
    // what went wrong (refused, unknown host, TLS) in their own words.
    int networkError = 0;

    bool isCancellation() const { return kind == Kind::Cancelled; }
};

// One streaming request. Emits element() for every decoded JSON element in order, then
// exactly one of finished() or failed(). finished() means the interface itself said the
// answer is over (Responses: response.completed or response.incomplete; Chat Completions:
// a finish_reason or [DONE]); a connection that ends before that is a failure.
// Deleting the stream cancels it silently.
class AiStream : public QObject {
    Q_OBJECT
public:
    enum class Ending {
        Completed,  // the whole answer arrived
        Incomplete, // the model stopped early (e.g. its output limit) and said so
    };
    Q_ENUM(Ending)

    using QObject::QObject;
    virtual void cancel() = 0;

Q_SIGNALS:
    void element(const QJsonObject &json);
    void finished(AiStream::Ending ending);
    void failed(const AiError &error);
};

class AiService {
public:
    virtual ~AiService() = default;
    // `body` is the request body without the streaming flag; the client adds it.
    virtual std::unique_ptr<AiStream> streamChatCompletion(const QJsonObject &body,
                                                           std::chrono::milliseconds waitLimit) = 0;
    virtual std::unique_ptr<AiStream> streamResponse(const QJsonObject &body,
                                                     std::chrono::milliseconds waitLimit) = 0;
};

// Global client configuration, applied once at start-up before any request.
struct AiClientConfiguration {
    enum class LogLevel { Debug, Info, Warning, Error, Critical };
    LogLevel logLevel = LogLevel::Warning;
    bool printRequestBodies = false;
    bool printResponseBodies = false;
    // Asked for, but Qt's resolver has no DNS-over-TLS switch: the system resolver decides.
    bool dnsOverTls = false;
    bool useStableClientIdentifier = false;
};

class AiClient {
public:
    virtual ~AiClient() = default;
    static std::shared_ptr<AiClient> createDefault();

    virtual void configure(const AiClientConfiguration &configuration) = 0;
    virtual AiClientConfiguration configuration() const = 0;
    // A service that reaches OpenAI through the relay, authenticated by `partialKey`.
    // A missing or malformed key gives a service whose streams fail with a Configuration error.
    virtual std::shared_ptr<AiService> makeOpenAIService(const QString &partialKey) = 0;
    // A service for a connection the student (or the administrator) configured: the relay
    // with its partial key, or an OpenAI-compatible server with an optional API key. A
    // connection that cannot send gives a service whose streams fail with a Configuration
    // error. By default the relay with the connection's key.
    virtual std::shared_ptr<AiService> makeService(const ModelConnection &connection)
    {
        return makeOpenAIService(connection.secret);
    }
};

Q_DECLARE_METATYPE(AiError)
