#include "conversation/ChatRequest.h"

#include "conversation/SystemMessage.h"

#include <QJsonArray>

namespace {

QJsonObject chatMessage(const QString &role, const QString &content)
{
    return {{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

QJsonObject responsesMessage(const QString &role, const QString &content)
{
    return {{QStringLiteral("type"), QStringLiteral("message")},
            {QStringLiteral("role"), role},
            {QStringLiteral("content"), content}};
}

ChatRequest chatCompletions(const AIModel &model, const QString &prompt, bool withSystem,
                            int maxCompletionTokens)
{
    QJsonArray messages;
    if (withSystem)
        messages.append(chatMessage(QStringLiteral("system"), systemMessage()));
    messages.append(chatMessage(QStringLiteral("user"), prompt));
    return {ChatRequest::Interface::ChatCompletions,
            {{QStringLiteral("model"), model.modelID},
             {QStringLiteral("messages"), messages},
             {QStringLiteral("max_completion_tokens"), maxCompletionTokens}}};
}

ChatRequest responsesWithSearch(const AIModel &model, const QString &prompt)
{
    const QJsonArray input{responsesMessage(QStringLiteral("system"), systemMessage()),
                           responsesMessage(QStringLiteral("user"), prompt)};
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

ChatRequest buildChatRequest(const AIModel &model, const QString &prompt)
{
    switch (model.type) {
    case ModelType::gpt4o:
        return chatCompletions(model, prompt, true, 4096);
    case ModelType::gpt41:
    case ModelType::grok3Mini:
    case ModelType::grok3:
        return chatCompletions(model, prompt, true, 10000);
    case ModelType::openAIo3:
    case ModelType::openAIo4:
        return chatCompletions(model, prompt, false, 10000);
    case ModelType::gpt4oSearch:
        return responsesWithSearch(model, prompt);
    }
    Q_UNREACHABLE();
    return chatCompletions(model, prompt, true, 4096);
}
