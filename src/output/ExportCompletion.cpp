/*
 * Carries a finished save dialog through to the document's file writer and reports the outcome on
 * the log.
 */
#include "output/ExportCompletion.h"

#include "platform/ConsoleLog.h"

void completeDocumentExport(const std::optional<ExporterTextDocument> &document, const QUrl &url)
{
    if (url.isEmpty() || !document)
        return;
    // toLocalFile gives an empty path for other schemes, so they stop here.
    if (!url.isLocalFile()) {
        ConsoleLog::line(QStringLiteral("The file could not be saved there."));
        return;
    }
    const auto error = document->writeFile(url.toLocalFile());
    if (error)
        ConsoleLog::line(ExporterTextDocument::errorName(*error));
    else
        ConsoleLog::line(QStringLiteral("Saved to ") + url.toString());
}
