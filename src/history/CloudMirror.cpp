#include "history/CloudMirror.h"

#include "history/MirrorRecord.h"
#include "history/WebDavListing.h"
#include "platform/NetworkPath.h"
#include "platform/Services.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcMirror, "owlvana.sync")

namespace {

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
const QString kStoreFailed = QStringLiteral("The question store could not be updated: %1");

const QString kRecords = QStringLiteral("records/");
const QString kDeleted = QStringLiteral("deleted/");
const QString kIncoming = QStringLiteral("incoming/");

// Listings hold a few hundred bytes per record.
constexpr qint64 kMaxListingBytes = 64 * 1024 * 1024;
constexpr qint64 kMaxSmallAnswerBytes = 64 * 1024;

const QByteArray kPropfindBody = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                 "<d:propfind xmlns:d=\"DAV:\"><d:prop>"
                                 "<d:resourcetype/><d:getcontentlength/><d:getlastmodified/>"
                                 "</d:prop></d:propfind>";

bool speaksWebDav(const QByteArray &davHeader)
{
    for (const QByteArray &part : davHeader.split(',')) {
        if (part.trimmed() == "1")
            return true;
    }
    return false;
}

QString folderLabel(const QUrl &url)
{
    return url.path();
}

} // namespace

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
}

CloudMirror::~CloudMirror()
{
    // Running requests end without calling back into a half-destroyed engine.
    m_dav.cancelAll();
    m_queue.clear();
}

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

void CloudMirror::start(std::shared_ptr<NetworkPath> path)
{
    m_path = std::move(path);
    connect(m_account.get(), &CloudAccount::accountChanged, this,
            [this] { m_accountTimer.start(); });
    connect(&m_accountTimer, &QTimer::timeout, this, &CloudMirror::checkAccount);
    connect(&m_store, &PersistenceController::localChangeSaved, this,
            [this] { m_exportTimer.start(); });
    connect(&m_exportTimer, &QTimer::timeout, this, [this] {
        if (m_accountAvailable)
            requestExport();
    });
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
            const bool cameBack = satisfied && m_networkAvailable == false;
            m_networkAvailable = satisfied;
            if (cameBack && m_accountAvailable) {
                requestImport();
                requestExport();
            }
        });
        m_path->start();
    }
    checkAccount();
}

