#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>

// One stored exchange: the question sent and the whole answer, in Markdown. Every field
// is optional in the store; readers show a missing prompt or response as "...".
struct OVQuestion {
    std::optional<QDateTime> createdAt;
    std::optional<QUuid> id;
    std::optional<QString> prompt;
    std::optional<QString> response;

    // The store's own handle on the row (0 until stored). Not part of the record.
    qint64 objectId = 0;
    // The first record of the conversation this one continues (a follow-up, a regenerated
    // or edited question, one asked after continuing from history); none on a conversation's
    // first record, so a single exchange is stored and mirrored as it always was.
    std::optional<QUuid> conversationId;

    static OVQuestion make(const QString &prompt, const QString &response)
    {
        return {QDateTime::currentDateTimeUtc(), QUuid::createUuid(), prompt, response, 0};
    }
};
