#pragma once

#include "platform/Haptics.h"

#include <QList>

// Records every haptic played.
class FakeHaptics : public Haptics {
public:
    void play(Kind kind) override { played.append(kind); }
    QList<Kind> played;
};
