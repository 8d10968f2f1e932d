#pragma once

#include <QByteArray>
#include <QString>

// Writing an exported file to the place the student chose, in one step (a temporary file
// renamed over the target, so a failed save leaves the old file as it was), with the
// reason of a failure told apart so that the student can be told what to do.
namespace FileSaving {

enum class Outcome {
    Saved,
    FolderMissing,    // the folder is gone (or is not a folder)
    PermissionDenied, // the folder or file may not be written (or is on a read-only disk)
    DiskFull,         // no space left, quota reached, file size limit
    Failed,           // anything else
};

Outcome save(const QString &path, const QByteArray &bytes);

// The message the student reads for a failed save.
QString messageFor(Outcome outcome);

} // namespace FileSaving
