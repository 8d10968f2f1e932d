/*
 * Keeps the local question store and a WebDAV folder in step, one run at a time. Timers, saved
 * changes, account changes and a returning network ask for runs of three kinds, which wait in
 * m_queue; pump() takes one, gets the account's connection and starts its chain of asynchronous
 * requests. Each chain ends in finish(), which writes the outstanding confirmations, resets the
 * run's state, reports the result and schedules the next pump(). On the server, a record is a file
 * in records/ and a deletion a file in deleted/. An import brings in what the store lacks, and an
 * export works through the store's change log, whose entries are removed once they are confirmed.
 */
#include "history/CloudMirror.h"

#include "history/MirrorRecord.h"
#include "history/WebDavListing.h"
#include "platform/LogCategories.h"
#include "platform/NetworkPath.h"
#include "platform/Services.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFuture>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Error texts for a run's event. Where a text has both %1 and %2, they are filled by one arg()
// call with two arguments, so a "%2" inside a folder path is not taken for a place marker.
const QString kNoAccount = QStringLiteral("No cloud account is signed in.");
const QString kCredentialsRefused =
    QStringLiteral("The server refused the account's user name or password.");
const QString kNotWebDav = QStringLiteral("The server does not speak WebDAV (%1).");
const QString kFolderFailed = QStringLiteral("The folder %1 could not be created (%2).");
const QString kProbeFailed = QStringLiteral("A test file could not be written and read back (%1).");
const QString kListFailed = QStringLiteral("The folder %1 could not be listed (%2).");
const QString kFetchFailed = QStringLiteral("A record could not be downloaded (%1).");
const QString kUploadFailed = QStringLiteral("A record could not be uploaded (%1).");
const QString kTombstoneFailed = QStringLiteral("A deletion could not be uploaded (%1).");
const QString kRunTooLong = QStringLiteral("The sync run took longer than %1 s and was stopped.");
const QString kStoreFailed = QStringLiteral("The question store could not be updated: %1");
// An import that stopped at one of its bounds says so in the sync status.
const QString kStoppedAtRecords =
    QStringLiteral("Import stopped after %1 records; the rest follows in the next sync.");
const QString kStoppedAtBytes =
    QStringLiteral("Import stopped after %1; the rest follows in the next sync.");
const QString kStoppedAtDisk = QStringLiteral("Import stopped to keep %1 of disk space free.");

// Relative folder names. The trailing slash matters: a file name resolved against "records/" lands
// inside the folder, while against "records" it would replace that last segment.
const QString kRecords = QStringLiteral("records/");
const QString kDeleted = QStringLiteral("deleted/");
const QString kIncoming = QStringLiteral("incoming/");

// Listings hold a few hundred bytes per record: this is some 60,000 records.
constexpr qint64 kMaxListingBytes = WebDavListing::maxListingBytes;
// Limit for answers of which little more than the status counts, and for the version probes:
// 65,536 bytes.
constexpr qint64 kMaxSmallAnswerBytes = 64 * 1024;

// Asks for the member properties an import needs: the length feeds the byte budget, and the
// modification time orders the downloads and dates old uploads.
const QByteArray kPropfindBody = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                 "<d:propfind xmlns:d=\"DAV:\"><d:prop>"
                                 "<d:resourcetype/><d:getcontentlength/><d:getlastmodified/>"
                                 "</d:prop></d:propfind>";

// Asks for the ETag and time of the collection itself; sent with Depth 0, so the answer stays
// small however many records there are.
const QByteArray kVersionPropfindBody = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                        "<d:propfind xmlns:d=\"DAV:\"><d:prop>"
                                        "<d:resourcetype/><d:getetag/><d:getlastmodified/>"
                                        "</d:prop></d:propfind>";

// How long an import may go by the collections' versions alone: then it lists them again
// whatever they say (a server whose collection versions miss a change delays it no longer).
constexpr qint64 kRelistAfterSeconds = 10 * 60;

// The DAV header is a comma-separated list of compliance classes. For "2, 1" the split gives "2"
// and " 1", hence the trim; whole entries are compared, so "10" does not count as class 1. An
// empty header gives false.
bool speaksWebDav(const QByteArray &davHeader)
{
    for (const QByteArray &part : davHeader.split(',')) {
        if (part.trimmed() == "1")
            return true;
    }
    return false;
}

// Only the path goes into messages: host and user info of the URL stay out of the sync status.
QString folderLabel(const QUrl &url)
{
    return url.path();
}

// The C locale keeps the text the same whatever the system language. The traditional format counts
// in steps of 1024, so 67,108,864 bytes read "64 MB".
QString dataSize(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 0, QLocale::DataSizeTraditionalFormat);
}

} // namespace

