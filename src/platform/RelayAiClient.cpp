/*
 * Sends model requests to a relay or an OpenAI-compatible server and turns the streamed reply into
 * JSON elements followed by one final result. RelayAiClient checks the address and key and builds
 * a service, which keeps its own copy of the settings; the service builds one stream per request.
 * In the stream, bytes pass from onReadyRead through the parser to handleEvents and judge, while
 * timeouts, cancellation and refused redirects set a flag that onFinished translates. Both
 * outcomes go through succeed or fail, where m_done lets only the first one out. Configure the
 * client before making a service, since existing services do not see later changes.
 */
#include "platform/RelayAiClient.h"

#include "platform/DeploymentSettings.h"
#include "platform/InstallIdentifier.h"
#include "platform/LogCategories.h"
#include "platform/NetworkFailureText.h"
#include "platform/SameOrigin.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkReply>
#include <algorithm>

namespace {

// Limits what is kept of an error reply to 1 MiB in total, however many reads it arrives in.
constexpr qsizetype MaxErrorBodyBytes = 1024 * 1024;
// Reads are handed to the parser in slices, so the events of one read are few at a time.
constexpr qint64 ReadSliceBytes = 256 * 1024;

const QString kMissingRelay = QStringLiteral("The relay service address is not configured.");
const QString kInsecureRelay = QStringLiteral("The relay service address must use HTTPS.");
const QString kBadPartialKey =
    QStringLiteral("The relay service partial key is missing or malformed.");
const QString kBadApiKey = QStringLiteral("The development API key is malformed.");
const QString kMissingServer = QStringLiteral("No model server address is set.");
const QString kInsecureServer =
    QStringLiteral("The model server address must use HTTPS (plain HTTP only to this computer or "
                   "a private network address you confirmed).");
const QString kBadServerKey =
    QStringLiteral("The API key has spaces or characters an API key cannot have.");
const QString kTimedOut = QStringLiteral("The request timed out.");
const QString kCancelled = QStringLiteral("cancelled");
const QString kEventTooLarge = QStringLiteral("The server sent a stream event larger than 16 MiB.");

// Key problems get BadUrlCode as well as address problems, so callers can tell them apart only by
// the description.
AiError configurationError(const QString &description)
{
    AiError error;
    error.kind = AiError::Kind::Configuration;
    error.description = description;
    error.code = AiError::BadUrlCode;
    return error;
}

// How a request proves who may use the model: the relay's partial key, or in development
// mode the provider's own key sent straight to the server.
struct Credentials {
    // Empty for a direct connection, just as apiKey is empty for the relay; makeService fills at
    // most one of the two.
    QString partialKey;
    QString apiKey;      // sent as a bearer token when not empty
    bool direct = false; // an OpenAI-compatible server: no partial key, no install identifier
};

// A configuration problem does not stop the service from being made. It is stored, and each
// request then returns a stream that fails with it, so callers handle bad settings in the same
// place as network errors.
class RelayService : public AiService {
public:
    RelayService(std::shared_ptr<QNetworkAccessManager> network, QUrl baseUrl,
                 Credentials credentials, AiClientConfiguration configuration,
                 std::optional<AiError> problem)
        : m_network(std::move(network)), m_baseUrl(std::move(baseUrl)),
          m_credentials(std::move(credentials)), m_configuration(configuration),
          m_problem(std::move(problem))
    {
    }

    std::unique_ptr<AiStream> streamChatCompletion(const QJsonObject &body,
                                                   std::chrono::milliseconds waitLimit) override
    {
        return open(QStringLiteral("v1/chat/completions"), StreamEnding::Format::ChatCompletions,
                    body, waitLimit);
    }

