/*
 * Sends one short question to a model over a given connection and turns whatever comes back into
 * an outcome and a sentence for the student. A run goes from the address check to the request,
 * then either gathers streamed words until there are enough or translates the error. When
 * detecting, a missing Responses interface leads to a second request over Chat Completions before
 * anything is reported. The stream member doubles as the running flag, so it is dropped before a
 * request's result is emitted, and a new run first drops the old stream.
 */
#include "app/ConnectionTest.h"

#include "conversation/AIModel.h"
#include "conversation/ConnectedModel.h"
#include "platform/NetworkFailureText.h"
#include "platform/Services.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>

namespace {

const QString kProbeQuestion = QStringLiteral("Say hello to a student in one short sentence.");

const QString kConnected = QStringLiteral("Connected. The model answered: “%1”");
const QString kConnectedSilent =
    QStringLiteral("Connected. The server accepted the question, but the model sent no words.");
const QString kConnectedByChat = QStringLiteral(
    "This server has no Responses interface, so Owlvana will use Chat Completions. ");
const QString kAddressMissing = QStringLiteral("Enter the address of the relay or model server.");
const QString kAddressInvalid =
    QStringLiteral("That is not a web address. It should look like https://relay.example.org or "
                   "http://localhost:8080/v1.");
const QString kNeedsHttps = QStringLiteral(
    "The address must start with https://, so that your key and questions travel encrypted. "
    "Plain http:// works only for this computer or a private network address you confirm.");
const QString kNeedsConfirmation = QStringLiteral(
    "This is a private network address over plain http://. If the server is on your own "
    "network, confirm it below; otherwise use https://.");
const QString kKeyRefusedRelay = QStringLiteral(
    "The relay refused the partial key. Check it, or ask whoever runs the relay for a new one.");
const QString kKeyRefusedServer = QStringLiteral(
    "The server refused the API key. Check the key; a local server that needs none takes an "
    "empty key.");
const QString kModelMissing = QStringLiteral(
    "The server has no model called “%1”. Check the model name (the server's list of models "
    "shows the exact spelling).");
const QString kNoResponses = QStringLiteral(
    "This server does not speak the Responses interface. Choose Chat Completions, or press "
    "Detect.");
const QString kNoChatCompletions = QStringLiteral(
    "This server does not speak the Chat Completions interface. Choose Responses, or press "
    "Detect.");
const QString kNeitherInterface = QStringLiteral(
    "Nothing at this address speaks Responses or Chat Completions. Check the address: many "
    "servers expect it to end in /v1.");
const QString kWrongRelay = QStringLiteral(
    "There is no relay at this address (the server answered “not found”). Check the address.");
const QString kUnreachable = QStringLiteral("Could not reach %1. %2");
// The placeholder takes whole seconds: the 20,000 ms limit divided by 1000 reads as 20.
const QString kTimedOut = QStringLiteral(
    "The server did not answer within %1 seconds. Check the address and your connection, "
    "and that the model server is running.");
const QString kServerStatus = QStringLiteral("The server answered with status %1. %2");
const QString kServerBusy = QStringLiteral("It is busy or limits requests: try again later.");
const QString kServerFault = QStringLiteral("It has a problem of its own: try again later.");

// Tells a missing model from a missing interface, since servers may answer 404 for both. The text
// must contain "model" as well as one of the phrases: "The model x does not exist" matches, while
// a bare "Not Found" does not and so counts as a missing interface. During detection a wrong match
// here would stop the move to Chat Completions.
bool mentionsMissingModel(const QString &body)
{
    const QString text = body.toLower();
    // This error code settles it alone; the looser phrases below count only beside the word
    // "model".
    if (text.contains(QLatin1String("model_not_found")))
        return true;
    if (!text.contains(QLatin1String("model")))
        return false;
    return text.contains(QLatin1String("not found")) ||
           text.contains(QLatin1String("does not exist")) ||
           text.contains(QLatin1String("not exist")) || text.contains(QLatin1String("no such")) ||
           text.contains(QLatin1String("unknown model")) ||
           text.contains(QLatin1String("not available"));
}

// The server's own message from an OpenAI-style error body, short.
QString serverMessage(const QString &body)
{
    // A body that is not JSON, or has no error object, gives empty values here instead of failing,
    // and the raw text is used below.
    const QJsonObject error =
        QJsonDocument::fromJson(body.toUtf8()).object().value(QStringLiteral("error")).toObject();
    QString message = error.value(QStringLiteral("message")).toString();
    if (message.isEmpty())
        message = body.simplified();
    // Keeps the sentence short: a 300-character message becomes its first 197 characters and an
    // ellipsis, while one of exactly 200 stays whole.
    if (message.size() > 200)
        message = message.left(197) + QStringLiteral("…");
    return message;
}

// Both the request and the "no model called" message take the name from here, so the student reads
// the same name that was asked for.
QString modelNameOf(const ModelConnection &connection)
{
    return modelForConnection(configuredModel(), connection).modelID;
}

} // namespace

ConnectionTest::ConnectionTest(QObject *parent) : QObject(parent) {}

ConnectionTest::~ConnectionTest() = default;