// Only prepares the timers; no trigger is connected before start(). The export and account timers
// are single-shot, so restarting one puts it off and a burst of signals ends in one run, while the
// import timer repeats. The store is held by reference and must outlive the mirror.
CloudMirror::CloudMirror(PersistenceController &store, std::shared_ptr<CloudAccount> account,
                         std::shared_ptr<MirroringEvents> events, QObject *parent)
    : QObject(parent), m_store(store), m_account(std::move(account)), m_events(std::move(events))
{
    qRegisterMetaType<MirroringEvent>();
    m_exportTimer.setSingleShot(true);
    m_exportTimer.setInterval(defaultExportDelayMs);
    m_importTimer.setInterval(defaultImportIntervalMs);
    m_accountTimer.setSingleShot(true);
    m_accountTimer.setInterval(defaultAccountCheckDelayMs);
    m_runDeadline.setSingleShot(true);
    m_runDeadline.setInterval(defaultRunDeadlineMs);
    connect(&m_runDeadline, &QTimer::timeout, this, [this] {
        if (!m_running)
            return;
        // Its requests end without calling back; the next run starts clean.
        m_dav.cancelAll();
        // finish() also raises m_runGeneration, which silences what cancelAll() does not reach: a
        // late answer from the account, or a listing still being parsed on a worker.
        finish(false, kRunTooLong.arg(QString::number(m_runDeadline.interval() / 1000.0)));
    });
}

CloudMirror::~CloudMirror()
{
    // Running requests end without calling back into a half-destroyed engine.
    m_dav.cancelAll();
    m_queue.clear();
}

// The first call creates and starts the one mirror of the app; later calls return the same
// pointer. The application object must exist by then, because it becomes the parent that deletes
// the mirror.
CloudMirror *CloudMirror::startForApp()
{
    static CloudMirror *mirror = nullptr;
    if (mirror)
        return mirror;
    mirror = new CloudMirror(PersistenceController::shared(), Services::shared<CloudAccount>(),
                             Services::shared<MirroringEvents>(), QCoreApplication::instance());
    mirror->start(Services::shared<NetworkPath>());
    return mirror;
}

// Call this once: a second call would connect the lambdas again and double their work. `path` may
// be null; then a returning network triggers nothing and the import timer has to do.
void CloudMirror::start(std::shared_ptr<NetworkPath> path)
{
    m_path = std::move(path);
    connect(m_account.get(), &CloudAccount::accountChanged, this,
            [this] { m_accountTimer.start(); });
    connect(&m_accountTimer, &QTimer::timeout, this, &CloudMirror::checkAccount);
    connect(&m_store, &PersistenceController::localChangeSaved, this,
            [this] { m_exportTimer.start(); });
    // A change saved while no account is available is not lost by being passed over here: it stays
    // in the store's change log, and checkAccount() asks for an export once the account is back.
    connect(&m_exportTimer, &QTimer::timeout, this, [this] {
        if (m_accountAvailable)
            requestExport();
    });
    // The regular round imports each time but exports only when the log holds something, which is
    // how changes left over from a failed export get another try.
    connect(&m_importTimer, &QTimer::timeout, this, [this] {
        if (!m_accountAvailable)
            return;
        requestImport();
        if (!m_store.pendingChanges().isEmpty())
            requestExport();
    });
    m_importTimer.start();
    if (m_path) {
        connect(m_path.get(), &NetworkPath::pathUpdated, this, [this](bool satisfied) {
            // Compared before the flag is overwritten: a run is wanted only on the step from
            // unavailable to available, so repeated "satisfied" reports ask for nothing.
            const bool cameBack = satisfied && m_networkAvailable == false;
            m_networkAvailable = satisfied;
            if (cameBack && m_accountAvailable) {
                requestImport();
                requestExport();
            }
        });
        // Started after the connection is made, so that the first report is not missed.
        m_path->start();
    }
    checkAccount();
}

// Decides whether the triggers may ask for runs at all. A status of Available that comes with an
// error counts as unavailable; then the timers and the network signal stay without effect until a
// later check succeeds.
void CloudMirror::checkAccount()
{
    m_account->accountStatus(this, [this](const CloudAccount::StatusResult &result) {
        const bool available = result.status == CloudAccountStatus::Available && !result.error;
        m_accountAvailable = available;
        if (!available) {
            qCInfo(lcMirror).noquote() << "Cloud account not available; mirroring waits."
                                       << result.error.value_or(QString());
            // Drops what is waiting, not what is running: a run in progress still goes on to its
            // own finish().
            m_queue.clear();
            return;
        }
        // A new or changed account is set up again before anything else.
        m_setupDone = false;
        requestSetup();
        requestImport();
        requestExport();
    });
}

// Each kind waits at most once, so many triggers cost one run. The running activity has already
// left the queue and can be queued again, which covers changes that arrive too late for it. pump()
// is called through the event loop, never from inside the trigger.
void CloudMirror::enqueue(Activity activity)
{
    if (m_queue.contains(activity))
        return;
    m_queue.append(activity);
    QMetaObject::invokeMethod(this, &CloudMirror::pump, Qt::QueuedConnection);
}