    std::unique_ptr<AiStream> streamResponse(const QJsonObject &body,
                                             std::chrono::milliseconds waitLimit) override
    {
        return open(QStringLiteral("v1/responses"), StreamEnding::Format::Responses, body,
                    waitLimit);
    }

private:
    std::unique_ptr<AiStream> open(const QString &path, StreamEnding::Format format,
                                   QJsonObject body, std::chrono::milliseconds waitLimit)
    {
        // Checked before anything else, because makeService has cleared the credentials in this
        // case and no request may be built from them.
        if (m_problem)
            return std::make_unique<RelayStream>(*m_problem);

        QUrl url = m_baseUrl;
        QString basePath = url.path();
        if (!basePath.endsWith(QLatin1Char('/')))
            basePath += QLatin1Char('/');
        // OpenAI-compatible servers are usually given as ".../v1": do not say it twice.
        if (m_credentials.direct && basePath.endsWith(QLatin1String("/v1/")))
            basePath.chop(3);
        url.setPath(basePath + path);

        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("Accept", "text/event-stream");
        if (m_credentials.direct) {
            // A server may need no key; the header is then left out rather than sent with an empty
            // token. A key that is present has passed isWellFormedApiKey, so it is plain ASCII and
            // toLatin1 loses nothing.
            if (!m_credentials.apiKey.isEmpty())
                request.setRawHeader(RelayAiClient::AuthorizationHeader,
                                     "Bearer " + m_credentials.apiKey.toLatin1());
        } else {
            request.setRawHeader(RelayAiClient::PartialKeyHeader,
                                 m_credentials.partialKey.toUtf8());
            if (m_configuration.useStableClientIdentifier)
                request.setRawHeader(RelayAiClient::ClientIdHeader,
                                     InstallIdentifier::get().toUtf8());
        }
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        // The keys in the headers go to this origin only.
        SameOrigin::askBeforeRedirects(request);

        // Overrides whatever the caller put under "stream": the reply is read as server-sent
        // events, so a single JSON answer would not be understood. `body` is a copy, so the
        // caller's object stays unchanged.
        body.insert(QStringLiteral("stream"), true);
        const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
        const bool debug = m_configuration.logLevel == AiClientConfiguration::LogLevel::Debug;
        if (debug)
            qCDebug(lcAiClient).noquote() << "POST" << url.toString() << payload.size() << "bytes";
        if (m_configuration.printRequestBodies)
            qCDebug(lcAiClient).noquote() << "Request body:" << payload;
        // The stream gets a bare pointer to the manager, which this service and the client hold by
        // shared ownership; one of them must be alive when the stream is constructed.
        return std::make_unique<RelayStream>(m_network.get(), request, payload, format, waitLimit,
                                             debug);
    }

    std::shared_ptr<QNetworkAccessManager> m_network;
    QUrl m_baseUrl;
    Credentials m_credentials;
    AiClientConfiguration m_configuration;
    std::optional<AiError> m_problem;
};

} // namespace

RelayAiClient::RelayAiClient(const QUrl &baseUrl) : m_baseUrl(baseUrl) {}

// Applies to services made afterwards, since makeService gives each one a copy. The Debug level
// enables the log category for the whole process, not just for this client.
void RelayAiClient::configure(const AiClientConfiguration &configuration)
{
    m_configuration = configuration;
    // Request and response bodies hold the student's questions: print them only when asked.
    if (configuration.logLevel == AiClientConfiguration::LogLevel::Debug)
        const_cast<QLoggingCategory &>(lcAiClient()).setEnabled(QtDebugMsg, true);
}

// Accepts exactly 30 visible ASCII characters in four non-empty fields separated by "|". Three
// separators leave 27 characters for the fields. An empty field, as in "a||b|c", is refused
// whatever the length.
bool RelayAiClient::isWellFormedPartialKey(const QString &key)
{
    if (key.size() != 30)
        return false;
    for (QChar c : key) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    }
    const QStringList fields = key.split(QLatin1Char('|'));
    if (fields.size() != 4)
        return false;
    return std::none_of(fields.cbegin(), fields.cend(),
                        [](const QString &f) { return f.isEmpty(); });
}

