#pragma once

#include "platform/MirroringEvents.h"

#include <QList>

// Delivers every notification like the real centre and keeps the events it carried.
class FakeMirroringEvents : public MirroringEvents {
    Q_OBJECT
public:
    void postNotification(const QVariantMap &userInfo) override
    {
        if (auto event = eventFrom(userInfo))
            posted.append(*event);
        Q_EMIT eventChanged(userInfo);
    }
    QList<MirroringEvent> posted;
};
