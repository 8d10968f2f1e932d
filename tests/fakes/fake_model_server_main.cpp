// The fake model server as its own process, for tests that drive whole programs (the
// relay, the app end to end). Prints "listening on 127.0.0.1:<port>" once it is ready.
//
//   fake-model-server [--port N] [--delay MS] [--answer TEXT]
//
// Every request gets a streamed answer in the wire format of the path it asked for
// (/v1/responses or /v1/chat/completions). A prompt containing "[status:NNN]" is answered
// with that status and a small JSON body instead; one containing "[math]" gets an answer full
// of formulas (FakeModelServer::mathAnswer).
#include "fakes/FakeModelServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QRegularExpression>
#include <cstdio>

namespace {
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
            const auto match = statusPattern.match(QString::fromUtf8(request.body));
            if (match.hasMatch()) {
                server.enqueue(FakeModelServer::status(
                    match.captured(1).toInt(), R"({"error":{"message":"scripted failure"}})"));
                return;
            }
            const QString text =
                request.body.contains("[math]") ? FakeModelServer::mathAnswer() : answer;
            if (request.path.endsWith("/chat/completions"))
                server.enqueue(FakeModelServer::chatStream(words(text), delay));
            else
                server.enqueue(FakeModelServer::responsesStream(words(text), delay));
        });
    if (!server.listen(quint16(parser.value(portOption).toUInt()))) {
        std::fprintf(stderr, "fake-model-server: cannot listen\n");
        return 1;
    }
    std::printf("listening on 127.0.0.1:%u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
