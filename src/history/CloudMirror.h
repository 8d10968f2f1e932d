#pragma once

#include "history/PersistenceController.h"
#include "history/WebDavClient.h"
#include "history/WebDavListing.h"
#include "platform/CloudAccount.h"
#include "platform/MirroringEvents.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <memory>
#include <optional>

class NetworkPath;

// Mirrors the question store to the cloud account's WebDAV storage. Records are only
// inserted and deleted, so the mirror needs no conflict handling: each record is one
// immutable file and each deletion one tombstone, under the app's folder:
//
//   Owlvana/records/<uuid>.json   the record (see MirrorRecord)
//   Owlvana/deleted/<uuid>        the record was deleted on some device
//   Owlvana/incoming/             the setup's probe; earlier versions' uploads in progress
//
// Setup checks that the server speaks WebDAV, creates the folders, writes and reads back
// a probe, and removes its own uploads that were cut off over an hour ago. Export pushes
// the store's change log, a record one PUT in place, removing an entry only after the server
// confirmed it. Import lists both
// folders, deletes the local copies of tombstoned records, merges unknown records (newest
// first, within the run's bounds on records, bytes and free disk; the end event's note says
// when it stopped at one) and puts the local records the server lacks back in the change log,
// so that the next export uploads them (a new account, a server that lost files). Runs are
// queued one at a time, and each is safe to repeat after any failure. Everything the server
// sends is checked: a bad name, a file over 1 MB or a record that does not decode is skipped
// and logged.
//
// Each run posts a start and an end event to the mirroring events, on the main thread.
class CloudMirror : public QObject {
    Q_OBJECT
public:
    using Activity = MirroringEvent::Type;

    static constexpr int defaultExportDelayMs = 2'000;
    static constexpr int defaultImportIntervalMs = 5 * 60 * 1'000;
    static constexpr int defaultAccountCheckDelayMs = 500;
    static constexpr int parallelDownloads = 4;
    static constexpr int parallelUploads = 4;
    // Setup removes the app's own uploads in incoming/ older than this.
    static constexpr int staleUploadAgeSeconds = 60 * 60;

    // What one import may bring in; the rest follows in later runs.
    struct ImportBounds {
        int records = 500;
        qint64 bytes = 16 * 1024 * 1024;
        // Free space left on the store's disk after the run.
        qint64 freeDiskKept = 256 * 1024 * 1024;
    };

    CloudMirror(PersistenceController &store, std::shared_ptr<CloudAccount> account,
                std::shared_ptr<MirroringEvents> events, QObject *parent = nullptr);
    ~CloudMirror() override;

    // The app's one engine on the shared store and the active services, started (once).
    static CloudMirror *startForApp();

    // The automatic schedule: setup and import once the account is available (checked
    // now and after each account change), export shortly after each local save or delete,
    // import and export again when the network comes back and every few minutes.
    void start(std::shared_ptr<NetworkPath> path);

    // Queue one run (a run already waiting is not queued twice). Import and export run
    // setup first when it has not succeeded yet for the current account.
    void requestSetup() { enqueue(Activity::Setup); }
    void requestImport() { enqueue(Activity::Import); }
    void requestExport() { enqueue(Activity::Export); }
    bool isBusy() const { return m_running || !m_queue.isEmpty(); }

    void setExportDelay(int milliseconds) { m_exportTimer.setInterval(milliseconds); }
    void setImportInterval(int milliseconds) { m_importTimer.setInterval(milliseconds); }
    void setRequestTimeout(int milliseconds) { m_dav.setTimeout(milliseconds); }
    void setImportBounds(const ImportBounds &bounds) { m_bounds = bounds; }
    // The longest one request (body included) and one run may take; a run past its deadline
    // is stopped and fails, so the runs queued behind it go on.
    static constexpr int defaultRunDeadlineMs = 3 * 60 * 1'000;
    void setRequestDeadline(int milliseconds) { m_dav.setDeadline(milliseconds); }
    void setRunDeadline(int milliseconds) { m_runDeadline.setInterval(milliseconds); }

