#include "history/HistoryListModel.h"

#include "history/PersistenceController.h"
#include "output/MarkdownConversions.h"
#include "platform/ConsoleLog.h"
#include "platform/FreedMemory.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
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

// Takes note of the counts, the empty state and `searching`, and signals those that differ
// when it goes.
struct HistoryListModel::StateGuard {
    explicit StateGuard(HistoryListModel *model)
        : model(model), count(model->count()), total(model->totalCount()),
          state(model->emptyState()), searching(model->searching())
    {
    }
    ~StateGuard()
    {
        if (searching != model->searching())
            Q_EMIT model->searchingChanged();
        model->notifyCounts(count, total, state);
    }
    StateGuard(const StateGuard &) = delete;
    StateGuard &operator=(const StateGuard &) = delete;

    HistoryListModel *model;
    int count;
    int total;
    EmptyState state;
    bool searching;
};

HistoryListModel::HistoryListModel(PersistenceController *store, QObject *parent)
    : QAbstractListModel(parent), m_store(store)
{
    // One search at a time: a newer one waits for the older one to notice it is unwanted.
    m_pool.setMaxThreadCount(1);
    m_loaderPool.setMaxThreadCount(1);
    if (m_store) {
        connect(m_store, &PersistenceController::questionInserted, this,
                &HistoryListModel::onInserted);
        connect(m_store, &PersistenceController::questionDeleted, this,
                &HistoryListModel::onDeleted);
    }
    reload();
}

HistoryListModel::~HistoryListModel()
{
    // The workers only read their own snapshots, but nothing of this model may outlive them.
    stopWorker();
    stopLoader();
    m_pool.waitForDone();
    m_loaderPool.waitForDone();
    // A long history is a few hundred thousand blocks; closing the screen does not wait for
    // them, nor does the GUI thread's next allocation for their pages going back.
    struct Rows {
        QList<Entry> entries;
        HistorySearchIndex index;
        std::vector<quint32> slotOrder;
        QList<int> visible;
        SlotSet matched;
    };
    FreedMemory::releaseInBackground(std::make_unique<Rows>(
        Rows{std::move(m_entries), std::move(m_index), std::move(m_slotOrder), std::move(m_visible),
             std::move(m_matched)}));
}

HistoryListModel::Entry HistoryListModel::makeEntry(const OVQuestion &question,
                                                    HistorySearchIndex &index)
{
    Entry entry;
    entry.objectId = question.objectId;
    entry.createdAt = question.createdAt;
    entry.slot = index.add(question.prompt, question.response);
    entry.row = HistoryRowText(
        question.prompt ? rowText(*question.prompt) : kMissing, index.foldedPrompt(entry.slot),
        question.response
            ? rowText(plainTextFromMarkdown(question.response->left(kPreviewSourceLimit)))
            : kMissing);
    return entry;
}

void HistoryListModel::reload()
{
    beginResetModel();
    stopLoader();
    m_entries.clear();
    m_slotOrder.clear();
    m_index.clear();
    bool more = false;
    if (m_store) {
        // The newest records at once; the rest from the loader when there may be more.
        const bool canLoadApart = !m_store->databasePath().isEmpty() &&
                                  m_store->databasePath() != QLatin1String(":memory:");
        QList<OVQuestion> questions = m_store->fetchNewestFirst(canLoadApart ? kFirstRows : -1);
        more = canLoadApart && questions.size() == kFirstRows;
        m_entries.reserve(questions.size());
        m_slotOrder.reserve(std::size_t(questions.size()));
        for (OVQuestion &question : questions) {
            m_entries.append(makeEntry(question, m_index));
            m_slotOrder.push_back(m_entries.constLast().slot);
            // Each record's full texts go as soon as they are indexed: the list never holds
            // the fetch result and its own copy of every text at once.
            question = OVQuestion();
        }
        m_index.squeeze();
    }
    stopWorker();
    m_shownNeedle = m_needle;
    m_matched = m_needle.isEmpty() ? SlotSet() : m_index.find(m_needle);
    m_visible = visibleRows();
    endResetModel();
    if (more)
        startLoader();
}

void HistoryListModel::startLoader()
{
    m_loading = std::make_unique<Loading>();
    m_loading->generation = ++m_loadGeneration;
    Q_EMIT loadingChanged();
    auto *watcher = new QFutureWatcher<std::shared_ptr<Loaded>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        onLoaded(std::move(*watcher->result()));
    });
    watcher->setFuture(QtConcurrent::run(&m_loaderPool, [path = m_store->databasePath(),
                                                         stop = m_loading->stop,
                                                         generation = m_loading->generation] {
        auto loaded = std::make_shared<Loaded>();
        loaded->generation = generation;
        loaded->complete =
            PersistenceController::readNewestFirst(path, [&loaded, &stop](OVQuestion &&question) {
                if (stop->load(std::memory_order_relaxed))
                    return false;
                loaded->entries.append(makeEntry(question, *loaded->index));
                return true;
            });
        loaded->index->squeeze();
        loaded->entries.squeeze();
        return loaded;
    }));
}