// Does nothing while a run is on; finish() calls it again. That makes surplus calls harmless, and
// the members holding a run's state belong to one run at a time.
void CloudMirror::pump()
{
    if (m_running || m_queue.isEmpty())
        return;
    // Setup goes ahead of everything until it has succeeded. A queue of Import, Setup, Export
    // becomes Setup, Import, Export: the waiting entry is moved, not doubled.
    if (!m_setupDone && m_queue.constFirst() != Activity::Setup) {
        m_queue.removeAll(Activity::Setup);
        m_queue.prepend(Activity::Setup);
    }
    m_activity = m_queue.takeFirst();
    m_running = true;
    m_started = QDateTime::currentDateTimeUtc();
    // Announces the start: no end time and not yet succeeded. finish() posts a second event with
    // the same activity and start time, completed by the result.
    m_events->post(MirroringEvent{m_activity, m_started, std::nullopt, false, std::nullopt});
    // Started before the account is asked, so an account that never answers is also ended by the
    // deadline.
    m_runDeadline.start();

    m_account->connection(
        this, [this, generation = m_runGeneration](
                  const std::optional<CloudAccount::Connection> &connection, const QString &error) {
            // Without this test, an answer arriving after the deadline would start requests for a
            // run already reported as failed, or interfere with the run that followed it.
            if (generation != m_runGeneration)
                return; // the run ended meanwhile
            if (!connection) {
                finish(false, error.isEmpty() ? kNoAccount : error);
                return;
            }
            // Set anew for each run, so changed credentials or a changed base URL apply from the
            // next run on. The URL functions below depend on it.
            m_dav.setConnection(*connection);
            switch (m_activity) {
            case Activity::Setup:
                runSetup();
                break;
            case Activity::Import:
                runImport();
                break;
            case Activity::Export:
                runExport();
                break;
            }
        });
}

// The one way out of a run, to be called once per run. `note` is for an import that succeeded but
// stopped at a bound.
void CloudMirror::finish(bool succeeded, const std::optional<QString> &runError,
                         const std::optional<QString> &note)
{
    std::optional<QString> error = runError;
    // Confirmations are written after a failed run too, since the server already has those
    // changes. If the write fails, a successful run becomes a failed one; a run that had failed
    // keeps its first error.
    if (const std::optional<QString> unwritten = writeConfirmations(); unwritten && succeeded) {
        succeeded = false;
        error = unwritten;
    }
    const MirroringEvent event{m_activity,
                               m_started,
                               QDateTime::currentDateTimeUtc(),
                               succeeded,
                               succeeded ? std::nullopt : error,
                               note};
    if (note)
        qCInfo(lcMirror).noquote() << *note;
    if (!succeeded)
        qCWarning(lcMirror).noquote() << "Mirroring run failed:" << error.value_or(QString());
    // From here on, callbacks that captured the old number do nothing.
    ++m_runGeneration;
    m_runDeadline.stop();
    if (m_activity == Activity::Setup) {
        // On failure the queue has to go as well: pump() puts Setup in front of whatever waits, so
        // a waiting import would repeat the failing setup at once.
        m_setupDone = succeeded;
        // Nothing can run on an account that is not set up: the next trigger tries again.
        if (!succeeded)
            m_queue.clear();
    }
    // A complete import (nothing left behind by its bounds) lets the next one go by the
    // versions taken before its listings; anything else lists again next time.
    if (m_activity == Activity::Import) {
        // Three outcomes. A complete import with known versions replaces m_listed. A failed one,
        // or one with versions that stopped at a bound, forgets it, so the next import lists. An
        // import that succeeded with m_probed empty, as when the versions matched, leaves m_listed
        // alone together with its old time.
        if (succeeded && !note && m_probed)
            m_listed = m_probed;
        else if (m_probed || !succeeded)
            m_listed.reset();
        m_probed.reset();
    }
    // Records the import found missing on the server go up next.
    if (m_activity == Activity::Import && m_uploadsQueued) {
        // This holds for a failed import too: the entries are already in the change log and do not
        // depend on the downloads.
        m_uploadsQueued = false;
        if (!m_queue.contains(Activity::Export))
            m_queue.append(Activity::Export);
    }
    // Cleared before the event goes out, so receivers see the mirror idle. Whatever they queue
    // starts later, from the event loop, when the state below has been emptied.
    m_running = false;
    m_toFetch.clear();
    m_changes.clear();
    m_localRecords.clear();
    m_events->post(event);
    Q_EMIT finished(event);
    QMetaObject::invokeMethod(this, &CloudMirror::pump, Qt::QueuedConnection);
}

// Resolved as a relative reference, so the base URL's path should end in a slash: "app/" against
// "/dav/" gives "/dav/app/", but against "/dav" it gives "/app/".
QUrl CloudMirror::appUrl() const
{
    return m_dav.connection().baseUrl.resolved(QUrl(appFolderName()));
}

QUrl CloudMirror::folderUrl(const QString &folder) const
{
    return appUrl().resolved(QUrl(folder));
}

// --- Setup -----------------------------------------------------------------------------