bool RelayAiClient::isWellFormedApiKey(const QString &key)
{
    if (key.isEmpty())
        return false;
    // The range 0x21 to 0x7e leaves out spaces, line breaks and non-ASCII characters, so the key
    // fits on one header line unchanged.
    return std::all_of(key.cbegin(), key.cend(),
                       [](QChar c) { return c.unicode() >= 0x21 && c.unicode() <= 0x7e; });
}

bool RelayAiClient::isAcceptableRelayUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    // QHostAddress parses literal addresses and does no name lookup, so a host name gives a null
    // address and is refused even if it would resolve to loopback.
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

std::shared_ptr<AiService> RelayAiClient::makeOpenAIService(const QString &partialKey)
{
    // The deployment's connection: the relay, or in development mode the server directly.
    ModelConnection connection;
    connection.address = QUrl(DeploymentSettings::value(DeploymentSettings::RelayUrl));
    const QString apiKey = DeploymentSettings::value(DeploymentSettings::OpenAIApiKey);
    // A configured development key wins over the partial key, which is then not used at all.
    // Without one, the connection keeps its default kind.
    if (apiKey.isEmpty()) {
        connection.secret = partialKey;
    } else {
        connection.kind = ModelConnection::Kind::OpenAICompatible;
        connection.secret = apiKey;
    }
    return makeService(connection);
}

std::shared_ptr<AiService> RelayAiClient::makeService(const ModelConnection &connection)
{
    // Created on first use and then shared by the services this client makes.
    if (!m_network)
        m_network = std::make_shared<QNetworkAccessManager>();
    // An address given to the constructor overrides the connection's own. It is then judged by
    // isAcceptableRelayUrl below, so the connection's privateHttpConfirmed has no effect on it.
    const QUrl baseUrl = m_baseUrl.isEmpty() ? connection.address : m_baseUrl;
    const bool direct = connection.kind == ModelConnection::Kind::OpenAICompatible;
    // The development key from the environment keeps its own words.
    const bool developmentKey =
        direct && !connection.secret.isEmpty() &&
        connection.secret == DeploymentSettings::value(DeploymentSettings::OpenAIApiKey);
    Credentials credentials{direct ? QString() : connection.secret,
                            direct ? connection.secret : QString(), direct};

    // The first problem found is the one reported, and the address comes before the key. A direct
    // connection with an empty key passes, as some servers need none; a relay connection with an
    // empty key fails the partial key check.
    std::optional<AiError> problem;
    using ModelAddress::Check;
    const Check address = m_baseUrl.isEmpty()
                              ? ModelAddress::check(baseUrl, connection.privateHttpConfirmed)
                              : (isAcceptableRelayUrl(baseUrl) ? Check::Ok : Check::NeedsHttps);
    if (address == Check::Missing || address == Check::Invalid)
        problem = configurationError(direct && !developmentKey ? kMissingServer : kMissingRelay);
    else if (address != Check::Ok)
        problem = configurationError(direct && !developmentKey ? kInsecureServer : kInsecureRelay);
    else if (direct && !credentials.apiKey.isEmpty() && !isWellFormedApiKey(credentials.apiKey))
        problem = configurationError(developmentKey ? kBadApiKey : kBadServerKey);
    else if (!direct && !isWellFormedPartialKey(credentials.partialKey))
        problem = configurationError(kBadPartialKey);
    if (problem)
        credentials = {}; // a service that cannot send keeps no key
    return std::make_shared<RelayService>(m_network, baseUrl, std::move(credentials),
                                          m_configuration, problem);
}

