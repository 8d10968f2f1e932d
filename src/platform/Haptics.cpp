/*
 * Supplies the silent implementation as the default haptics.
 */
#include "platform/Haptics.h"

std::shared_ptr<Haptics> Haptics::createDefault()
{
    return std::make_shared<SilentHaptics>();
}
