/*
 * Hands text to the pasteboard or a local file, and links to the desktop, looking up the platform
 * services at each call.
 */
#include "shared/ShareActions.h"

#include "platform/ConsoleLog.h"
#include "platform/Pasteboard.h"
#include "platform/Services.h"
#include "platform/UrlOpener.h"

#include <QSaveFile>

void ShareActions::copy(const QString &text)
{
    Services::get<Pasteboard>().setString(text);
}

bool ShareActions::saveText(const QUrl &url, const QString &text)
{
    if (!url.isLocalFile()) {
        ConsoleLog::line(QStringLiteral("The file could not be saved there."));
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves an existing file as it was.
    QSaveFile file(url.toLocalFile());
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        ConsoleLog::line(file.errorString());
        return false;
    }
    ConsoleLog::line(QStringLiteral("Saved to ") + url.toString());
    return true;
}

bool ShareActions::openLink(const QString &link)
{
    // QUrl lowercases the scheme, so "HTTPS:" matches too; a link without a scheme, such as
    // "page.html", is refused.
    const QUrl url(link);
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http") &&
        scheme != QLatin1String("mailto"))
        return false;
    return Services::get<UrlOpener>().open(url);
}