// Chat Completions takes a list of messages and Responses a plain input, each with its own name
// for the token limit. The test of kind and interface must stay the same as in start(), or a body
// would go to the wrong endpoint. A relay gets the Responses form whatever its interface field
// says.
QJsonObject ConnectionTest::probeBody(const ModelConnection &connection)
{
    const QString model = modelNameOf(connection);
    if (connection.kind == ModelConnection::Kind::OpenAICompatible &&
        connection.interface == ModelConnection::Interface::ChatCompletions)
        return {{QStringLiteral("model"), model},
                {QStringLiteral("messages"),
                 QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                        {QStringLiteral("content"), kProbeQuestion}}}},
                {QStringLiteral("max_completion_tokens"), 200}};
    return {{QStringLiteral("model"), model},
            {QStringLiteral("input"), kProbeQuestion},
            {QStringLiteral("max_output_tokens"), 200}};
}

// Only the address is judged here, together with the student's confirmation of plain http. The
// result's interface keeps its default value; run() fills it in before reporting.
std::optional<ConnectionTest::Result> ConnectionTest::precheck(const ModelConnection &connection)
{
    Result result;
    switch (ModelAddress::check(connection.address, connection.privateHttpConfirmed)) {
    case ModelAddress::Check::Ok:
        break;
    case ModelAddress::Check::Missing:
        result.outcome = Outcome::AddressMissing;
        result.message = kAddressMissing;
        return result;
    case ModelAddress::Check::Invalid:
        // An unreadable address shares its outcome with an empty one; only the message tells them
        // apart.
        result.outcome = Outcome::AddressMissing;
        result.message = kAddressInvalid;
        return result;
    case ModelAddress::Check::NeedsHttps:
        result.outcome = Outcome::NeedsHttps;
        result.message = kNeedsHttps;
        return result;
    case ModelAddress::Check::NeedsConfirmation:
        result.outcome = Outcome::NeedsConfirmation;
        result.message = kNeedsConfirmation;
        return result;
    }
    return std::nullopt;
}

// Sorts by error kind first; only an unsuccessful HTTP answer goes on to the status codes. The
// order of the status tests matters, because a 404 can mean a missing model, a missing interface
// or a wrong relay address.
ConnectionTest::Result ConnectionTest::resultFor(const AiError &error,
                                                 const ModelConnection &connection)
{
    Result result;
    result.interface = connection.interface;
    const bool relay = connection.kind == ModelConnection::Kind::Relay;
    switch (error.kind) {
    case AiError::Kind::Configuration:
        result.outcome = Outcome::KeyMalformed;
        result.message = error.description;
        return result;
    case AiError::Kind::TimedOut:
        result.outcome = Outcome::TimedOut;
        result.message = kTimedOut.arg(waitLimit.count() / 1000);
        return result;
    case AiError::Kind::Cancelled:
    case AiError::Kind::Network:
        // A failed TLS handshake means the server was reached but no secure connection came about,
        // so it gets its own outcome instead of "could not reach".
        if (error.networkError == QNetworkReply::SslHandshakeFailedError) {
            result.outcome = Outcome::TlsFailed;
            result.message = networkFailureText(error.networkError, error.description);
            return result;
        }
        result.outcome = Outcome::Unreachable;
        // Both values go in with one call, so a percent sign in the host cannot be taken for the
        // second placeholder.
        result.message = kUnreachable.arg(connection.address.host(), error.description);
        return result;
    case AiError::Kind::Unsuccessful:
        break;
    }
    const int status = error.statusCode;
    // Refused keys are settled before the body is read, so a 403 that also mentions a model still
    // counts as a key problem.
    if (status == 401 || status == 403) {
        result.outcome = Outcome::KeyRefused;
        result.message = relay ? kKeyRefusedRelay : kKeyRefusedServer;
    } else if ((status == 404 || status == 400) && mentionsMissingModel(error.body)) {
        result.outcome = Outcome::ModelMissing;
        result.message = kModelMissing.arg(modelNameOf(connection));
    } else if (status == 404 || status == 405 || status == 501) {
        // A relay offers the student no other interface to choose, so the same status points to
        // its address instead.
        if (relay) {
            result.outcome = Outcome::WrongAddress;
            result.message = kWrongRelay;
        } else {
            result.outcome = Outcome::InterfaceMissing;
            result.message = connection.interface == ModelConnection::Interface::Responses
                                 ? kNoResponses
                                 : kNoChatCompletions;
        }
    } else {
        result.outcome = Outcome::ServerTrouble;
        const QString what = status == 429   ? kServerBusy
                             : status >= 500 ? kServerFault
                                             : serverMessage(error.body);
        // The server's own words go in last, so a "%1" inside them is left as text. A 429 gives
        // the busy advice, 503 the fault advice, and a 400 that names no missing model shows the
        // server's message.
        result.message = kServerStatus.arg(status).arg(what);
    }
    return result;
}

