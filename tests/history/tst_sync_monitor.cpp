/*
 * Drives a SyncMonitor through fake mirroring events, a fake network path and a fake cloud
 * account, and checks the states, errors and summary it derives from them. Account and network
 * answers reach the monitor through the event loop, so tests wait for them with the QTRY_ macros;
 * events handed to apply() take effect before it returns and are compared at once. The table tests
 * describe their inputs as short names, which two helpers turn into events and network states. Two
 * tests do without the harness: one runs the real system network path, the other installs fakes as
 * services and checks the shared instance.
 */
#include "fakes/FakeCloudAccount.h"
#include "fakes/FakeMirroringEvents.h"
#include "fakes/FakeNetworkPath.h"
#include "fakes/TestEnvironment.h"
#include "history/SyncMonitor.h"
#include "platform/NetworkPath.h"

#include <QNetworkInformation>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

// Builds states from short names in the tables: none, progress, ok, fail (no error),
// failErr (with an error).
namespace {

// Fixed UTC times let expected states be compared exactly, whatever the time zone of the machine.
// The end is 09:00:05, five seconds after the start.
const QDateTime t0 = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
const QDateTime t1 = t0.addSecs(5);

// An empty result means the caller applies nothing, so that transfer keeps its initial state. Any
// name other than none, progress and ok ends up as a failure, so a misspelt name in a table
// behaves like fail.
std::optional<SyncEvent> eventFor(SyncEvent::Type type, const QString &name)
{
    if (name == QLatin1String("none"))
        return std::nullopt;
    SyncEvent event;
    event.type = type;
    event.startDate = t0;
    // A start without an end is what makes an event count as running.
    if (name == QLatin1String("progress"))
        return event;
    event.endDate = t1;
    // For example, failErr gives t0, t1, not succeeded and the error text, while fail gives the
    // same event with no text. The summary treats the two differently.
    event.succeeded = name == QLatin1String("ok");
    if (name == QLatin1String("failErr"))
        event.error = QStringLiteral("The server answered 500.");
    return event;
}

// The tables write "unknown" for the empty case. The caller then sends no update at all, which
// leaves the monitor in its initial state of not knowing the network.
std::optional<bool> networkFrom(const QString &name)
{
    if (name == QLatin1String("up"))
        return true;
    if (name == QLatin1String("down"))
        return false;
    return std::nullopt;
}

// The test and the monitor share the fakes, so a test can change an answer or read a call count
// after the monitor is built. The monitor is declared last and therefore destroyed first, while
// the harness still holds the fakes.
struct Harness {
    std::shared_ptr<FakeMirroringEvents> events = std::make_shared<FakeMirroringEvents>();
    std::shared_ptr<FakeNetworkPath> path = std::make_shared<FakeNetworkPath>();
    std::shared_ptr<FakeCloudAccount> account = std::make_shared<FakeCloudAccount>();
    std::unique_ptr<SyncMonitor> monitor;

    // An empty status stands for an account query that fails. The answer has to be in place before
    // the monitor is created, because the monitor sends its first query without being asked.
    explicit Harness(std::optional<CloudAccountStatus> status)
    {
        // The second member is the query's error: empty for a real answer, set for a failed one.
        if (status)
            account->status = {*status, std::nullopt};
        else
            account->status = {CloudAccountStatus::CouldNotDetermine, QStringLiteral("offline")};
        monitor = std::make_unique<SyncMonitor>(events, path, account);
    }
};

} // namespace