void CloudMirror::runSetup()
{
    // Setup is a chain: OPTIONS, the four collections, a probe file, the removal of old uploads.
    // Refused credentials are tested before the DAV header, as a refusal would otherwise be
    // reported as a server without WebDAV.
    m_dav.send("OPTIONS", m_dav.connection().baseUrl, {}, {}, kMaxSmallAnswerBytes, this,
               [this](const WebDavClient::Response &response) {
                   if (response.status == 401 || response.status == 403)
                       return finish(false, kCredentialsRefused);
                   if (!response.isSuccess() || !speaksWebDav(response.davHeader))
                       return finish(false, kNotWebDav.arg(response.describe()));
                   // The app folder has to come first: MKCOL does not create missing parents.
                   makeCollections(
                       {appUrl(), folderUrl(kRecords), folderUrl(kDeleted), folderUrl(kIncoming)});
               });
}

// Creates one collection per call and hands the rest of the list to the next call from the
// answer's callback. The first failure ends the run; collections made so far stay and answer 405
// next time.
void CloudMirror::makeCollections(QList<QUrl> remaining)
{
    if (remaining.isEmpty())
        return writeProbe();
    const QUrl url = remaining.takeFirst();
    m_dav.send("MKCOL", url, {}, {}, kMaxSmallAnswerBytes, this,
               [this, url, remaining](const WebDavClient::Response &response) {
                   // 405: the collection already exists.
                   if (response.status == 201 || response.status == 405)
                       return makeCollections(remaining);
                   if (response.status == 401 || response.status == 403)
                       return finish(false, kCredentialsRefused);
                   finish(false, kFolderFailed.arg(folderLabel(url), response.describe()));
               });
}

// Proves that the account can write, and that what it reads is what it wrote. The random value is
// both name and content, so two devices can probe at once and an answer from another file does not
// match. incoming/ is used because imports do not list it.
void CloudMirror::writeProbe()
{
    const QByteArray nonce = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const QUrl probe =
        folderUrl(kIncoming).resolved(QUrl(QStringLiteral("probe-") + QString::fromLatin1(nonce)));
    m_dav.send("PUT", probe, nonce, {{"Content-Type", "text/plain"}}, kMaxSmallAnswerBytes, this,
               [this, probe, nonce](const WebDavClient::Response &written) {
                   if (!written.isSuccess())
                       return finish(false, kProbeFailed.arg(written.describe()));
                   m_dav.send("GET", probe, {}, {}, kMaxSmallAnswerBytes, this,
                              [this, probe, nonce](const WebDavClient::Response &read) {
                                  // A success status alone is not enough: a server that answers
                                  // with some page instead of the file fails here as "content
                                  // differs".
                                  const bool same = read.isSuccess() && read.body == nonce;
                                  // The answer is ignored. A probe that stays behind has a name
                                  // the pattern in removeStaleUploads() matches, so a later setup
                                  // removes it once it is old enough.
                                  m_dav.send("DELETE", probe, {}, {}, kMaxSmallAnswerBytes, this,
                                             [](const WebDavClient::Response &) {});
                                  if (!same)
                                      return finish(
                                          false,
                                          kProbeFailed.arg(read.isSuccess()
                                                               ? QStringLiteral("content differs")
                                                               : read.describe()));
                                  removeStaleUploads();
                              });
               });
}

// Deletes only names of two shapes, either with an optional ".part" at the end: a UUID, ".json."
// and a second UUID, or "probe-" and a UUID. The pattern is anchored at both ends and takes
// lower-case hex digits, so other files in the folder are left alone.
void CloudMirror::removeStaleUploads()
{
    // Uploads cut off by a lost connection stay behind in incoming/, unseen by imports.
    // Housekeeping only: nothing here fails the setup.
    static const QRegularExpression ownUpload(QStringLiteral(
        "^(?:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.json\\.|probe-)"
        "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}(?:\\.part)?$"));
    const QUrl incoming = folderUrl(kIncoming);
    listCollection(incoming, [this, incoming](const Listing &members, const QString &error) {
        if (!members) {
            qCInfo(lcMirror).noquote() << "Old uploads could not be listed:" << error;
            return finish(true);
        }
        // The age limit spares uploads and probes another device may be busy with. A member
        // without a modification time is kept, since its age is unknown.
        const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-staleUploadAgeSeconds);
        QList<QUrl> stale;
        for (const WebDavListing::Member &member : *members) {
            if (member.lastModified && *member.lastModified < cutoff &&
                ownUpload.match(member.name).hasMatch())
                stale.append(incoming.resolved(QUrl(member.name)));
        }
        deleteUploads(stale);
    });
}

// One DELETE at a time, whatever the answers say; a file that could not be deleted is found again
// by the next setup.
void CloudMirror::deleteUploads(QList<QUrl> remaining)
{
    if (remaining.isEmpty())
        return finish(true);
    const QUrl url = remaining.takeFirst();
    m_dav.send("DELETE", url, {}, {}, kMaxSmallAnswerBytes, this,
               [this, remaining](const WebDavClient::Response &) { deleteUploads(remaining); });
}

// --- Import ----------------------------------------------------------------------------

