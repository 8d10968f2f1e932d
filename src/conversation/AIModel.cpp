/*
 * Maps model types to text names and back, names the providers, and holds the one configured
 * model. Both type lookups and the list of types read a single table, so its rows fix the names
 * and their order fixes the order of the list.
 */
#include "conversation/AIModel.h"

#include <QHash>

namespace {
struct TypeName {
    ModelType type;
    const char *raw;
};
// Each ModelType needs a row here: for a type without one, rawValue() runs into Q_UNREACHABLE(),
// which is undefined behaviour in a release build.
constexpr TypeName kTypeNames[] = {
    {ModelType::gpt4o, "gpt4o"},
    {ModelType::openAIo3, "openAIo3"},
    {ModelType::openAIo4, "openAIo4"},
    {ModelType::gpt41, "gpt41"},
    {ModelType::gpt4oSearch, "gpt4oSearch"},
    {ModelType::grok3Mini, "grok3Mini"},
    {ModelType::grok3, "grok3"},
};
} // namespace

QString rawValue(ModelType type)
{
    for (const TypeName &entry : kTypeNames) {
        if (entry.type == type)
            return QLatin1String(entry.raw);
    }
    Q_UNREACHABLE();
    return QString();
}

std::optional<ModelType> modelTypeFromRawValue(const QString &raw)
{
    // The comparison is exact, so "GPT41" finds nothing.
    for (const TypeName &entry : kTypeNames) {
        if (raw == QLatin1String(entry.raw))
            return entry.type;
    }
    return std::nullopt;
}

const QList<ModelType> &allModelTypes()
{
    static const QList<ModelType> all = [] {
        QList<ModelType> list;
        for (const TypeName &entry : kTypeNames)
            list.append(entry.type);
        return list;
    }();
    return all;
}

QString rawValue(AIModelProvider provider)
{
    return provider == AIModelProvider::openAI ? QStringLiteral("openAI") : QStringLiteral("xAI");
}

const QList<AIModelProvider> &allModelProviders()
{
    static const QList<AIModelProvider> all{AIModelProvider::openAI, AIModelProvider::xAI};
    return all;
}

const AIModel &configuredModel()
{
    // The id is made once per run and differs in the next one, so it cannot identify the model
    // across runs.
    static const AIModel model{QUuid::createUuid(), QStringLiteral("GPT-5.4 Mini Search"),
                               QStringLiteral("gpt-5.4-mini"), ModelType::gpt4oSearch,
                               AIModelProvider::openAI};
    return model;
}
