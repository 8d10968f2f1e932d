/*
 * Tests how devices exchange question history through a WebDAV server. Each simulated device has
 * its own store, account and mirror, while the server's files are the state they share. A typical
 * test inserts or deletes on one device, runs an export there and an import on the other, then
 * compares stores, queued changes and files on disk. Runs are asynchronous, so the helpers spin
 * the event loop until an end event arrives. The server is started and emptied before each test or
 * data row, which lets a test stop it or write odd files into it.
 */
#include "fakes/ApacheDav.h"
#include "fakes/FakeCloudAccount.h"
#include "fakes/FakeMirroringEvents.h"
#include "fakes/FakeNetworkPath.h"
#include "fakes/MemoryCredentialStore.h"
#include "fakes/TestEnvironment.h"
#include "history/CloudMirror.h"
#include "history/MirrorRecord.h"
#include "history/PersistenceController.h"
#include "history/SyncMonitor.h"
#include "platform/WebDavCloudAccount.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Two devices mirror through a real Apache WebDAV server.
namespace {

// One simulated installation with nothing shared but the server it signs in to. Member order
// matters: C++ destroys members in reverse, so the mirror goes before the store it refers to, and
// the store goes before the temporary folder that holds its database file.
struct Device {
    QTemporaryDir dir;
    std::unique_ptr<PersistenceController> store;
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    std::shared_ptr<MemoryCredentialStore> credentials = std::make_shared<MemoryCredentialStore>();
    std::shared_ptr<WebDavCloudAccount> account;
    // Kept as the concrete fake so tests can read `posted`, the ordered list of start and end
    // events, which the mirror fills and `endOf` searches.
    std::shared_ptr<FakeMirroringEvents> events = std::make_shared<FakeMirroringEvents>();
    std::unique_ptr<CloudMirror> mirror;

