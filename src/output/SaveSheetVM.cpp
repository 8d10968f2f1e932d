/*
 * Backs a save sheet with a folder listing and the name being typed. Changes of folder or suffix
 * reload the listing first and signal afterwards, so handlers see the new rows. The target name
 * and URL are not stored but worked out on request from folder, name and suffix, which is why each
 * of those setters also emits targetChanged. The last folder saved to is shared by all sheets of
 * the process.
 */
#include "output/SaveSheetVM.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString s_lastFolder; // the folder of the last successful save in this process

// Gives each folder one spelling, without "..", doubled or trailing slashes, so paths can be
// compared as strings. Symbolic links are not resolved.
QString cleanFolder(const QString &folder)
{
    return QDir::cleanPath(QDir(folder).absolutePath());
}

} // namespace

// Rebuilds the rows inside a model reset. A folder that doesn't exist gives an empty list, and an
// empty suffix lists sub-folders alone.
void FolderListing::load(const QString &folder, const QString &suffix)
{
    beginResetModel();
    m_folder = folder;
    m_entries.clear();
    QDir dir(folder);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Compares digit runs as numbers, so "Notes 2" comes before "Notes 10".
    collator.setNumericMode(true);
    const auto byName = [&collator](const Entry &a, const Entry &b) {
        return collator.compare(a.name, b.name) < 0;
    };
    QList<Entry> files;
    const QFileInfoList infos =
        dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Readable);
    for (const QFileInfo &info : infos) {
        if (info.isDir())
            m_entries.append({info.fileName(), true});
        else if (!suffix.isEmpty() && info.suffix().compare(suffix, Qt::CaseInsensitive) == 0)
            files.append({info.fileName(), false});
    }
    // Folders and files are sorted apart and then joined, which keeps the folders on top.
    std::sort(m_entries.begin(), m_entries.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    m_entries.append(files);
    endResetModel();
    Q_EMIT countChanged();
}

int FolderListing::rowCount(const QModelIndex &parent) const
{
    // The list is flat: rows have no children, so a valid parent has none to report.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant FolderListing::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Entry &entry = m_entries.at(index.row());
    switch (role) {
    case NameRole:
        return entry.name;
    case IsFolderRole:
        return entry.isFolder;
    case PathRole:
        return QDir(m_folder).filePath(entry.name);
    default:
        return {};
    }
}

QHash<int, QByteArray> FolderListing::roleNames() const
{
    return {{NameRole, "name"}, {IsFolderRole, "isFolder"}, {PathRole, "path"}};
}

SaveSheetVM::SaveSheetVM(QObject *parent) : QObject(parent)
{
    // m_folder is still empty, so this loads the listing. No suffix is known yet, so files appear
    // once setSuffix() reloads it.
    setFolder(startFolder());
}

QString SaveSheetVM::startFolder()
{
    // Checked again on each call, as the folder may have been removed since the save.
    if (!s_lastFolder.isEmpty() && QFileInfo(s_lastFolder).isDir())
        return s_lastFolder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void SaveSheetVM::setFolder(const QString &folder)
{
    const QString cleaned = cleanFolder(folder);
    // The same folder under another spelling is no change; reload() is the way to read it again.
    if (cleaned == m_folder)
        return;
    m_folder = cleaned;
    m_entries.load(m_folder, m_suffix);
    Q_EMIT folderChanged();
    Q_EMIT targetChanged();
}

QString SaveSheetVM::folderName() const
{
    if (m_folder == QDir::homePath())
        return tr("Home");
    const QString name = QFileInfo(m_folder).fileName();
    // The root has no file name, so its path is shown instead.
    return name.isEmpty() ? m_folder : name;
}

QString SaveSheetVM::parentFolderName() const
{
    if (!canGoUp())
        return QString();
    QDir dir(m_folder);
    dir.cdUp();
    if (dir.absolutePath() == QDir::homePath())
        return tr("Home");
    const QString name = QFileInfo(dir.absolutePath()).fileName();
    return name.isEmpty() ? dir.absolutePath() : name;
}

bool SaveSheetVM::canGoUp() const
{
    return !QDir(m_folder).isRoot();
}

bool SaveSheetVM::folderExists() const
{
    return QFileInfo(m_folder).isDir();
}

void SaveSheetVM::setFileName(const QString &name)
{
    if (name == m_fileName)
        return;
    // Kept as typed, so the field's text is not altered while the user writes; targetName() and
    // canSave() trim it.
    m_fileName = name;
    Q_EMIT fileNameChanged();
    Q_EMIT targetChanged();
}

void SaveSheetVM::setSuffix(const QString &suffix)
{
    if (suffix == m_suffix)
        return;
    m_suffix = suffix;
    m_entries.load(m_folder, m_suffix);
    Q_EMIT suffixChanged();
    Q_EMIT targetChanged();
}

// The suffix is held without its dot. With "rtf", "notes" becomes "notes.rtf" and "v1.2" becomes
// "v1.2.rtf", while "Notes.RTF" stays as it is.
QString SaveSheetVM::targetName() const
{
    const QString name = m_fileName.trimmed();
    if (name.isEmpty() || m_suffix.isEmpty() ||
        name.endsWith(QLatin1Char('.') + m_suffix, Qt::CaseInsensitive))
        return name;
    return name + QLatin1Char('.') + m_suffix;
}

QUrl SaveSheetVM::targetUrl() const
{
    if (!canSave())
        return QUrl();
    return QUrl::fromLocalFile(QDir(m_folder).filePath(targetName()));
}

// A name with "/" could point outside the folder shown, as filePath() returns an absolute name
// unchanged.
bool SaveSheetVM::canSave() const
{
    const QString name = m_fileName.trimmed();
    // A folder that went away is found out by the save, which says so.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

QVariantList SaveSheetVM::places() const
{
    QVariantList result;
    QStringList seen;
    const auto add = [&](const QString &name, const QString &path) {
        // Skips a place whose folder is already listed, so if the desktop folder is the home
        // folder, it appears once, as Home.
        if (path.isEmpty() || !QFileInfo(path).isDir() || seen.contains(cleanFolder(path)))
            return;
        seen.append(cleanFolder(path));
        result.append(QVariantMap{{QStringLiteral("name"), name},
                                  {QStringLiteral("path"), cleanFolder(path)}});
    };
    add(tr("Home"), QDir::homePath());
    add(tr("Documents"), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    add(tr("Desktop"), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    add(tr("Downloads"), QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    return result;
}

void SaveSheetVM::goUp()
{
    if (!canGoUp())
        return;
    QDir dir(m_folder);
    dir.cdUp();
    setFolder(dir.absolutePath());
}

void SaveSheetVM::choose(int row)
{
    if (row < 0 || row >= m_entries.entries().size())
        return;
    // A copy, because setFolder() reloads the list and a reference into it would dangle.
    const FolderListing::Entry entry = m_entries.entries().at(row);
    if (entry.isFolder)
        setFolder(QDir(m_folder).filePath(entry.name));
    else
        setFileName(entry.name);
}

// The path is unchanged, but folderChanged is still emitted so that bindings such as folderExists
// are evaluated again.
void SaveSheetVM::reload()
{
    m_entries.load(m_folder, m_suffix);
    Q_EMIT folderChanged();
    Q_EMIT targetChanged();
}

// Asks the disk at the time of the call. A folder with the target's name counts as existing too.
bool SaveSheetVM::targetExists() const
{
    return canSave() && QFileInfo::exists(QDir(m_folder).filePath(targetName()));
}

void SaveSheetVM::rememberFolder(const QString &folder)
{
    s_lastFolder = cleanFolder(folder);
}
