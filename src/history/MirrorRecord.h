#pragma once

#include "history/OVQuestion.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <optional>

// The mirror's file formats. A record is one immutable JSON file `records/<uuid>.json`
// with four fields: createdAt (ISO-8601 UTC with milliseconds), id, prompt, response, and
// on a conversation's later records a fifth, conversationId (the id of its first record),
// which readers that do not know it ignore. A deletion is an empty file `deleted/<uuid>`.
// Names are lower-case UUIDs.
namespace MirrorRecord {

inline constexpr qint64 maxRecordBytes = 1024 * 1024;

QString recordName(const QUuid &id);
QString tombstoneName(const QUuid &id);
// The id a member name stands for, when it is exactly such a name.
std::optional<QUuid> idFromRecordName(const QString &name);
std::optional<QUuid> idFromTombstoneName(const QString &name);

QByteArray encode(const OVQuestion &question);
// A record read from the mirror: an object with the four fields as strings, a valid
// date and the id its file is named after. Anything else gives nothing and `problem`.
// A conversationId that is not a record id is left out.
std::optional<OVQuestion> decode(const QByteArray &bytes, const QUuid &expectedId,
                                 QString *problem = nullptr);

} // namespace MirrorRecord
