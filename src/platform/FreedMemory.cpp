/*
 * Counts each release request and, on glibc, queues the heap trim on the global thread pool.
 */
#include "platform/FreedMemory.h"

#include <QThreadPool>
#include <atomic>
#include <cstdlib> // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
std::atomic<int> releases{0};
}

int FreedMemory::releasesRequested()
{
    return releases.load();
}

void FreedMemory::returnToSystemInBackground()
{
    // Counted on every platform, even where nothing is trimmed.
    ++releases;
#if defined(__GLIBC__)
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
}
