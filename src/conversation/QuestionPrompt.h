#pragma once

#include <QString>
#include <QUuid>

// The prompt of one request while it is in flight. `formattedString` is what is sent,
// counted against the prompt limit and stored as the record's question.
struct QuestionPrompt {
    QuestionPrompt(const QString &standardString, const QString &formattedString)
        : id(QUuid::createUuid()), standardString(standardString), formattedString(formattedString)
    {
    }

    QUuid id;
    QString standardString;
    QString formattedString;
};
