/*
 * Decides whether a link can be opened by reading the desktop's own registration files, then hands
 * it to QDesktopServices. Opening a URL first asks canOpen, which tests local files for existence
 * and sends other schemes to isRegistered. That lookup searches the mimeapps.list files first and
 * walks the desktop entries only when they name no handler. Nothing is cached, so a newly
 * installed handler is seen on the next call.
 */
#include "platform/UrlOpener.h"

#include "platform/LogCategories.h"

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// The value list of `key` in the [sections] of an ini-style desktop file, split on ';'.
QStringList entriesOf(const QString &path, const QStringList &sections, const QString &key)
{
    QFile file(path);
    // A missing or unreadable file gives an empty list, so callers can pass candidate paths
    // without testing them first.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList values;
    bool inSection = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // The header is compared whole, brackets included, so the names in `sections` must
            // carry them too.
            inSection = sections.contains(line);
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        // An empty `key` selects all entries of the sections and returns them unsplit as
        // name=value; a named key returns only its values, cut at ';'.
        if (key.isEmpty() || line.left(equals).trimmed() == key) {
            const QString name = line.left(equals).trimmed();
            const QString value = line.mid(equals + 1).trimmed();
            if (key.isEmpty())
                values.append(name + QLatin1Char('=') + value);
            else
                values.append(value.split(QLatin1Char(';'), Qt::SkipEmptyParts));
        }
    }
    return values;
}

// "Hidden=true" marks a desktop entry as deleted.
bool isDesktopEntryHidden(const QString &path)
{
    return entriesOf(path, {QStringLiteral("[Desktop Entry]")}, QStringLiteral("Hidden"))
        .contains(QStringLiteral("true"));
}

} // namespace

namespace UrlSchemeHandlers {

bool isRegistered(const QString &scheme)
{
    static const QRegularExpression validScheme(QStringLiteral("^[a-z][a-z0-9+.-]*$"));
    // Schemes are case-insensitive, so "MAILTO" is looked up as x-scheme-handler/mailto.
    const QString lowered = scheme.toLower();
    if (!validScheme.match(lowered).hasMatch())
        return false;
    const QString mimeType = QStringLiteral("x-scheme-handler/") + lowered;

    // Defaults and additions in mimeapps.list (config folders first, then data folders).
    QStringList listFiles;
    for (const QString &dir :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        listFiles.append(dir + QStringLiteral("/mimeapps.list"));
    for (const QString &dir :
         QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        listFiles.append(dir + QStringLiteral("/mimeapps.list"));
    for (const QString &path : listFiles) {
        const QStringList assignments = entriesOf(
            path,
            {QStringLiteral("[Default Applications]"), QStringLiteral("[Added Associations]")},
            QString());
        for (const QString &assignment : assignments) {
            // entriesOf joined name and value with '=', so one is present.
            // "x-scheme-handler/mailto=mail.desktop;" leaves one handler and counts;
            // "x-scheme-handler/mailto=;" leaves none and the search goes on.
            const qsizetype equals = assignment.indexOf(QLatin1Char('='));
            if (assignment.left(equals) == mimeType &&
                !assignment.mid(equals + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts).isEmpty())
                return true;
        }
    }

    // Desktop entries that declare the scheme.
    for (const QString &dir :
         QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        QDirIterator entries(dir, {QStringLiteral("*.desktop")}, QDir::Files,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            const QStringList types =
                entriesOf(path, {QStringLiteral("[Desktop Entry]")}, QStringLiteral("MimeType"));
            // Hidden is looked up only after the type matches, which saves a second read of the
            // other entries. A hidden match does not end the search, as another entry may still
            // declare the scheme.
            if (types.contains(mimeType) && !isDesktopEntryHidden(path))
                return true;
        }
    }
    return false;
}

} // namespace UrlSchemeHandlers

bool DesktopUrlOpener::canOpen(const QUrl &url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    // A file URL is judged by whether its target exists; no handler for its type is looked up.
    if (url.isLocalFile())
        return QFile::exists(url.toLocalFile());
    return UrlSchemeHandlers::isRegistered(url.scheme());
}

bool DesktopUrlOpener::open(const QUrl &url)
{
    if (!canOpen(url)) {
        // Only the scheme is logged, so the rest of the link stays out of the log.
        qCInfo(lcUrlOpener).noquote()
            << "Nothing on this system opens" << url.scheme() + QStringLiteral(": links");
        return false;
    }
    if (!QDesktopServices::openUrl(url)) {
        qCWarning(lcUrlOpener).noquote() << "Could not open a" << url.scheme() << "link";
        return false;
    }
    return true;
}
