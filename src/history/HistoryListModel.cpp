#include "history/HistoryListModel.h"

#include "history/PersistenceController.h"
#include "output/MarkdownConversions.h"
#include "platform/ConsoleLog.h"

#include <algorithm>
#include <numeric>

namespace {
const QString kMissing = QStringLiteral("...");
const QString kDeletedQA = QStringLiteral("\u2705 Deleted Q&A");
// A row shows two lines of each text: more than that is never drawn.
constexpr qsizetype kRowTextLimit = 300;
// Markdown read for the preview: enough for two lines of plain text after the markup.
constexpr qsizetype kPreviewSourceLimit = 2000;

QString rowText(const QString &text)
{
    return text.size() > kRowTextLimit ? text.left(kRowTextLimit) : text;
}

// Newest first; records without a date sort last.
bool newerThan(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    if (!a)
        return false;
    if (!b)
        return true;
    return *a > *b;
}
} // namespace

namespace {
QPointer<PersistenceController> &storeOverride()
{
    static QPointer<PersistenceController> store;
    return store;
}
} // namespace

PersistenceController *HistoryListModel::defaultStore()
{
    if (PersistenceController *store = storeOverride())
        return store;
    return &PersistenceController::shared();
}

void HistoryListModel::setDefaultStore(PersistenceController *store)
{
    storeOverride() = store;
}

HistoryListModel::HistoryListModel(QObject *parent) : HistoryListModel(defaultStore(), parent) {}

HistoryListModel::HistoryListModel(PersistenceController *store, QObject *parent)
    : QAbstractListModel(parent), m_store(store)
{
    if (m_store) {
        connect(m_store, &PersistenceController::questionInserted, this,
                &HistoryListModel::onInserted);
        connect(m_store, &PersistenceController::questionDeleted, this,
                &HistoryListModel::onDeleted);
    }
    reload();
}

HistoryListModel::Entry HistoryListModel::makeEntry(const OVQuestion &question)
{
    Entry entry;
    entry.objectId = question.objectId;
    entry.createdAt = question.createdAt;
    entry.title = question.prompt ? rowText(*question.prompt) : kMissing;
    entry.preview =
        question.response
            ? rowText(plainTextFromMarkdown(question.response->left(kPreviewSourceLimit)))
            : kMissing;
    entry.searchable = SearchableText::from(question.prompt, question.response);
    return entry;
}

void HistoryListModel::reload()
{
    beginResetModel();
    m_entries.clear();
    if (m_store) {
        const QList<OVQuestion> questions = m_store->fetchNewestFirst();
        m_entries.reserve(questions.size());
        for (const OVQuestion &question : questions)
            m_entries.append(makeEntry(question));
    }
    m_visible.clear();
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_needle.isEmpty() || m_entries[i].searchable.matches(m_needle))
            m_visible.append(i);
    }
    endResetModel();
}

int HistoryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant HistoryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_visible.size())
        return {};
    const Entry &entry = m_entries.at(m_visible.at(index.row()));
    switch (role) {
    case TitleRole:
        return entry.title;
    case PreviewRole:
        return entry.preview;
    case CreatedAtRole:
        return entry.createdAt ? QVariant(*entry.createdAt) : QVariant();
    case ObjectIdRole:
        return entry.objectId;
    default:
        return {};
    }
}

QHash<int, QByteArray> HistoryListModel::roleNames() const
{
    return {{TitleRole, "title"},
            {PreviewRole, "preview"},
            {CreatedAtRole, "createdAt"},
            {ObjectIdRole, "objectId"}};
}

HistoryListModel::EmptyState HistoryListModel::emptyState() const
{
    if (m_entries.isEmpty())
        return EmptyState::NoQuestions;
    return m_visible.isEmpty() ? EmptyState::NoResults : EmptyState::None;
}

void HistoryListModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    // Typing on extends the text: only the rows that matched before can match now.
    const bool narrowing = !m_searchText.isEmpty() && text.startsWith(m_searchText);
    m_searchText = text;
    m_needle = SearchNeedle::from(text);
    Q_EMIT searchTextChanged();
    refilter(narrowing);
}

