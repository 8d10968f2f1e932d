#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

// One event of the store's mirroring engine: an activity (setup, import, export) that
// started, or that ended with success or an error. An activity that ended early at one of
// its limits says so in `note` (the rest follows in a later run).
struct MirroringEvent {
    enum class Type { Setup, Import, Export };
    Type type = Type::Setup;
    std::optional<QDateTime> startDate;
    std::optional<QDateTime> endDate;
    bool succeeded = false;
    std::optional<QString> error;
    std::optional<QString> note;
};
Q_DECLARE_METATYPE(MirroringEvent)

// Where the mirroring engine posts its events and the sync monitor listens: a small
// notification centre. A notification carries a user-info map whose entry under
// `eventKey` is the MirroringEvent; notifications may be posted from any thread and are
// delivered on the posting thread.
class MirroringEvents : public QObject {
    Q_OBJECT
public:
    static constexpr const char *eventKey = "event";

    using QObject::QObject;
    ~MirroringEvents() override = default;

    static std::shared_ptr<MirroringEvents> createDefault();

    virtual void postNotification(const QVariantMap &userInfo) = 0;

    void post(const MirroringEvent &event)
    {
        postNotification({{QLatin1String(eventKey), QVariant::fromValue(event)}});
    }

    // The event held by a notification, if it holds one.
    static std::optional<MirroringEvent> eventFrom(const QVariantMap &userInfo)
    {
        const QVariant entry = userInfo.value(QLatin1String(eventKey));
        if (!entry.isValid() || entry.metaType() != QMetaType::fromType<MirroringEvent>())
            return std::nullopt;
        return entry.value<MirroringEvent>();
    }

Q_SIGNALS:
    void eventChanged(const QVariantMap &userInfo);
};

// The process's notification centre: delivers each notification to every listener at once.
class LocalMirroringEvents : public MirroringEvents {
    Q_OBJECT
public:
    using MirroringEvents::MirroringEvents;
    void postNotification(const QVariantMap &userInfo) override { Q_EMIT eventChanged(userInfo); }
};
