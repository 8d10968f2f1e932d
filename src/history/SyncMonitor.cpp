/*
 * Folds mirroring events, network path and account status into a few fields and derives one status
 * from them on demand. The source signals are connected directly, so their lambdas run on the
 * emitting thread and only queue work to the monitor's own thread, where apply(),
 * setNetworkAvailable() and the account reply write the fields. The fields have no lock, so they
 * must be read on that thread too. Each observable change emits its own signal and then changed(),
 * which makes QML ask for the derived values again.
 */
#include "history/SyncMonitor.h"

#include "platform/NetworkPath.h"
#include "platform/Services.h"

#include <QCoreApplication>
#include <QQmlEngine>

QString symbolName(SyncSummaryStatus status)
{
    switch (status) {
    case SyncSummaryStatus::noNetwork:
        return QStringLiteral("bolt.horizontal.icloud");
    case SyncSummaryStatus::accountNotAvailable:
        return QStringLiteral("lock.icloud");
    case SyncSummaryStatus::error:
        return QStringLiteral("exclamationmark.icloud");
    case SyncSummaryStatus::notSyncing:
        return QStringLiteral("xmark.icloud");
    case SyncSummaryStatus::notStarted:
        return QStringLiteral("bolt.horizontal.icloud");
    case SyncSummaryStatus::inProgress:
        return QStringLiteral("arrow.clockwise.icloud");
    case SyncSummaryStatus::succeeded:
        return QStringLiteral("icloud");
    case SyncSummaryStatus::unknown:
        return QStringLiteral("icloud.slash");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new status lacks a case.
    return QStringLiteral("icloud.slash");
}

SyncMonitor::SyncMonitor(std::shared_ptr<MirroringEvents> events, std::shared_ptr<NetworkPath> path,
                         std::shared_ptr<CloudAccount> account, QObject *parent)
    : QObject(parent), m_events(std::move(events)), m_path(std::move(path)),
      m_account(std::move(account))
{
    // 1. Mirroring events: copied on the posting thread, applied on the main thread.
    m_disposables.append(connect(
        m_events.get(), &MirroringEvents::eventChanged, this,
        [this](const QVariantMap &userInfo) {
            const std::optional<MirroringEvent> event = MirroringEvents::eventFrom(userInfo);
            if (!event)
                return;
            const SyncEvent copy = SyncEvent::from(*event);
            QMetaObject::invokeMethod(
                this, [this, copy] { apply(copy); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection));

    // 2. The network path.
    connect(
        m_path.get(), &NetworkPath::pathUpdated, this,
        [this](bool satisfied) {
            QMetaObject::invokeMethod(
                this, [this, satisfied] { setNetworkAvailable(satisfied); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    // Started after the connection is made, so that the first path report finds a listener.
    m_path->start();

    // 3. The account status, once now.
    queryAccountStatus();

    // 4. Account changes, a burst within the debounce interval of each other counting once.
    m_accountDebounce.setSingleShot(true);
    m_accountDebounce.setInterval(defaultAccountChangeDebounceMs);
    connect(&m_accountDebounce, &QTimer::timeout, this, &SyncMonitor::queryAccountStatus);
    m_disposables.append(connect(
        m_account.get(), &CloudAccount::accountChanged, this,
        [this] {
            // A QTimer must be started on its own thread, hence the queued call. start() on a
            // running timer restarts it: changes at 0, 300 and 600 ms lead to one query at 1100
            // ms.
            QMetaObject::invokeMethod(
                this, [this] { m_accountDebounce.start(); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection));
}

SyncMonitor::~SyncMonitor() = default;

SyncMonitor &SyncMonitor::shared()
{
    // Built once by the first caller; concurrent first callers wait for it.
    static SyncMonitor *monitor = [] {
        auto *created =
            new SyncMonitor(Services::shared<MirroringEvents>(), Services::shared<NetworkPath>(),
                            Services::shared<CloudAccount>());
        // Lives as long as the application object.
        if (auto *app = QCoreApplication::instance(); app && app->thread() == created->thread())
            created->setParent(app);
        return created;
    }();
    return *monitor;
}

SyncMonitor *SyncMonitor::create(QQmlEngine *, QJSEngine *)
{
    SyncMonitor *monitor = &shared();
    QJSEngine::setObjectOwnership(monitor, QJSEngine::CppOwnership);
    return monitor;
}

void SyncMonitor::queryAccountStatus()
{
    m_account->accountStatus(this, [this](const CloudAccount::StatusResult &result) {
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                // A failed query leaves the last known status in place, so summaryStatus() goes on
                // using it; if none was ever received, it stays unknown.
                if (result.error) {
                    m_accountStatusError = result.error;
                    Q_EMIT iCloudAccountStatusUpdateErrorChanged();
                    Q_EMIT changed();
                    return;
                }
                if (m_accountStatus == result.status)
                    return;
                m_accountStatus = result.status;
                Q_EMIT iCloudAccountStatusChanged();
                Q_EMIT changed();
            },
            Qt::QueuedConnection);
    });
}

void SyncMonitor::setNetworkAvailable(bool available)
{
    // An empty optional equals neither true nor false, so the first report is announced even when
    // it is false.
    if (m_networkAvailable == available)
        return;
    m_networkAvailable = available;
    Q_EMIT networkAvailableChanged();
    Q_EMIT changed();
}

void SyncMonitor::setState(SyncState &field, const SyncState &state, void (SyncMonitor::*notify)())
{
    // The comparison covers times and texts as well as the kind, so a repeated identical event
    // emits nothing.
    if (field == state)
        return;
    field = state;
    Q_EMIT(this->*notify)();
    Q_EMIT changed();
}

void SyncMonitor::apply(const SyncEvent &event)
{
    // The dates decide the state: a start alone is in progress, whatever the succeeded flag says;
    // both dates make it succeeded or failed; without a start it counts as not started.
    SyncState state;
    if (event.startDate && !event.endDate)
        state = SyncState::inProgress(*event.startDate);
    else if (event.startDate && event.endDate)
        state = event.succeeded ? SyncState::succeeded(*event.startDate, *event.endDate, event.note)
                                : SyncState::failed(*event.startDate, *event.endDate, event.error);
    else
        state = SyncState::notStarted();

    switch (event.type) {
    case SyncEvent::Type::Setup:
        setState(m_setupState, state, &SyncMonitor::setupStateChanged);
        break;
    case SyncEvent::Type::Import:
        setState(m_importState, state, &SyncMonitor::importStateChanged);
        break;
    case SyncEvent::Type::Export:
        setState(m_exportState, state, &SyncMonitor::exportStateChanged);
        break;
    }

    // Kept apart from the activity states: a later success replaces the failed state but leaves
    // lastError as it was.
    if (event.error) {
        m_lastError = event.error;
        Q_EMIT lastErrorChanged();
        Q_EMIT changed();
    }
}

std::optional<QString> SyncMonitor::error(const SyncState &activity) const
{
    // An unknown network counts as not available here. A failure that carried no text yields
    // nothing either, so it does not show up in syncError().
    if (activity.kind == SyncState::Kind::Failed && activity.error && m_networkAvailable == true)
        return activity.error;
    return std::nullopt;
}

std::optional<QString> SyncMonitor::syncError() const
{
    // With several failures, setup's error wins over import's, and import's over export's.
    for (const SyncState *state : {&m_setupState, &m_importState, &m_exportState}) {
        if (auto found = error(*state))
            return found;
    }
    return std::nullopt;
}

bool SyncMonitor::readyToSync() const
{
    return m_accountStatus == CloudAccountStatus::Available && m_networkAvailable == true &&
           !syncError() && m_setupState.kind == SyncState::Kind::Succeeded;
}

SyncSummaryStatus SyncMonitor::summaryStatus() const
{
    using Kind = SyncState::Kind;
    // Only a network known to be down matches; an unknown one falls through. The account rule
    // below is stricter: an unknown account status counts as not available.
    if (m_networkAvailable == false)
        return SyncSummaryStatus::noNetwork;
    if (m_accountStatus != CloudAccountStatus::Available)
        return SyncSummaryStatus::accountNotAvailable;
    if (syncError())
        return SyncSummaryStatus::error;
    // Has to come before the in-progress rule: with setup succeeded, no import yet and an export
    // running, the result is notSyncing.
    if (m_importState.kind == Kind::NotStarted && readyToSync())
        return SyncSummaryStatus::notSyncing;
    if (m_importState.kind == Kind::NotStarted && m_exportState.kind == Kind::NotStarted &&
        m_setupState.kind == Kind::NotStarted)
        return SyncSummaryStatus::notStarted;
    if (m_setupState.kind == Kind::InProgress || m_importState.kind == Kind::InProgress ||
        m_exportState.kind == Kind::InProgress)
        return SyncSummaryStatus::inProgress;
    if (m_importState.kind == Kind::Succeeded && m_exportState.kind == Kind::Succeeded)
        return SyncSummaryStatus::succeeded;
    // Left over are mixed states, such as import succeeded with export not started, or a failure
    // without error text.
    return SyncSummaryStatus::unknown;
}

QVariant SyncMonitor::networkAvailableValue() const
{
    // An invalid QVariant keeps "not known yet" distinct from a known false.
    return m_networkAvailable ? QVariant(*m_networkAvailable) : QVariant();
}

QVariant SyncMonitor::iCloudAccountStatusValue() const
{
    return m_accountStatus ? QVariant(static_cast<int>(*m_accountStatus)) : QVariant();
}
