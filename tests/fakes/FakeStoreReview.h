/*
 * Counts review requests so a test can check how many came.
 */
#pragma once

#include "platform/StoreReview.h"

class FakeStoreReview : public StoreReview {
public:
    void requestReview() override { ++requests; }
    int requests = 0;
};
