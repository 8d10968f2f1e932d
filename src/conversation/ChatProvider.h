#pragma once

#include "conversation/AIModel.h"
#include "conversation/ChatRequest.h"
#include "platform/AiClient.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <chrono>
#include <functional>
#include <memory>

class ChatBubble;

// Sends one prompt to the configured model and streams the answer into `response` and
// into the answer bubble. Owned by the answer screen; one request at a time is the
// caller's duty.
class ChatProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString response READ response NOTIFY responseChanged)
    // Whether any answer text has arrived; lets bindings ask without copying the text.
    Q_PROPERTY(bool hasResponse READ hasResponse NOTIFY responseChanged)
    Q_PROPERTY(
        QString errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool fetchFailed READ fetchFailed WRITE setFetchFailed NOTIFY fetchFailedChanged)
    Q_PROPERTY(bool isStreaming READ isStreaming NOTIFY isStreamingChanged)
    // The latest failure was a missing or incomplete model connection: the alert's way out
    // is the Model settings, not trying again.
    Q_PROPERTY(bool needsModelSettings READ needsModelSettings NOTIFY fetchFailedChanged)
public:
    // How the latest request ended.
    enum class Outcome {
        None,       // no request yet, or one still streaming
        Completed,  // the interface said the answer is whole
        Incomplete, // the interface said the answer stopped early
        Failed,     // an error: the answer so far is not to be kept as an answer
        Cancelled,  // stopped by the student: what arrived counts
    };
    Q_ENUM(Outcome)

    static constexpr int maxPromptCount = 7500;
    // The longest answer taken, in UTF-16 units: far beyond what the token limits allow, and
    // short enough for the screen and the store to handle.
    static constexpr qsizetype maxAnswerLength = 1'000'000;
    static constexpr std::chrono::milliseconds defaultWaitLimit{60'000};

    explicit ChatProvider(QObject *parent = nullptr);
    ~ChatProvider() override;

    QString response() const { return m_response; }
    bool hasResponse() const { return !m_response.isEmpty(); }
    QString errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const QString &message);
    bool fetchFailed() const { return m_fetchFailed; }
    void setFetchFailed(bool failed);
    bool isStreaming() const { return m_stream != nullptr && m_streaming; }
    Outcome outcome() const { return m_outcome; }
    bool needsModelSettings() const { return m_needsModelSettings; }

    // Starts the request; `completion` runs on the main thread once the stream has ended,
    // failed or been cancelled, after `response`, `errorMessage` and `fetchFailed` are final.
    // `context` adds what the student turned on (earlier turns, age level).
    void fetchResponse(const QString &prompt, ChatBubble *bubble,
                       std::function<void()> completion = {}, const RequestContext &context = {});
    // Cancels the running stream, as the screen's stop button and closing do.
    Q_INVOKABLE void cancelStreamTask();

    // The wait limit handed to the client; tests shorten it.
    void setWaitLimit(std::chrono::milliseconds limit) { m_waitLimit = limit; }
    // The model asked; the configured one unless a test sets another.
    void setModel(const AIModel &model) { m_model = model; }

    static QString textOfElement(ModelType type, const QJsonObject &element, bool *hasText);
    static QString failureMessage(const AiError &error);
    static const QString answerTooLongDescription;

Q_SIGNALS:
    void responseChanged();
    void errorMessageChanged();
    void fetchFailedChanged();
    void isStreamingChanged();
    void fetchFinished();

private:
    void onElement(const QJsonObject &element);
    void onFinished(AiStream::Ending ending);
    void onFailed(const AiError &error);
    void markBubbleIncomplete();
    void end();

    AIModel m_model;
    ModelType m_streamType = ModelType::gpt4oSearch; // the layout of the running request
    QString m_response;
    QString m_errorMessage;
    bool m_fetchFailed = false;
    bool m_streaming = false;
    Outcome m_outcome = Outcome::None;
    bool m_needsModelSettings = false;
    std::chrono::milliseconds m_waitLimit = defaultWaitLimit;
    std::unique_ptr<AiStream> m_stream;
    QPointer<ChatBubble> m_bubble;
    std::function<void()> m_completion;
};
