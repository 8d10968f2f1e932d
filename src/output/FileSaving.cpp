/*
 * Writes bytes through QSaveFile and sorts any failure into an outcome that has its own message.
 * Each step of save that fails hands its errno to failure, which looks at the folder first, then
 * at Qt's own error, then at errno. The outcome can then go to messageFor for the text to show.
 */
#include "output/FileSaving.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

namespace {

// An errno of 0, left when no system call reported anything, ends up as Failed like any unlisted
// code.
FileSaving::Outcome outcomeOfErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return FileSaving::Outcome::FolderMissing;
    case EACCES:
    case EPERM:
    case EROFS:
        return FileSaving::Outcome::PermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FileSaving::Outcome::DiskFull;
    default:
        return FileSaving::Outcome::Failed;
    }
}

// The folder is checked first: a folder that went away while the dialog was up reads as
// "folder missing" whatever the system call said.
FileSaving::Outcome failure(const QString &path, int error, const QSaveFile &file)
{
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.exists() || !folder.isDir())
        return FileSaving::Outcome::FolderMissing;
    if (file.error() == QFileDevice::ResourceError)
        return FileSaving::Outcome::DiskFull;
    return outcomeOfErrno(error);
}

} // namespace

namespace FileSaving {

Outcome save(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Cleared before each step, so that an old value is not taken for the cause of this failure.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return failure(path, errno, file);
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        // Copied first, because cancelWriting may change errno.
        const int error = errno;
        file.cancelWriting();
        return failure(path, error, file);
    }
    errno = 0;
    // The target is replaced only here; a return before this point leaves it untouched.
    if (!file.commit())
        return failure(path, errno, file);
    return Outcome::Saved;
}

QString messageFor(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Saved:
        return QString();
    case Outcome::FolderMissing:
        return QCoreApplication::translate(
            "FileSaving", "The folder no longer exists. Choose another folder and try again.");
    case Outcome::PermissionDenied:
        return QCoreApplication::translate(
            "FileSaving",
            "You don’t have permission to save in this folder. Choose another folder.");
    case Outcome::DiskFull:
        return QCoreApplication::translate(
            "FileSaving", "There isn’t enough space on the disk to save the file.");
    // Leaves the switch for the general message below.
    case Outcome::Failed:
        break;
    }
    return QCoreApplication::translate("FileSaving", "The file could not be saved.");
}

} // namespace FileSaving
