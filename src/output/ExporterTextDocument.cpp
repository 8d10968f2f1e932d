#include "output/ExporterTextDocument.h"

#include "output/FileSaving.h"
#include "output/HtmlImport.h"
#include "output/MarkdownConversions.h"
#include "output/MathTextObject.h"
#include "output/PdfDocument.h"
#include "output/PdfPages.h"
#include "output/RtfWriter.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPageLayout>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// Content types compare by their canonical MIME name, so aliases (text/rtf,
// text/x-markdown) name the same type.
QString canonicalType(const QString &type)
{
    if (type == ExporterTextDocument::textType)
        return type;
    const QMimeType mime = QMimeDatabase().mimeTypeForName(type);
    return mime.isValid() ? mime.name() : type;
}

std::optional<QByteArray> encodeUtf8(const QString &text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

// The first line with text in it, trimmed: a PDF reader shows the title on one line.
QString firstLine(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return QString();
}

// The styled text of an export: the HTML imported with the style prefix's font family as
// the family of every run that names none.
std::unique_ptr<QTextDocument> importForExport(const QString &html)
{
    std::unique_ptr<QTextDocument> document = HtmlImport::import(html);
    QFont font = document->defaultFont();
    font.setFamilies({QStringLiteral("Helvetica Neue"), QStringLiteral("sans-serif")});
    document->setDefaultFont(font);
    return document;
}

} // namespace

namespace ExportRendering {

QString htmlForExport(const QString &markdown)
{
    QString html = ExporterTextDocument::htmlStylePrefix + htmlFromMarkdown(markdown);
    // Task-list check boxes are form inputs in HTML, which styled text has no room for:
    // they become ballot-box characters. Raw HTML from the answer never gets this far
    // (it is omitted by the conversion), so every input here is a task-list item's.
    static const QRegularExpression checked(
        QStringLiteral(R"(<input type="checkbox" checked="" disabled="" />)"));
    static const QRegularExpression unchecked(
        QStringLiteral(R"(<input type="checkbox" disabled="" />)"));
    html.replace(checked, QStringLiteral("\u2611"));
    html.replace(unchecked, QStringLiteral("\u2610"));
    // The styled-text importer knows strike-through as <s>.
    html.replace(QLatin1String("<del>"), QLatin1String("<s>"));
    html.replace(QLatin1String("</del>"), QLatin1String("</s>"));
    return html;
}

std::optional<QByteArray> pdfFromHtml(const QString &html, const QString &title)
{
    std::unique_ptr<QTextDocument> document = importForExport(html);
    // Colour emoji fonts are bitmaps, which a PDF cannot embed: their glyphs would be blank
    // gaps. An outline emoji font comes before the system's fallback.
    QFont font = document->defaultFont();
    font.setFamilies(font.families() << QStringLiteral("Symbola"));
    document->setDefaultFont(font);
    PdfPages::letCodeWrap(*document);
    // Formulas are drawn as vector paths on the text's baseline.
    MathTextObject::replaceFormulas(*document);

    QByteArray pdf;
    QBuffer buffer(&pdf);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    {
        PdfDocument writer(&buffer);
        writer.setCreator(QStringLiteral("Owlvana"));
        writer.setTitle(firstLine(title));
        writer.setResolution(72); // one device unit is one point
        writer.setPageLayout(QPageLayout(
            QPageSize(QSizeF(ExporterTextDocument::pageWidth, ExporterTextDocument::pageHeight),
                      QPageSize::Point),
            QPageLayout::Portrait,
            QMarginsF(ExporterTextDocument::pageMargin, ExporterTextDocument::pageMargin,
                      ExporterTextDocument::pageMargin, ExporterTextDocument::pageMargin),
            QPageLayout::Point));

        const QSizeF frame(ExporterTextDocument::pageWidth - 2 * ExporterTextDocument::pageMargin,
                           ExporterTextDocument::pageHeight - 2 * ExporterTextDocument::pageMargin);
        document->documentLayout()->setPaintDevice(&writer);
        document->setDocumentMargin(0);
        // One long column; the pages are cut from it between lines.
        document->setTextWidth(frame.width());
        // An empty answer still gives one (blank) page: a PDF without pages is rejected by
        // readers.
        if (!PdfPages::draw(*document, writer, frame))
            return std::nullopt;
    }
    if (pdf.isEmpty())
        return std::nullopt;
    return pdf;
}

QByteArray rtfFromHtml(const QString &html)
{
    std::unique_ptr<QTextDocument> document = importForExport(html);
    // Formulas become pictures.
    MathTextObject::replaceFormulas(*document);
    return RtfWriter::write(*document);
}

} // namespace ExportRendering

QStringList ExporterTextDocument::contentTypes()
{
    return {plainTextType, rtfType, pdfType, textType, markdownType};
}

ExporterTextDocument::ExporterTextDocument(QString text, QString contentType)
    : m_text(std::move(text)), m_contentType(std::move(contentType))
{
}

ExporterTextDocument::ReadResult
ExporterTextDocument::read(const std::optional<QByteArray> &regularContents,
                           const QString &contentType)
{
    if (!regularContents)
        return {std::nullopt, Error::FileReadCorruptFile};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(*regularContents);
    if (decoder.hasError())
        return {std::nullopt, Error::FileReadCorruptFile};
    return {ExporterTextDocument(std::move(text), contentType), std::nullopt};
}

ExporterTextDocument::ReadResult ExporterTextDocument::readFile(const QString &path,
                                                                const QString &contentType)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return read(std::nullopt, contentType);
    return read(file.readAll(), contentType);
}

ExporterTextDocument::WriteResult ExporterTextDocument::fileContents() const
{
    const QString type = canonicalType(m_contentType);
    std::optional<QByteArray> bytes;
    if (type == pdfType) {
        bytes = ExportRendering::pdfFromHtml(ExportRendering::htmlForExport(m_text), m_title);
    } else if (type == plainTextType) {
        bytes = encodeUtf8(plainTextFromMarkdown(m_text));
    } else if (type == rtfType) {
        bytes = ExportRendering::rtfFromHtml(ExportRendering::htmlForExport(m_text));
    } else if (type == markdownType) {
        bytes = encodeUtf8(normalizedMarkdown(m_text));
    } else {
        bytes = encodeUtf8(plainTextFromMarkdown(m_text));
    }
    if (!bytes)
        return {QByteArray(), Error::FileWriteUnknown};
    return {*bytes, std::nullopt};
}

std::optional<ExporterTextDocument::Error>
ExporterTextDocument::writeFile(const QString &path) const
{
    const WriteResult result = fileContents();
    if (!result.ok())
        return result.error;
    if (FileSaving::save(path, result.contents) != FileSaving::Outcome::Saved)
        return Error::FileWriteUnknown;
    return std::nullopt;
}

QString ExporterTextDocument::fileExtension() const
{
    const QString type = canonicalType(m_contentType);
    if (type == pdfType)
        return QStringLiteral("pdf");
    if (type == rtfType)
        return QStringLiteral("rtf");
    if (type == markdownType)
        return QStringLiteral("md");
    return QStringLiteral("txt");
}

QString ExporterTextDocument::errorName(Error error)
{
    switch (error) {
    case Error::FileReadCorruptFile:
        return QStringLiteral("fileReadCorruptFile");
    case Error::FileWriteUnknown:
        return QStringLiteral("fileWriteUnknown");
    }
    return QString();
}
