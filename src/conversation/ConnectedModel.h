#pragma once

#include "conversation/AIModel.h"
#include "conversation/ChatRequest.h"
#include "platform/ModelConnection.h"

// The model a connection asks, and its request. Through the relay, or to a server with no
// model name of its own (or the catalogue's name on the catalogue's interface), it is the
// catalogue's model with its request unchanged. Any other name is laid out for the
// interface the server speaks: Responses with system and user input and no web-search tool
// (a local server has none), or Chat Completions with system and user messages.
AIModel modelForConnection(const AIModel &catalogueModel, const ModelConnection &connection);
ChatRequest requestForConnection(const AIModel &catalogueModel, const ModelConnection &connection,
                                 const QString &prompt, const RequestContext &context = {});
