#pragma once

#include "platform/CloudAccount.h"
#include "platform/MirroringEvents.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class NetworkPath;
class QJSEngine;
class QQmlEngine;

// The state of one mirroring activity (setup, import or export).
struct SyncState {
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(QDateTime started MEMBER started)
    Q_PROPERTY(QDateTime ended MEMBER ended)
    Q_PROPERTY(bool hasError READ hasError)
    Q_PROPERTY(QString error READ errorText)
    Q_PROPERTY(QString note READ noteText)
public:
    enum class Kind { NotStarted, InProgress, Succeeded, Failed };
    Q_ENUM(Kind)

    Kind kind = Kind::NotStarted;
    QDateTime started;            // in progress, succeeded, failed
    QDateTime ended;              // succeeded, failed
    std::optional<QString> error; // failed only, and only when the failure carried one
    std::optional<QString> note;  // ended early at a limit: what was left for the next run

    static SyncState notStarted() { return {}; }
    static SyncState inProgress(const QDateTime &started)
    {
        return {Kind::InProgress, started, {}, {}, {}};
    }
    static SyncState succeeded(const QDateTime &started, const QDateTime &ended,
                               std::optional<QString> note = std::nullopt)
    {
        return {Kind::Succeeded, started, ended, {}, std::move(note)};
    }
    static SyncState failed(const QDateTime &started, const QDateTime &ended,
                            std::optional<QString> error)
    {
        return {Kind::Failed, started, ended, std::move(error), {}};
    }

    bool hasError() const { return error.has_value(); }
    QString errorText() const { return error.value_or(QString()); }
    QString noteText() const { return note.value_or(QString()); }
    bool operator==(const SyncState &other) const = default;
};

// The app's copy of one mirroring event.
struct SyncEvent {
    using Type = MirroringEvent::Type;
    Type type = Type::Setup;
    std::optional<QDateTime> startDate;
    std::optional<QDateTime> endDate;
    bool succeeded = false;
    std::optional<QString> error;
    std::optional<QString> note;

    static SyncEvent from(const MirroringEvent &event)
    {
        return {event.type,      event.startDate, event.endDate,
                event.succeeded, event.error,     event.note};
    }
};

// The condensed status, in the order its rules are tried.
enum class SyncSummaryStatus {
    noNetwork,
    accountNotAvailable,
    error,
    notSyncing,
    notStarted,
    inProgress,
    succeeded,
    unknown,
};

// The symbol name the settings row shows for a status.
QString symbolName(SyncSummaryStatus status);

// Tells whether the question store is being mirrored: watches the mirroring events, the
// network path and the cloud account, and condenses them into `summaryStatus`. It only
// observes; it never starts, stops or retries anything. Every field is written on the
// main thread.
class SyncMonitor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(SyncState setupState READ setupState NOTIFY setupStateChanged)
    Q_PROPERTY(SyncState importState READ importState NOTIFY importStateChanged)
    // What the last import left for the next run when it stopped at a limit; else empty.
    Q_PROPERTY(QString importNote READ importNote NOTIFY importStateChanged)
    Q_PROPERTY(SyncState exportState READ exportState NOTIFY exportStateChanged)
    // null while unknown
    Q_PROPERTY(QVariant networkAvailable READ networkAvailableValue NOTIFY networkAvailableChanged)
    // null while unknown, else a CloudAccountStatus as a number
    Q_PROPERTY(QVariant iCloudAccountStatus READ iCloudAccountStatusValue NOTIFY
                   iCloudAccountStatusChanged)
    Q_PROPERTY(QString iCloudAccountStatusUpdateError READ iCloudAccountStatusUpdateErrorText NOTIFY
                   iCloudAccountStatusUpdateErrorChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(bool readyToSync READ readyToSync NOTIFY changed)
    Q_PROPERTY(int summaryStatus READ summaryStatusValue NOTIFY changed)
    Q_PROPERTY(QString summarySymbolName READ summarySymbolName NOTIFY changed)
public:
    // Listens to the three sources at once.
    SyncMonitor(std::shared_ptr<MirroringEvents> events, std::shared_ptr<NetworkPath> path,
                std::shared_ptr<CloudAccount> account, QObject *parent = nullptr);
    ~SyncMonitor() override;

    // The one monitor of the process, created on first use with the active services.
    static SyncMonitor &shared();
    static SyncMonitor *create(QQmlEngine *, QJSEngine *);

    SyncState setupState() const { return m_setupState; }
    SyncState importState() const { return m_importState; }
    SyncState exportState() const { return m_exportState; }
    QString importNote() const { return m_importState.noteText(); }
    std::optional<bool> networkAvailable() const { return m_networkAvailable; }
    std::optional<CloudAccountStatus> iCloudAccountStatus() const { return m_accountStatus; }
    std::optional<QString> iCloudAccountStatusUpdateError() const { return m_accountStatusError; }
    std::optional<QString> lastError() const { return m_lastError; }

    // Stores the event's new state in its activity's field and keeps its error.
    void apply(const SyncEvent &event);
    // The activity's error, only while the network is known to be available.
    std::optional<QString> error(const SyncState &activity) const;
    std::optional<QString> syncError() const;
    bool readyToSync() const;
    SyncSummaryStatus summaryStatus() const;

    // Tests shorten the wait; the app keeps the default.
    void setAccountChangeDebounce(int milliseconds) { m_accountDebounce.setInterval(milliseconds); }
    static constexpr int defaultAccountChangeDebounceMs = 500;

Q_SIGNALS:
    void setupStateChanged();
    void importStateChanged();
    void exportStateChanged();
    void networkAvailableChanged();
    void iCloudAccountStatusChanged();
    void iCloudAccountStatusUpdateErrorChanged();
    void lastErrorChanged();
    // After any change of an observable field.
    void changed();

private:
    void queryAccountStatus();
    void setNetworkAvailable(bool available);
    void setState(SyncState &field, const SyncState &state, void (SyncMonitor::*notify)());
    QVariant networkAvailableValue() const;
    QVariant iCloudAccountStatusValue() const;
    QString iCloudAccountStatusUpdateErrorText() const
    {
        return m_accountStatusError.value_or(QString());
    }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    int summaryStatusValue() const { return static_cast<int>(summaryStatus()); }
    QString summarySymbolName() const { return symbolName(summaryStatus()); }

    std::shared_ptr<MirroringEvents> m_events;
    std::shared_ptr<NetworkPath> m_path;
    std::shared_ptr<CloudAccount> m_account;
    SyncState m_setupState;
    SyncState m_importState;
    SyncState m_exportState;
    std::optional<bool> m_networkAvailable;
    std::optional<CloudAccountStatus> m_accountStatus;
    std::optional<QString> m_accountStatusError;
    std::optional<QString> m_lastError;
    QList<QMetaObject::Connection> m_disposables;
    QTimer m_accountDebounce;
};
