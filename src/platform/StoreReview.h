#pragma once

#include <memory>

// The store's rating prompt. This platform has no app store: the real implementation
// only notes in the log that a review was asked for.
class StoreReview {
public:
    virtual ~StoreReview() = default;
    static std::shared_ptr<StoreReview> createDefault();
    virtual void requestReview() = 0;
};

class LoggingStoreReview : public StoreReview {
public:
    void requestReview() override;
};
