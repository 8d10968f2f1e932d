#pragma once

#include "platform/AiClient.h"
#include "platform/ModelConnection.h"

#include <QObject>
#include <memory>

// "Test Connection": one tiny streamed request over a connection, and what came of it in
// plain words. With `detect` it asks the Responses interface first and, when the server
// has none (404 without a word about the model), Chat Completions.
class ConnectionTest : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Connected,
        AddressMissing,
        NeedsHttps,
        NeedsConfirmation,
        KeyMalformed,
        Unreachable,
        TlsFailed,
        TimedOut,
        KeyRefused,
        ModelMissing,
        InterfaceMissing,
        WrongAddress,
        ServerTrouble,
    };
    Q_ENUM(Outcome)

    struct Result {
        Outcome outcome = Outcome::Connected;
        QString message;
        QString firstWords;
        // The interface that answered (Detect may switch to Chat Completions).
        ModelConnection::Interface interface = ModelConnection::Interface::Responses;
    };

    static constexpr std::chrono::milliseconds waitLimit{20'000};
    static constexpr int firstWordsLength = 80;

    explicit ConnectionTest(QObject *parent = nullptr);
    ~ConnectionTest() override;

    void run(const ModelConnection &connection, bool detect);
    void cancel();
    bool isRunning() const { return m_stream != nullptr; }

    // The tiny request's body for the connection's interface (exposed for tests).
    static QJsonObject probeBody(const ModelConnection &connection);
    // What a failed probe means, in the words shown to the student.
    static Result resultFor(const AiError &error, const ModelConnection &connection);
    // A check made before anything is sent (address and key), or nothing when it may go.
    static std::optional<Result> precheck(const ModelConnection &connection);

Q_SIGNALS:
    void finished(const ConnectionTest::Result &result);

private:
    void start();
    void onElement(const QJsonObject &element);
    void onFailed(const AiError &error);
    void finish(Result result);

    ModelConnection m_connection;
    bool m_detect = false;
    std::unique_ptr<AiStream> m_stream;
    QString m_words;
};
