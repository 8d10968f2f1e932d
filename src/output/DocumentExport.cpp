/*
 * Gives callers the export types, a suggested file name and a single call that writes Markdown
 * text to a file, keeping no state between calls.
 */
#include "output/DocumentExport.h"

#include "output/ExporterTextDocument.h"
#include "platform/ConsoleLog.h"

QString DocumentExport::markdownType() const
{
    return ExporterTextDocument::markdownType;
}

QString DocumentExport::rtfType() const
{
    return ExporterTextDocument::rtfType;
}

QString DocumentExport::pdfType() const
{
    return ExporterTextDocument::pdfType;
}

QString DocumentExport::plainTextType() const
{
    return ExporterTextDocument::plainTextType;
}

QString DocumentExport::suggestedFileName(const QString &baseName, const QString &contentType) const
{
    // A base name "Notes" with a type whose suffix is "md" gives "Notes.md".
    return baseName + QLatin1Char('.') +
           ExporterTextDocument(QString(), contentType).fileExtension();
}

bool DocumentExport::write(const QString &markdown, const QString &contentType,
                           const QUrl &url) const
{
    // toLocalFile() returns an empty path for other schemes, so they are turned away here.
    if (!url.isLocalFile()) {
        ConsoleLog::line(QStringLiteral("Export failed: ") + url.toDisplayString());
        return false;
    }
    // An empty optional means the write succeeded; the caller learns only true or false, the
    // reason goes to the log.
    const std::optional<ExporterTextDocument::Error> error =
        ExporterTextDocument(markdown, contentType).writeFile(url.toLocalFile());
    if (error) {
        ConsoleLog::line(QStringLiteral("Export failed: ") +
                         ExporterTextDocument::errorName(*error));
        return false;
    }
    return true;
}
