/*
 * Carries one bubble's text from its export item to a file on disk. prepare() stores the document
 * and raises the presented flag; the dialog's answer comes back through complete(), which lowers
 * the flag, builds the contents and saves them. The name, suffix and filter offered in between are
 * derived from the stored type.
 */
#include "output/BubbleExport.h"

#include "output/FileSaving.h"
#include "output/PlatformSaveDialog.h"
#include "output/SaveSheetVM.h"
#include "platform/ConsoleLog.h"
#include "shared/HapticTick.h"

#include <QDir>
#include <QFileInfo>

BubbleExport::BubbleExport(QObject *parent)
    : QObject(parent), m_usesPlatformDialog(PlatformSaveDialog::available())
{
}

void BubbleExport::setPresented(bool presented)
{
    if (presented == m_presented)
        return;
    m_presented = presented;
    Q_EMIT presentedChanged();
}

QString BubbleExport::fileExtension() const
{
    // An empty document is built just to ask for the suffix, so the mapping from type to suffix
    // stays in ExporterTextDocument and this also works before prepare() has run.
    return ExporterTextDocument(QString(), m_fileType).fileExtension();
}

QString BubbleExport::formatName() const
{
    const QString extension = fileExtension();
    if (extension == QLatin1String("pdf"))
        return tr("PDF");
    if (extension == QLatin1String("rtf"))
        return tr("Rich Text");
    if (extension == QLatin1String("md"))
        return tr("Markdown");
    return tr("Plain Text");
}

QString BubbleExport::suggestedFileName() const
{
    return tr("Answer") + QLatin1Char('.') + fileExtension();
}

QStringList BubbleExport::nameFilters() const
{
    // With the suffix "md" and an untranslated name, the result is the single entry "Markdown
    // (*.md *.markdown)".
    QString patterns = QStringLiteral("*.") + fileExtension();
    if (fileExtension() == QLatin1String("md"))
        patterns += QStringLiteral(" *.markdown");
    return {formatName() + QStringLiteral(" (") + patterns + QLatin1Char(')')};
}

QUrl BubbleExport::startFolder() const
{
    return QUrl::fromLocalFile(SaveSheetVM::startFolder());
}

QUrl BubbleExport::suggestedFileUrl() const
{
    return QUrl::fromLocalFile(QDir(SaveSheetVM::startFolder()).filePath(suggestedFileName()));
}

void BubbleExport::setFailed(bool failed)
{
    if (failed == m_failed)
        return;
    m_failed = failed;
    Q_EMIT failedChanged();
}

void BubbleExport::prepare(const QString &text, const QString &contentType, const QString &title)
{
    HapticTick::selection();
    // The type settles before setPresented(true), so bindings to the name and filter are told of
    // the change before the dialog is asked to appear.
    if (contentType != m_fileType) {
        m_fileType = contentType;
        Q_EMIT fileTypeChanged();
    }
    m_document.emplace(text, contentType);
    m_document->setTitle(title);
    setFailed(false);
    setPresented(true);
}

void BubbleExport::fail(const QString &message)
{
    // Set before the signal, because failureMessage has no signal of its own and is read again on
    // failedChanged.
    m_failureMessage = message;
    m_failed = false; // a second failure in a row announces itself again
    setFailed(true);
}

bool BubbleExport::complete(const QUrl &url)
{
    setPresented(false);
    if (url.isEmpty() || !m_document)
        return false;
    if (!url.isLocalFile()) {
        ConsoleLog::line(QStringLiteral("The file could not be saved there."));
        fail(FileSaving::messageFor(FileSaving::Outcome::Failed));
        return false;
    }
    // The contents are made before the save is attempted, so a conversion error returns without
    // calling FileSaving::save.
    const ExporterTextDocument::WriteResult contents = m_document->fileContents();
    if (!contents.ok()) {
        ConsoleLog::line(ExporterTextDocument::errorName(*contents.error));
        fail(tr("The document could not be made."));
        return false;
    }
    const FileSaving::Outcome outcome = FileSaving::save(url.toLocalFile(), contents.contents);
    if (outcome != FileSaving::Outcome::Saved) {
        ConsoleLog::line(
            ExporterTextDocument::errorName(ExporterTextDocument::Error::FileWriteUnknown));
        fail(FileSaving::messageFor(outcome));
        return false;
    }
    // Reached only after a successful save; absolutePath() drops the file name, so
    // "/home/a/Answer.pdf" remembers "/home/a".
    SaveSheetVM::rememberFolder(QFileInfo(url.toLocalFile()).absolutePath());
    ConsoleLog::line(QStringLiteral("Saved to ") + url.toString());
    return true;
}
