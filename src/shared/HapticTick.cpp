/*
 * Routes the three public calls through one private function, which looks up the preference anew
 * each time, so switching it takes effect on the next call.
 */
#include "shared/HapticTick.h"

#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/Services.h"

namespace HapticTick {
namespace {
void play(Haptics::Kind kind)
{
    if (Services::get<Preferences>().boolValue(PreferenceKeys::hapticFeedback, true))
        Services::get<Haptics>().play(kind);
}
} // namespace

void selection()
{
    play(Haptics::Kind::Selection);
}

void impactMedium()
{
    play(Haptics::Kind::ImpactMedium);
}

void success()
{
    play(Haptics::Kind::NotificationSuccess);
}
} // namespace HapticTick
