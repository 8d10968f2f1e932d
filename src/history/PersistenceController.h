#pragma once

#include "history/OVQuestion.h"

#include <QList>
#include <QObject>
#include <QSqlDatabase>

// The question store: one SQLite file (WAL) in the app's data directory. Records are only
// inserted and deleted. Every local insert and delete is also written to a change log
// that the mirroring engine pushes and then clears entry by entry.
//
// All use is on the main thread. A store that fails to open logs the failure once and
// then answers every fetch with nothing and every write with a failure.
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

    bool isLoaded() const { return m_loaded; }
    QString databasePath() const { return m_path; }

    // All records, newest first.
    QList<OVQuestion> fetchNewestFirst() const;
    int count() const;
    // One record by the store's handle; none when it is not there.
    std::optional<OVQuestion> fetch(qint64 objectId) const;

    // Inserts and saves at once; the new row's handle is written back into `question`.
    bool insert(OVQuestion &question, QString *error = nullptr);
    bool deleteQuestion(const OVQuestion &question, QString *error = nullptr);

    // For the mirroring engine: records that came from the cloud are merged without
    // entering the change log, and a known id is not inserted twice.
    bool containsRecord(const QUuid &id) const;
    bool mergeFromMirror(OVQuestion &question, QString *error = nullptr);
    bool deleteFromMirror(const QUuid &id, QString *error = nullptr);
    QList<Change> pendingChanges() const;
    bool removePendingChange(qint64 sequence, QString *error = nullptr);

Q_SIGNALS:
    void questionInserted(const OVQuestion &question);
    void questionDeleted(qint64 objectId);
    // Any change, local or merged.
    void questionsChanged();
    // A local insert or delete was saved: something is pending for the mirror.
    void localChangeSaved();

private:
    bool load();
    bool insertRow(OVQuestion &question, bool logChange, QString *error);
    bool deleteRows(const QString &where, const QVariant &bound, const std::optional<QUuid> &logId,
                    QList<qint64> *deleted, QString *error);
    QSqlDatabase database() const;

    QString m_path;
    QString m_connectionName;
    bool m_loaded = false;
};
