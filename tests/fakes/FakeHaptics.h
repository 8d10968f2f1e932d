/*
 * Keeps played haptics in call order, while hasDevice reports whatever the test has set.
 */
#pragma once

#include "platform/Haptics.h"

#include <QList>

// Records every haptic played.
class FakeHaptics : public Haptics {
public:
    void play(Kind kind) override { played.append(kind); }
    bool hasDevice() const override { return device; }
    QList<Kind> played;
    bool device = true;
};