void HistoryListModel::refilter(bool narrowing)
{
    const int oldCount = count();
    const int oldTotal = totalCount();
    const EmptyState oldState = emptyState();
    QList<int> visible;
    if (m_needle.isEmpty()) {
        visible.resize(m_entries.size());
        std::iota(visible.begin(), visible.end(), 0);
    } else if (narrowing) {
        for (int i : std::as_const(m_visible)) {
            if (m_entries[i].searchable.matches(m_needle))
                visible.append(i);
        }
    } else {
        for (int i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].searchable.matches(m_needle))
                visible.append(i);
        }
    }
    if (visible != m_visible) {
        beginResetModel();
        m_visible = std::move(visible);
        endResetModel();
    }
    notifyCounts(oldCount, oldTotal, oldState);
}

void HistoryListModel::onInserted(const OVQuestion &question)
{
    const int oldCount = count();
    const int oldTotal = totalCount();
    const EmptyState oldState = emptyState();
    const auto at = std::find_if(m_entries.cbegin(), m_entries.cend(), [&question](const Entry &e) {
        return newerThan(question.createdAt, e.createdAt);
    });
    const int entryIndex = int(at - m_entries.cbegin());
    m_entries.insert(entryIndex, makeEntry(question));
    // Shift the visible indexes behind the new entry, then place it if it matches.
    for (int &i : m_visible) {
        if (i >= entryIndex)
            ++i;
    }
    if (m_needle.isEmpty() || m_entries[entryIndex].searchable.matches(m_needle)) {
        const int row = int(std::lower_bound(m_visible.cbegin(), m_visible.cend(), entryIndex) -
                            m_visible.cbegin());
        beginInsertRows({}, row, row);
        m_visible.insert(row, entryIndex);
        endInsertRows();
    }
    notifyCounts(oldCount, oldTotal, oldState);
}

void HistoryListModel::onDeleted(qint64 objectId)
{
    const auto at = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                 [objectId](const Entry &e) { return e.objectId == objectId; });
    if (at == m_entries.cend())
        return;
    const int oldCount = count();
    const int oldTotal = totalCount();
    const EmptyState oldState = emptyState();
    const int entryIndex = int(at - m_entries.cbegin());
    const int row = int(m_visible.indexOf(entryIndex));
    if (row >= 0) {
        beginRemoveRows({}, row, row);
        m_visible.removeAt(row);
        endRemoveRows();
    }
    m_entries.removeAt(entryIndex);
    for (int &i : m_visible) {
        if (i > entryIndex)
            --i;
    }
    notifyCounts(oldCount, oldTotal, oldState);
}

void HistoryListModel::notifyCounts(int oldCount, int oldTotal, EmptyState oldState)
{
    if (oldCount != count())
        Q_EMIT countChanged();
    if (oldTotal != totalCount())
        Q_EMIT totalCountChanged();
    if (oldState != emptyState())
        Q_EMIT emptyStateChanged();
}

OVQuestion HistoryListModel::questionAt(int row) const
{
    if (row < 0 || row >= m_visible.size() || !m_store)
        return {};
    return m_store->fetch(m_entries.at(m_visible.at(row)).objectId).value_or(OVQuestion{});
}

QVariantMap HistoryListModel::recordAt(int row) const
{
    const OVQuestion question = questionAt(row);
    return {{QStringLiteral("objectId"), question.objectId},
            {QStringLiteral("createdAt"),
             question.createdAt ? QVariant(*question.createdAt) : QVariant()},
            {QStringLiteral("prompt"), question.prompt ? QVariant(*question.prompt) : QVariant()},
            {QStringLiteral("response"),
             question.response ? QVariant(*question.response) : QVariant()}};
}

bool HistoryListModel::deleteAt(int row)
{
    const OVQuestion question = questionAt(row);
    if (question.objectId == 0 || !m_store)
        return false;
    QString error;
    const bool deleted = m_store->deleteQuestion(question, &error);
    // The outcome is handled on the next turn of the loop, after the list updated.
    QMetaObject::invokeMethod(
        this, [deleted, error] { ConsoleLog::line(deleted ? kDeletedQA : error); },
        Qt::QueuedConnection);
    return deleted;
}

bool HistoryListModel::deleteObject(qint64 objectId)
{
    for (int row = 0; row < m_visible.size(); ++row) {
        if (m_entries.at(m_visible.at(row)).objectId == objectId)
            return deleteAt(row);
    }
    return false;
}
