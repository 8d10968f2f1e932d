/*
 * Writes each line to standard output first, then passes it to an optional sink guarded by one
 * mutex.
 */
#include "platform/ConsoleLog.h"

#include <QMutex>
#include <cstdio>

namespace ConsoleLog {
namespace {
QMutex &sinkMutex()
{
    static QMutex mutex;
    return mutex;
}
std::function<void(const QString &)> &sinkSlot()
{
    static std::function<void(const QString &)> sink;
    return sink;
}
} // namespace

void line(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // The sink runs with the mutex held, so it must not call line() or setSink() itself: the mutex
    // is not recursive and the thread would deadlock.
    QMutexLocker lock(&sinkMutex());
    if (sinkSlot())
        sinkSlot()(text);
}

void setSink(std::function<void(const QString &)> sink)
{
    QMutexLocker lock(&sinkMutex());
    sinkSlot() = std::move(sink);
}
} // namespace ConsoleLog
