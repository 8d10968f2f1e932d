// The fake model server as its own process, for tests that drive whole programs (the
// relay, the app end to end) and for the demo (`scripts/run.sh --demo`). Prints
// "listening on 127.0.0.1:<port>" once it is ready.
//
//   fake-model-server [--port N] [--delay MS] [--answer TEXT] [--demo]
//                     [--api-key KEY] [--models NAME,...] [--no-responses]
//
// Every request gets a streamed answer in the wire format of the path it asked for
// (/v1/responses or /v1/chat/completions). A prompt containing "[status:NNN]" is answered
// with that status and a small JSON body instead; one containing "[ending:NAME]" ends its
// stream that way (completed, incomplete, closed-early, error-event, failed, network-error,
// finish-reason-only, done-only); one containing "[math]" gets an answer full of formulas
// (FakeModelServer::mathAnswer). --api-key refuses other keys (401),
// --models refuses other model names (404, model_not_found), --no-responses answers 404 on
// /v1/responses, --demo answers with the demo answers.
#include "fakes/FakeModelServer.h"
#include "fakes/FakeModelServerModes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const FakeServerModes defaults;
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption delayOption(QStringLiteral("delay"),
                                         QStringLiteral("Milliseconds between events."),
                                         QStringLiteral("ms"), QStringLiteral("20"));
    const QCommandLineOption answerOption(QStringLiteral("answer"),
                                          QStringLiteral("The answer text."),
                                          QStringLiteral("text"), defaults.answer);
    const QCommandLineOption demoOption(QStringLiteral("demo"),
                                        QStringLiteral("Answer with the demo answers."));
    const QCommandLineOption keyOption(
        QStringLiteral("api-key"), QStringLiteral("The only key accepted."), QStringLiteral("key"));
    const QCommandLineOption modelsOption(QStringLiteral("models"),
                                          QStringLiteral("The only model names known."),
                                          QStringLiteral("names"));
    const QCommandLineOption noResponsesOption(QStringLiteral("no-responses"),
                                               QStringLiteral("Answer 404 on /v1/responses."));
    parser.addOptions({portOption, delayOption, answerOption, demoOption, keyOption, modelsOption,
                       noResponsesOption});
    parser.process(app);

    FakeServerModes modes;
    modes.delayMs = parser.value(delayOption).toInt();
    modes.answer = parser.value(answerOption);
    modes.demo = parser.isSet(demoOption);
    modes.acceptedKey = parser.value(keyOption);
    if (parser.isSet(modelsOption))
        modes.models = parser.value(modelsOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
    modes.noResponses = parser.isSet(noResponsesOption);

    FakeModelServer server;
    serveWithModes(server, modes);
    if (!server.listen(quint16(parser.value(portOption).toUInt()))) {
        std::fprintf(stderr, "fake-model-server: cannot listen\n");
        return 1;
    }
    std::printf("listening on 127.0.0.1:%u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