void HistoryListModel::stopLoader()
{
    if (m_loading) {
        m_loading->stop->store(true, std::memory_order_relaxed);
        m_loading.reset();
        Q_EMIT loadingChanged();
    }
}

void HistoryListModel::onLoaded(Loaded loaded)
{
    if (!m_loading || loaded.generation != m_loading->generation)
        return; // a load that was stopped
    const StateGuard guard(this);
    const std::unique_ptr<Loading> loading = std::move(m_loading);
    if (!loaded.complete) {
        // The file could not be read apart: the rows stay the newest ones, as they are
        // kept up to date with the store; nothing older is shown.
        qWarning("The older questions of the history could not be read.");
        Q_EMIT loadingChanged();
        return;
    }
    // The common case: nothing changed and no search, so the first rows are the loaded
    // ones' head and the rest are simply added below them.
    const bool sameHead =
        loading->changes.isEmpty() && m_shownNeedle.isEmpty() && !m_pending &&
        loaded.entries.size() >= m_entries.size() &&
        std::equal(m_entries.cbegin(), m_entries.cend(), loaded.entries.cbegin(),
                   [](const Entry &a, const Entry &b) { return a.objectId == b.objectId; });
    const int shown = int(m_entries.size());
    const auto install = [this, &loaded] {
        m_entries = std::move(loaded.entries);
        m_index = std::move(*loaded.index);
        m_slotOrder.clear();
        m_slotOrder.reserve(std::size_t(m_entries.size()));
        for (const Entry &entry : std::as_const(m_entries))
            m_slotOrder.push_back(entry.slot);
    };
    if (sameHead) {
        if (loaded.entries.size() > shown) {
            beginInsertRows({}, shown, int(loaded.entries.size()) - 1);
            install();
            m_visible = visibleRows();
            endInsertRows();
        } else {
            install();
        }
        Q_EMIT loadingChanged();
        return;
    }
    // Otherwise the list is rebuilt once: the loaded records, the changes made meanwhile
    // (each applied only where it still changes something), and the current search.
    beginResetModel();
    stopWorker();
    install();
    for (const Change &change : std::as_const(loading->changes))
        replay(change);
    m_shownNeedle = m_needle;
    m_matched = m_needle.isEmpty() ? SlotSet() : m_index.find(m_needle);
    m_visible = visibleRows();
    endResetModel();
    Q_EMIT loadingChanged();
}

void HistoryListModel::replay(const Change &change)
{
    if (change.inserted) {
        const OVQuestion &question = *change.inserted;
        const auto known =
            std::find_if(m_entries.cbegin(), m_entries.cend(),
                         [&question](const Entry &e) { return e.objectId == question.objectId; });
        if (known != m_entries.cend())
            return;
        const auto at =
            std::find_if(m_entries.cbegin(), m_entries.cend(), [&question](const Entry &e) {
                return newerThan(question.createdAt, e.createdAt);
            });
        const qsizetype entryIndex = at - m_entries.cbegin();
        m_entries.insert(entryIndex, makeEntry(question, m_index));
        m_slotOrder.insert(m_slotOrder.begin() + entryIndex, m_entries.at(entryIndex).slot);
        return;
    }
    const auto at = std::find_if(m_entries.cbegin(), m_entries.cend(), [&change](const Entry &e) {
        return e.objectId == change.deletedObjectId;
    });
    if (at == m_entries.cend())
        return;
    const qsizetype entryIndex = at - m_entries.cbegin();
    m_index.remove(m_entries.at(entryIndex).slot);
    m_entries.removeAt(entryIndex);
    m_slotOrder.erase(m_slotOrder.begin() + entryIndex);
    if (m_index.wantsCompaction()) {
        m_matched = SlotSet();
        compactIndex();
    }
}

QList<int> HistoryListModel::visibleRows() const
{
    QList<int> visible;
    if (m_shownNeedle.isEmpty()) {
        visible.resize(m_entries.size());
        std::iota(visible.begin(), visible.end(), 0);
        return visible;
    }
    visible.reserve(m_matched.count());
    const quint32 *order = m_slotOrder.data();
    const int size = int(m_slotOrder.size());
    for (int i = 0; i < size; ++i) {
        if (m_matched.test(order[i]))
            visible.append(i);
    }
    return visible;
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
        return entry.row.title(m_index.foldedPrompt(entry.slot));
    case PreviewRole:
        return entry.row.preview();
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
    // A pending search may still find something: the list is not called empty yet.
    if (searching())
        return EmptyState::None;
    return m_visible.isEmpty() ? EmptyState::NoResults : EmptyState::None;
}

void HistoryListModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    // Only an exactly empty text shows everything; any other folds to at least one byte.
    QByteArray needle = text.isEmpty() ? QByteArray() : HistorySearchIndex::fold(text);
    if (needle == m_needle)
        return; // e.g. a letter retyped in the other case: the same rows
    m_needle = std::move(needle);
    search();
}

void HistoryListModel::search()
{
    const StateGuard guard(this);
    stopWorker();
    if (m_needle == m_shownNeedle)
        return; // back at what the rows show, e.g. a letter typed and deleted while pending
    if (m_needle.isEmpty()) {
        m_shownNeedle.clear();
        refilter(SlotSet());
        return;
    }
    // The shortcuts start from the rows shown, never from a result still on its way.
    const SlotSet *within = nullptr;
    const SlotSet *known = nullptr;
    if (!m_shownNeedle.isEmpty() && m_needle.contains(m_shownNeedle))
        within = &m_matched; // typing on: only the records that matched before can match now
    else if (!m_shownNeedle.isEmpty() && m_shownNeedle.contains(m_needle))
        known = &m_matched; // deleting letters: everything that matched before still does
    HistorySearchIndex::Candidates candidates = m_index.candidates(m_needle, within, known);
    if (candidates.uncheckedBytes > m_backgroundSearchBytes) {
        startWorker(std::move(candidates));
        return;
    }
    SlotSet matched = m_index.check(std::move(candidates), m_needle);
    m_shownNeedle = m_needle;
    refilter(std::move(matched));
}

void HistoryListModel::startWorker(HistorySearchIndex::Candidates candidates)
{
    m_pending = std::make_unique<Pending>();
    m_pending->generation = ++m_generation;
    m_pending->slotCount = HistorySearchIndex::Slot(m_index.slotCount());
    // One watcher per search: a result is always read from the future it belongs to.
    auto *watcher = new QFutureWatcher<WorkerResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        onWorkerFinished(watcher->result());
    });
    watcher->setFuture(
        QtConcurrent::run(&m_pool, [check = m_index.snapshot(std::move(candidates), m_needle),
                                    stop = m_pending->stop, generation = m_pending->generation] {
            return WorkerResult{generation, check.run(stop.get())};
        }));
}

void HistoryListModel::stopWorker()
{
    if (m_pending) {
        m_pending->stop->store(true, std::memory_order_relaxed);
        m_pending.reset();
    }
}

void HistoryListModel::onWorkerFinished(WorkerResult result)
{
    if (!m_pending || result.generation != m_pending->generation || !result.matched)
        return; // an older search text's
    const StateGuard guard(this);
    SlotSet matched = std::move(*result.matched);
    // Records deleted meanwhile are left out; records added meanwhile are checked here.
    const SlotSet &live = m_index.liveSlots();
    matched.intersect(live);
    for (auto slot = m_pending->slotCount; slot < m_index.slotCount(); ++slot) {
        if (live.test(slot) && m_index.matches(slot, m_needle))
            matched.set(slot);
    }
    m_pending.reset();
    m_shownNeedle = m_needle;
    refilter(std::move(matched));
}

// Shows the rows of m_shownNeedle, whose matches are `matched`.
void HistoryListModel::refilter(SlotSet matched)
{
    m_matched = std::move(matched);
    QList<int> visible = visibleRows();
    if (visible != m_visible)
        showRows(std::move(visible));
    Q_EMIT searchApplied();
}

namespace {

// The runs of removed and inserted rows that turn `from` into `to` (both ascending), up to
// `limit`; `apply(insert, row, first, count)` gets each, rows counted as the earlier runs
// left them.
template <class Apply>
int rowRuns(const QList<int> &from, const QList<int> &to, int limit, Apply apply)
{
    int runs = 0;
    qsizetype i = 0; // in `from`
    qsizetype j = 0; // in `to`
    qsizetype row = 0;
    while ((i < from.size() || j < to.size()) && runs <= limit) {
        if (i < from.size() && j < to.size() && from.at(i) == to.at(j)) {
            ++i, ++j, ++row;
        } else if (j >= to.size() || (i < from.size() && from.at(i) < to.at(j))) {
            qsizetype end = i;
            while (end < from.size() && (j >= to.size() || from.at(end) < to.at(j)))
                ++end;
            ++runs;
            apply(false, row, i, end - i);
            i = end;
        } else {
            qsizetype end = j;
            while (end < to.size() && (i >= from.size() || to.at(end) < from.at(i)))
                ++end;
            ++runs;
            apply(true, row, j, end - j);
            row += end - j;
            j = end;
        }
    }
    return runs;
}

// More runs than this, and the view is better off rebuilding its few rows on screen.
constexpr int kMostRowRuns = 32;

} // namespace

