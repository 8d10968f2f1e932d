// The fake model server as its own process, for tests that drive whole programs (the
// relay, the app end to end). Prints "listening on 127.0.0.1:<port>" once it is ready.
//
//   fake-model-server [--port N] [--delay MS] [--answer TEXT]
//
// Every request gets a streamed answer in the wire format of the path it asked for
// (/v1/responses or /v1/chat/completions). A prompt containing "[status:NNN]" is answered
// with that status and a small JSON body instead; one containing "[ending:NAME]" ends its
// stream that way (completed, incomplete, closed-early, error-event, failed, network-error,
// finish-reason-only, done-only).
#include "fakes/FakeModelServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QRegularExpression>
#include <cstdio>

namespace {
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

QStringList words(const QString &text)
{
    QStringList pieces;
    for (qsizetype i = 0; i < text.size(); i += 4)
        pieces.append(text.mid(i, 4));
    return pieces;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption delayOption(QStringLiteral("delay"),
                                         QStringLiteral("Milliseconds between events."),
                                         QStringLiteral("ms"), QStringLiteral("20"));
    const QCommandLineOption answerOption(
        QStringLiteral("answer"), QStringLiteral("The answer text."), QStringLiteral("text"),
        QStringLiteral("## Answer\n\nThe answer is **42**.\n\n- first\n- second\n"));
    parser.addOptions({portOption, delayOption, answerOption});
    parser.process(app);

    FakeModelServer server;
    const int delay = parser.value(delayOption).toInt();
    const QString answer = parser.value(answerOption);
    QObject::connect(
        &server, &FakeModelServer::requestReceived, &server,
        [&server, delay, answer](const FakeModelServer::Request &request) {
            static const QRegularExpression statusPattern(QStringLiteral("\\[status:(\\d{3})\\]"));
            static const QRegularExpression endingPattern(QStringLiteral("\\[ending:([a-z-]+)\\]"));
            const QString body = QString::fromUtf8(request.body);
            const auto match = statusPattern.match(body);
            const FakeModelServer::Ending ending =
                endingNamed(endingPattern.match(body).captured(1));
            if (match.hasMatch()) {
                server.enqueue(FakeModelServer::status(
                    match.captured(1).toInt(), R"({"error":{"message":"scripted failure"}})"));
            } else if (request.path.endsWith("/chat/completions")) {
                server.enqueue(FakeModelServer::chatStream(words(answer), delay, ending));
            } else {
                server.enqueue(FakeModelServer::responsesStream(words(answer), delay, ending));
            }
        });
    if (!server.listen(quint16(parser.value(portOption).toUInt()))) {
        std::fprintf(stderr, "fake-model-server: cannot listen\n");
        return 1;
    }
    std::printf("listening on 127.0.0.1:%u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
