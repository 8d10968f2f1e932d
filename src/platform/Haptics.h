#pragma once

#include <QString>
#include <QStringList>
#include <memory>

// Haptic feedback. This platform has no vibration motor: the real implementation records
// nothing and does nothing; the preference check lives in HapticTick (shared/).
class Haptics {
public:
    enum class Kind { Selection, ImpactMedium, NotificationSuccess };
    virtual ~Haptics() = default;
    static std::shared_ptr<Haptics> createDefault();
    virtual void play(Kind kind) = 0;
    // Whether a device can play haptics at all (the settings offer the switch only then).
    virtual bool hasDevice() const { return false; }
};

class SilentHaptics : public Haptics {
public:
    void play(Kind) override {}
};
