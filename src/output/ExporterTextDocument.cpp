#include "output/ExporterTextDocument.h"

#include "output/HtmlImport.h"
#include "output/MarkdownConversions.h"
#include "output/MathTextObject.h"
#include "output/RtfWriter.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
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

// A PDF with no pages, for a text that shows nothing.
QByteArray emptyPdf()
{
    QByteArray pdf = "%PDF-1.4\n";
    const qsizetype catalog = pdf.size();
    pdf += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    const qsizetype pages = pdf.size();
    pdf += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 3\n0000000000 65535 f \n";
    pdf += QByteArray::number(catalog).rightJustified(10, '0') + " 00000 n \n";
    pdf += QByteArray::number(pages).rightJustified(10, '0') + " 00000 n \n";
    pdf +=
        "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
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

std::optional<QByteArray> pdfFromHtml(const QString &html)
{
    std::unique_ptr<QTextDocument> document = importForExport(html);
    // Formulas are drawn as vector paths on the text's baseline.
    MathTextObject::replaceFormulas(*document);
    if (document->isEmpty())
        return emptyPdf();

    QByteArray pdf;
    QBuffer buffer(&pdf);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Owlvana"));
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
        document->setPageSize(frame);

        QPainter painter;
        if (!painter.begin(&writer))
            return std::nullopt;
        const int pages = document->pageCount();
        for (int page = 0; page < pages; ++page) {
            if (page > 0 && !writer.newPage())
                return std::nullopt;
            painter.save();
            const QRectF visible(0, page * frame.height(), frame.width(), frame.height());
            painter.translate(0, -visible.top());
            painter.setClipRect(visible);
            QAbstractTextDocumentLayout::PaintContext context;
            // A line that starts exactly on the page boundary belongs to the next page only.
            context.clip = visible.adjusted(0, 0.5, 0, -0.5);
            context.palette.setColor(QPalette::Text, Qt::black);
            document->documentLayout()->draw(&painter, context);
            painter.restore();
        }
        if (!painter.end())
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
        bytes = ExportRendering::pdfFromHtml(ExportRendering::htmlForExport(m_text));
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(result.contents) != result.contents.size() ||
        !file.commit())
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