void CloudMirror::listCollection(const QUrl &collection,
                                 std::function<void(const Listing &, const QString &)> done)
{
    // `done` gets either the members or nullopt with a text. Depth 1 asks for the collection and
    // its direct members, and 207 (Multi-Status) is the one status accepted as a listing.
    m_dav.send("PROPFIND", collection, kPropfindBody,
               {{"Depth", "1"}, {"Content-Type", "application/xml; charset=utf-8"}},
               kMaxListingBytes, this,
               [this, collection, done](const WebDavClient::Response &response) {
                   if (response.status != 207)
                       return done(std::nullopt, response.describe());
                   // A long listing takes a while to read: on a worker, not the GUI thread.
                   struct Parsed {
                       Listing members;
                       QString error;
                   };
                   // The worker gets its own copies of body and URL, as it may outlast this
                   // callback. The continuation is bound to `this` and so runs on the mirror's
                   // thread; the generation is captured here, while the run is still current,
                   // because cancelling requests does not stop the parsing.
                   QtConcurrent::run([body = response.body, collection] {
                       Parsed parsed;
                       parsed.members = WebDavListing::parse(body, collection, &parsed.error);
                       return parsed;
                   }).then(this, [this, done, generation = m_runGeneration](const Parsed &parsed) {
                       if (generation == m_runGeneration) // else the run ended meanwhile
                           done(parsed.members, parsed.error);
                   });
               });
}

// An import goes from the version probes through both listings to applyListing(), which plans the
// downloads, and fetchMore(), which carries them out. The counters and errors of the previous
// import are reset first.
void CloudMirror::runImport()
{
    m_importError.reset();
    m_importNote.reset();
    m_uploadsQueued = false;
    m_inFlight = 0;
    m_probed.reset();
    const QUrl records = folderUrl(kRecords);
    const QUrl deleted = folderUrl(kDeleted);
    // The collections' versions first (two small answers): when both are as they were before
    // the last complete import's listings, and the store is as it was then, there is nothing
    // new to list.
    probeCollection(records, [this, records, deleted](const Version &recordsVersion) {
        probeCollection(
            deleted, [this, records, deleted, recordsVersion](const Version &deletedVersion) {
                if (recordsVersion && deletedVersion) {
                    // The count is taken before anything is merged. With 40 records here and 3
                    // fetched, 40 is remembered and the next import finds 43: it lists once more,
                    // fetches nothing, and remembers 43.
                    m_probed = ListedVersions{records, *recordsVersion, *deletedVersion,
                                              m_store.count(), QDateTime::currentDateTimeUtc()};
                    // All five must hold to skip the listings. The URL rules out versions taken
                    // from another account's folder. The age limit is exclusive: 599 seconds after
                    // the last listing may still skip, 600 lists.
                    if (m_listed && m_listed->collection == records &&
                        m_listed->records == m_probed->records &&
                        m_listed->deleted == m_probed->deleted &&
                        m_listed->localRecords == m_probed->localRecords &&
                        m_listed->at.secsTo(m_probed->at) < kRelistAfterSeconds) {
                        // Needed so that finish() keeps the old m_listed and its time. Stored
                        // anew, the time would move forward with each skipped import and the
                        // relisting limit might never be reached.
                        m_probed.reset();
                        return finish(true);
                    }
                }
                listBoth(records, deleted);
            });
    });
}

// Either calls `done`, with nullopt when the server names no version, or ends the run itself;
// after a missing answer `done` is not called, so callers must not count on it.
void CloudMirror::probeCollection(const QUrl &collection, std::function<void(const Version &)> done)
{
    m_dav.send(
        "PROPFIND", collection, kVersionPropfindBody,
        {{"Depth", "0"}, {"Content-Type", "application/xml; charset=utf-8"}}, kMaxSmallAnswerBytes,
        this, [this, collection, done](const WebDavClient::Response &response) {
            // No answer in time, or none at all: the server is not fit to list either.
            if (response.status == 0 || response.timedOut)
                return finish(false, kListFailed.arg(folderLabel(collection), response.describe()));
            // A server that cannot say has no version: the import lists.
            done(response.status == 207 && !response.tooLarge
                     ? WebDavListing::collectionVersion(response.body)
                     : std::nullopt);
        });
}

void CloudMirror::listBoth(const QUrl &records, const QUrl &deleted)
{
    // Records first, then deletions: a record deleted elsewhere between the two listings
    // then shows as deleted rather than as missing from the server.
    listCollection(
        records, [this, records, deleted](const Listing &recordMembers, const QString &error) {
            // A failed listing must not pass for an empty one: with no records listed, all local
            // records would seem to be missing on the server and be queued for upload.
            if (!recordMembers)
                return finish(false, kListFailed.arg(folderLabel(records), error));
            listCollection(deleted, [this, deleted, recordMembers](const Listing &tombstones,
                                                                   const QString &error) {
                if (!tombstones)
                    return finish(false, kListFailed.arg(folderLabel(deleted), error));
                applyListing(*recordMembers, *tombstones);
            });
        });
}

