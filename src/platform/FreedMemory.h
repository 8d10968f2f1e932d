#pragma once

// Hands memory the process has freed back to the system. glibc keeps freed blocks in its
// arenas, so after a long answer has streamed in (network buffers, event buffers) the
// resident set stays high although nothing uses those pages any more. The release walks the
// whole heap (a few milliseconds), so it runs on the global thread pool, never on the caller's
// thread. Does nothing where the C library has no such call.
namespace FreedMemory {
void returnToSystemInBackground();
// How many releases were asked for since the start, for tests.
int releasesRequested();
} // namespace FreedMemory
