/*
 * Turns a request into a reply by rules instead of a prepared script. serveWithModes hooks into
 * requestReceived and enqueues what replyFor decides; the server takes that reply from its queue
 * right after the signal. replyFor checks in a fixed order, first match wins: scripted status,
 * path, key, model, and at last the answer stream.
 */
#include "fakes/FakeModelServerModes.h"

#include "fakes/DemoAnswers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// Cuts the answer into deltas of four UTF-16 units, the last possibly shorter: ten units give 4, 4
// and 2. Empty text gives no deltas.
QStringList pieces(const QString &text)
{
    QStringList list;
    for (qsizetype i = 0; i < text.size(); i += 4)
        list.append(text.mid(i, 4));
    return list;
}

QByteArray errorBody(const QString &message, const QString &type, const QString &code)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("error"),
                                      QJsonObject{{QStringLiteral("message"), message},
                                                  {QStringLiteral("type"), type},
                                                  {QStringLiteral("code"), code}}}})
        .toJson(QJsonDocument::Compact);
}

// An empty key switches the check off. Otherwise either header is enough, and the match is exact.
// Names are written in lower case because the server stores them so.
bool keyAccepted(const FakeModelServer::Request &request, const QString &key)
{
    if (key.isEmpty())
        return true;
    return request.headers.value("authorization") == "Bearer " + key.toUtf8() ||
           request.headers.value("x-owlvana-partial-key") == key.toUtf8();
}

// Unknown names, and the empty one replyFor passes when the prompt has no marker, mean a normal
// completed stream.
FakeModelServer::Ending endingNamed(const QString &name)
{
    using Ending = FakeModelServer::Ending;
    static const QHash<QString, Ending> endings{
        {QStringLiteral("completed"), Ending::Completed},
        {QStringLiteral("incomplete"), Ending::Incomplete},
        {QStringLiteral("closed-early"), Ending::ClosedEarly},
        {QStringLiteral("error-event"), Ending::ErrorEvent},
        {QStringLiteral("failed"), Ending::Failed},
        {QStringLiteral("network-error"), Ending::NetworkError},
        {QStringLiteral("finish-reason-only"), Ending::FinishReasonOnly},
        {QStringLiteral("done-only"), Ending::DoneOnly},
    };
    return endings.value(name, Ending::Completed);
}

} // namespace

// Accepts the request shapes in turn: input as a plain string, input as an array of messages, then
// the messages array. Content that is not a string, or no user message, gives an empty question.
QString questionOf(const FakeModelServer::Request &request)
{
    const QJsonObject body = request.json();
    const QJsonValue input = body.value(QStringLiteral("input"));
    if (input.isString())
        return input.toString();
    QJsonArray messages =
        input.isArray() ? input.toArray() : body.value(QStringLiteral("messages")).toArray();
    // Searching from the end finds the newest question when earlier turns are sent along.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const QJsonObject message = messages.at(i).toObject();
        if (message.value(QStringLiteral("role")).toString() == QLatin1String("user"))
            return message.value(QStringLiteral("content")).toString();
    }
    return QString();
}

FakeModelServer::Reply replyFor(const FakeModelServer::Request &request,
                                const FakeServerModes &modes)
{
    static const QRegularExpression statusPattern(QStringLiteral("\\[status:(\\d{3})\\]"));
    // Runs before the path and key checks, so a scripted failure works whatever the modes are. The
    // raw body is searched, earlier messages included: "[status:429]" anywhere in it gives a 429.
    const auto match = statusPattern.match(QString::fromUtf8(request.body));
    if (match.hasMatch())
        return FakeModelServer::status(match.captured(1).toInt(),
                                       R"({"error":{"message":"scripted failure"}})");
    const bool responses = request.path.endsWith("/responses");
    const bool chat = request.path.endsWith("/chat/completions");
    // Paths are compared by their ending, so a prefix such as /v1 does not matter. noResponses
    // leaves chat requests working.
    if ((!responses && !chat) || (responses && modes.noResponses))
        return FakeModelServer::status(
            404, R"({"error":{"code":404,"message":"File Not Found","type":"not_found_error"}})");
    if (!keyAccepted(request, modes.acceptedKey))
        return FakeModelServer::status(401, errorBody(QStringLiteral("Incorrect API key provided."),
                                                      QStringLiteral("invalid_request_error"),
                                                      QStringLiteral("invalid_api_key")));
    const QString model = request.json().value(QStringLiteral("model")).toString();
    if (!modes.models.isEmpty() && !modes.models.contains(model))
        return FakeModelServer::status(
            404,
            errorBody(QStringLiteral("The model `%1` does not exist.").arg(model),
                      QStringLiteral("invalid_request_error"), QStringLiteral("model_not_found")));
    // "[ending:closed-early]" captures "closed-early". The marker affects just how the stream
    // ends; the text comes from the choice below.
    static const QRegularExpression endingPattern(QStringLiteral("\\[ending:([a-z-]+)\\]"));
    const FakeModelServer::Ending ending =
        endingNamed(endingPattern.match(QString::fromUtf8(request.body)).captured(1));
    // Demo mode comes first, so "[math]" has no effect there; modes.answer is the fallback.
    const QString answer = modes.demo ? DemoAnswers::answerTo(questionOf(request))
                           : request.body.contains("[math]") ? FakeModelServer::mathAnswer()
                                                             : modes.answer;
    return chat ? FakeModelServer::chatStream(pieces(answer), modes.delayMs, ending)
                : FakeModelServer::responsesStream(pieces(answer), modes.delayMs, ending);
}

// Modes are copied, so later changes to the caller's object have no effect. Call it once per
// server: a second call would enqueue two replies for one request, and the extra would answer the
// next.
void serveWithModes(FakeModelServer &server, const FakeServerModes &modes)
{
    // With both ends in one thread the slot runs inside the emit, which is what gets the reply
    // queued in time.
    QObject::connect(&server, &FakeModelServer::requestReceived, &server,
                     [&server, modes](const FakeModelServer::Request &request) {
                         server.enqueue(replyFor(request, modes));
                     });
}
