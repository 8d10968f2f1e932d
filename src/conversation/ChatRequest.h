#pragma once

#include "conversation/AIModel.h"

#include <QJsonObject>

// The request body for one prompt, laid out for the model's interface.
struct ChatRequest {
    enum class Interface { ChatCompletions, Responses };
    Interface interface;
    QJsonObject body;
};

ChatRequest buildChatRequest(const AIModel &model, const QString &prompt);
