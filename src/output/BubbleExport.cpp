#include "output/BubbleExport.h"

#include "platform/ConsoleLog.h"
#include "shared/HapticTick.h"

void BubbleExport::setPresented(bool presented)
{
    if (presented == m_presented)
        return;
    m_presented = presented;
    Q_EMIT presentedChanged();
}

QString BubbleExport::fileExtension() const
{
    return ExporterTextDocument(QString(), m_fileType).fileExtension();
}

void BubbleExport::prepare(const QString &text, const QString &contentType)
{
    HapticTick::selection();
    if (contentType != m_fileType) {
        m_fileType = contentType;
        Q_EMIT fileTypeChanged();
    }
    m_document.emplace(text, contentType);
    setPresented(true);
}

void BubbleExport::complete(const QUrl &url)
{
    setPresented(false);
    if (url.isEmpty() || !m_document)
        return;
    if (!url.isLocalFile()) {
        ConsoleLog::line(QStringLiteral("The file could not be saved there."));
        return;
    }
    const auto error = m_document->writeFile(url.toLocalFile());
    if (error)
        ConsoleLog::line(ExporterTextDocument::errorName(*error));
    else
        ConsoleLog::line(QStringLiteral("Saved to ") + url.toString());
}
