#include "platform/FreedMemory.h"

#include <QThreadPool>
#include <atomic>
#include <cstdlib> // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
std::atomic<int> releases{0};

void trim()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// One release at a time: two would only take turns on the allocator's locks.
QThreadPool &releasePool()
{
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}
} // namespace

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

void FreedMemory::releaseInBackground(std::function<void()> destroy)
{
    ++releases;
    releasePool().start([destroy = std::move(destroy)]() mutable {
        destroy();
        destroy = nullptr;
        trim();
    });
}

void FreedMemory::waitForReleases()
{
    releasePool().waitForDone();
}
