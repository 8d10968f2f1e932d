/*
 * Maps one decoded JSON element of a streamed answer to a Verdict, keeping nothing between calls.
 * ofElement picks the reader for the format, and both readers turn a reported error into a verdict
 * through failure. An element that says nothing about the end gives a default Verdict, which means
 * the stream continues.
 */
#include "platform/StreamEnding.h"

#include <QJsonArray>

namespace StreamEnding {

const QString serverReportedError = QStringLiteral("The model service reported an error.");
const QString endedEarly = QStringLiteral("The connection closed before the answer was complete.");

namespace {

Verdict failure(const QJsonValue &error)
{
    // A value that is not an object reads as an empty one, so it gets the general text, as a
    // missing or empty message does.
    const QString message = error.toObject().value(QLatin1String("message")).toString();
    return {Verdict::Kind::Failed, message.isEmpty() ? serverReportedError : message};
}

Verdict ofResponsesEvent(const QJsonObject &event)
{
    const QString type = event.value(QLatin1String("type")).toString();
    if (type == QLatin1String("response.completed"))
        return {Verdict::Kind::Completed, {}};
    if (type == QLatin1String("response.incomplete"))
        return {Verdict::Kind::Incomplete, {}};
    if (type == QLatin1String("response.failed"))
        return failure(
            event.value(QLatin1String("response")).toObject().value(QLatin1String("error")));
    if (type == QLatin1String("error")) {
        // The error's fields sit on the event itself; some servers nest them.
        const QJsonValue nested = event.value(QLatin1String("error"));
        return failure(nested.isObject() ? nested : QJsonValue(event));
    }
    return {};
}

Verdict ofChatChunk(const QJsonObject &chunk)
{
    const QJsonValue error = chunk.value(QLatin1String("error"));
    // A null "error" is no failure.
    if (error.isObject())
        return failure(error);
    const QJsonArray choices = chunk.value(QLatin1String("choices")).toArray();
    for (const QJsonValue &choice : choices) {
        const QJsonValue reason = choice.toObject().value(QLatin1String("finish_reason"));
        // A null or empty reason leaves the stream going; one choice with a reason is enough to
        // end it.
        if (reason.isString() && !reason.toString().isEmpty())
            return {Verdict::Kind::Completed, {}};
    }
    return {};
}

} // namespace

Verdict ofElement(Format format, const QJsonObject &element)
{
    return format == Format::Responses ? ofResponsesEvent(element) : ofChatChunk(element);
}

Verdict ofDoneMarker(Format format)
{
    if (format == Format::ChatCompletions)
        return {Verdict::Kind::Completed, {}};
    // The marker decides nothing for Responses, which end by their own events.
    return {};
}

} // namespace StreamEnding
