#pragma once

#include "platform/NetworkPath.h"

// A network path the test switches by hand.
class FakeNetworkPath : public NetworkPath {
    Q_OBJECT
public:
    void start() override { ++starts; }
    void update(bool satisfied) { Q_EMIT pathUpdated(satisfied); }
    int starts = 0;
};
