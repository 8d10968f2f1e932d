/*
 * Fits the catalogue's model to the server that will be asked. isCatalogueRequest decides whether
 * the model can go out unchanged; otherwise modelForConnection sets the type, and the name if the
 * connection has one, and the type in turn makes buildChatRequest choose the layout.
 */
#include "conversation/ConnectedModel.h"

namespace {

ChatRequest::Interface interfaceOf(const AIModel &model)
{
    return model.type == ModelType::gpt4oSearch ? ChatRequest::Interface::Responses
                                                : ChatRequest::Interface::ChatCompletions;
}

bool isCatalogueRequest(const AIModel &catalogueModel, const ModelConnection &connection)
{
    if (connection.kind == ModelConnection::Kind::Relay)
        return true;
    const QString name = connection.modelName.trimmed();
    const bool sameName = name.isEmpty() || name == catalogueModel.modelID;
    const ChatRequest::Interface wanted =
        connection.interface == ModelConnection::Interface::Responses
            ? ChatRequest::Interface::Responses
            : ChatRequest::Interface::ChatCompletions;
    return sameName && wanted == interfaceOf(catalogueModel);
}

} // namespace

AIModel modelForConnection(const AIModel &catalogueModel, const ModelConnection &connection)
{
    if (isCatalogueRequest(catalogueModel, connection))
        return catalogueModel;
    AIModel model = catalogueModel;
    const QString name = connection.modelName.trimmed();
    if (!name.isEmpty()) {
        model.name = name;
        model.modelID = name;
    }
    // The type stands only for a layout here: gpt4oSearch is the one that yields a Responses body,
    // while gpt41 yields Chat Completions with system messages and a limit of 10000 tokens.
    model.type = connection.interface == ModelConnection::Interface::Responses
                     ? ModelType::gpt4oSearch
                     : ModelType::gpt41;
    return model;
}

ChatRequest requestForConnection(const AIModel &catalogueModel, const ModelConnection &connection,
                                 const QString &prompt, const RequestContext &context)
{
    const AIModel model = modelForConnection(catalogueModel, connection);
    // A Responses body comes with the web_search tool. It is kept when only the interface differs
    // from the catalogue's, since the model's name is then still the same.
    ChatRequest request = buildChatRequest(model, prompt, context);
    // The web search is the catalogue model's, at the provider; other models go without it.
    if (!isCatalogueRequest(catalogueModel, connection) && model.modelID != catalogueModel.modelID)
        request.body.remove(QStringLiteral("tools"));
    return request;
}