class TestSyncMonitor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this before each test function and again for each data row, so the rows of a
    // table don't inherit the environment of the row before.
    void init() { TestEnvironment::reset(); }

    void startsUnknownAndListens()
    {
        Harness h(CloudAccountStatus::Available);
        // The monitor starts the path while it is being constructed; no event loop has run yet.
        QCOMPARE(h.path->starts, 1);
        // These plain comparisons hold because nothing has been delivered since construction. A
        // wait placed before them would let the account answer in.
        QCOMPARE(h.monitor->networkAvailable(), std::nullopt);
        QCOMPARE(h.monitor->iCloudAccountStatus(), std::nullopt);
        // Before the first account answer the account counts as not available.
        QCOMPARE(h.monitor->summaryStatus(), SyncSummaryStatus::accountNotAvailable);
        QTRY_COMPARE(h.monitor->iCloudAccountStatus(), CloudAccountStatus::Available);
        QCOMPARE(h.account->statusQueries, 1);
    }

    // The rows follow the order of precedence: the first rule that matches decides. Many rows also
    // satisfy a later rule, to show that the earlier one wins; "no network, all succeeded" would
    // be succeeded by rule 7 if the network were up.
    void summary_data()
    {
        QTest::addColumn<QString>("network");
        // The column is a plain int so that it can carry -1 beside the enum values.
        QTest::addColumn<int>("account"); // -1: the query failed, status unknown
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("import");
        QTest::addColumn<QString>("exportState");
        QTest::addColumn<SyncSummaryStatus>("expected");
        const int available = int(CloudAccountStatus::Available);
        using S = SyncSummaryStatus;

        // 1. A known, unavailable network wins over everything.
        QTest::newRow("no network, all succeeded") << "down" << available << "ok"
                                                   << "ok"
                                                   << "ok" << S::noNetwork;
        // The same transfers with the network up give error, as in "import failed with error"
        // below.
        QTest::newRow("no network, failure with error") << "down" << available << "ok"
                                                        << "failErr"
                                                        << "ok" << S::noNetwork;
        QTest::newRow("no network, no account")
            << "down" << int(CloudAccountStatus::NoAccount) << "none"
            << "none"
            << "none" << S::noNetwork;
        // 2. Any account status but available, and an unknown one.
        QTest::newRow("no account, network unknown")
            << "unknown" << int(CloudAccountStatus::NoAccount) << "ok"
            << "ok"
            << "ok" << S::accountNotAvailable;
        QTest::newRow("restricted") << "up" << int(CloudAccountStatus::Restricted) << "ok"
                                    << "ok"
                                    << "ok" << S::accountNotAvailable;
        // Here the query succeeds and its answer is CouldNotDetermine. In "account unknown" the
        // query itself fails and the monitor has no status; both lead to the same summary.
        QTest::newRow("could not determine")
            << "up" << int(CloudAccountStatus::CouldNotDetermine) << "ok"
            << "ok"
            << "ok" << S::accountNotAvailable;
        // With an available account these empty states would give notStarted, so the account is
        // looked at before the transfers.
        QTest::newRow("temporarily unavailable")
            << "up" << int(CloudAccountStatus::TemporarilyUnavailable) << "none"
            << "none"
            << "none" << S::accountNotAvailable;
        QTest::newRow("account unknown") << "up" << -1 << "ok"
                                         << "ok"
                                         << "ok" << S::accountNotAvailable;
        // With an available account this setup failure would be an error.
        QTest::newRow("account before network on error")
            << "up" << int(CloudAccountStatus::Restricted) << "failErr"
            << "none"
            << "none" << S::accountNotAvailable;
        // 3. A failure with an error counts only while the network is known to be up.
        QTest::newRow("import failed with error") << "up" << available << "ok"
                                                  << "failErr"
                                                  << "ok" << S::error;
        QTest::newRow("setup failed with error") << "up" << available << "failErr"
                                                 << "none"
                                                 << "none" << S::error;
        // A failure with an error also outranks a transfer that is still running.
        QTest::newRow("export failed with error, import in progress") << "up" << available << "ok"
                                                                      << "progress"
                                                                      << "failErr" << S::error;
        // Without a known network the failure is not reported as an error. Nothing is running and
        // the import did not succeed either, so no other rule matches and the result is unknown.
        QTest::newRow("import failed, network unknown") << "unknown" << available << "ok"
                                                        << "failErr"
                                                        << "ok" << S::unknown;
        // The failure is passed over as in the row above, but now the running export matches rule
        // 6.
        QTest::newRow("import failed, network unknown, export running")
            << "unknown" << available << "ok"
            << "failErr"
            << "progress" << S::inProgress;
        // The network is up, yet with no error text rule 3 does not apply.
        QTest::newRow("failure without error") << "up" << available << "ok"
                                               << "fail"
                                               << "ok" << S::unknown;
        // 4. Ready to sync but no import yet.
        QTest::newRow("setup done, no import") << "up" << available << "ok"
                                               << "none"
                                               << "none" << S::notSyncing;
        // Rule 4 asks about the import alone; a finished export does not change the outcome.
        QTest::newRow("setup done, export done, no import") << "up" << available << "ok"
                                                            << "none"
                                                            << "ok" << S::notSyncing;
        // Being ready to sync takes a network known to be up. Rule 4 therefore fails, and the
        // finished setup rules out "nothing seen".
        QTest::newRow("setup done, no import, network unknown") << "unknown" << available << "ok"
                                                                << "none"
                                                                << "none" << S::unknown;
        // 5. Nothing seen at all.
        QTest::newRow("nothing seen") << "up" << available << "none"
                                      << "none"
                                      << "none" << S::notStarted;
        // Unlike rule 4, this rule does not need a known network.
        QTest::newRow("nothing seen, network unknown") << "unknown" << available << "none"
                                                       << "none"
                                                       << "none" << S::notStarted;
        // 6. Something running.
        QTest::newRow("setup running") << "up" << available << "progress"
                                       << "none"
                                       << "none" << S::inProgress;
        QTest::newRow("export running, import succeeded") << "up" << available << "ok"
                                                          << "ok"
                                                          << "progress" << S::inProgress;
        QTest::newRow("import running") << "up" << available << "ok"
                                        << "progress"
                                        << "ok" << S::inProgress;
        // 7. Both transfers succeeded.
        QTest::newRow("all succeeded") << "up" << available << "ok"
                                       << "ok"
                                       << "ok" << S::succeeded;
        // Rule 7 looks at import and export and does not require a setup event.
        QTest::newRow("transfers succeeded, setup never seen") << "up" << available << "none"
                                                               << "ok"
                                                               << "ok" << S::succeeded;
        // 8. Anything else.
        QTest::newRow("import succeeded, no export") << "up" << available << "ok"
                                                     << "ok"
                                                     << "none" << S::unknown;
        // A failed setup is not ready to sync, so rule 4 fails, but it has been seen, so rule 5
        // fails too.
        QTest::newRow("setup failed without error, no import") << "up" << available << "fail"
                                                               << "none"
                                                               << "none" << S::unknown;
    }

    void summary()
    {
        QFETCH(QString, network);
        QFETCH(int, account);
        QFETCH(QString, setup);
        QFETCH(QString, import);
        QFETCH(QString, exportState);
        QFETCH(SyncSummaryStatus, expected);

        // Account first, then network, then events: each input has settled before the next is
        // given, and the summary is read once at the end.
        Harness h(account < 0 ? std::nullopt
                              : std::optional(static_cast<CloudAccountStatus>(account)));
        // Until the account answer arrives the summary is accountNotAvailable whatever else is
        // set. A failed query leaves the status empty, so its error is the only sign that it has
        // finished.
        if (account < 0)
            QTRY_VERIFY(h.monitor->iCloudAccountStatusUpdateError().has_value());
        else
            QTRY_COMPARE(h.monitor->iCloudAccountStatus(),
                         static_cast<CloudAccountStatus>(account));
        if (auto available = networkFrom(network)) {
            h.path->update(*available);
            QTRY_COMPARE(h.monitor->networkAvailable(), available);
        }
        // States named none are skipped, so that transfer looks as if no event had ever come.
        for (auto [type, name] :
             {std::pair{SyncEvent::Type::Setup, setup}, std::pair{SyncEvent::Type::Import, import},
              std::pair{SyncEvent::Type::Export, exportState}}) {
            if (auto event = eventFor(type, name))
                h.monitor->apply(*event);
        }
        QCOMPARE(h.monitor->summaryStatus(), expected);
        // The same values read by property name, as a binding would, must agree with the C++
        // getter.
        QCOMPARE(h.monitor->property("summaryStatus").toInt(), int(expected));
        QCOMPARE(h.monitor->property("summarySymbolName").toString(), symbolName(expected));
    }

    void readyToSync()
    {
        Harness h(CloudAccountStatus::Available);
        QTRY_COMPARE(h.monitor->iCloudAccountStatus(), CloudAccountStatus::Available);
        h.monitor->apply(*eventFor(SyncEvent::Type::Setup, QStringLiteral("ok")));
        QVERIFY(!h.monitor->readyToSync()); // network still unknown
        h.path->update(true);
        QTRY_VERIFY(h.monitor->readyToSync());
        // Setup is still done and the network still up; the export's error alone ends readiness.
        h.monitor->apply(*eventFor(SyncEvent::Type::Export, QStringLiteral("failErr")));
        QVERIFY(!h.monitor->readyToSync());
        QCOMPARE(h.monitor->syncError(), QStringLiteral("The server answered 500."));
    }

    // The failures arrive from lowest to highest precedence, and none is cleared on the way: the
    // export's text shows until the import fails, and the import's until setup fails.
    void syncErrorTakesSetupThenImportThenExport()
    {
        Harness h(CloudAccountStatus::Available);
        h.path->update(true);
        QTRY_COMPARE(h.monitor->networkAvailable(), true);
        auto failed = [](SyncEvent::Type type, const QString &error) {
            SyncEvent event{type, t0, t1, false, error};
            return event;
        };
        h.monitor->apply(failed(SyncEvent::Type::Export, QStringLiteral("export")));
        QCOMPARE(h.monitor->syncError(), QStringLiteral("export"));
        h.monitor->apply(failed(SyncEvent::Type::Import, QStringLiteral("import")));
        QCOMPARE(h.monitor->syncError(), QStringLiteral("import"));
        h.monitor->apply(failed(SyncEvent::Type::Setup, QStringLiteral("setup")));
        QCOMPARE(h.monitor->syncError(), QStringLiteral("setup"));
        h.path->update(false);
        QTRY_COMPARE(h.monitor->networkAvailable(), false);
        // All three states are still failed, but with the network down their errors are withheld.
        // error() applies the same condition to a single state.
        QCOMPARE(h.monitor->syncError(), std::nullopt);
        QCOMPARE(h.monitor->error(h.monitor->setupState()), std::nullopt);
    }

    // The start date decides whether there is a state at all, the end date whether it is finished,
    // and the success flag which way it finished.
    void applyEvent_data()
    {
        QTest::addColumn<bool>("hasStart");
        QTest::addColumn<bool>("hasEnd");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<bool>("hasError");
        QTest::addColumn<SyncState>("expected");
        QTest::newRow("start only") << true << false << false << false << SyncState::inProgress(t0);
        QTest::newRow("both, success")
            << true << true << true << false << SyncState::succeeded(t0, t1);
        QTest::newRow("both, failure with error")
            << true << true << false << true << SyncState::failed(t0, t1, QStringLiteral("boom"));
        QTest::newRow("both, failure without error")
            << true << true << false << false << SyncState::failed(t0, t1, std::nullopt);
        QTest::newRow("no start") << false << false << false << false << SyncState::notStarted();
        // The end and the success flag count for nothing without a start: the result is
        // notStarted, not succeeded.
        QTest::newRow("end without start")
            << false << true << true << false << SyncState::notStarted();
    }

    void applyEvent()
    {
        QFETCH(bool, hasStart);
        QFETCH(bool, hasEnd);
        QFETCH(bool, succeeded);
        QFETCH(bool, hasError);
        QFETCH(SyncState, expected);
        Harness h(CloudAccountStatus::Available);
        // Start from a different state, so the event visibly replaces it.
        h.monitor->apply(SyncEvent{SyncEvent::Type::Import, t1, std::nullopt, false, std::nullopt});
        // Each type gets the same event and must reach the same state. The import is already in
        // progress since t1, so "start only" has to move it to t0, and "no start" has to take it
        // back to notStarted.
        for (auto type :
             {SyncEvent::Type::Setup, SyncEvent::Type::Import, SyncEvent::Type::Export}) {
            SyncEvent event;
            event.type = type;
            if (hasStart)
                event.startDate = t0;
            if (hasEnd)
                event.endDate = t1;
            event.succeeded = succeeded;
            if (hasError)
                event.error = QStringLiteral("boom");
            h.monitor->apply(event);
        }
        QCOMPARE(h.monitor->setupState(), expected);
        QCOMPARE(h.monitor->importState(), expected);
        QCOMPARE(h.monitor->exportState(), expected);
        // Only an event that carries an error sets the last error; a failure without one leaves it
        // empty.
        QCOMPARE(h.monitor->lastError().has_value(), hasError);
    }

    void lastErrorIsNeverCleared()
    {
        Harness h(CloudAccountStatus::Available);
        h.monitor->apply(
            SyncEvent{SyncEvent::Type::Export, t0, t1, false, QStringLiteral("first")});
        // The success replaces the whole export state, but the error of the earlier failure
        // remains readable.
        h.monitor->apply(SyncEvent{SyncEvent::Type::Export, t0, t1, true, std::nullopt});
        QCOMPARE(h.monitor->exportState(), SyncState::succeeded(t0, t1));
        QCOMPARE(h.monitor->lastError(), QStringLiteral("first"));
    }

    void notificationsFromAnyThreadAreAppliedOnTheMainThread()
    {
        Harness h(CloudAccountStatus::Available);
        QSignalSpy importChanged(h.monitor.get(), &SyncMonitor::importStateChanged);
        QThread *emittingThread = nullptr;
        // A direct connection runs the lambda in whichever thread emits, so it records that
        // thread. A queued one would run it in the receiver's thread and hide the difference.
        connect(
            h.monitor.get(), &SyncMonitor::importStateChanged, this,
            [&] { emittingThread = QThread::currentThread(); }, Qt::DirectConnection);

        std::unique_ptr<QThread> worker(QThread::create([&] {
            h.events->postNotification({{QStringLiteral("other"), 1}}); // no event: ignored
            // The key is the right one, but its value is a number.
            h.events->postNotification(
                {{QLatin1String(MirroringEvents::eventKey), 42}}); // not an event
            h.events->post(MirroringEvent{MirroringEvent::Type::Import, t0, std::nullopt, false,
                                          std::nullopt});
        }));
        worker->start();
        // wait() blocks this thread without running its event loop, so the posted event is applied
        // only in the QTRY_COMPARE that follows.
        QVERIFY(worker->wait(5000));
        // Three notifications were posted, and only the last may cause a signal.
        QTRY_COMPARE(importChanged.count(), 1);
        QCOMPARE(emittingThread, QThread::currentThread());
        QCOMPARE(h.monitor->importState(), SyncState::inProgress(t0));
        QCOMPARE(h.monitor->setupState(), SyncState::notStarted());
    }

    void failedAccountQueryKeepsTheLastStatus()
    {
        Harness h(CloudAccountStatus::Available);
        QTRY_COMPARE(h.monitor->iCloudAccountStatus(), CloudAccountStatus::Available);
        // A short interval, so that each change below is queried again almost at once.
        h.monitor->setAccountChangeDebounce(10);
        h.account->status = {CloudAccountStatus::CouldNotDetermine,
                             QStringLiteral("secret service down")};
        h.account->notifyChanged();
        // The status is not expected to change, so the test waits for the error to know that the
        // second query is over.
        QTRY_COMPARE(h.monitor->iCloudAccountStatusUpdateError(),
                     QStringLiteral("secret service down"));
        // The failed answer carries CouldNotDetermine, which must not overwrite the known status.
        QCOMPARE(h.monitor->iCloudAccountStatus(), CloudAccountStatus::Available);
        h.account->status = {CloudAccountStatus::Restricted, std::nullopt};
        h.account->notifyChanged();
        QTRY_COMPARE(h.monitor->iCloudAccountStatus(), CloudAccountStatus::Restricted);
    }

    void accountChangesAreDebounced()
    {
        Harness h(CloudAccountStatus::Available);
        // The initial query has to be counted and answered first, so that the burst starts from
        // exactly one.
        QTRY_COMPARE(h.account->statusQueries, 1);
        QTRY_COMPARE(h.monitor->iCloudAccountStatus(), CloudAccountStatus::Available);
        h.account->status = {CloudAccountStatus::NoAccount, std::nullopt};
        // Five notifications spread over 0.3 s.
        QElapsedTimer burst;
        burst.start();
        // Five notifications with four gaps of 75 ms make 300 ms; there is no wait after the last.
        for (int i = 0; i < 5; ++i) {
            h.account->notifyChanged();
            if (i < 4)
                QTest::qWait(75);
        }
        // Once the burst lasts as long as the interval, a query in the middle of it would be
        // legitimate and the count below would prove nothing. The test is then skipped rather than
        // failed.
        if (burst.elapsed() >= SyncMonitor::defaultAccountChangeDebounceMs)
            QSKIP("The machine was too busy to send the burst within the debounce interval.");
        QTRY_COMPARE(h.monitor->iCloudAccountStatus(), CloudAccountStatus::NoAccount);
        // One query from the start and one for the whole burst.
        QCOMPARE(h.account->statusQueries, 2);
        // Nothing is still pending: a further wait changes nothing.
        QTest::qWait(SyncMonitor::defaultAccountChangeDebounceMs + 200);
        QCOMPARE(h.account->statusQueries, 2);
    }

    void theSystemPathReportsWhatItKnows()
    {
        // NetworkManager is usually absent here: the glib backend stands in; with no
        // backend at all the path stays unknown and nothing is reported.
        SystemNetworkPath path;
        QSignalSpy updates(&path, &NetworkPath::pathUpdated);
        path.start();
        // instance() is null while no backend is loaded, so it is read after start() and checked
        // before use.
        auto *information = QNetworkInformation::instance();
        const bool known = information && information->reachability() !=
                                              QNetworkInformation::Reachability::Unknown;
        qInfo() << "backend:" << SystemNetworkPath::backendName() << "known:" << known;
        if (known) {
            QTRY_COMPARE(updates.count(), 1);
            // Every reachability except Disconnected counts as available, so a merely local
            // network is reported as true.
            QCOMPARE(updates.at(0).at(0).toBool(),
                     information->reachability() !=
                         QNetworkInformation::Reachability::Disconnected);
            // A second listener starting the same path hears the current state too.
            path.start();
            QTRY_COMPARE(updates.count(), 2);
        } else {
            // Gives a late report time to show up before the count is checked.
            QTest::qWait(100);
            QCOMPARE(updates.count(), 0);
        }
    }

    void sharedIsOneInstance()
    {
        auto account = std::make_shared<FakeCloudAccount>();
        // The services have to be installed before the first call to shared(), which builds the
        // monitor from them.
        Services::install<CloudAccount>(account);
        Services::install<NetworkPath>(std::make_shared<FakeNetworkPath>());
        Services::install<MirroringEvents>(std::make_shared<FakeMirroringEvents>());
        SyncMonitor &first = SyncMonitor::shared();
        QCOMPARE(&SyncMonitor::shared(), &first);
        // create() hands out the shared instance too, and does so with null arguments.
        QCOMPARE(SyncMonitor::create(nullptr, nullptr), &first);
        // Three accesses, one query: the monitor was built once. No wait is needed, because the
        // query is sent while the monitor is being built and only its answer comes later.
        QCOMPARE(account->statusQueries, 1);
    }
};

// The tests need an event loop for queued deliveries but no display, so a core application is
// enough.
QTEST_GUILESS_MAIN(TestSyncMonitor)
#include "tst_sync_monitor.moc"