// Works on a copy of the connection, because detection changes its interface. Asking to detect
// over a relay is ignored and becomes a plain test.
void ConnectionTest::run(const ModelConnection &connection, bool detect)
{
    cancel();
    m_connection = connection;
    m_detect = detect && connection.kind == ModelConnection::Kind::OpenAICompatible;
    // Detection starts from Responses whatever the form has selected; onFailed() relies on this to
    // know which attempt has failed.
    if (m_detect)
        m_connection.interface = ModelConnection::Interface::Responses;
    if (auto problem = precheck(m_connection)) {
        problem->interface = m_connection.interface;
        // Queued so that the result arrives after run() has returned. The settings screen writes
        // its "testing" text right after calling run(), which would otherwise overwrite this
        // message.
        QMetaObject::invokeMethod(
            this, [this, result = *problem] { Q_EMIT finished(result); }, Qt::QueuedConnection);
        return;
    }
    start();
}

// Called once for a plain test and up to twice when detecting, each time with the interface now in
// m_connection.
void ConnectionTest::start()
{
    // Words from an earlier attempt or run must not count towards this one.
    m_words.clear();
    auto service = Services::get<AiClient>().makeService(m_connection);
    const QJsonObject body = probeBody(m_connection);
    const bool chat = m_connection.kind == ModelConnection::Kind::OpenAICompatible &&
                      m_connection.interface == ModelConnection::Interface::ChatCompletions;
    m_stream = chat ? service->streamChatCompletion(body, waitLimit)
                    : service->streamResponse(body, waitLimit);
    connect(m_stream.get(), &AiStream::element, this, &ConnectionTest::onElement);
    connect(m_stream.get(), &AiStream::failed, this, &ConnectionTest::onFailed);
    // The stream ended before enough words came. That is still a success, even with no words at
    // all, and finish() picks the matching message.
    connect(m_stream.get(), &AiStream::finished, this, [this] {
        Result result;
        result.interface = m_connection.interface;
        finish(result);
    });
}

void ConnectionTest::cancel()
{
    if (m_stream) {
        // Disconnecting first keeps late signals of the old stream from being taken for those of a
        // new one.
        m_stream->disconnect(this);
        // This often runs inside a slot called by the stream itself, so the stream is deleted
        // later, from the event loop. Deleting it at once would destroy the sender in the middle
        // of its signal. Releasing it makes isRunning() false straight away.
        m_stream.release()->deleteLater();
    }
}

void ConnectionTest::onElement(const QJsonObject &element)
{
    const bool chat = m_connection.kind == ModelConnection::Kind::OpenAICompatible &&
                      m_connection.interface == ModelConnection::Interface::ChatCompletions;
    if (chat) {
        // Missing steps on this path give empty values, so a chunk with no choices or no content
        // adds nothing.
        m_words += element.value(QStringLiteral("choices"))
                       .toArray()
                       .at(0)
                       .toObject()
                       .value(QStringLiteral("delta"))
                       .toObject()
                       .value(QStringLiteral("content"))
                       .toString();
    } else if (element.value(QStringLiteral("type")).toString() ==
               QLatin1String("response.output_text.delta")) {
        m_words += element.value(QStringLiteral("delta")).toString();
    }
    // A few words are proof enough: stop the model there.
    if (m_words.size() >= firstWordsLength) {
        Result result;
        result.interface = m_connection.interface;
        finish(result);
    }
}

// Either starts the second attempt of a detection, in which case nothing is emitted yet, or
// reports the failure. A refused key, a timeout or a missing model ends detection at once, since
// another interface would not cure it.
void ConnectionTest::onFailed(const AiError &error)
{
    Result result = resultFor(error, m_connection);
    if (m_detect && result.outcome == Outcome::InterfaceMissing &&
        m_connection.interface == ModelConnection::Interface::Responses) {
        cancel();
        // Changing the interface also ends the possible repeats: a second failure no longer meets
        // the condition above and falls through to the report.
        m_connection.interface = ModelConnection::Interface::ChatCompletions;
        start();
        return;
    }
    // Reached only after Chat Completions has failed too, so the message about one interface is
    // replaced by one about both.
    if (m_detect && result.outcome == Outcome::InterfaceMissing)
        result.message = kNeitherInterface;
    cancel();
    Q_EMIT finished(result);
}

// The single way to report success, whether the words sufficed or the stream ended by itself. The
// caller sets only the interface; outcome, words and message are filled in here.
void ConnectionTest::finish(Result result)
{
    // Stopping first means that a slot of finished() sees isRunning() as false and may start
    // another run. The gathered words survive, as only start() clears them.
    cancel();
    result.outcome = Outcome::Connected;
    result.firstWords = m_words.simplified();
    // The last piece can overshoot the limit: 95 characters are cut to 80 and an ellipsis. Line
    // breaks and repeated spaces are already collapsed, so the answer fits one line.
    if (result.firstWords.size() > firstWordsLength)
        result.firstWords = result.firstWords.left(firstWordsLength) + QStringLiteral("…");
    result.message =
        result.firstWords.isEmpty() ? kConnectedSilent : kConnected.arg(result.firstWords);
    if (m_detect && result.interface == ModelConnection::Interface::ChatCompletions)
        result.message.prepend(kConnectedByChat);
    Q_EMIT finished(result);
}
