/*
 * Turns one history record, handed over as a variant map, into a typed question and serves a
 * detail screen from it. The record has to be set first, because the date line, the conversation
 * lookup, the export and the delete all read the parsed copy. Bubbles are filled once from the
 * store, while export state lives in a helper object whose change signals are passed on.
 */
#include "history/HistoryDetailVM.h"

#include "history/HistoryListModel.h"
#include "history/PersistenceController.h"
#include "output/MarkdownConversions.h"
#include "platform/ConsoleLog.h"
#include "platform/Pasteboard.h"
#include "platform/Services.h"
#include "shared/HapticTick.h"

#include <QLocale>
#include <QRegularExpression>

namespace {
const QString kMissing = QStringLiteral("...");
const QString kDeletedQuestion = QStringLiteral("\u2705 Deleted Question");

// Keeps an absent value apart from an empty text: only the absent one later becomes the "..."
// bubble.
std::optional<QString> optionalString(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

// Missing or malformed text parses to a null UUID, which becomes no id here, so callers need to
// test only the optional.
std::optional<QUuid> optionalUuid(const QVariant &value)
{
    const QUuid id = QUuid::fromString(value.toString());
    return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}
} // namespace

HistoryDetailVM::HistoryDetailVM(QObject *parent) : QObject(parent)
{
    connect(&m_export, &BubbleExport::presentedChanged, this,
            &HistoryDetailVM::fileExporterPresentedChanged);
    connect(&m_export, &BubbleExport::fileTypeChanged, this,
            &HistoryDetailVM::exportingFileTypeChanged);
}

void HistoryDetailVM::setRecord(const QVariantMap &record)
{
    m_record = record;
    // Start from a blank question, so that a date missing from the new record does not leave the
    // previous one's in place.
    m_question = {};
    // A missing objectId converts to 0, which deleteQuestion() refuses.
    m_question.objectId = record.value(QStringLiteral("objectId")).toLongLong();
    const QVariant createdAt = record.value(QStringLiteral("createdAt"));
    if (createdAt.isValid() && !createdAt.isNull() && createdAt.toDateTime().isValid())
        m_question.createdAt = createdAt.toDateTime();
    m_question.prompt = optionalString(record.value(QStringLiteral("prompt")));
    m_question.response = optionalString(record.value(QStringLiteral("response")));
    m_question.id = optionalUuid(record.value(QStringLiteral("id")));
    m_question.conversationId = optionalUuid(record.value(QStringLiteral("conversationId")));
    Q_EMIT recordChanged();
}

QString HistoryDetailVM::formatDate(const std::optional<QDateTime> &createdAt)
{
    if (!createdAt)
        return {};
    const QLocale locale;
    const QDateTime local = createdAt->toLocalTime();
    // The long date without its weekday ("December 14, 2026" in US English).
    static const QRegularExpression weekday(QStringLiteral("\\s*dddd[,\u060C]?\\s*"));
    // The space keeps the parts on either side of a removed weekday apart; trimming drops it at
    // the ends. "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy".
    const QString dateFormat =
        locale.dateFormat(QLocale::LongFormat).replace(weekday, QStringLiteral(" ")).trimmed();
    //: Joins the long date and the short time of a history record.
    return HistoryDetailVM::tr("%1 at %2")
        .arg(locale.toString(local.date(), dateFormat),
             locale.toString(local.time(), QLocale::ShortFormat));
}

QString HistoryDetailVM::dateText() const
{
    return formatDate(m_question.createdAt);
}

QString HistoryDetailVM::conversationId() const
{
    // A record without a conversation id counts as the first of its own conversation, so its own
    // id stands in.
    const std::optional<QUuid> first =
        m_question.conversationId ? m_question.conversationId : m_question.id;
    return first ? first->toString(QUuid::WithoutBraces) : QString();
}

void HistoryDetailVM::rebuildConversation()
{
    // Repeated calls must not append the conversation twice.
    if (m_bubbles.count() > 0)
        return;
    QList<OVQuestion> records;
    PersistenceController *store = HistoryListModel::defaultStore();
    if (const QString first = conversationId(); store && !first.isEmpty())
        records = store->fetchConversation(QUuid::fromString(first));
    // A record the store no longer has (or one without an id) is shown on its own.
    if (records.isEmpty())
        records.append(m_question);
    for (const OVQuestion &record : std::as_const(records)) {
        // Each record adds exactly two bubbles, even with a text missing, so three records give
        // six.
        m_bubbles.append(record.prompt.value_or(kMissing), false);
        m_bubbles.append(record.response.value_or(kMissing), true);
    }
}

void HistoryDetailVM::copyToPasteboard(const QString &markdown)
{
    HapticTick::selection();
    Services::get<Pasteboard>().setString(plainTextFromMarkdown(markdown));
}

void HistoryDetailVM::prepareExport(const QString &text, const QString &contentType)
{
    m_export.prepare(text, contentType, m_question.prompt.value_or(QString()));
}

void HistoryDetailVM::completeExport(const QUrl &url)
{
    m_export.complete(url);
}

bool HistoryDetailVM::deleteQuestion()
{
    PersistenceController *store = HistoryListModel::defaultStore();
    // Without a store or a stored object there is nothing to delete, and no error is logged.
    if (!store || m_question.objectId == 0)
        return false;
    QString error;
    if (!store->deleteQuestion(m_question, &error)) {
        ConsoleLog::line(error);
        return false;
    }
    ConsoleLog::line(kDeletedQuestion);
    Q_EMIT deleted();
    return true;
}
