/*
 * Records analytics calls in memory: signal names go to a list, and both calls also add a journal
 * entry. Passing one journal to several fakes shows the order of calls across them.
 */
#pragma once

#include "fakes/Journal.h"
#include "platform/Analytics.h"

#include <memory>

class FakeAnalytics : public Analytics {
public:
    explicit FakeAnalytics(std::shared_ptr<Journal> journal = std::make_shared<Journal>())
        : journal(std::move(journal))
    {
    }
    void initialize(const QString &appIdentifier) override
    {
        this->appIdentifier = appIdentifier;
        journal->add(QStringLiteral("analytics.initialize"));
    }
    void send(const QString &signalName) override
    {
        sent.append(signalName);
        journal->add(QStringLiteral("analytics.send:") + signalName);
    }

    std::shared_ptr<Journal> journal;
    QString appIdentifier;
    QStringList sent;
};
