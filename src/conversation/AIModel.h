#pragma once

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// The family of a model: decides the interface and the request layout.
enum class ModelType { gpt4o, openAIo3, openAIo4, gpt41, gpt4oSearch, grok3Mini, grok3 };

enum class AIModelProvider { openAI, xAI };

QString rawValue(ModelType type);
std::optional<ModelType> modelTypeFromRawValue(const QString &raw);
const QList<ModelType> &allModelTypes();

QString rawValue(AIModelProvider provider);
const QList<AIModelProvider> &allModelProviders();

// One catalogue entry.
struct AIModel {
    QUuid id;
    QString name;
    QString modelID;
    ModelType type;
    AIModelProvider provider;
};

// The one model that answers every question, created on first use and the same for the
// whole run.
const AIModel &configuredModel();
