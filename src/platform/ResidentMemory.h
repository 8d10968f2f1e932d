#pragma once

#include <QByteArray>
#include <QFile>

// The resident set of this process in MiB, from /proc/self/status; 0 where unknown. Header
// only, so that the start-up benchmark's bare reference program measures itself the same way
// without linking the app's library.
inline double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}