void HistoryListModel::showRows(QList<int> rows)
{
    if (rowRuns(m_visible, rows, kMostRowRuns, [](bool, qsizetype, qsizetype, qsizetype) {}) >
        kMostRowRuns) {
        beginResetModel();
        m_visible = std::move(rows);
        endResetModel();
        return;
    }
    const QList<int> from = m_visible;
    rowRuns(from, rows, kMostRowRuns,
            [this, &rows](bool insert, qsizetype row, qsizetype first, qsizetype count) {
                if (insert) {
                    beginInsertRows({}, int(row), int(row + count) - 1);
                    m_visible.insert(row, count, 0);
                    std::copy_n(rows.cbegin() + first, count, m_visible.begin() + row);
                    endInsertRows();
                } else {
                    beginRemoveRows({}, int(row), int(row + count) - 1);
                    m_visible.remove(row, count);
                    endRemoveRows();
                }
            });
}

void HistoryListModel::onInserted(const OVQuestion &question)
{
    if (m_loading)
        m_loading->changes.append(Change{question, 0});
    const StateGuard guard(this);
    const auto at = std::find_if(m_entries.cbegin(), m_entries.cend(), [&question](const Entry &e) {
        return newerThan(question.createdAt, e.createdAt);
    });
    const int entryIndex = int(at - m_entries.cbegin());
    m_entries.insert(entryIndex, makeEntry(question, m_index));
    const HistorySearchIndex::Slot slot = m_entries.at(entryIndex).slot;
    m_slotOrder.insert(m_slotOrder.begin() + entryIndex, slot);
    // Shift the visible indexes behind the new entry, then place it if it matches.
    for (int &i : m_visible) {
        if (i >= entryIndex)
            ++i;
    }
    // The rows follow the search they show; a pending one checks the record on arrival.
    bool visible = true;
    if (!m_shownNeedle.isEmpty()) {
        visible = m_index.matches(slot, m_shownNeedle);
        if (visible)
            m_matched.set(slot);
    }
    if (visible) {
        const int row = int(std::lower_bound(m_visible.cbegin(), m_visible.cend(), entryIndex) -
                            m_visible.cbegin());
        beginInsertRows({}, row, row);
        m_visible.insert(row, entryIndex);
        endInsertRows();
    }
}

void HistoryListModel::onDeleted(qint64 objectId)
{
    if (m_loading)
        m_loading->changes.append(Change{std::nullopt, objectId});
    const auto at = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                 [objectId](const Entry &e) { return e.objectId == objectId; });
    if (at == m_entries.cend())
        return;
    if (removeEntry(int(at - m_entries.cbegin())) && m_pending)
        search(); // the pending search's slot numbers are out of date: start it again
}

bool HistoryListModel::removeEntry(int entryIndex)
{
    const StateGuard guard(this);
    const HistorySearchIndex::Slot slot = m_entries.at(entryIndex).slot;
    const int row = int(m_visible.indexOf(entryIndex));
    if (row >= 0) {
        beginRemoveRows({}, row, row);
        m_visible.removeAt(row);
        endRemoveRows();
    }
    m_entries.removeAt(entryIndex);
    m_slotOrder.erase(m_slotOrder.begin() + entryIndex);
    for (int &i : m_visible) {
        if (i > entryIndex)
            --i;
    }
    m_index.remove(slot);
    m_matched.reset(slot);
    if (!m_index.wantsCompaction())
        return false;
    compactIndex();
    return true;
}

void HistoryListModel::compactIndex()
{
    const std::vector<HistorySearchIndex::Slot> renumbered = m_index.compact();
    SlotSet matched;
    m_matched.forEach([&](quint32 slot) {
        if (renumbered[slot] != HistorySearchIndex::kNoSlot)
            matched.set(renumbered[slot]);
    });
    m_matched = std::move(matched);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        m_entries[i].slot = renumbered[m_entries[i].slot];
        m_slotOrder[std::size_t(i)] = m_entries[i].slot;
    }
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
    return {
        {QStringLiteral("objectId"), question.objectId},
        {QStringLiteral("createdAt"),
         question.createdAt ? QVariant(*question.createdAt) : QVariant()},
        {QStringLiteral("prompt"), question.prompt ? QVariant(*question.prompt) : QVariant()},
        {QStringLiteral("response"), question.response ? QVariant(*question.response) : QVariant()},
        {QStringLiteral("id"),
         question.id ? QVariant(question.id->toString(QUuid::WithoutBraces)) : QVariant()},
        {QStringLiteral("conversationId"),
         question.conversationId ? QVariant(question.conversationId->toString(QUuid::WithoutBraces))
                                 : QVariant()}};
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
