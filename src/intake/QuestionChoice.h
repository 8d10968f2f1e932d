#pragma once

#include <QString>
#include <QUuid>
#include <QVariantMap>

// One answer option of a choice-style question. Equal when all three fields are.
struct QuestionChoice {
    QUuid id = QUuid::createUuid();
    QString prefix; // "a:", "b:" … assigned by relabelling; empty when created
    QString text;   // exactly as typed

    bool operator==(const QuestionChoice &other) const = default;

    QVariantMap toVariantMap() const
    {
        return {{QStringLiteral("id"), id.toString(QUuid::WithoutBraces)},
                {QStringLiteral("prefix"), prefix},
                {QStringLiteral("text"), text}};
    }
};