    static QString appFolderName() { return QStringLiteral("Owlvana/"); }

Q_SIGNALS:
    // After each run, with the end event it posted.
    void finished(const MirroringEvent &event);
    // After the server confirmed one entry of the change log (taken out of the store's log
    // by the run's end at the latest).
    void changeExported(const QUuid &recordId);

private:
    void enqueue(Activity activity);
    void pump();
    void finish(bool succeeded, const std::optional<QString> &error = std::nullopt,
                const std::optional<QString> &note = std::nullopt);
    void checkAccount();

    void runSetup();
    void makeCollections(QList<QUrl> remaining);
    void writeProbe();
    void removeStaleUploads();
    void deleteUploads(QList<QUrl> remaining);

    void runImport();
    // The collection's version (its ETag and date), or none when the server cannot say;
    // the import fails when the server gives no answer in time.
    using Version = std::optional<QByteArray>;
    void probeCollection(const QUrl &collection, std::function<void(const Version &)> done);
    void listBoth(const QUrl &records, const QUrl &deleted);
    // Lists a collection (parsed on a worker); `done` gets the members, or none and why.
    using Listing = std::optional<QList<WebDavListing::Member>>;
    void listCollection(const QUrl &collection,
                        std::function<void(const Listing &members, const QString &error)> done);
    void applyListing(const QList<WebDavListing::Member> &records,
                      const QList<WebDavListing::Member> &tombstones);
    bool queueMissingUploads(const QSet<QUuid> &local, const QSet<QUuid> &onServer,
                             const QSet<QUuid> &tombstones);
    void fetchMore();

    void runExport();
    void exportMore();
    void exportDone(qint64 sequence, const QUuid &id);
    void exportFailed(const QUuid &id, const QString &error);
    void exportInsert(qint64 sequence, const OVQuestion &question);
    void exportDelete(qint64 sequence, const QUuid &id);
    void confirmExported(qint64 sequence, const QUuid &id);
    std::optional<QString> writeConfirmations();

    QUrl appUrl() const;
    QUrl folderUrl(const QString &folder) const;

    PersistenceController &m_store;
    std::shared_ptr<CloudAccount> m_account;
    std::shared_ptr<MirroringEvents> m_events;
    std::shared_ptr<NetworkPath> m_path;
    WebDavClient m_dav;

    QList<Activity> m_queue;
    bool m_running = false;
    Activity m_activity = Activity::Setup;
    QDateTime m_started;
    bool m_setupDone = false;
    bool m_accountAvailable = false;
    std::optional<bool> m_networkAvailable;

    // The running import: the records to download with the bytes each may have.
    ImportBounds m_bounds;
    QList<QPair<QUuid, qint64>> m_toFetch;
    int m_inFlight = 0;
    std::optional<QString> m_importError;
    std::optional<QString> m_importNote;
    bool m_uploadsQueued = false;
    // The records' and deletions' collection versions and the store's size, taken before
    // the last complete import listed them (m_listed), and before the running one's.
    struct ListedVersions {
        QUrl collection;
        QByteArray records;
        QByteArray deleted;
        int localRecords = 0;
        QDateTime at;
    };
    std::optional<ListedVersions> m_listed;
    std::optional<ListedVersions> m_probed;

    // The running export. Changes of different records go out side by side; the changes of
    // one record go out in the order they were made.
    QList<PersistenceController::Change> m_changes;
    int m_changeIndex = 0;
    QHash<QUuid, OVQuestion> m_localRecords;
    QSet<QUuid> m_exporting;
    std::optional<QString> m_exportError;
    // Change-log entries the server has confirmed, taken out of the store together (one
    // write for many): every so many, and when the run ends however it ends. An entry not
    // yet taken out when the app stops is sent again next time, which changes nothing.
    QList<qint64> m_confirmed;
    static constexpr qsizetype confirmationsPerWrite = 100;

    // Bumped when a run ends: late answers of an ended run (the account's connection, a
    // listing parsed on a worker) are dropped.
    quint64 m_runGeneration = 0;
    QTimer m_runDeadline;
    QTimer m_exportTimer;
    QTimer m_importTimer;
    QTimer m_accountTimer;
};