    Device()
    {
        // The database sits in this device's own temporary folder, so two devices in one test
        // can't see each other's records except through the server.
        store =
            std::make_unique<PersistenceController>(dir.path() + QStringLiteral("/Owlvana.sqlite"));
        account = std::make_shared<WebDavCloudAccount>(preferences, credentials);
        mirror = std::make_unique<CloudMirror>(*store, account, events);
        mirror->setRequestTimeout(10'000);
    }

    // Turns the callback-style sign-in into a blocking call that gives up after 5 seconds. A true
    // result does not prove that the server accepts the password: aWrongPasswordIsRestricted signs
    // in successfully here and meets the refusal in the status query that follows.
    bool signIn(const QUrl &url, const QString &user, const QString &password)
    {
        bool done = false;
        bool ok = false;
        QObject context;
        account->signIn(url, user, password, &context, [&](bool success, const QString &) {
            ok = success;
            done = true;
        });
        // `ok` is read after the wait, because the wait is what lets the callback set it; a
        // timeout gives false whatever `ok` holds.
        return QTest::qWaitFor([&] { return done; }, 5'000) && ok;
    }

    // Queues one run and waits for its end event (a setup queued before it runs first).
    MirroringEvent run(CloudMirror::Activity activity)
    {
        QList<MirroringEvent> ended;
        QObject context;
        // Connected before the request is made, so an end event can't be missed. Destroying
        // `context` on return drops the connection, and with it the lambda's reference to the
        // local list.
        QObject::connect(mirror.get(), &CloudMirror::finished, &context,
                         [&](const MirroringEvent &event) { ended.append(event); });
        switch (activity) {
        case CloudMirror::Activity::Setup:
            mirror->requestSetup();
            break;
        case CloudMirror::Activity::Import:
            mirror->requestImport();
            break;
        case CloudMirror::Activity::Export:
            mirror->requestExport();
            break;
        }
        // An import may be preceded by a setup, so a successful setup event doesn't end the wait
        // for an import. A failed setup does, since otherwise the wait would last the full 60
        // seconds for an event that isn't coming.
        const auto endedWith = [&] {
            for (const MirroringEvent &event : ended) {
                if (event.type == activity)
                    return true;
                if (event.type == CloudMirror::Activity::Setup && !event.succeeded)
                    return true; // nothing else runs after a failed setup
            }
            return false;
        };
        // A timeout is reported as an ordinary failed event, so callers need to check just
        // `succeeded` and can print the error text.
        if (!QTest::qWaitFor(endedWith, 60'000))
            return MirroringEvent{activity, {}, {}, false, QStringLiteral("timed out")};
        // The last event is the one asked for, not the setup before it. After a failed setup the
        // returned event therefore has type Setup, even if an export was requested.
        return ended.constLast();
    }

    // Waits for the first end event of `activity` posted from `from` on.
    std::optional<MirroringEvent> endOf(CloudMirror::Activity activity, qsizetype from)
    {
        // For runs the mirror starts by itself, such as the export that follows an import. Take
        // `from` from `events->posted.size()` before triggering the first run; an index taken
        // later could skip the event. Empty means that no such end event came within 60 seconds.
        std::optional<MirroringEvent> found;
        QTest::qWaitFor(
            [&] {
                for (qsizetype i = from; i < events->posted.size(); ++i) {
                    const MirroringEvent &event = events->posted.at(i);
                    // Start events are posted to the same list without an end date, so the type
                    // alone would match too early.
                    if (event.type == activity && event.endDate) {
                        found = event;
                        return true;
                    }
                }
                return false;
            },
            60'000);
        // Waits for the mirror to become idle as well, so the caller looks at the store and the
        // server's files with no run still changing them.
        QTest::qWaitFor([&] { return !mirror->isBusy(); }, 60'000);
        return found;
    }

    // Saves a question with a derived answer and returns it. The id is already set by
    // `OVQuestion::make`, so callers can use `*question.id` to compute file names on the server.
    OVQuestion insert(const QString &prompt)
    {
        OVQuestion question = OVQuestion::make(prompt, QStringLiteral("Answer to ") + prompt);
        store->insert(question);
        return question;
    }

    // Sorted, so that two devices compare equal when they hold the same prompts, whatever order
    // they received them in. A record without a prompt counts as an empty string rather than being
    // dropped.
    QStringList prompts() const
    {
        QStringList result;
        for (const OVQuestion &question : store->fetchNewestFirst())
            result.append(question.prompt.value_or(QString()));
        result.sort();
        return result;
    }
};

// Names in a server folder, sorted, with hidden files included so that temporary files the server
// writes show up too. A folder that doesn't exist also gives an empty list, so an empty result
// alone does not prove that the folder is there.
QStringList filesIn(const QString &path)
{
    return QDir(path).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// Qt Test runs the private slots as tests, calling `init` before each test and each data row. A
// slot ending in `_data` supplies the rows for the test of the same name. The paths below point
// straight into the server's folder on disk, so results can be checked without going through the
// mirror.
class TestCloudMirror : public QObject {
    Q_OBJECT
private:
    ApacheDav m_server;

    QString recordsPath() const { return m_server.davPath() + QStringLiteral("/Owlvana/records"); }
    QString deletedPath() const { return m_server.davPath() + QStringLiteral("/Owlvana/deleted"); }
    QString incomingPath() const
    {
        return m_server.davPath() + QStringLiteral("/Owlvana/incoming");
    }

    void signInBoth(Device &a, Device &b)
    {
        QVERIFY(a.signIn(m_server.baseUrl(), m_server.user(), m_server.password()));
        QVERIFY(b.signIn(m_server.baseUrl(), m_server.user(), m_server.password()));
    }

private Q_SLOTS:
    // Skipping or failing here keeps the remaining tests from running, so a machine without Apache
    // reports a skip instead of a failure in each test.
    void initTestCase()
    {
        if (!ApacheDav::isAvailable())
            QSKIP("apache2 with mod_dav_fs and htpasswd are needed (scripts/install-deps.sh)");
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
    }

    // Starts the server again because the previous test may have stopped it; `start` is therefore
    // also called while the server is already up. Clearing the files afterwards gives each test an
    // empty server, which the exact file counts below depend on.
    void init()
    {
        TestEnvironment::reset();
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_server.clearFiles();
    }

    void cleanupTestCase() { m_server.stop(); }

    // Uses the service registry instead of a Device, because `startForApp` takes no arguments. The
    // fakes have to be installed before the call, after `init` has cleared the registry.
    void startForAppStartsOneEngine()
    {
        auto account = std::make_shared<FakeCloudAccount>();
        account->status = {CloudAccountStatus::NoAccount, std::nullopt};
        auto path = std::make_shared<FakeNetworkPath>();
        Services::install<CloudAccount>(account);
        Services::install<NetworkPath>(path);
        Services::install<MirroringEvents>(std::make_shared<FakeMirroringEvents>());
        CloudMirror *mirror = CloudMirror::startForApp();
        QVERIFY(mirror);
        // A second call must hand back the same engine. The single start on the network path below
        // confirms that the second call didn't begin watching again.
        QCOMPARE(CloudMirror::startForApp(), mirror);
        QCOMPARE(path->starts, 1);
        QTRY_COMPARE(account->statusQueries, 1);
        // Without an account nothing runs.
        QTest::qWait(50);
        // The pause gives a wrongly scheduled run time to begin; checking at once could pass
        // before anything had a chance to start.
        QVERIFY(!mirror->isBusy());
    }

    void setupCreatesTheFoldersAndCanBeRepeated()
    {
        Device a;
        QVERIFY(a.signIn(m_server.baseUrl(), m_server.user(), m_server.password()));
        const MirroringEvent first = a.run(CloudMirror::Activity::Setup);
        QVERIFY2(first.succeeded, qPrintable(first.error.value_or(QString())));
        // The folders exist by now, so this run shows that finding them already there counts as
        // success.
        const MirroringEvent again = a.run(CloudMirror::Activity::Setup);
        QVERIFY2(again.succeeded, qPrintable(again.error.value_or(QString())));
        for (const char *folder : {"records", "deleted", "incoming"})
            QVERIFY(QDir(m_server.davPath() + QStringLiteral("/Owlvana/") + QLatin1String(folder))
                        .exists());

        // Uploads of this app cut off long ago are removed by the next setup; recent ones
        // (perhaps still running elsewhere) and files it did not write are left alone.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // An unfinished upload is named after the record file, then a second UUID, then `.part`.
        // The old and the recent file share this form and differ in age alone, so the test
        // separates the age rule from the name rule.
        const QString oldUpload = id + QStringLiteral(".json.") +
                                  QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                  QStringLiteral(".part");
        const QString recentUpload = id + QStringLiteral(".json.") +
                                     QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                     QStringLiteral(".part");
        const QString foreign = QStringLiteral("notes.txt");
        for (const QString &name : {oldUpload, recentUpload, foreign})
            m_server.writeFile(QStringLiteral("Owlvana/incoming/") + name, "{\"createdAt\":");
        // Moves the modification time of two files back by 7200 seconds. The recent upload keeps
        // its current time, and `notes.txt` is just as old as the abandoned upload, so age by
        // itself must not be enough to remove a file.
        for (const QString &name : {oldUpload, foreign}) {
            QFile file(m_server.davPath() + QStringLiteral("/Owlvana/incoming/") + name);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-2 * 3600),
                                     QFileDevice::FileModificationTime));
        }
        QVERIFY(a.run(CloudMirror::Activity::Setup).succeeded);
        // The expected order is fixed although the ids are random: a UUID starts with 0-9 or a-f,
        // which sorts before the n of `notes.txt`.
        QCOMPARE(filesIn(m_server.davPath() + QStringLiteral("/Owlvana/incoming")),
                 (QStringList{recentUpload, foreign}));

        // Each run posts its start, then its end, both dated.
        QCOMPARE(a.events->posted.size(), 6);
        // Three setups with two events each make the six above. Positions 0 and 1 are the start
        // and the end of the first setup.
        const MirroringEvent &start = a.events->posted.at(0);
        const MirroringEvent &end = a.events->posted.at(1);
        QCOMPARE(start.type, MirroringEvent::Type::Setup);
        QVERIFY(start.startDate && !start.endDate);
        QVERIFY(end.startDate && end.endDate && end.succeeded);
        // The end event repeats the start date of its run, so the two can be recognised as a pair.
        QCOMPARE(*end.startDate, *start.startDate);
    }

    void insertsAndDeletesReachTheOtherDevice()
    {
        Device a;
        Device b;
        signInBoth(a, b);
        const OVQuestion first = a.insert(QStringLiteral("What is 2 + 2?"));
        a.insert(QStringLiteral("Name a prime."));
        QCOMPARE(a.run(CloudMirror::Activity::Export).succeeded, true);
        // A confirmed upload leaves the queue. If it stayed, the next export would send the same
        // record again.
        QVERIFY(a.store->pendingChanges().isEmpty());

        // Created before the import, since a spy counts just the signals sent after it is
        // attached.
        QSignalSpy inserted(b.store.get(), &PersistenceController::questionInserted);
        QCOMPARE(b.run(CloudMirror::Activity::Import).succeeded, true);
        QCOMPARE(inserted.count(), 2); // open lists hear of each merged record
        QCOMPARE(b.prompts(), a.prompts());
        QVERIFY(b.store->pendingChanges().isEmpty()); // merged records are not sent back
        const auto merged = b.store->fetchNewestFirst();
        const auto original = a.store->fetchNewestFirst();
        QCOMPARE(merged.size(), original.size());
        for (const OVQuestion &copy : merged) {
            // Records are matched by id because two inserts made close together give no dependable
            // position in the lists.
            const auto same = std::find_if(original.begin(), original.end(),
                                           [&](const OVQuestion &q) { return q.id == copy.id; });
            QVERIFY(same != original.end());
            QCOMPARE(copy.createdAt, same->createdAt); // milliseconds survive
            QCOMPARE(copy.prompt, same->prompt);
            QCOMPARE(copy.response, same->response);
        }

        // Deleted on B: gone on A after A's import.
        OVQuestion onB;
        // Finds B's own merged copy of the record, so that the deletion goes through what B's
        // store holds rather than A's object.
        for (const OVQuestion &question : merged) {
            if (question.id == first.id)
                onB = question;
        }
        QVERIFY(b.store->deleteQuestion(onB));
        QCOMPARE(b.run(CloudMirror::Activity::Export).succeeded, true);
        // Exporting a deletion does two things: it leaves a tombstone named after the id and
        // removes the record file. The tombstone is how A learns of it; a missing file alone is
        // treated as a loss to repair, as aServerThatLostFilesGetsThemBack shows.
        QCOMPARE(filesIn(deletedPath()), QStringList{MirrorRecord::tombstoneName(*first.id)});
        QVERIFY(!filesIn(recordsPath()).contains(MirrorRecord::recordName(*first.id)));
        QCOMPARE(a.run(CloudMirror::Activity::Import).succeeded, true);
        QCOMPARE(a.prompts(), QStringList{QStringLiteral("Name a prime.")});

        // Deleted on A: gone on B too, and nothing is left on the server but tombstones.
        QVERIFY(a.store->deleteQuestion(a.store->fetchNewestFirst().constFirst()));
        QCOMPARE(a.run(CloudMirror::Activity::Export).succeeded, true);
        QCOMPARE(b.run(CloudMirror::Activity::Import).succeeded, true);
        QCOMPARE(b.store->count(), 0);
        QCOMPARE(a.store->count(), 0);
        QCOMPARE(filesIn(recordsPath()), QStringList());
        // One tombstone from each device's deletion. They stay on the server after both devices
        // have applied them.
        QCOMPARE(filesIn(deletedPath()).size(), 2);

        // A third device starting now gets nothing back.
        Device c;
        QVERIFY(c.signIn(m_server.baseUrl(), m_server.user(), m_server.password()));
        QCOMPARE(c.run(CloudMirror::Activity::Import).succeeded, true);
        QCOMPARE(c.store->count(), 0);
    }

    // A conversation's later record goes out with its conversation id and comes back with
    // it on another device; its first record is written as every record was before. A record
    // file from before conversations (a fixture) is merged as ever, without one.
    void conversationIdsTravelAndOldRecordFilesStillRead()
    {
        // A writes one conversation of two records, the server is given an older record file by
        // hand, and B imports the lot. The file contents are checked first, then what B makes of
        // them.
        Device a;
        Device b;
        signInBoth(a, b);
        const OVQuestion first = a.insert(QStringLiteral("Solve 2x = 8"));
        OVQuestion later = OVQuestion::make(QStringLiteral("Why?"), QStringLiteral("Divide."));
        // A conversation is identified by the id of its first record. The first record itself
        // carries no conversation id, which is why its file keeps the older four-key form.
        later.conversationId = first.id;
        QVERIFY(a.store->insert(later));
        QCOMPARE(a.run(CloudMirror::Activity::Export).succeeded, true);

        // Gives an empty array when the file can't be opened. That parses to an object without
        // keys, so the comparisons below fail cleanly instead of reading something stale.
        const auto fileOf = [this](const QUuid &id) {
            QFile file(recordsPath() + QLatin1Char('/') + MirrorRecord::recordName(id));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // `QJsonObject::keys` returns sorted names, so the expected list is alphabetical.
        // Comparing the whole list also shows that no `conversationId` key is written, not even an
        // empty one.
        QCOMPARE(QJsonDocument::fromJson(fileOf(*first.id)).object().keys(),
                 (QStringList{"createdAt", "id", "prompt", "response"}));
        QCOMPARE(QJsonDocument::fromJson(fileOf(*later.id)).object().value("conversationId"),
                 QJsonValue(first.id->toString(QUuid::WithoutBraces)));

        // The fixture is found through OWLVANA_SOURCE_DIR, so the variable has to be set when the
        // test is run by hand; otherwise the open below fails.
        QFile fixture(qEnvironmentVariable("OWLVANA_SOURCE_DIR") +
                      QStringLiteral("/tests/history/fixtures/record_before_conversations.json"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        // Has to equal the id inside the fixture, because the import ignores a file named for one
        // id that holds another.
        const QUuid oldId =
            QUuid::fromString(QStringLiteral("5d1f2e3c-4b6a-4c59-9a8e-0b7e6c1a3f2d"));
        m_server.writeFile(QStringLiteral("Owlvana/records/") + MirrorRecord::recordName(oldId),
                           fixture.readAll());

        QCOMPARE(b.run(CloudMirror::Activity::Import).succeeded, true);
        QCOMPARE(b.store->count(), 3);
        for (const OVQuestion &record : b.store->fetchNewestFirst()) {
            // The later record alone has a conversation id; the first record and the fixture must
            // come back with none.
            QCOMPARE(record.conversationId, record.id == later.id ? first.id : std::nullopt);
            if (record.id == oldId)
                QCOMPARE(record.prompt, std::optional<QString>(QStringLiteral("What is 7 × 8?")));
        }
        // The lookup finds both the later record, by its conversation id, and the first one, by
        // its own id.
        QCOMPARE(b.store->fetchConversation(*first.id).size(), 2);
    }

    void manyChangesGoOutTogetherAndEachOnce()
    {
        // More changes than uploads run side by side, inserts and deletions mixed, one run.
        Device a;
        Device b;
        signInBoth(a, b);
        QList<OVQuestion> first;
        for (int i = 0; i < 9; ++i)
            first.append(a.insert(QStringLiteral("Question %1").arg(i)));
        QCOMPARE(a.run(CloudMirror::Activity::Export).succeeded, true);
        // Picks questions 0, 3 and 6. With the five inserted next, numbers 9 to 13, that makes 3 +
        // 5 = 8 queued changes for one run.
        for (int i = 0; i < 9; i += 3)
            QVERIFY(a.store->deleteQuestion(first.at(i)));
        for (int i = 9; i < 14; ++i)
            a.insert(QStringLiteral("Question %1").arg(i));
        // Connected after the first export, so the nine uploads of that run aren't counted.
        QList<QUuid> exported;
        connect(a.mirror.get(), &CloudMirror::changeExported, this,
                [&](const QUuid &id) { exported.append(id); });
        QCOMPARE(a.run(CloudMirror::Activity::Export).succeeded, true);

        QCOMPARE(exported.size(), 8);
        // As a set the ids still number eight, so no change was confirmed twice.
        QCOMPARE(QSet<QUuid>(exported.begin(), exported.end()).size(), 8);
        QVERIFY(a.store->pendingChanges().isEmpty());
        // 9 records - 3 deleted + 5 new = 11 files, and one tombstone for each of the 3 deletions.
        QCOMPARE(filesIn(recordsPath()).size(), 11);
        QCOMPARE(filesIn(deletedPath()).size(), 3);
        QCOMPARE(filesIn(incomingPath()), QStringList());
        QCOMPARE(b.run(CloudMirror::Activity::Import).succeeded, true);
        QCOMPARE(b.prompts(), a.prompts());
    }

    void aDeletionNotYetExportedIsNotUndoneByAnImport()
    {
        Device a;
        QVERIFY(a.signIn(m_server.baseUrl(), m_server.user(), m_server.password()));
        a.insert(QStringLiteral("Keep me?"));
        QCOMPARE(a.run(CloudMirror::Activity::Export).succeeded, true);
        QVERIFY(a.store->deleteQuestion(a.store->fetchNewestFirst().constFirst()));
        // The server still has the record and no tombstone, so it looks like one this device
        // lacks. The queued deletion has to win, or the question would reappear on the device
        // where it was just deleted.
        QCOMPARE(a.run(CloudMirror::Activity::Import).succeeded, true);
        QCOMPARE(a.store->count(), 0);
        QCOMPARE(a.run(CloudMirror::Activity::Export).succeeded, true);
        // The deletion also has to survive the import in the queue, so that this export can still
        // remove the file from the server.
        QCOMPARE(filesIn(recordsPath()), QStringList());
    }

    void insertsMadeWhileTheServerIsDownArePushedLater()
    {
        Device a;
        Device b;
        signInBoth(a, b);
        // Creates the folders while the server is up, so the failure below comes from the stopped
        // server.
        QCOMPARE(a.run(CloudMirror::Activity::Setup).succeeded, true);
        m_server.stop();
        for (const char *prompt : {"one", "two", "three"})
            a.insert(QLatin1String(prompt));
        const MirroringEvent failed = a.run(CloudMirror::Activity::Export);
        QVERIFY(!failed.succeeded);
        QVERIFY(failed.error.has_value());
        // A failed run must keep its changes queued, because the queue is what the export after
        // the restart works from.
        QCOMPARE(a.store->pendingChanges().size(), 3);

        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        QCOMPARE(a.run(CloudMirror::Activity::Export).succeeded, true);
        QCOMPARE(a.run(CloudMirror::Activity::Export).succeeded, true); // nothing left: no-op
        QVERIFY(a.store->pendingChanges().isEmpty());
        QCOMPARE(filesIn(recordsPath()).size(), 3);

        QCOMPARE(b.run(CloudMirror::Activity::Import).succeeded, true);
        QCOMPARE(b.run(CloudMirror::Activity::Import).succeeded, true);
        // The prompts are in alphabetical order, not the order of insertion, because `prompts`
        // sorts them.
        QCOMPARE(b.prompts(), (QStringList{"one", "three", "two"}));
    }

    // The two rows place the stop at different moments: directly inside the confirmation of an
    // upload, or one pass of the event loop later.
    void aServerStoppedDuringAnExportLosesNothing_data()
    {
        QTest::addColumn<bool>("whileRequestRuns");
        QTest::newRow("between two requests") << false;
        QTest::newRow("while the next request runs") << true;
    }

    // Checks that the queue and the server agree after a run is cut short, and that a later run
    // completes the work without duplicates.
    void aServerStoppedDuringAnExportLosesNothing()
    {
        QFETCH(bool, whileRequestRuns);
        Device a;
        Device b;
        signInBoth(a, b);
        QCOMPARE(a.run(CloudMirror::Activity::Setup).succeeded, true);
        const int total = 40;
        for (int i = 0; i < total; ++i)
            a.insert(QStringLiteral("question %1").arg(i, 2, 10, QLatin1Char('0')));

        int confirmed = 0;
        // The fifth confirmation stops the server. The counter keeps rising afterwards, as uploads
        // already under way may still be confirmed, so later checks use `confirmed` instead of a
        // fixed five.
        connect(a.mirror.get(), &CloudMirror::changeExported, this, [&] {
            if (++confirmed != 5)
                return;
            if (whileRequestRuns) // the next upload has been sent by then
                QTimer::singleShot(0, this, [this] { m_server.stop(); });
            else
                m_server.stop();
        });
        const MirroringEvent cut = a.run(CloudMirror::Activity::Export);
        QVERIFY(!cut.succeeded);
        // The upper limit shows that the run really was interrupted: had all 40 been confirmed,
        // the rest of the test would prove nothing.
        QVERIFY(confirmed >= 5 && confirmed < total);
        // A change leaves the queue when it is confirmed and not before. With 5 confirmed, 35 must
        // still be waiting.
        QCOMPARE(a.store->pendingChanges().size(), total - confirmed);

        // Every record file that is visible is whole.
        const QStringList visible = filesIn(recordsPath());
        // One file more than confirmed is allowed, since the server may have stored an upload
        // whose reply never reached the device. With 5 confirmed, 5 or 6 files are acceptable;
        // fewer would mean that a confirmed record was lost.
        QVERIFY(visible.size() >= confirmed && visible.size() <= confirmed + 1);
        for (const QString &name : visible) {
            QFile file(recordsPath() + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Parsing the name first also rejects a leftover temporary file, which would not be
            // named like a record.
            const auto id = MirrorRecord::idFromRecordName(name);
            QVERIFY(id.has_value());
            QVERIFY2(MirrorRecord::decode(file.readAll(), *id).has_value(), qPrintable(name));
        }

        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        QCOMPARE(a.run(CloudMirror::Activity::Export).succeeded, true);
        QVERIFY(a.store->pendingChanges().isEmpty());
        // A record that was stored but not confirmed is sent a second time. Its file name comes
        // from its id, so it replaces the first copy and the count is 40, not 41.
        QCOMPARE(filesIn(recordsPath()).size(), total);
        QCOMPARE(b.run(CloudMirror::Activity::Import).succeeded, true);
        QCOMPARE(b.store->count(), total);
        QCOMPARE(b.prompts(), a.prompts());
    }

    // History the server never saw (merged from an earlier account): the first import
    // into a new account queues every record, and the export that follows uploads them.
    // Records go up with one PUT in place. A reader must never see one half-written: the
    // server keeps the file as it was until an upload is complete, and one cut off leaves
    // it so. The upload here is a raw request whose body stops half-way, as when a laptop
    // lid closes; the record's answer is large enough for the server to write as it reads.
    void anUploadCutOffLeavesTheRecordAsItWas_data()
    {
        QTest::addColumn<bool>("recordOnServer");
        QTest::newRow("replacing a record") << true;
        QTest::newRow("a new record") << false;
    }

    // The interrupted upload is written by hand on a socket, because the mirror sends whole
    // bodies. Folder listings on the server's disk show when it has begun writing and when it has
    // cleaned up.
    void anUploadCutOffLeavesTheRecordAsItWas()
    {
        QFETCH(bool, recordOnServer);
        Device a;
        Device b;
        signInBoth(a, b);
        QCOMPARE(a.run(CloudMirror::Activity::Setup).succeeded, true);
        const OVQuestion kept = a.insert(QStringLiteral("What is 2 + 2?"));
        // In the other row the record stays queued on A, so the server has no file of that name
        // before the raw upload begins.
        if (recordOnServer)
            QCOMPARE(a.run(CloudMirror::Activity::Export).succeeded, true);
        const QString name = MirrorRecord::recordName(*kept.id);
        const QString onDisk = recordsPath() + QLatin1Char('/') + name;
        // Keeps a missing file (no value) apart from an empty one, so the same comparison with
        // `before` works in both rows.
        auto contents = [&]() -> std::optional<QByteArray> {
            QFile file(onDisk);
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            return file.readAll();
        };
        const std::optional<QByteArray> before = contents();
        QCOMPARE(before.has_value(), recordOnServer);

        // Keeps the id, so the upload is aimed at the same file name, but carries a
        // 400'000-character answer that can't be confused with the original.
        OVQuestion changed = kept;
        changed.response = QString(400'000, QLatin1Char('x'));
        const QByteArray body = MirrorRecord::encode(changed);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server.port());
        QVERIFY(socket.waitForConnected(5'000));
        // The request line needs the path alone, percent-encoded, so the full URL is built first
        // and then reduced to its path.
        const QByteArray path =
            QUrl(m_server.baseUrl().resolved(
                     QUrl(CloudMirror::appFolderName() + QStringLiteral("records/") + name)))
                .path(QUrl::FullyEncoded)
                .toLatin1();
        // Content-Length announces the whole body while half of it follows, roughly 200'000 of
        // 400'000 bytes. The server therefore keeps waiting for the rest, which holds the upload
        // open for the checks below.
        socket.write("PUT " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " +
                     WebDavCloudAccount::basicAuthorization(m_server.user(), m_server.password()) +
                     "\r\nContent-Type: application/json\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body.left(body.size() / 2));
        QVERIFY(socket.waitForBytesWritten(5'000));
        // The server has the first half on disk beside the record, which is as it was.
        auto othersInFolder = [&] {
            // Whatever else is in the folder must be the server's temporary file, since this test
            // deals with a single record. It may be hidden, which `filesIn` allows for.
            QStringList others = filesIn(recordsPath());
            others.removeAll(name);
            return others;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!othersInFolder().isEmpty(), 10'000);
        QCOMPARE(contents(), before);

        // Drops the connection at once instead of closing it in order, as a lost network would.
        // The server then has to discard its partial file by itself.
        socket.abort();
        QTRY_VERIFY_WITH_TIMEOUT(othersInFolder().isEmpty(), 10'000);
        QCOMPARE(contents(), before);
        QCOMPARE(b.run(CloudMirror::Activity::Import).succeeded, true);
        // When the record was new, nothing of it may reach B: the complete copy exists just in A's
        // store and queue.
        QCOMPARE(b.store->count(), recordOnServer ? 1 : 0);
        if (recordOnServer)
            QCOMPARE(b.store->fetchNewestFirst().constFirst().response, kept.response);
    }

    void aNewAccountGetsTheWholeHistory()
    {
        Device a;
        QList<OVQuestion> history;
        for (int i = 0; i < 6; ++i) {
            OVQuestion question = OVQuestion::make(QStringLiteral("earlier %1").arg(i),
                                                   QStringLiteral("answer %1").arg(i));
            // Stores the record as if it had come from a server, which queues no change. That
            // gives a device with history but nothing to send, the starting point this test needs.
            QVERIFY(a.store->mergeFromMirror(question));
            history.append(question);
        }
        QVERIFY(a.store->pendingChanges().isEmpty());
        QVERIFY(a.signIn(m_server.baseUrl(), m_server.user(), m_server.password()));

        const qsizetype from = a.events->posted.size();
        QCOMPARE(a.run(CloudMirror::Activity::Import).succeeded, true);
        // The test never asks for this export; the import starts it after finding that the server
        // lacks the records. `from` was taken before the import so that the search covers it.
        const auto exported = a.endOf(CloudMirror::Activity::Export, from);
        QVERIFY(exported && exported->succeeded);
        QVERIFY(a.store->pendingChanges().isEmpty());
        QCOMPARE(filesIn(recordsPath()).size(), history.size());
        for (const OVQuestion &question : std::as_const(history)) {
            QFile file(recordsPath() + QLatin1Char('/') + MirrorRecord::recordName(*question.id));
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Reads the files directly instead of through a second device, so a fault in the
            // upload can't be hidden by the import.
            const auto copy = MirrorRecord::decode(file.readAll(), *question.id);
            QVERIFY(copy.has_value());
            QCOMPARE(copy->prompt, question.prompt);
            QCOMPARE(copy->response, question.response);
            QCOMPARE(copy->createdAt, question.createdAt);
        }

        // Again: nothing is missing, nothing is queued or sent.
        const qsizetype again = a.events->posted.size();
        QCOMPARE(a.run(CloudMirror::Activity::Import).succeeded, true);
        QVERIFY(a.store->pendingChanges().isEmpty());
        // Gives a wrongly queued export time to post its start event before the list is searched.
        QTest::qWait(50);
        for (qsizetype i = again; i < a.events->posted.size(); ++i)
            QVERIFY(a.events->posted.at(i).type != CloudMirror::Activity::Export);

        Device b;
        QVERIFY(b.signIn(m_server.baseUrl(), m_server.user(), m_server.password()));
        QCOMPARE(b.run(CloudMirror::Activity::Import).succeeded, true);
        QCOMPARE(b.prompts(), a.prompts());
        QVERIFY(b.store->pendingChanges().isEmpty());
    }

    // Files the server lost come back from the devices that have them; a record deleted
    // elsewhere meanwhile (its tombstone is there) is deleted, not brought back.
    // An import goes by the two collections' versions when nothing changed since the last
    // complete one; whatever another device adds or deletes in between is found by the
    // very next import.
    void importsGoByTheCollectionsVersions()
    {
        Device a;
        Device b;
        signInBoth(a, b);
        // Each round imports twice with nothing new, so that B has an up-to-date version to go by,
        // then adds a record that the next import must notice. Three rounds show that the
        // remembered version moves on each time.
        for (int round = 0; round < 3; ++round) {
            QCOMPARE(b.run(CloudMirror::Activity::Import).succeeded, true);
            QCOMPARE(b.run(CloudMirror::Activity::Import).succeeded, true);
            a.insert(QStringLiteral("round %1").arg(round));
            QCOMPARE(a.run(CloudMirror::Activity::Export).succeeded, true);
            QCOMPARE(b.run(CloudMirror::Activity::Import).succeeded, true);
            QCOMPARE(b.prompts(), a.prompts());
        }
        QCOMPARE(b.run(CloudMirror::Activity::Import).succeeded, true);
        QVERIFY(a.store->deleteQuestion(a.store->fetchNewestFirst().constFirst()));
        QCOMPARE(a.run(CloudMirror::Activity::Export).succeeded, true);
        QCOMPARE(b.run(CloudMirror::Activity::Import).succeeded, true);
        // Three rounds left three records, and the deletion leaves two. The restored file below
        // brings the count back to three.
        QCOMPARE(b.store->count(), 2);
        QCOMPARE(b.prompts(), a.prompts());

        // A record file that lands on the server without an app (a restored backup).
        QCOMPARE(b.run(CloudMirror::Activity::Import).succeeded, true);
        // Never inserted into a store, so no device has queued or announced it; the file on the
        // server is the sole sign of it.
        const OVQuestion restored =
            OVQuestion::make(QStringLiteral("restored"), QStringLiteral("from a backup"));
        m_server.writeFile(QStringLiteral("Owlvana/records/") +
                               MirrorRecord::recordName(*restored.id),
                           MirrorRecord::encode(restored));
        QCOMPARE(b.run(CloudMirror::Activity::Import).succeeded, true);
        QCOMPARE(b.store->count(), 3);
    }

    void aServerThatLostFilesGetsThemBack()
    {
        Device a;
        Device b;
        signInBoth(a, b);
        QList<OVQuestion> records;
        for (int i = 0; i < 5; ++i)
            records.append(a.insert(QStringLiteral("question %1").arg(i)));
        QCOMPARE(a.run(CloudMirror::Activity::Export).succeeded, true);
        QCOMPARE(filesIn(recordsPath()).size(), 5);

        // Removes three of the five files behind the devices' backs. Records 0 and 1 are simply
        // lost, while record 4 also gets a tombstone below, as if another device had deleted it.
        for (int lost : {0, 1, 4})
            QVERIFY(QFile::remove(recordsPath() + QLatin1Char('/') +
                                  MirrorRecord::recordName(*records.at(lost).id)));
        m_server.writeFile(QStringLiteral("Owlvana/deleted/") +
                               MirrorRecord::tombstoneName(*records.at(4).id),
                           "{}");

        // Connected after the first export, so it collects just the repairs.
        QList<QUuid> uploaded;
        connect(a.mirror.get(), &CloudMirror::changeExported, this,
                [&](const QUuid &id) { uploaded.append(id); });
        const qsizetype from = a.events->posted.size();
        const MirroringEvent imported = a.run(CloudMirror::Activity::Import);
        QVERIFY2(imported.succeeded, qPrintable(imported.error.value_or(QString())));
        QVERIFY(!imported.note);
        const auto exported = a.endOf(CloudMirror::Activity::Export, from);
        QVERIFY(exported && exported->succeeded);
        // Records 0 and 1 go up again. Records 2 and 3 were never missing, and the tombstone rules
        // out record 4; the size check below shows that neither upload was repeated.
        QCOMPARE(QSet<QUuid>(uploaded.begin(), uploaded.end()),
                 (QSet<QUuid>{*records.at(0).id, *records.at(1).id}));
        QCOMPARE(uploaded.size(), 2);
        QVERIFY(a.store->pendingChanges().isEmpty());
        // The same import applied the tombstone of record 4 locally: 5 - 1 = 4.
        QCOMPARE(a.store->count(), 4);
        QStringList expected;
        for (int kept : {0, 1, 2, 3})
            expected.append(MirrorRecord::recordName(*records.at(kept).id));
        // `filesIn` sorts by name, and the random ids give names in no particular order, so the
        // expected list has to be sorted as well.
        expected.sort();
        QCOMPARE(filesIn(recordsPath()), expected);
        QCOMPARE(filesIn(incomingPath()), QStringList());

        QCOMPARE(b.run(CloudMirror::Activity::Import).succeeded, true);
        QCOMPARE(b.prompts(), a.prompts());
    }

    // `perRun` is the number of records the first import must bring in under that bound. It is 0
    // for the disk bound, which stops the import before the first record.
    void anImportStopsAtItsBoundsAndSaysSo_data()
    {
        QTest::addColumn<QString>("bound");
        QTest::addColumn<int>("perRun");
        QTest::newRow("records per run") << "records" << 4;
        QTest::newRow("bytes per run") << "bytes" << 3;
        QTest::newRow("free disk kept") << "disk" << 0;
    }

    void anImportStopsAtItsBoundsAndSaysSo()
    {
        QFETCH(QString, bound);
        QFETCH(int, perRun);
        const int total = 10;
        Device a;
        Device b;
        signInBoth(a, b);
        for (int i = 0; i < total; ++i)
            a.insert(QStringLiteral("question %1").arg(i, 2, 10, QLatin1Char('0')));
        QCOMPARE(a.run(CloudMirror::Activity::Export).succeeded, true);
        // One size stands for all ten records: the two-digit numbers keep prompts and answers
        // equally long, and ids and dates have a fixed width.
        const qint64 recordBytes = MirrorRecord::encode(a.store->fetchNewestFirst().first()).size();

        // One bound is set per row and the others keep their defaults. The byte bound leaves room
        // for three and a half records: with records of 200 bytes it is 3 * 200 + 100 = 700, so
        // three fit in 600 and a fourth would need 800.
        CloudMirror::ImportBounds bounds;
        if (bound == QLatin1String("records"))
            bounds.records = perRun;
        else if (bound == QLatin1String("bytes"))
            bounds.bytes = perRun * recordBytes + recordBytes / 2;
        else // more free space than this disk has
            bounds.freeDiskKept = std::numeric_limits<qint64>::max() / 2;
        b.mirror->setImportBounds(bounds);
        auto path = std::make_shared<FakeNetworkPath>();
        // Has to exist before the import runs, because it learns of the note from the events
        // posted during the run.
        SyncMonitor monitor(b.events, path, b.account);

        const MirroringEvent first = b.run(CloudMirror::Activity::Import);
        // Stopping at a bound counts as success; the note, not an error, tells that more is to
        // come.
        QVERIFY(first.succeeded);
        QCOMPARE(b.store->count(), perRun);
        QVERIFY(first.note.has_value());
        if (bound == QLatin1String("records")) {
            QCOMPARE(*first.note, QStringLiteral("Import stopped after 4 records; the rest "
                                                 "follows in the next sync."));
        } else if (bound == QLatin1String("bytes")) {
            // The middle of this text depends on the size of a record, so just its fixed beginning
            // and end are compared.
            QVERIFY2(
                first.note->startsWith(QStringLiteral("Import stopped after ")) &&
                    first.note->endsWith(QStringLiteral("; the rest follows in the next sync.")),
                qPrintable(*first.note));
        } else {
            QVERIFY2(first.note->startsWith(QStringLiteral("Import stopped to keep ")),
                     qPrintable(*first.note));
        }
        // The sync status carries it to the settings row.
        QTRY_COMPARE(monitor.importNote(), *first.note);
        QCOMPARE(monitor.importState().kind, SyncState::Kind::Succeeded);
        // Nothing the server has is sent back to it.
        QVERIFY(b.store->pendingChanges().isEmpty());

        if (bound == QLatin1String("disk"))
            b.mirror->setImportBounds({});
        // Later runs bring the rest, the newest first, and the last one has nothing to say.
        int runs = 0;
        // The counter keeps a stuck import from looping for ever. From 4 records it takes two more
        // runs at four per run (8, 10), and from 3 records three more at three per run (6, 9, 10).
        while (b.store->count() < total && runs++ < total) {
            const int before = b.store->count();
            const MirroringEvent next = b.run(CloudMirror::Activity::Import);
            QVERIFY(next.succeeded);
            QVERIFY(b.store->count() > before);
        }
        QCOMPARE(b.store->count(), total);
        QCOMPARE(b.prompts(), a.prompts());
        // With nothing left to fetch the run has no note, and that must also clear the earlier
        // note in the monitor.
        const MirroringEvent last = b.run(CloudMirror::Activity::Import);
        QVERIFY(!last.note);
        QTRY_COMPARE(monitor.importNote(), QString());
    }

    // Apart from B's engine being started once, no run is requested on B: each step changes one
    // condition and waits for the matching run to happen. A is driven by hand and serves as the
    // other device.
    void theScheduleFollowsTheAccountTheStoreAndTheNetwork()
    {
        Device a;
        Device b;
        signInBoth(a, b);
        a.insert(QStringLiteral("from a"));
        QCOMPARE(a.run(CloudMirror::Activity::Export).succeeded, true);

        auto path = std::make_shared<FakeNetworkPath>();
        // The monitor watches B's engine through its events.
        SyncMonitor monitor(b.events, path, b.account);
        // A short delay between a save and its export keeps the test quick. It is set before
        // `start`, so it already applies to the first save.
        b.mirror->setExportDelay(50);
        b.mirror->start(path);
        // The monitor and the mirror each start watching the same path.
        QCOMPARE(path->starts, 2);
        // At launch, with the account available: setup, then import.
        QTRY_COMPARE_WITH_TIMEOUT(b.store->count(), 1, 20'000);

        // Shortly after a local save: export.
        b.insert(QStringLiteral("from b"));
        QTRY_COMPARE_WITH_TIMEOUT(filesIn(recordsPath()).size(), 2, 20'000);
        QTRY_VERIFY_WITH_TIMEOUT(b.store->pendingChanges().isEmpty(), 20'000);

        // When the network comes back: import.
        a.insert(QStringLiteral("second from a"));
        QCOMPARE(a.run(CloudMirror::Activity::Export).succeeded, true);
        // Goes down first so that the following update is a real return of the network, which is
        // what triggers the import.
        path->update(false);
        path->update(true);
        QTRY_COMPARE_WITH_TIMEOUT(b.store->count(), 3, 20'000);
        // An unfinished run could still change the summary, so the engine has to be idle before
        // the status is compared.
        QTRY_VERIFY_WITH_TIMEOUT(!b.mirror->isBusy(), 20'000);

        QTRY_COMPARE(monitor.summaryStatus(), SyncSummaryStatus::succeeded);
        QCOMPARE(monitor.importState().kind, SyncState::Kind::Succeeded);

        // Every few minutes (shortened here): import again.
        a.insert(QStringLiteral("third from a"));
        QCOMPARE(a.run(CloudMirror::Activity::Export).succeeded, true);
        b.mirror->setImportInterval(100);
        QTRY_COMPARE_WITH_TIMEOUT(b.store->count(), 4, 20'000);
        // Restores the normal interval, so that repeated imports don't disturb the status and
        // event checks that follow.
        b.mirror->setImportInterval(CloudMirror::defaultImportIntervalMs);

        path->update(false);
        QTRY_COMPARE(monitor.summaryStatus(), SyncSummaryStatus::noNetwork);

        // Collects the successful ends in the order they were posted. The first two must be setup
        // and import, because an import needs the folders that setup creates.
        QList<MirroringEvent::Type> succeeded;
        for (const MirroringEvent &event : std::as_const(b.events->posted)) {
            if (event.endDate && event.succeeded)
                succeeded.append(event.type);
        }
        QCOMPARE(succeeded.value(0), MirroringEvent::Type::Setup);
        QCOMPARE(succeeded.value(1), MirroringEvent::Type::Import);
        QVERIFY(succeeded.count(MirroringEvent::Type::Import) >= 2);
        QVERIFY(succeeded.contains(MirroringEvent::Type::Export));
    }

    void aWrongPasswordIsRestricted()
    {
        Device a;
        // Signing in stores the credentials and succeeds even with a wrong password; the refusal
        // shows up when the account status is queried.
        QVERIFY(a.signIn(m_server.baseUrl(), m_server.user(), QStringLiteral("not-the-password")));
        std::optional<CloudAccount::StatusResult> result;
        a.account->accountStatus(this, [&](const CloudAccount::StatusResult &r) { result = r; });
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->status, CloudAccountStatus::Restricted);

        auto path = std::make_shared<FakeNetworkPath>();
        SyncMonitor monitor(a.events, path, a.account);
        // Reports a working network, so that the summary below can be put down to the account and
        // not to a missing connection.
        path->update(true);
        QTRY_COMPARE(monitor.iCloudAccountStatus(), CloudAccountStatus::Restricted);
        QCOMPARE(monitor.summaryStatus(), SyncSummaryStatus::accountNotAvailable);

        const MirroringEvent setup = a.run(CloudMirror::Activity::Setup);
        QVERIFY(!setup.succeeded);
        QVERIFY(setup.error.has_value());
    }

    void accountStatusAgainstTheServer()
    {
        Device a;
        std::optional<CloudAccount::StatusResult> result;
        auto query = [&] {
            // Clears the previous answer first. Without this the wait would end at once and the
            // checks would look at the status of the step before.
            result.reset();
            a.account->accountStatus(this,
                                     [&](const CloudAccount::StatusResult &r) { result = r; });
            return QTest::qWaitFor([&] { return result.has_value(); }, 20'000);
        };
        QVERIFY(query());
        QCOMPARE(result->status, CloudAccountStatus::NoAccount);

        QVERIFY(a.signIn(m_server.baseUrl(), m_server.user(), m_server.password()));
        QVERIFY(query());
        QCOMPARE(result->status, CloudAccountStatus::Available);
        QVERIFY(!result->error);

        m_server.stop();
        QVERIFY(query());
        // An unreachable server says nothing about the account, so the status stays undetermined
        // and carries an error, unlike the refusal of a wrong password.
        QCOMPARE(result->status, CloudAccountStatus::CouldNotDetermine);
        QVERIFY(result->error.has_value());
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));

        // A server that is not WebDAV: the root of this one denies everything.
        QUrl root = m_server.baseUrl();
        // Same server and credentials, different path: what makes an account available is the
        // WebDAV folder, not just a host that answers.
        root.setPath(QStringLiteral("/"));
        QVERIFY(a.signIn(root, m_server.user(), m_server.password()));
        QVERIFY(query());
        QVERIFY(result->status == CloudAccountStatus::Restricted ||
                result->status == CloudAccountStatus::CouldNotDetermine);
        QVERIFY(result->status != CloudAccountStatus::Available);
    }

    void hostileServerContentChangesNothing()
    {
        Device a;
        Device b;
        signInBoth(a, b);
        const OVQuestion good = a.insert(QStringLiteral("a real one"));
        QCOMPARE(a.run(CloudMirror::Activity::Export).succeeded, true);
        // Not exported, so B alone has it. If any of the odd deletion names below were accepted,
        // this record would disappear and the final comparison would fail.
        const OVQuestion local = b.insert(QStringLiteral("b's own"));

        const QString otherId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Builds a complete, well-formed record. Files made with it are wrong in one respect each,
        // such as name or size, so each case tests a single rule.
        auto record = [](const QString &id, const QString &response) {
            QJsonObject object{{"createdAt", "2026-03-01T09:00:00.000Z"},
                               {"id", id},
                               {"prompt", "injected"},
                               {"response", response}};
            return QJsonDocument(object).toJson(QJsonDocument::Compact);
        };
        const QString id1 = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString id2 = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString id3 = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString id4 = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString id5 = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // This name has no UUID, and the next one has a UUID but lacks the `.json` ending; both
        // hold an otherwise usable record.
        m_server.writeFile(QStringLiteral("Owlvana/records/not-a-uuid.json"), record(otherId, "x"));
        m_server.writeFile(QStringLiteral("Owlvana/records/") + otherId, record(otherId, "x"));
        // Three faulty bodies under proper names follow: JSON that breaks off, an answer of
        // 1'200'000 characters, and a record without a response.
        m_server.writeFile(QStringLiteral("Owlvana/records/") + id1 + QStringLiteral(".json"),
                           "{\"createdAt\": \"2026-03-01T09:00:00.000Z\", \"id\": ");
        m_server.writeFile(QStringLiteral("Owlvana/records/") + id2 + QStringLiteral(".json"),
                           record(id2, QString(1'200'000, QLatin1Char('a'))));
        m_server.writeFile(QStringLiteral("Owlvana/records/") + id3 + QStringLiteral(".json"),
                           "{\"createdAt\":\"2026-03-01T09:00:00.000Z\",\"id\":\"" + id3.toUtf8() +
                               "\",\"prompt\":\"no response\"}");
        // The name says id4 and the content id5, so accepting it would store a record under an id
        // that its file doesn't have. The next file has matching ids but an upper-case name, which
        // is not the form `recordName` writes.
        m_server.writeFile(QStringLiteral("Owlvana/records/") + id4 + QStringLiteral(".json"),
                           record(id5, "named for another id"));
        m_server.writeFile(QStringLiteral("Owlvana/records/") + id5.toUpper() +
                               QStringLiteral(".json"),
                           record(id5, "upper-case name"));
        // Deletions with names that are not a UUID, one of them naming B's own record.
        m_server.writeFile(QStringLiteral("Owlvana/deleted/not-a-uuid"), "{}");
        // `toString()` without a format puts braces around the id, and the next name carries the
        // `.json` ending of a record. Neither is the form of a tombstone, though both contain the
        // id of a record B really has.
        m_server.writeFile(QStringLiteral("Owlvana/deleted/") + local.id->toString(), "{}");
        m_server.writeFile(QStringLiteral("Owlvana/deleted/") + MirrorRecord::recordName(*local.id),
                           "{}");

        QSignalSpy changed(b.store.get(), &PersistenceController::questionsChanged);
        QCOMPARE(b.run(CloudMirror::Activity::Import).succeeded, true);
        QCOMPARE(b.prompts(), (QStringList{"a real one", "b's own"}));
        // One signal for the one real record: the rejected files must not even cause a refresh of
        // open lists.
        QCOMPARE(changed.count(), 1); // only the real record came in
        QVERIFY(b.store->containsRecord(*good.id));
        // A second import meets the same files again and must come to the same result, without
        // failing on them.
        QCOMPARE(b.run(CloudMirror::Activity::Import).succeeded, true);
        QCOMPARE(b.store->count(), 2);
    }
};

// Runs the tests with a QCoreApplication: there is an event loop for sockets, timers and signals,
// but no display is needed. The include that follows supplies the meta-object code, which a
// Q_OBJECT class declared in a .cpp file requires.
QTEST_GUILESS_MAIN(TestCloudMirror)
#include "tst_cloud_mirror.moc"
