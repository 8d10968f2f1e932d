#pragma once

#include <functional>
#include <memory>

// Hands memory the process has freed back to the system. glibc keeps freed blocks in its
// arenas, so after a long answer has streamed in (network buffers, event buffers) the
// resident set stays high although nothing uses those pages any more. The release walks the
// whole heap (a few milliseconds), so it runs on the global thread pool, never on the caller's
// thread. Does nothing where the C library has no such call.
namespace FreedMemory {
void returnToSystemInBackground();
// Runs `destroy` on a thread of its own, then hands the freed memory back. For large
// structures of many blocks (a long history's rows): freeing them takes milliseconds, and
// glibc gives the pages back to the system at some later free or allocation of whichever
// thread comes next (20 ms for 200 MiB), so not on the thread that let them go.
void releaseInBackground(std::function<void()> destroy);
// Destroys what `owner` holds that way.
template <typename T> void releaseInBackground(std::unique_ptr<T> owner)
{
    releaseInBackground([held = std::shared_ptr<T>(std::move(owner))]() mutable { held.reset(); });
}
// Waits until every release asked for so far is done, for tests and benchmarks.
void waitForReleases();
// How many releases were asked for since the start, for tests.
int releasesRequested();
} // namespace FreedMemory
