#pragma once

#include <QStringList>

// An ordered record of what fakes were asked to do, shared by the fakes of one test so
// the order across services can be checked.
struct Journal {
    QStringList entries;
    void add(const QString &entry) { entries.append(entry); }
    void clear() { entries.clear(); }
};
