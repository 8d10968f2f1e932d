/*
 * Turns stored questions into the mirror's JSON files and back, and converts between ids and file
 * names. The writing side is lenient: a field without a value is left out. The reading side is
 * strict: decode() checks size, JSON shape, field types, date and id in that order and stops at
 * the first failure, so the reported problem is the first one found. Names and ids read back both
 * go through strictUuid().
 */
#include "history/MirrorRecord.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace MirrorRecord {

namespace {

const QString kJsonSuffix = QStringLiteral(".json");
const QString kConversationId = QStringLiteral("conversationId");

// QUuid::fromString() alone also takes braces and upper-case letters, so the pattern first demands
// the lower-case hyphenated form. The all-zero UUID fits the pattern but is refused by the
// isNull() test.
std::optional<QUuid> strictUuid(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull())
        return std::nullopt;
    return id;
}

// `problem` may be null when the caller does not want the reason.
bool fail(QString *problem, const QString &text)
{
    if (problem)
        *problem = text;
    return false;
}

} // namespace

QString recordName(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces) + kJsonSuffix;
}

QString tombstoneName(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

std::optional<QUuid> idFromRecordName(const QString &name)
{
    if (!name.endsWith(kJsonSuffix))
        return std::nullopt;
    // A 41-character name loses the 5 of ".json" and leaves the 36 of a UUID; "ab.json" leaves
    // "ab", which is refused.
    return strictUuid(name.chopped(kJsonSuffix.size()));
}

std::optional<QUuid> idFromTombstoneName(const QString &name)
{
    return strictUuid(name);
}

QByteArray encode(const OVQuestion &question)
{
    // QJsonObject keeps its keys sorted, so the order of the inserts below does not affect the
    // bytes written.
    QJsonObject object;
    if (question.createdAt)
        object.insert(QStringLiteral("createdAt"),
                      question.createdAt->toUTC().toString(Qt::ISODateWithMs));
    if (question.id)
        object.insert(QStringLiteral("id"), question.id->toString(QUuid::WithoutBraces));
    if (question.prompt)
        object.insert(QStringLiteral("prompt"), *question.prompt);
    if (question.response)
        object.insert(QStringLiteral("response"), *question.response);
    // Only on a conversation's later records: every other file keeps its four fields.
    if (question.conversationId)
        object.insert(kConversationId, question.conversationId->toString(QUuid::WithoutBraces));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<OVQuestion> decode(const QByteArray &bytes, const QUuid &expectedId, QString *problem)
{
    // Tested before parsing, so an oversized file costs no parse; exactly 1048576 bytes still
    // pass.
    if (bytes.size() > maxRecordBytes) {
        fail(problem, QStringLiteral("larger than %1 bytes").arg(maxRecordBytes));
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        fail(problem, QStringLiteral("not a JSON object"));
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    for (const char *field : {"createdAt", "id", "prompt", "response"}) {
        if (!object.value(QLatin1String(field)).isString()) {
            fail(problem,
                 QStringLiteral("field %1 missing or not a string").arg(QLatin1String(field)));
            return std::nullopt;
        }
    }
    const QDateTime createdAt = QDateTime::fromString(
        object.value(QLatin1String("createdAt")).toString(), Qt::ISODateWithMs);
    if (!createdAt.isValid()) {
        fail(problem, QStringLiteral("createdAt is not a date"));
        return std::nullopt;
    }
    // Lower-cased first because strictUuid() refuses capitals: an id written in upper case inside
    // the file is accepted, unlike one in a file name.
    const auto id = strictUuid(object.value(QLatin1String("id")).toString().toLower());
    if (!id || *id != expectedId) {
        fail(problem, QStringLiteral("id does not match the file name"));
        return std::nullopt;
    }
    // objectId stays 0, as the record has no row in the store yet.
    OVQuestion question;
    // A time with an offset is converted: 12:00+02:00 becomes 10:00 UTC.
    question.createdAt = createdAt.toUTC();
    question.id = *id;
    question.prompt = object.value(QLatin1String("prompt")).toString();
    question.response = object.value(QLatin1String("response")).toString();
    // Optional: a value that is no record id is left out, the record kept.
    question.conversationId = strictUuid(object.value(kConversationId).toString().toLower());
    return question;
}

} // namespace MirrorRecord
