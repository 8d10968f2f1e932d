#pragma once

#include "platform/AiClient.h"
#include "platform/SseParser.h"
#include "platform/StreamEnding.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>
#include <QUrl>

// Talks to the key-protecting relay. The relay takes the OpenAI paths under its base
// address and authenticates the app by the partial key header; the provider's own key
// lives only on the relay.
//
//   POST <base>/v1/responses            (Responses, streamed)
//   POST <base>/v1/chat/completions     (Chat Completions, streamed)
//   X-Owlvana-Partial-Key: <partial key>
//   X-Owlvana-Client-Id:   <anonymous install identifier>   (stable identifier on)
//
// Development mode: when the deployment setting OpenAIApiKey is set, the same paths under the
// same base address go to an OpenAI-compatible server directly, with
// `Authorization: Bearer <key>` and neither the partial key nor the install identifier. The
// key is read from the environment for each service and kept nowhere else.
class RelayAiClient : public AiClient {
public:
    static constexpr const char *PartialKeyHeader = "X-Owlvana-Partial-Key";
    static constexpr const char *ClientIdHeader = "X-Owlvana-Client-Id";
    static constexpr const char *AuthorizationHeader = "Authorization";

    // `baseUrl` empty: the connection's address (for makeOpenAIService, the deployment's).
    // Set, it replaces every connection's address (tests point the client at a fake server).
    explicit RelayAiClient(const QUrl &baseUrl = {});

    void configure(const AiClientConfiguration &configuration) override;
    AiClientConfiguration configuration() const override { return m_configuration; }
    std::shared_ptr<AiService> makeOpenAIService(const QString &partialKey) override;
    std::shared_ptr<AiService> makeService(const ModelConnection &connection) override;

    // Four non-empty fields separated by '|', 30 printable ASCII characters in all.
    static bool isWellFormedPartialKey(const QString &key);
    // HTTPS, or plain HTTP to this machine only: the partial key travels in the clear otherwise.
    static bool isAcceptableRelayUrl(const QUrl &url);
    // A development key fits in one header value: printable ASCII without spaces.
    static bool isWellFormedApiKey(const QString &key);

private:
    QUrl m_baseUrl;
    AiClientConfiguration m_configuration;
    std::shared_ptr<QNetworkAccessManager> m_network;
};

// One streaming request through QNetworkAccessManager.
class RelayStream : public AiStream {
    Q_OBJECT
public:
    RelayStream(QNetworkAccessManager *network, const QNetworkRequest &request,
                const QByteArray &body, StreamEnding::Format format,
                std::chrono::milliseconds waitLimit, bool logDebug);
    // A stream that fails at once (configuration errors), after the caller has connected.
    explicit RelayStream(const AiError &error);
    ~RelayStream() override;

    void cancel() override;

private:
    void onReadyRead();
    void onFinished();
    void onWaitLimitReached();
    void handleEvents(const QList<SseParser::Event> &events);
    void judge(const StreamEnding::Verdict &verdict);
    void fail(const AiError &error);
    void succeed(AiStream::Ending ending);
    int httpStatus() const;

    QPointer<QNetworkReply> m_reply;
    SseParser m_parser;
    StreamEnding::Format m_format = StreamEnding::Format::Responses;
    QTimer m_waitTimer;
    QByteArray m_errorBody;
    bool m_done = false;
    bool m_cancelled = false;
    bool m_timedOut = false;
    bool m_redirectRefused = false;
    bool m_logDebug = false;
};
