#pragma once

#include "conversation/AIModel.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The request body for one prompt, laid out for the model's interface.
struct ChatRequest {
    enum class Interface { ChatCompletions, Responses };
    Interface interface;
    QJsonObject body;
};

// What a request may carry beyond the question, each part only when the student turned it
// on; an empty context gives exactly the plain request.
struct RequestContext {
    struct Turn {
        QString question;
        QString answer;
    };
    // Earlier exchanges of the open conversation, oldest first.
    QList<Turn> earlierTurns;
    // One sentence naming the student's age level, sent after the system message.
    QString ageLevelSentence;
    // The tutoring mode's instruction, sent as its own item right before the question.
    QString instruction;
    // The photographed question's cut-out as a JPEG, sent beside the question's text as an
    // image input (a data URL).
    QByteArray photoJpeg;
};

// The estimated size of a request's text stays under this many tokens: the oldest earlier
// turns are left out first; the question itself is never cut.
inline constexpr int kRequestTokenBudget = 12000;
// A text's size in tokens, estimated from its characters (about four per token).
int estimatedTokens(const QString &text);
// The newest of `turns` that fit into `budget` tokens beside `fixedTokens`, oldest first.
QList<RequestContext::Turn> turnsWithinBudget(const QList<RequestContext::Turn> &turns,
                                              int fixedTokens, int budget = kRequestTokenBudget);

ChatRequest buildChatRequest(const AIModel &model, const QString &prompt,
                             const RequestContext &context = {});