// Turns the two listings into local deletions, queued uploads and a download plan. The order
// counts: tombstones first, then the filter for wanted records, then the uploads, which need the
// complete set of server ids.
void CloudMirror::applyListing(const QList<WebDavListing::Member> &recordMembers,
                               const QList<WebDavListing::Member> &tombstoneMembers)
{
    QSet<QUuid> tombstones;
    for (const WebDavListing::Member &member : tombstoneMembers) {
        if (auto id = MirrorRecord::idFromTombstoneName(member.name))
            tombstones.insert(*id);
        else
            qCWarning(lcMirror) << "Skipped a deletion with an unexpected name:" << member.name;
    }
    // The local records, asked for once: one query, not one per listed record.
    QSet<QUuid> local = m_store.recordIds();
    // Deletions first: a record deleted anywhere is deleted here.
    for (const QUuid &id : std::as_const(tombstones)) {
        // remove() tests and updates in one step: false means the record is not here, true keeps
        // `local` in line with the deletion that follows.
        if (!local.remove(id))
            continue;
        QString error;
        // Deletions made so far stay. The failed run makes the next import list again, which then
        // meets the remaining ones.
        if (!m_store.deleteFromMirror(id, &error))
            return finish(false, kStoreFailed.arg(error));
    }
    // A local deletion not yet exported must not bring its record back.
    QSet<QUuid> pendingDeletes;
    for (const PersistenceController::Change &change : m_store.pendingChanges()) {
        if (change.kind == PersistenceController::Change::Kind::Delete)
            pendingDeletes.insert(change.recordId);
    }
    QSet<QUuid> onServer;
    // Pointers into recordMembers, also used as keys of idOf: the list must stay unchanged until
    // m_toFetch is filled.
    QList<const WebDavListing::Member *> wanted;
    QHash<const WebDavListing::Member *, QUuid> idOf;
    for (const WebDavListing::Member &member : recordMembers) {
        const auto id = MirrorRecord::idFromRecordName(member.name);
        if (!id) {
            qCWarning(lcMirror) << "Skipped a record with an unexpected name:" << member.name;
            continue;
        }
        // Noted before the filters below, so that a record skipped for its size still counts as
        // present and is not uploaded again.
        onServer.insert(*id);
        // A record already in the store is not downloaded again; the server's copy is not compared
        // with it.
        if (tombstones.contains(*id) || pendingDeletes.contains(*id) || local.contains(*id))
            continue;
        // A member without a length counts as 0 here and passes; the budget below then charges it
        // the maximum. A record of exactly maxRecordBytes is accepted.
        if (member.contentLength.value_or(0) > MirrorRecord::maxRecordBytes) {
            qCWarning(lcMirror) << "Skipped an oversize record:" << member.name
                                << *member.contentLength << "bytes";
            continue;
        }
        wanted.append(&member);
        idOf.insert(&member, *id);
    }
    // On false the run has already been finished in there, so nothing may follow.
    if (!queueMissingUploads(local, onServer, tombstones))
        return;

    // Newest first, so that a bounded run brings the latest history.
    std::stable_sort(wanted.begin(), wanted.end(), [](const auto *a, const auto *b) {
        // An invalid QDateTime is less than any valid one, so records without a time come last;
        // the stable sort leaves equal ones in listing order.
        return a->lastModified.value_or(QDateTime()) > b->lastModified.value_or(QDateTime());
    });
    // This run's byte budget: its own bound, and what the disk can give without going
    // under the space kept free.
    qint64 budget = m_bounds.bytes;
    bool diskBound = false;
    // Measured where the database lies. With 1200 MB available, 1000 MB to keep and a bound of 500
    // MB, the budget is 200 MB and the disk is the limit. With 800 MB available it is negative,
    // and not even the first record is planned.
    const QStorageInfo disk(QFileInfo(m_store.databasePath()).absolutePath());
    if (disk.isValid() && disk.bytesAvailable() >= 0 &&
        disk.bytesAvailable() - m_bounds.freeDiskKept < budget) {
        budget = disk.bytesAvailable() - m_bounds.freeDiskKept;
        diskBound = true;
    }
    m_toFetch.clear();
    qint64 planned = 0;
    for (const WebDavListing::Member *member : std::as_const(wanted)) {
        // A record may not be longer than listed, so the budget holds for what arrives.
        const qint64 size = member->contentLength.value_or(MirrorRecord::maxRecordBytes);
        // Tested before adding, so the note appears only if something is left over: with a bound
        // of 100, exactly 100 wanted records give no note, while the 101st sets it.
        if (m_toFetch.size() >= m_bounds.records) {
            m_importNote = kStoppedAtRecords.arg(m_toFetch.size());
            break;
        }
        // One record always fits a run, unless the disk is short.
        if (planned + size > budget && (diskBound || !m_toFetch.isEmpty())) {
            // Planning stops at the first record that does not fit; smaller, older ones behind it
            // are not tried, so the order stays newest first. With a budget of 10 MB not set by
            // the disk, a first record of 12 MB is planned and the second stops the loop.
            m_importNote = diskBound ? kStoppedAtDisk.arg(dataSize(m_bounds.freeDiskKept))
                                     : kStoppedAtBytes.arg(dataSize(planned));
            break;
        }
        planned += size;
        m_toFetch.append({idOf.value(member), size});
    }
    // The note goes along even with nothing to fetch, for instance when the disk is too full for a
    // single record.
    if (m_toFetch.isEmpty())
        return finish(true, std::nullopt, m_importNote);
    fetchMore();
}

