/*
 * Builds the JSON body that carries a prompt to a model. buildChatRequest chooses by the model's
 * type between two layouts, Chat Completions and Responses, and each layout hands its own message
 * function to the shared conversation template. The order of the items and the choice of earlier
 * turns are therefore the same for both. The texts sent in any case are counted first, and
 * turnsWithinBudget then fills what is left of the token budget with the newest turns.
 */
#include "conversation/ChatRequest.h"

#include "conversation/SystemMessage.h"

#include <QJsonArray>

namespace {

QString dataUrl(const QByteArray &jpeg)
{
    return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64());
}

// A message's content: its text, or with a photo the text and the picture as parts.
QJsonValue chatContent(const QString &text, const QByteArray &photoJpeg)
{
    // Without a photo the content stays a plain string instead of an array with a single part.
    if (photoJpeg.isEmpty())
        return text;
    return QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                  {QStringLiteral("text"), text}},
                      QJsonObject{{QStringLiteral("type"), QStringLiteral("image_url")},
                                  {QStringLiteral("image_url"),
                                   QJsonObject{{QStringLiteral("url"), dataUrl(photoJpeg)}}}}};
}

QJsonValue responsesContent(const QString &text, const QByteArray &photoJpeg)
{
    if (photoJpeg.isEmpty())
        return text;
    // The part types differ from Chat Completions, and image_url holds the data URL itself here,
    // not an object with a url key.
    return QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("input_text")},
                                  {QStringLiteral("text"), text}},
                      QJsonObject{{QStringLiteral("type"), QStringLiteral("input_image")},
                                  {QStringLiteral("image_url"), dataUrl(photoJpeg)}}};
}

QJsonObject chatMessage(const QString &role, const QString &content, const QByteArray &photoJpeg)
{
    return {{QStringLiteral("role"), role},
            {QStringLiteral("content"), chatContent(content, photoJpeg)}};
}

QJsonObject responsesMessage(const QString &role, const QString &content,
                             const QByteArray &photoJpeg)
{
    return {{QStringLiteral("type"), QStringLiteral("message")},
            {QStringLiteral("role"), role},
            {QStringLiteral("content"), responsesContent(content, photoJpeg)}};
}

// The system message, the age level after it, the earlier turns that fit and the question
// (with the photo, if any), each made by `message(role, content, photo)`.
template <class Message>
QJsonArray conversation(Message message, const QString &prompt, bool withSystem,
                        const RequestContext &context)
{
    QJsonArray items;
    int fixed = estimatedTokens(prompt);
    if (withSystem) {
        items.append(message(QStringLiteral("system"), systemMessage(), {}));
        fixed += estimatedTokens(systemMessage());
        if (!context.ageLevelSentence.isEmpty()) {
            items.append(message(QStringLiteral("system"), context.ageLevelSentence, {}));
            fixed += estimatedTokens(context.ageLevelSentence);
        }
    }
    // The instruction is appended after the turns but has to be counted before they are chosen, or
    // they could push the total past the budget. An empty one adds 0.
    fixed += estimatedTokens(context.instruction);
    for (const RequestContext::Turn &turn : turnsWithinBudget(context.earlierTurns, fixed)) {
        items.append(message(QStringLiteral("user"), turn.question, {}));
        items.append(message(QStringLiteral("assistant"), turn.answer, {}));
    }
    if (!context.instruction.isEmpty())
        items.append(message(QStringLiteral("system"), context.instruction, {}));
    // The question comes last and is the only item that gets the photo, whose size is not part of
    // the estimate.
    items.append(message(QStringLiteral("user"), prompt, context.photoJpeg));
    return items;
}

ChatRequest chatCompletions(const AIModel &model, const QString &prompt, bool withSystem,
                            int maxCompletionTokens, const RequestContext &context)
{
    const QJsonArray messages = conversation(chatMessage, prompt, withSystem, context);
    return {ChatRequest::Interface::ChatCompletions,
            {{QStringLiteral("model"), model.modelID},
             {QStringLiteral("messages"), messages},
             {QStringLiteral("max_completion_tokens"), maxCompletionTokens}}};
}

ChatRequest responsesWithSearch(const AIModel &model, const QString &prompt,
                                const RequestContext &context)
{
    const QJsonArray input = conversation(responsesMessage, prompt, true, context);
    const QJsonArray tools{
        QJsonObject{{QStringLiteral("type"), QStringLiteral("web_search")},
                    {QStringLiteral("search_context_size"), QStringLiteral("medium")}}};
    return {ChatRequest::Interface::Responses,
            {{QStringLiteral("model"), model.modelID},
             {QStringLiteral("input"), input},
             {QStringLiteral("max_output_tokens"), 10000},
             {QStringLiteral("tools"), tools}}};
}

} // namespace

int estimatedTokens(const QString &text)
{
    // Rounds up: 4 characters give 1 token, 5 give 2, and an empty text gives 0.
    return int((text.size() + 3) / 4);
}

QList<RequestContext::Turn> turnsWithinBudget(const QList<RequestContext::Turn> &turns,
                                              int fixedTokens, int budget)
{
    int used = fixedTokens;
    // Index of the oldest turn kept. It starts past the end, so when nothing fits, mid(first)
    // returns an empty list.
    qsizetype first = turns.size();
    while (first > 0) {
        const RequestContext::Turn &turn = turns.at(first - 1);
        const int size = estimatedTokens(turn.question) + estimatedTokens(turn.answer);
        // Stops at the first turn that does not fit instead of skipping it, so the kept turns have
        // no gap. With 11000 fixed tokens and turns of 300, 600 and 500, the 500 brings the sum to
        // 11500, the 600 would make 12100, and the 300 is dropped too although it would still fit.
        // A sum of exactly 12000 is accepted.
        if (used + size > budget)
            break;
        used += size;
        --first;
    }
    return turns.mid(first);
}

ChatRequest buildChatRequest(const AIModel &model, const QString &prompt,
                             const RequestContext &context)
{
    switch (model.type) {
    case ModelType::gpt4o:
        return chatCompletions(model, prompt, true, 4096, context);
    case ModelType::gpt41:
    case ModelType::grok3Mini:
    case ModelType::grok3:
        return chatCompletions(model, prompt, true, 10000, context);
    case ModelType::openAIo3:
    case ModelType::openAIo4:
        // With withSystem false neither the system text nor the age level is sent, while an
        // instruction still is.
        return chatCompletions(model, prompt, false, 10000, context);
    case ModelType::gpt4oSearch:
        return responsesWithSearch(model, prompt, context);
    }
    // Getting here is undefined behaviour, so a new type needs its case above before it is used.
    Q_UNREACHABLE();
    return chatCompletions(model, prompt, true, 4096, context);
}
