/*
 * Makes the in-process notification centre the default, with shared ownership.
 */
#include "platform/MirroringEvents.h"

std::shared_ptr<MirroringEvents> MirroringEvents::createDefault()
{
    return std::make_shared<LocalMirroringEvents>();
}