// With A, B and C here, A on the server and a tombstone for B, only C is queued. Returns false
// when the store failed, and then finish() has already been called; a true m_uploadsQueued makes
// finish() queue an export.
bool CloudMirror::queueMissingUploads(const QSet<QUuid> &local, const QSet<QUuid> &onServer,
                                      const QSet<QUuid> &tombstones)
{
    // Local records the server lacks (a new account, a server that lost files) go back in
    // the change log; uploading one twice does no harm.
    QList<QUuid> missing;
    for (const QUuid &id : local) {
        if (!onServer.contains(id) && !tombstones.contains(id))
            missing.append(id);
    }
    if (missing.isEmpty())
        return true;
    QString error;
    const int added = m_store.queueUploads(missing, &error);
    if (added < 0) {
        finish(false, kStoreFailed.arg(error));
        return false;
    }
    if (added > 0) {
        qCInfo(lcMirror) << "Records the server lacks, queued for upload:" << added;
        m_uploadsQueued = true;
    }
    return true;
}

// Keeps up to parallelDownloads requests on their way; each answer calls it again to fill the gap.
// After an error it starts nothing more, and the run ends with the last answer still due.
void CloudMirror::fetchMore()
{
    while (m_inFlight < parallelDownloads && !m_toFetch.isEmpty() && !m_importError) {
        const auto [id, maxBytes] = m_toFetch.takeFirst();
        const QUrl url = folderUrl(kRecords).resolved(QUrl(MirrorRecord::recordName(id)));
        ++m_inFlight;
        m_dav.send("GET", url, {}, {}, maxBytes, this,
                   [this, id = id](const WebDavClient::Response &response) {
                       // Counted down before any branch, since the end of the run depends on this
                       // number reaching 0.
                       --m_inFlight;
                       const QString name = MirrorRecord::recordName(id);
                       // An oversize, vanished or undecodable record is skipped and the run goes
                       // on, so one bad file does not hold up the others. A failed request or
                       // store stops the import; records merged before that stay and are not
                       // fetched again.
                       if (response.tooLarge) {
                           qCWarning(lcMirror) << "Skipped an oversize record:" << name;
                       } else if (response.status == 404) {
                           // Removed since the listing: nothing to merge.
                       } else if (!response.isSuccess()) {
                           if (!m_importError)
                               m_importError = kFetchFailed.arg(response.describe());
                       } else {
                           QString problem;
                           if (auto question = MirrorRecord::decode(response.body, id, &problem)) {
                               QString error;
                               if (!m_store.mergeFromMirror(*question, &error) && !m_importError)
                                   m_importError = kStoreFailed.arg(error);
                           } else {
                               qCWarning(lcMirror).noquote()
                                   << "Skipped a record that does not decode:" << name << problem;
                           }
                       }
                       // With two requests out and the first failing, its answer comes through
                       // here with one left and starts nothing; the second brings the count to 0
                       // and finishes the run with the error kept.
                       if (m_inFlight > 0)
                           return fetchMore();
                       if (m_importError)
                           return finish(false, m_importError);
                       if (m_toFetch.isEmpty())
                           return finish(true, std::nullopt, m_importNote);
                       // Reached when the last request out has been answered while records still
                       // wait, as with a parallelDownloads of 1.
                       fetchMore();
                   });
    }
}

// --- Export ----------------------------------------------------------------------------

void CloudMirror::runExport()
{
    // A snapshot of the log: changes saved during the run wait for the next export. The questions
    // are loaded once, and only if an insert needs them.
    m_changes = m_store.pendingChanges();
    m_changeIndex = 0;
    m_localRecords.clear();
    m_exporting.clear();
    m_exportError.reset();
    bool anyInsert = false;
    for (const PersistenceController::Change &change : std::as_const(m_changes))
        anyInsert = anyInsert || change.kind == PersistenceController::Change::Kind::Insert;
    if (anyInsert) {
        for (const OVQuestion &question : m_store.fetchNewestFirst()) {
            if (question.id)
                m_localRecords.insert(*question.id, question);
        }
    }
    exportMore();
}

// Sends the changes in log order, up to parallelUploads at a time, and is called again after each
// answer. It also decides the end of the run, so an empty log finishes at once with success.
void CloudMirror::exportMore()
{
    while (!m_exportError && m_exporting.size() < parallelUploads &&
           m_changeIndex < m_changes.size()) {
        const PersistenceController::Change change = m_changes.at(m_changeIndex);
        // A later change of a record waits for the one on its way.
        if (m_exporting.contains(change.recordId))
            break;
        // Moved on only after the check above, so a change held back is looked at again. For an
        // insert and a delete of the same record, the insert goes out, the loop breaks at the
        // delete, and exportDone() of the insert lets it go.
        ++m_changeIndex;
        // An entry without a record id has nothing to send; confirming it takes it out of the log.
        if (change.recordId.isNull()) {
            confirmExported(change.sequence, change.recordId);
        } else if (change.kind == PersistenceController::Change::Kind::Delete) {
            m_exporting.insert(change.recordId);
            exportDelete(change.sequence, change.recordId);
        } else if (const auto found = m_localRecords.constFind(change.recordId);
                   found != m_localRecords.constEnd()) {
            m_exporting.insert(change.recordId);
            exportInsert(change.sequence, *found);
        } else {
            // Deleted here since: its own log entry sends the tombstone.
            confirmExported(change.sequence, change.recordId);
        }
    }
    // The run ends once nothing is on its way, so no answer arrives after it.
    if (!m_exporting.isEmpty())
        return;
    // Reached with nothing on its way: the first error ends the run even if changes are left, and
    // these stay in the log.
    if (m_exportError)
        return finish(false, m_exportError);
    if (m_changeIndex >= m_changes.size())
        finish(true);
}

