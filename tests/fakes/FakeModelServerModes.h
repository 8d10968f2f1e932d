#pragma once

#include "fakes/FakeModelServer.h"

#include <QString>
#include <QStringList>

// How the fake model server behaves as a whole server rather than a script: which key it
// accepts, which models it has, whether it speaks the Responses interface, and whether it
// answers as the demo. Used by the fake-model-server program and by tests in process.
struct FakeServerModes {
    // Empty: any key or none. Otherwise the bearer token or partial key that is accepted.
    QString acceptedKey;
    // Empty: any model name. Otherwise the only names it knows.
    QStringList models;
    bool noResponses = false; // /v1/responses answers 404, as servers without it do
    bool demo = false;        // answers from the demo set (DemoAnswers)
    int delayMs = 20;
    QString answer = QStringLiteral("## Answer\n\nThe answer is **42**.\n\n- first\n- second\n");
};

// The reply to one request under `modes`. A prompt containing "[status:NNN]" is answered
// with that status and a small JSON body; one containing "[ending:NAME]" ends its stream
// that way (see the fake-model-server program's help).
FakeModelServer::Reply replyFor(const FakeModelServer::Request &request,
                                const FakeServerModes &modes);
// Answers every request `server` receives from now on with replyFor(request, modes).
void serveWithModes(FakeModelServer &server, const FakeServerModes &modes);
// The question of a request: the last user message of a Responses or Chat Completions body.
QString questionOf(const FakeModelServer::Request &request);
