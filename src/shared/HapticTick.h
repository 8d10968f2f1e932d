#pragma once

#include "platform/Haptics.h"

#include <QObject>
#include <QQmlEngine>

// The haptic tick and its two relatives, played only while the "hapticFeedback"
// preference is on.
namespace HapticTick {
void selection();
void impactMedium();
void success();
} // namespace HapticTick

// The same for QML: `HapticFeedback.selection()`.
class HapticFeedback : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE void selection() { HapticTick::selection(); }
    Q_INVOKABLE void impactMedium() { HapticTick::impactMedium(); }
    Q_INVOKABLE void success() { HapticTick::success(); }
};