RelayStream::RelayStream(QNetworkAccessManager *network, const QNetworkRequest &request,
                         const QByteArray &body, StreamEnding::Format format,
                         std::chrono::milliseconds waitLimit, bool logDebug)
    : m_format(format), m_logDebug(logDebug)
{
    m_reply = network->post(request, body);
    // Ties the reply's lifetime to the stream, so deleting the stream deletes the reply too.
    m_reply->setParent(this);
    m_waitTimer.setSingleShot(true);
    // The limit is on silence, not on the whole request: onReadyRead restarts the timer. With a
    // 30-second limit, an answer arriving in pieces 10 seconds apart can run for minutes.
    m_waitTimer.setInterval(waitLimit);
    connect(&m_waitTimer, &QTimer::timeout, this, &RelayStream::onWaitLimitReached);
    connect(m_reply, &QNetworkReply::readyRead, this, &RelayStream::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &RelayStream::onFinished);
    // The callback just records the refusal; onFinished reports it as a Redirected error once the
    // reply has ended.
    SameOrigin::guard(m_reply, [this](const QUrl &) { m_redirectRefused = true; });
    m_waitTimer.start();
}

RelayStream::RelayStream(const AiError &error)
{
    m_done = false;
    // Fails from the event loop, because the caller has not yet received the stream and could not
    // have connected to failed().
    QTimer::singleShot(0, this, [this, error] { fail(error); });
}

