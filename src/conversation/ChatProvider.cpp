/*
 * Runs one model request at a time and feeds its streamed answer into a bubble. fetchResponse()
 * resets the state and connects a new stream, onElement() appends each piece to the answer, and
 * onFinished() or onFailed() settles the outcome. Both of these lead to end(), which lets the
 * stream go, clears the streaming flag and tells the waiting code. Because these steps run inside
 * the stream's own signals, a stream is released with deleteLater() and never deleted directly.
 */
#include "conversation/ChatProvider.h"

#include "conversation/ChatRequest.h"
#include "conversation/ConnectedModel.h"
#include "platform/ConsoleLog.h"
#include "platform/FreedMemory.h"
#include "platform/ModelSettings.h"
#include "platform/Services.h"
#include "shared/ChatBubble.h"

#include <QJsonArray>
#include <QTimer>

namespace {
// The prefixes end in "Error: " because failureMessage() appends the server's body or the error's
// description directly to them.
const QString kTooManyRequests =
    QStringLiteral("You're sending too many requests. Please wait and try again later.\n\nError: ");
const QString kServerIssues = QStringLiteral("Our servers are having issues right now. Check the "
                                             "status page or try again shortly.\n\nError: ");
const QString kAuthenticationFailed =
    QStringLiteral("Authentication failed. Please log in again or contact support.\n\nError: ");
const QString kCouldNotProcess = QStringLiteral(
    "We couldn't process your request right now. Please try again later.\n\nError: ");
const QString kSomethingWentWrong = QStringLiteral(
    "Something went wrong while generating your content. Please try again.\n\nError: ");
// A request that could not be sent for want of a (complete) model connection: the alert
// offers the Model settings instead of trying again.
const QString kModelNotConnected =
    QStringLiteral("No model is connected, or its connection is not complete. Open Model "
                   "Settings to connect one.\n\nError: ");
const QString kOutputTextDelta = QStringLiteral("response.output_text.delta");
} // namespace

const QString ChatProvider::answerTooLongDescription =
    QStringLiteral("The answer is longer than the 1,000,000 characters the app accepts.");

ChatProvider::ChatProvider(QObject *parent) : QObject(parent), m_model(configuredModel()) {}

ChatProvider::~ChatProvider() = default;