// Does not end the run itself, as other uploads may still be out: exportMore() starts nothing
// after an error and finishes when the last one is back. The change is not confirmed and so stays
// in the log.
void CloudMirror::exportFailed(const QUuid &id, const QString &error)
{
    m_exporting.remove(id);
    if (!m_exportError)
        m_exportError = error;
    exportMore();
}

// Needs a question with an id, which runExport() ensures by loading only such questions into
// m_localRecords. The file name depends on the id alone, so a repeated upload overwrites the same
// file.
void CloudMirror::exportInsert(qint64 sequence, const OVQuestion &question)
{
    const QUuid id = *question.id;
    // Written in place with one request. WebDAV servers replace a file whole once its upload
    // is complete (Apache and nginx write it beside and rename it), and a record cut off
    // half-way would not decode on a reader, which skips it; its change stays in the log here
    // and goes again next time.
    const QUrl target = folderUrl(kRecords).resolved(QUrl(MirrorRecord::recordName(id)));
    m_dav.send("PUT", target, MirrorRecord::encode(question),
               {{"Content-Type", "application/json"}}, kMaxSmallAnswerBytes, this,
               [this, sequence, id](const WebDavClient::Response &put) {
                   if (!put.isSuccess())
                       return exportFailed(id, kUploadFailed.arg(put.describe()));
                   exportDone(sequence, id);
               });
}

// Confirmed only when both steps have worked. If the second one fails, the entry stays in the log
// and both are repeated, the PUT replacing the tombstone already there.
void CloudMirror::exportDelete(qint64 sequence, const QUuid &id)
{
    // The tombstone goes first: once it is there, no device keeps or brings back the record.
    const QUrl tombstone = folderUrl(kDeleted).resolved(QUrl(MirrorRecord::tombstoneName(id)));
    const QUrl record = folderUrl(kRecords).resolved(QUrl(MirrorRecord::recordName(id)));
    // The time is information only: applyListing() goes by the tombstone's name and does not read
    // its content.
    const QByteArray body = "{\"deletedAt\":\"" +
                            QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toLatin1() +
                            "\"}";
    m_dav.send("PUT", tombstone, body, {{"Content-Type", "application/json"}}, kMaxSmallAnswerBytes,
               this, [this, sequence, id, record](const WebDavClient::Response &written) {
                   if (!written.isSuccess())
                       return exportFailed(id, kTombstoneFailed.arg(written.describe()));
                   m_dav.send("DELETE", record, {}, {}, kMaxSmallAnswerBytes, this,
                              [this, sequence, id](const WebDavClient::Response &removed) {
                                  // 404 counts as done: the record is already gone or was never
                                  // uploaded.
                                  if (!removed.isSuccess() && removed.status != 404)
                                      return exportFailed(id,
                                                          kTombstoneFailed.arg(removed.describe()));
                                  exportDone(sequence, id);
                              });
               });
}

// The id is released before exportMore(), or a later change of the same record would stay blocked.
// Confirming comes before it too, so that a failed write to the store keeps new uploads from
// starting.
void CloudMirror::exportDone(qint64 sequence, const QUuid &id)
{
    m_exporting.remove(id);
    confirmExported(sequence, id);
    exportMore();
}

// Log entries are removed in batches to spare the store. Were confirmationsPerWrite 20, then 45
// changes would be written after 20 and 40, and the last 5 by finish(). changeExported is emitted
// before the log is written. If the app ends in between, the unwritten changes are sent again,
// which repeats the same files.
void CloudMirror::confirmExported(qint64 sequence, const QUuid &id)
{
    m_confirmed.append(sequence);
    Q_EMIT changeExported(id);
    if (m_confirmed.size() < confirmationsPerWrite)
        return;
    if (const std::optional<QString> unwritten = writeConfirmations(); unwritten && !m_exportError)
        m_exportError = unwritten;
}

// Returns an error text, or nullopt if all is written or there was nothing to write.
std::optional<QString> CloudMirror::writeConfirmations()
{
    if (m_confirmed.isEmpty())
        return std::nullopt;
    QString error;
    const bool written = m_store.removePendingChanges(m_confirmed, &error);
    // Emptied after a failed write as well: those entries are still in the log, so a later export
    // sends and confirms them again.
    m_confirmed.clear();
    if (!written)
        return kStoreFailed.arg(error);
    return std::nullopt;
}