RelayStream::~RelayStream()
{
    if (m_reply) {
        // Disconnect before aborting: abort() makes the reply emit finished(), which would
        // otherwise call onFinished on an object being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void RelayStream::cancel()
{
    if (m_done)
        return;
    // Must be set before abort(), which can run onFinished before it returns; without the flag,
    // the cancellation would be reported as a network error.
    m_cancelled = true;
    if (m_reply) {
        m_reply->abort(); // finished() follows with OperationCanceledError
    } else {
        AiError error;
        error.kind = AiError::Kind::Cancelled;
        error.code = AiError::CancelledCode;
        error.description = kCancelled;
        fail(error);
    }
}

int RelayStream::httpStatus() const
{
    // Gives 0 while no status line has arrived, or when there is no reply; callers treat 0 as "not
    // known", not as an HTTP failure.
    return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

void RelayStream::onReadyRead()
{
    if (m_done || !m_reply)
        return;
    m_waitTimer.start();
    const int status = httpStatus();
    if (status != 0 && (status < 200 || status > 299)) {
        // Kept for the failure; only a bounded part of an unusually long error body.
        const QByteArray bytes = m_reply->readAll();
        m_errorBody.append(bytes.left(MaxErrorBodyBytes - m_errorBody.size()));
        return;
    }
    // One slice may contain the event that ends the stream, so m_done is checked again before the
    // next. A read of 600 KiB is handled as 256, 256 and 88 KiB.
    while (!m_done && m_reply && m_reply->bytesAvailable() > 0)
        handleEvents(m_parser.feed(m_reply->read(ReadSliceBytes)));
}

void RelayStream::handleEvents(const QList<SseParser::Event> &events)
{
    for (const SseParser::Event &event : events) {
        if (m_done)
            return;
        if (event.tooLarge) {
            // Skipping it would leave a hole in the answer.
            AiError error;
            error.kind = AiError::Kind::TooLarge;
            error.code = AiError::TooLargeCode;
            error.description = kEventTooLarge;
            fail(error);
            return;
        }
        if (event.data == QLatin1String("[DONE]")) {
            // The marker's meaning depends on the format. If the verdict is to continue, later
            // events are still read; otherwise the check at the top of the loop stops them.
            judge(StreamEnding::ofDoneMarker(m_format));
            continue;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(event.data.toUtf8(), &parseError);
        // A malformed event is logged and skipped without ending the stream, unlike an oversized
        // one.
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            qCWarning(lcAiClient) << "Skipping an event whose data is not a JSON object:"
                                  << parseError.errorString();
            continue;
        }
        const QJsonObject object = document.object();
        // Emitted before it is judged, so receivers get the last element ahead of finished() or
        // failed().
        Q_EMIT element(object);
        if (!m_done) // a receiver may have cancelled
            judge(StreamEnding::ofElement(m_format, object));
    }
}

void RelayStream::judge(const StreamEnding::Verdict &verdict)
{
    switch (verdict.kind) {
    case StreamEnding::Verdict::Kind::Continues:
        return;
    case StreamEnding::Verdict::Kind::Completed:
        succeed(AiStream::Ending::Completed);
        return;
    case StreamEnding::Verdict::Kind::Incomplete:
        succeed(AiStream::Ending::Incomplete);
        return;
    case StreamEnding::Verdict::Kind::Failed: {
        AiError error;
        error.kind = AiError::Kind::StreamError;
        error.code = AiError::BadServerResponseCode;
        error.description = verdict.description;
        fail(error);
        return;
    }
    }
}

void RelayStream::onWaitLimitReached()
{
    if (m_done || !m_reply)
        return;
    // Set before abort() for the same reason as in cancel(): onFinished has to find the cause
    // already recorded.
    m_timedOut = true;
    m_reply->abort();
}

void RelayStream::onFinished()
{
    if (m_done || !m_reply)
        return;
    m_waitTimer.stop();
    const QNetworkReply::NetworkError networkError = m_reply->error();
    const int status = httpStatus();

    // The recorded causes come before the reply's own error, because an aborted reply reports
    // OperationCanceledError whoever aborted it. If several are set, cancellation wins over a
    // refused redirect, and that over a timeout.
    if (m_cancelled) {
        AiError error;
        error.kind = AiError::Kind::Cancelled;
        error.code = AiError::CancelledCode;
        error.description = kCancelled;
        fail(error);
        return;
    }
    if (m_redirectRefused) {
        AiError error;
        error.kind = AiError::Kind::Redirected;
        error.code = AiError::RedirectCode;
        error.description = SameOrigin::redirectRefused;
        fail(error);
        return;
    }
    if (m_timedOut) {
        AiError error;
        error.kind = AiError::Kind::TimedOut;
        error.code = AiError::TimedOutCode;
        error.description = kTimedOut;
        fail(error);
        return;
    }
    // Tested before networkError, since Qt also reports statuses such as 404 as network errors;
    // the other order would lose the status and the server's message.
    if (status != 0 && (status < 200 || status > 299)) {
        m_errorBody.append(m_reply->readAll().left(MaxErrorBodyBytes - m_errorBody.size()));
        AiError error;
        error.kind = AiError::Kind::Unsuccessful;
        error.statusCode = status;
        error.body = QString::fromUtf8(m_errorBody);
        error.code = status;
        error.description = QStringLiteral("HTTP status %1").arg(status);
        fail(error);
        return;
    }
    if (networkError != QNetworkReply::NoError) {
        // What arrived before the failure still counts.
        handleEvents(m_parser.feed(m_reply->readAll()));
        AiError error;
        error.kind = AiError::Kind::Network;
        error.code = AiError::NetworkCode;
        error.networkError = int(networkError);
        error.description = networkFailureText(networkError, m_reply->errorString());
        fail(error);
        return;
    }
    // If these last events hold the ending, succeed() or fail() has already run and the fail() at
    // the bottom does nothing. The parser's finish() is called only here, after a clean end, not
    // after a network failure.
    handleEvents(m_parser.feed(m_reply->readAll()));
    handleEvents(m_parser.finish());
    // The body ended cleanly, but the interface never said the answer was over.
    AiError error;
    error.kind = AiError::Kind::EndedEarly;
    error.code = AiError::NetworkCode;
    error.description = StreamEnding::endedEarly;
    fail(error);
}

void RelayStream::fail(const AiError &error)
{
    if (m_done)
        return;
    // Set before the signal goes out, so a receiver that calls cancel() from its handler returns
    // at once and no second result follows.
    m_done = true;
    m_waitTimer.stop();
    if (m_logDebug)
        qCDebug(lcAiClient).noquote() << "Stream failed:" << error.description;
    Q_EMIT failed(error);
}

// Does not abort the reply: it may still deliver data, which onReadyRead and onFinished ignore
// once m_done is set.
void RelayStream::succeed(AiStream::Ending ending)
{
    if (m_done)
        return;
    m_done = true;
    m_waitTimer.stop();
    if (m_logDebug)
        qCDebug(lcAiClient) << "Stream finished" << ending;
    Q_EMIT finished(ending);
}