void ChatProvider::setErrorMessage(const QString &message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

// Signals only on a change: a second failure while the flag is still set emits nothing.
void ChatProvider::setFetchFailed(bool failed)
{
    if (failed == m_fetchFailed)
        return;
    m_fetchFailed = failed;
    Q_EMIT fetchFailedChanged();
}

// Two stream formats are told apart by type. In the first, only output text deltas have text and
// other events are reported through hasText as having none; in the other, each chunk counts, even
// when its text is empty.
QString ChatProvider::textOfElement(ModelType type, const QJsonObject &element, bool *hasText)
{
    if (type == ModelType::gpt4oSearch) {
        const bool isDelta = element.value(QLatin1String("type")).toString() == kOutputTextDelta;
        *hasText = isDelta;
        return isDelta ? element.value(QLatin1String("delta")).toString() : QString();
    }
    // Every chat-completion chunk counts, with or without content.
    *hasText = true;
    const QJsonArray choices = element.value(QLatin1String("choices")).toArray();
    // A chunk may come without choices; it then adds an empty piece instead of failing.
    if (choices.isEmpty())
        return QString();
    return choices.first()
        .toObject()
        .value(QLatin1String("delta"))
        .toObject()
        .value(QLatin1String("content"))
        .toString();
}

// The order matters only for the kind: an HTTP status is looked at for unsuccessful replies alone.
// For example, 503 falls in the 500 to 599 range and gives the server message, while 404 matches
// no case and gives the general one.
QString ChatProvider::failureMessage(const AiError &error)
{
    if (error.kind == AiError::Kind::Unsuccessful) {
        const int status = error.statusCode;
        if (status == 429)
            return kTooManyRequests + error.body;
        if (status >= 500 && status <= 599)
            return kServerIssues + error.body;
        if (status == 401)
            return kAuthenticationFailed + error.body;
        return kCouldNotProcess + error.body;
    }
    if (error.kind == AiError::Kind::Configuration)
        return kModelNotConnected + error.description;
    return kSomethingWentWrong + error.description;
}

// The bubble may be null, in which case the answer is gathered only in m_response. The completion
// is kept until end(), which runs it whatever the outcome.
void ChatProvider::fetchResponse(const QString &prompt, ChatBubble *bubble,
                                 std::function<void()> completion, const RequestContext &context)
{
    if (!m_response.isEmpty()) {
        m_response.clear();
        Q_EMIT responseChanged();
    }
    m_bubble = bubble;
    m_completion = std::move(completion);
    m_outcome = Outcome::None;
    m_needsModelSettings = false;

    // The connection is read anew for each request, so changed settings take effect with the next
    // one.
    const ModelConnection connection = Services::get<ModelSettings>().connection();
    auto service = Services::get<AiClient>().makeService(connection);
    // onElement() parses by this type, so it must come from the same model and connection as the
    // request.
    m_streamType = modelForConnection(m_model, connection).type;
    const ChatRequest request = requestForConnection(m_model, connection, prompt, context);
    if (m_stream)
        m_stream.release()->deleteLater(); // may be the sender of the signal we are inside
    m_stream = request.interface == ChatRequest::Interface::Responses
                   ? service->streamResponse(request.body, m_waitLimit)
                   : service->streamChatCompletion(request.body, m_waitLimit);
    connect(m_stream.get(), &AiStream::element, this, &ChatProvider::onElement);
    connect(m_stream.get(), &AiStream::finished, this, &ChatProvider::onFinished);
    connect(m_stream.get(), &AiStream::failed, this, &ChatProvider::onFailed);
    m_streaming = true;
    Q_EMIT isStreamingChanged();
}

// Changes no state itself: a cancellation reported by the stream arrives in onFailed(), which
// records the outcome.
void ChatProvider::cancelStreamTask()
{
    if (m_stream && m_streaming)
        m_stream->cancel();
}

void ChatProvider::onElement(const QJsonObject &element)
{
    bool hasText = false;
    const QString text = textOfElement(m_streamType, element, &hasText);
    if (!hasText)
        return;
    // Checked before appending, so the answer never passes the limit: a piece that lands exactly
    // on it is kept, one that would pass it is dropped whole, and the text gathered so far stays.
    if (m_response.size() + text.size() > maxAnswerLength) {
        // Let the stream go quietly (no cancellation to report) and fail clearly.
        m_stream->disconnect(this);
        m_stream.release()->deleteLater(); // we are inside its signal
        AiError error;
        error.kind = AiError::Kind::TooLarge;
        error.code = AiError::TooLargeCode;
        error.description = answerTooLongDescription;
        onFailed(error);
        return;
    }
    m_response += text;
    Q_EMIT responseChanged();
    // The bubble gets the whole answer so far, not just the new piece.
    if (m_bubble)
        m_bubble->setText(m_response);
}

void ChatProvider::onFinished(AiStream::Ending ending)
{
    if (ending == AiStream::Ending::Incomplete) {
        m_outcome = Outcome::Incomplete;
        markBubbleIncomplete();
    } else {
        m_outcome = Outcome::Completed;
    }
    end();
}

void ChatProvider::markBubbleIncomplete()
{
    if (m_bubble)
        m_bubble->setIncomplete(true);
}

// A cancellation ends the request without an error message, a failed flag or an incomplete mark on
// the bubble. Other errors set all three, including the too-long answer raised by onElement().
void ChatProvider::onFailed(const AiError &error)
{
    m_outcome = error.isCancellation() ? Outcome::Cancelled : Outcome::Failed;
    if (m_outcome == Outcome::Failed)
        markBubbleIncomplete();
    if (error.kind == AiError::Kind::Unsuccessful) {
        ConsoleLog::line(QStringLiteral("Received ") + QString::number(error.statusCode) +
                         QStringLiteral(" with body: ") + error.body);
        // The message is set before the flag, so code reacting to fetchFailedChanged() already
        // finds the right text.
        setErrorMessage(failureMessage(error));
        setFetchFailed(true);
    } else {
        ConsoleLog::line(QStringLiteral("Streaming error: ") + error.description);
        if (error.isCancellation()) {
            ConsoleLog::line(QStringLiteral("Request was cancelled by the user"));
        } else {
            // Set ahead of both signals for the same reason.
            m_needsModelSettings = error.kind == AiError::Kind::Configuration;
            setErrorMessage(failureMessage(error));
            setFetchFailed(true);
        }
    }
    end();
}

void ChatProvider::end()
{
    // The finished stream holds its buffers: let it go once its signal has returned, and give
    // the pages they took back to the system once the network side has let go of its own.
    if (m_stream) {
        AiStream *finished = m_stream.release();
        // Both steps belong to this provider: once it is gone, so is the release.
        connect(finished, &QObject::destroyed, this, [this] {
            // destroyed() is emitted while the stream is still being torn down; the zero timer
            // waits until the event loop runs again, when the destructor has returned.
            QTimer::singleShot(0, this, [] { FreedMemory::returnToSystemInBackground(); });
        });
        finished->deleteLater();
    }
    // The answer has stopped growing: keep it without the spare room appending left, in one
    // buffer shared with its bubble (unless the bubble shows something else: no text came).
    m_response.squeeze();
    if (m_bubble && m_bubble->text() == m_response)
        m_bubble->setText(m_response);
    m_streaming = false;
    Q_EMIT isStreamingChanged();
    // The completion is moved out and the member cleared before the call, so a completion that
    // starts another request can store its own without it being wiped here.
    auto completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion)
        completion();
    // Comes last, after the streaming flag has dropped and the completion has returned.
    Q_EMIT fetchFinished();
}
