#pragma once

#include "fakes/Journal.h"
#include "platform/RelayAiClient.h"

#include <memory>

// The real relay client pointed at a fixed address (usually the fake model server),
// recording its configuration in a journal.
class FakeAiClient : public RelayAiClient {
public:
    explicit FakeAiClient(const QUrl &baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9")),
                          std::shared_ptr<Journal> journal = std::make_shared<Journal>())
        : RelayAiClient(baseUrl), journal(std::move(journal))
    {
    }
    void configure(const AiClientConfiguration &configuration) override
    {
        journal->add(QStringLiteral("ai.configure"));
        RelayAiClient::configure(configuration);
    }

    std::shared_ptr<Journal> journal;
};
