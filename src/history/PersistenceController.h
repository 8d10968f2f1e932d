#pragma once

#include "history/OVQuestion.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <functional>

// The question store: one SQLite file (WAL) in the app's data directory. Records are only
// inserted and deleted. Every local insert and delete is also written to a change log
// that the mirroring engine pushes and then clears entry by entry.
//
// All use is on the main thread. A store that fails to open logs the failure once and
// then answers every fetch with nothing and every write with a failure.
//
// The store never writes to a file it cannot safely write: a read-only or locked file, or
// a file whose layout it does not know (its version number, `PRAGMA user_version`, is
// newer, or its tables are not this app's), is opened read-only and left as it is. The
// reason is kept in `saveProblem()` for the student ("Answers can't be saved: …") and
// announced once with `saveProblemChanged()`.
class PersistenceController : public QObject {
    Q_OBJECT
public:
    struct Change {
        enum class Kind { Insert, Delete };
        qint64 sequence = 0;
        Kind kind = Kind::Insert;
        QUuid recordId;
    };

    explicit PersistenceController(const QString &databasePath, QObject *parent = nullptr);
    ~PersistenceController() override;

    // The one store of the process, created on first use at the default path.
    static PersistenceController &shared();
    static QString defaultDatabasePath();

    // The layout this version writes, kept in the file's `user_version`.
    static constexpr int schemaVersion = 2;
    // How long a save waits for another writer's lock before giving up.
    static constexpr int defaultLockWaitMs = 2'000;

    bool isLoaded() const { return m_loaded; }
    // False for a store opened read-only: every write is then refused untried.
    bool isWritable() const { return m_loaded && m_writable; }
    // Empty until the store found it cannot save; then the sentence the student reads.
    QString saveProblem() const { return m_saveProblem; }
    // The journal mode the file system granted ("wal" unless it refused it).
    QString journalMode() const { return m_journalMode; }
    void setLockWait(int milliseconds);
    QString databasePath() const { return m_path; }

    // All records, newest first; with a `limit`, only that many of the newest.
    QList<OVQuestion> fetchNewestFirst(int limit = -1) const;
    // Reads the store file at `path` newest first through a read-only connection of the
    // calling thread's own, handing each record to `each` until it returns false: for
    // readers on other threads (the history list's loader). False when the file cannot be
    // read to the end.
    static bool readNewestFirst(const QString &path,
                                const std::function<bool(OVQuestion &&)> &each);
    int count() const;
    // One record by the store's handle; none when it is not there.
    std::optional<OVQuestion> fetch(qint64 objectId) const;
    // The records of the conversation that began with the record `firstId` (that one and
    // those that carry it as their conversation id), oldest first.
    QList<OVQuestion> fetchConversation(const QUuid &firstId) const;

    // Inserts and saves at once; the new row's handle is written back into `question`.
    bool insert(OVQuestion &question, QString *error = nullptr);
    bool deleteQuestion(const OVQuestion &question, QString *error = nullptr);

    // For the mirroring engine: records that came from the cloud are merged without
    // entering the change log, and a known id is not inserted twice.
    bool containsRecord(const QUuid &id) const;
    bool mergeFromMirror(OVQuestion &question, QString *error = nullptr);
    bool deleteFromMirror(const QUuid &id, QString *error = nullptr);
    QList<Change> pendingChanges() const;
    // The ids of every stored record.
    QSet<QUuid> recordIds() const;
    // Puts records back in the change log as inserts, to be uploaded again (the server
    // lacks them), except those already waiting for upload. Returns how many were added.
    int queueUploads(const QList<QUuid> &ids, QString *error = nullptr);
    // Takes entries out of the change log, all or none.
    bool removePendingChanges(const QList<qint64> &sequences, QString *error = nullptr);

Q_SIGNALS:
    void questionInserted(const OVQuestion &question);
    void questionDeleted(qint64 objectId);
    // Any change, local or merged.
    void questionsChanged();
    // A local insert or delete was saved: something is pending for the mirror.
    void localChangeSaved();
    // The store found that it cannot save (once per store).
    void saveProblemChanged(const QString &problem);

private:
    // Older: this app's layout before the conversation column, upgraded in place.
    enum class Layout { Empty, Known, Older, Newer, Unknown };
    bool load();
    Layout layoutOf(QSqlDatabase &db, int *version, QString *reason) const;
    bool prepareForWriting(QSqlDatabase &db, Layout layout, int version, QString *problem);
    bool reopenReadOnly(QString *reason);
    // A write failed: if the file cannot be written at all, stop writing and say so.
    void noteWriteFailure(const QSqlError &error);
    void setSaveProblem(const QString &reason);
    bool refuseWrite(QString *error) const;
    // A write's transaction: begun on `db` unless the store takes no writes; ended by a
    // commit when `ok`, else (or when the commit fails) rolled back with `failed`'s error.
    bool beginWrite(QSqlDatabase &db, QString *error);
    bool endWrite(QSqlDatabase &db, bool ok, const QSqlQuery &failed, QString *error);
    bool insertRow(OVQuestion &question, bool logChange, QString *error);
    bool deleteRows(const QString &where, const QVariant &bound, const std::optional<QUuid> &logId,
                    QList<qint64> *deleted, QString *error);
    QSqlDatabase database() const;
    // The columns a read selects: a file opened read-only in the layout before the
    // conversation column reads it as empty.
    QString selectedColumns() const;

    QString m_path;
    QString m_connectionName;
    bool m_loaded = false;
    bool m_writable = false;
    bool m_hasConversationColumn = true;
    QString m_saveProblem;
    QString m_journalMode;
};