void CloudMirror::checkAccount()
{
    m_account->accountStatus(this, [this](const CloudAccount::StatusResult &result) {
        const bool available = result.status == CloudAccountStatus::Available && !result.error;
        m_accountAvailable = available;
        if (!available) {
            qCInfo(lcMirror).noquote() << "Cloud account not available; mirroring waits."
                                       << result.error.value_or(QString());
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

void CloudMirror::enqueue(Activity activity)
{
    if (m_queue.contains(activity))
        return;
    m_queue.append(activity);
    QMetaObject::invokeMethod(this, &CloudMirror::pump, Qt::QueuedConnection);
}

void CloudMirror::pump()
{
    if (m_running || m_queue.isEmpty())
        return;
    if (!m_setupDone && m_queue.constFirst() != Activity::Setup) {
        m_queue.removeAll(Activity::Setup);
        m_queue.prepend(Activity::Setup);
    }
    m_activity = m_queue.takeFirst();
    m_running = true;
    m_started = QDateTime::currentDateTimeUtc();
    m_events->post(MirroringEvent{m_activity, m_started, std::nullopt, false, std::nullopt});

    m_account->connection(this, [this](const std::optional<CloudAccount::Connection> &connection,
                                       const QString &error) {
        if (!connection) {
            finish(false, error.isEmpty() ? kNoAccount : error);
            return;
        }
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

void CloudMirror::finish(bool succeeded, const std::optional<QString> &error)
{
    const MirroringEvent event{m_activity, m_started, QDateTime::currentDateTimeUtc(), succeeded,
                               succeeded ? std::nullopt : error};
    if (!succeeded)
        qCWarning(lcMirror).noquote() << "Mirroring run failed:" << error.value_or(QString());
    if (m_activity == Activity::Setup) {
        m_setupDone = succeeded;
        // Nothing can run on an account that is not set up: the next trigger tries again.
        if (!succeeded)
            m_queue.clear();
    }
    m_running = false;
    m_toFetch.clear();
    m_changes.clear();
    m_localRecords.clear();
    m_events->post(event);
    Q_EMIT finished(event);
    QMetaObject::invokeMethod(this, &CloudMirror::pump, Qt::QueuedConnection);
}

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
    m_dav.send("OPTIONS", m_dav.connection().baseUrl, {}, {}, kMaxSmallAnswerBytes, this,
               [this](const WebDavClient::Response &response) {
                   if (response.status == 401 || response.status == 403)
                       return finish(false, kCredentialsRefused);
                   if (!response.isSuccess() || !speaksWebDav(response.davHeader))
                       return finish(false, kNotWebDav.arg(response.describe()));
                   makeCollections(
                       {appUrl(), folderUrl(kRecords), folderUrl(kDeleted), folderUrl(kIncoming)});
               });
}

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
                                  const bool same = read.isSuccess() && read.body == nonce;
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

void CloudMirror::removeStaleUploads()
{
    // Uploads cut off by a lost connection stay behind in incoming/, unseen by imports.
    // Housekeeping only: nothing here fails the setup.
    static const QRegularExpression ownUpload(QStringLiteral(
        "^(?:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.json\\.|probe-)"
        "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}(?:\\.part)?$"));
    const QUrl incoming = folderUrl(kIncoming);
    m_dav.send("PROPFIND", incoming, kPropfindBody,
               {{"Depth", "1"}, {"Content-Type", "application/xml; charset=utf-8"}},
               kMaxListingBytes, this, [this, incoming](const WebDavClient::Response &response) {
                   const auto members = response.status == 207
                                            ? WebDavListing::parse(response.body, incoming)
                                            : std::nullopt;
                   if (!members) {
                       qCInfo(lcMirror).noquote()
                           << "Old uploads could not be listed:" << response.describe();
                       return finish(true);
                   }
                   const QDateTime cutoff =
                       QDateTime::currentDateTimeUtc().addSecs(-staleUploadAgeSeconds);
                   QList<QUrl> stale;
                   for (const WebDavListing::Member &member : *members) {
                       if (member.lastModified && *member.lastModified < cutoff &&
                           ownUpload.match(member.name).hasMatch())
                           stale.append(incoming.resolved(QUrl(member.name)));
                   }
                   deleteUploads(stale);
               });
}

void CloudMirror::deleteUploads(QList<QUrl> remaining)
{
    if (remaining.isEmpty())
        return finish(true);
    const QUrl url = remaining.takeFirst();
    m_dav.send("DELETE", url, {}, {}, kMaxSmallAnswerBytes, this,
               [this, remaining](const WebDavClient::Response &) { deleteUploads(remaining); });
}

// --- Import ----------------------------------------------------------------------------

void CloudMirror::listCollection(
    const QUrl &collection,
    std::function<void(const QList<QString> &, const QHash<QString, qint64> &)> done)
{
    m_dav.send(
        "PROPFIND", collection, kPropfindBody,
        {{"Depth", "1"}, {"Content-Type", "application/xml; charset=utf-8"}}, kMaxListingBytes,
        this, [this, collection, done](const WebDavClient::Response &response) {
            if (response.status != 207)
                return finish(false, kListFailed.arg(folderLabel(collection), response.describe()));
            QString error;
            const auto members = WebDavListing::parse(response.body, collection, &error);
            if (!members)
                return finish(false, kListFailed.arg(folderLabel(collection), error));
            QList<QString> names;
            QHash<QString, qint64> lengths;
            for (const WebDavListing::Member &member : *members) {
                names.append(member.name);
                if (member.contentLength)
                    lengths.insert(member.name, *member.contentLength);
            }
            done(names, lengths);
        });
}

void CloudMirror::runImport()
{
    m_importError.reset();
    m_inFlight = 0;
    listCollection(folderUrl(kDeleted),
                   [this](const QList<QString> &tombstones, const QHash<QString, qint64> &) {
                       listCollection(folderUrl(kRecords),
                                      [this, tombstones](const QList<QString> &records,
                                                         const QHash<QString, qint64> &lengths) {
                                          applyListing(tombstones, records, lengths);
                                      });
                   });
}

void CloudMirror::applyListing(const QList<QString> &tombstoneNames,
                               const QList<QString> &recordNames,
                               const QHash<QString, qint64> &lengths)
{
    QSet<QUuid> tombstones;
    for (const QString &name : tombstoneNames) {
        if (auto id = MirrorRecord::idFromTombstoneName(name))
            tombstones.insert(*id);
        else
            qCWarning(lcMirror) << "Skipped a deletion with an unexpected name:" << name;
    }
    // Deletions first: a record deleted anywhere is deleted here.
    for (const QUuid &id : std::as_const(tombstones)) {
        if (!m_store.containsRecord(id))
            continue;
        QString error;
        if (!m_store.deleteFromMirror(id, &error))
            return finish(false, kStoreFailed.arg(error));
    }
    // A local deletion not yet exported must not bring its record back.
    QSet<QUuid> pendingDeletes;
    for (const PersistenceController::Change &change : m_store.pendingChanges()) {
        if (change.kind == PersistenceController::Change::Kind::Delete)
            pendingDeletes.insert(change.recordId);
    }
    m_toFetch.clear();
    for (const QString &name : recordNames) {
        const auto id = MirrorRecord::idFromRecordName(name);
        if (!id) {
            qCWarning(lcMirror) << "Skipped a record with an unexpected name:" << name;
            continue;
        }
        if (tombstones.contains(*id) || pendingDeletes.contains(*id) || m_store.containsRecord(*id))
            continue;
        if (lengths.value(name, 0) > MirrorRecord::maxRecordBytes) {
            qCWarning(lcMirror) << "Skipped an oversize record:" << name << lengths.value(name)
                                << "bytes";
            continue;
        }
        m_toFetch.append(*id);
    }
    if (m_toFetch.isEmpty())
        return finish(true);
    fetchMore();
}

void CloudMirror::fetchMore()
{
    while (m_inFlight < parallelDownloads && !m_toFetch.isEmpty() && !m_importError) {
        const QUuid id = m_toFetch.takeFirst();
        const QUrl url = folderUrl(kRecords).resolved(QUrl(MirrorRecord::recordName(id)));
        ++m_inFlight;
        m_dav.send("GET", url, {}, {}, MirrorRecord::maxRecordBytes, this,
                   [this, id](const WebDavClient::Response &response) {
                       --m_inFlight;
                       const QString name = MirrorRecord::recordName(id);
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
                       if (m_inFlight > 0)
                           return fetchMore();
                       if (m_importError)
                           return finish(false, m_importError);
                       if (m_toFetch.isEmpty())
                           return finish(true);
                       fetchMore();
                   });
    }
}

// --- Export ----------------------------------------------------------------------------

void CloudMirror::runExport()
{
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

void CloudMirror::exportMore()
{
    while (!m_exportError && m_exporting.size() < parallelUploads &&
           m_changeIndex < m_changes.size()) {
        const PersistenceController::Change change = m_changes.at(m_changeIndex);
        // A later change of a record waits for the one on its way.
        if (m_exporting.contains(change.recordId))
            break;
        ++m_changeIndex;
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
    if (m_exportError)
        return finish(false, m_exportError);
    if (m_changeIndex >= m_changes.size())
        finish(true);
}

void CloudMirror::exportFailed(const QUuid &id, const QString &error)
{
    m_exporting.remove(id);
    if (!m_exportError)
        m_exportError = error;
    exportMore();
}

void CloudMirror::exportInsert(qint64 sequence, const OVQuestion &question)
{
    const QUuid id = *question.id;
    // Uploaded under a temporary name and moved into place once complete, so an upload
    // cut off half-way never shows as a record.
    const QUrl upload = folderUrl(kIncoming).resolved(
        QUrl(MirrorRecord::recordName(id) + QLatin1Char('.') +
             QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part")));
    const QUrl target = folderUrl(kRecords).resolved(QUrl(MirrorRecord::recordName(id)));
    m_dav.send("PUT", upload, MirrorRecord::encode(question),
               {{"Content-Type", "application/json"}}, kMaxSmallAnswerBytes, this,
               [this, sequence, id, upload, target](const WebDavClient::Response &put) {
                   if (!put.isSuccess())
                       return exportFailed(id, kUploadFailed.arg(put.describe()));
                   m_dav.send("MOVE", upload, {},
                              {{"Destination", target.toEncoded()}, {"Overwrite", "T"}},
                              kMaxSmallAnswerBytes, this,
                              [this, sequence, id, upload](const WebDavClient::Response &moved) {
                                  if (!moved.isSuccess()) {
                                      m_dav.send("DELETE", upload, {}, {}, kMaxSmallAnswerBytes,
                                                 this, [](const WebDavClient::Response &) {});
                                      return exportFailed(id, kUploadFailed.arg(moved.describe()));
                                  }
                                  exportDone(sequence, id);
                              });
               });
}

void CloudMirror::exportDelete(qint64 sequence, const QUuid &id)
{
    // The tombstone goes first: once it is there, no device keeps or brings back the record.
    const QUrl tombstone = folderUrl(kDeleted).resolved(QUrl(MirrorRecord::tombstoneName(id)));
    const QUrl record = folderUrl(kRecords).resolved(QUrl(MirrorRecord::recordName(id)));
    const QByteArray body = "{\"deletedAt\":\"" +
                            QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toLatin1() +
                            "\"}";
    m_dav.send("PUT", tombstone, body, {{"Content-Type", "application/json"}}, kMaxSmallAnswerBytes,
               this, [this, sequence, id, record](const WebDavClient::Response &written) {
                   if (!written.isSuccess())
                       return exportFailed(id, kTombstoneFailed.arg(written.describe()));
                   m_dav.send("DELETE", record, {}, {}, kMaxSmallAnswerBytes, this,
                              [this, sequence, id](const WebDavClient::Response &removed) {
                                  if (!removed.isSuccess() && removed.status != 404)
                                      return exportFailed(id,
                                                          kTombstoneFailed.arg(removed.describe()));
                                  exportDone(sequence, id);
                              });
               });
}

void CloudMirror::exportDone(qint64 sequence, const QUuid &id)
{
    m_exporting.remove(id);
    confirmExported(sequence, id);
    exportMore();
}

void CloudMirror::confirmExported(qint64 sequence, const QUuid &id)
{
    QString error;
    if (!m_store.removePendingChange(sequence, &error)) {
        if (!m_exportError)
            m_exportError = kStoreFailed.arg(error);
        return;
    }
    Q_EMIT changeExported(id);
}
