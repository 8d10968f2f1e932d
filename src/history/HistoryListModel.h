#pragma once

#include "history/HistoryRowText.h"
#include "history/HistorySearch.h"
#include "history/OVQuestion.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlEngine>
#include <QThreadPool>
#include <atomic>
#include <memory>

class PersistenceController;

// The history list: every stored question, newest first, filtered by the search text.
// It follows the store live (inserts, deletes, records merged from the mirror) without a
// refresh. What a row shows is kept short (two lines each, HistoryRowText); the search runs over
// the full texts through a HistorySearchIndex built once when the list loads and kept up to date
// with every change. The rows matching the current search are kept as a slot set, so a search text
// that extends or shortens the previous one only checks what can change.
//
// A search whose candidates hold more text than `backgroundSearchBytes()` is checked on a
// worker thread of the model's own, over a snapshot of the candidates' texts. Until its
// result arrives the list keeps the rows of the last finished search (kept up to date with
// store changes as usual), `searching` is true and the empty state is None; the newest
// search text wins, so a result for an older text is dropped and its worker stopped.
// Records deleted meanwhile are left out of the result, records inserted meanwhile are
// checked when it arrives, and a renumbering of the index starts the search again.
//
// A long history opens with its newest `kFirstRows` records at once; the rest are read,
// turned into rows and indexed on a loader thread of the model's own (a read-only
// connection to the store file) and join the list when they are all there (`loading`
// meanwhile). Changes the store announces meanwhile are kept and applied to what arrives.
class HistoryListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY totalCountChanged)
    Q_PROPERTY(EmptyState emptyState READ emptyState NOTIFY emptyStateChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        PreviewRole,
        CreatedAtRole,
        ObjectIdRole,
    };
    enum class EmptyState { None, NoQuestions, NoResults };
    Q_ENUM(EmptyState)

    explicit HistoryListModel(QObject *parent = nullptr);
    // Tests and benchmarks hand in their own store.
    explicit HistoryListModel(PersistenceController *store, QObject *parent = nullptr);
    // Stops a search in progress and waits for its worker.
    ~HistoryListModel() override;

    // Searches whose candidates hold more text than this (in bytes) run on the worker.
    static constexpr qsizetype kBackgroundSearchBytes = 8 * 1024 * 1024;
    // The records shown at once when the list opens: more than a screenful.
    static constexpr int kFirstRows = 60;
    qsizetype backgroundSearchBytes() const { return m_backgroundSearchBytes; }
    // Tests lower it to send small searches to the worker (0: every search that reads text).
    void setBackgroundSearchBytes(qsizetype bytes) { m_backgroundSearchBytes = bytes; }

    // The store the history screens read and delete through: the shared one, unless a test
    // put another in its place (null restores the shared one).
    static PersistenceController *defaultStore();
    static void setDefaultStore(PersistenceController *store);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    int count() const { return int(m_visible.size()); }
    int totalCount() const { return int(m_entries.size()); }
    EmptyState emptyState() const;
    // A search is running on the worker; the rows are those of the previous search.
    bool searching() const { return m_pending != nullptr; }
    // The older records are still being read; the rows are the newest ones so far.
    bool loading() const { return m_loading != nullptr; }

    // The full record behind a visible row, for the detail screen and deletes.
    OVQuestion questionAt(int row) const;
    Q_INVOKABLE QVariantMap recordAt(int row) const;
    // Deletes the record shown at `row`; logs "✅ Deleted Q&A" or the error.
    Q_INVOKABLE bool deleteAt(int row);
    // Deletes the record with this store handle if the list still shows it: the row a
    // confirmation was about may have moved while the alert was up.
    Q_INVOKABLE bool deleteObject(qint64 objectId);

Q_SIGNALS:
    // The rows now show a finished search (whether they changed or not).
    void searchApplied();
    void searchTextChanged();
    void countChanged();
    void totalCountChanged();
    void emptyStateChanged();
    void searchingChanged();
    void loadingChanged();

private:
    // The search running on the worker: what it looks for, and how to tell its result.
    struct Pending {
        quint64 generation = 0;
        HistorySearchIndex::Slot slotCount = 0; // slots later than these are new since
        std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    };
    struct WorkerResult {
        quint64 generation = 0;
        std::optional<SlotSet> matched; // nothing when stopped
    };

    struct Entry {
        qint64 objectId = 0;
        std::optional<QDateTime> createdAt;
        // The prompt, or "...", and the response as plain text, or "...", each cut for two
        // lines; the title is read with the index's folded prompt.
        HistoryRowText row;
        HistorySearchIndex::Slot slot = 0;
    };

    // What the loader made of the whole store, ready to replace the first rows.
    struct Loaded {
        quint64 generation = 0;
        bool complete = false; // false when stopped or the file could not be read
        QList<Entry> entries;
        std::shared_ptr<HistorySearchIndex> index = std::make_shared<HistorySearchIndex>();
    };
    // A change the store announced while the loader ran.
    struct Change {
        std::optional<OVQuestion> inserted;
        qint64 deletedObjectId = 0;
    };
    struct Loading {
        quint64 generation = 0;
        std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
        QList<Change> changes;
    };

    struct StateGuard;

    void reload();
    void onInserted(const OVQuestion &question);
    void onDeleted(qint64 objectId);
    // Returns whether the index was renumbered.
    bool removeEntry(int entryIndex);
    QList<int> visibleRows() const;
    void search();
    void startWorker(HistorySearchIndex::Candidates candidates);
    void onWorkerFinished(WorkerResult result);
    void stopWorker();
    void refilter(SlotSet matched);
    // Turns the visible rows into `rows` (both in the list's order) by removing and inserting
    // runs of rows, so the view keeps the rows that stay; a reset when that takes more than
    // a few runs.
    void showRows(QList<int> rows);
    void compactIndex();
    void notifyCounts(int oldCount, int oldTotal, EmptyState oldState);
    static Entry makeEntry(const OVQuestion &question, HistorySearchIndex &index);
    void startLoader();
    void stopLoader();
    void onLoaded(Loaded loaded);
    // Applies a change to entries and index only (no row signals, no visible rows).
    void replay(const Change &change);

    QPointer<PersistenceController> m_store;
    HistorySearchIndex m_index;
    QList<Entry> m_entries;           // every record, newest first
    std::vector<quint32> m_slotOrder; // m_entries' slots, in the same order
    QList<int> m_visible;             // indexes into m_entries that pass the search
    QString m_searchText;
    QByteArray m_needle;      // the search text folded; empty: no search
    QByteArray m_shownNeedle; // what the rows show: m_needle unless a search is pending
    SlotSet m_matched;        // the live slots that contain m_shownNeedle
    qsizetype m_backgroundSearchBytes = kBackgroundSearchBytes;
    std::unique_ptr<Pending> m_pending;
    quint64 m_generation = 0;
    std::unique_ptr<Loading> m_loading;
    quint64 m_loadGeneration = 0;
    QThreadPool m_loaderPool;
    // Last, so that it is destroyed (waiting for its thread) before everything else; the
    // watchers are children, deleted after it.
    QThreadPool m_pool;
};
