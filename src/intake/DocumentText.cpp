#include "intake/DocumentText.h"

#include "output/HtmlImport.h"
#include "output/RtfReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QStringDecoder>

namespace {

const QString markdownMime = QStringLiteral("text/markdown");
const QString rtfMime = QStringLiteral("application/rtf");
const QString htmlMime = QStringLiteral("text/html");
const QString pdfMime = QStringLiteral("application/pdf");

// Types the MIME database derives from text/plain that are structured text rather than
// plain text: they are offered by the picker as text but no rule reads them.
bool isStructuredText(const QMimeType &type)
{
    static const QStringList structured = {
        QStringLiteral("application/xml"), QStringLiteral("text/html"),
        QStringLiteral("application/rtf"), QStringLiteral("application/json")};
    for (const QString &name : structured) {
        if (type.inherits(name))
            return true;
    }
    return false;
}

bool isPlainText(const QMimeType &type)
{
    return type.inherits(QStringLiteral("text/plain")) && !isStructuredText(type);
}

std::optional<QByteArray> readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> rtfText(const QString &path)
{
    const std::optional<QByteArray> bytes = readAll(path);
    if (!bytes)
        return std::nullopt;
    return RtfReader::plainText(*bytes);
}

std::optional<QString> htmlText(const QString &path)
{
    const std::optional<QByteArray> bytes = readAll(path);
    if (!bytes)
        return std::nullopt;
    // The encoding a <meta> element names, else UTF-8.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(*bytes);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString html = decoder.decode(*bytes);
    return HtmlImport::import(html)->toPlainText();
}

// QtPdf breaks a line of text wherever PDFium found a line end, and PDFium reports a
// line end inside a word when a word is drawn in pieces (a kerned or reshaped run):
// lines are joined back wherever the break falls between two letters that form one word.
QString repairedPageText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

std::optional<QString> pdfText(const QString &path)
{
    QPdfDocument document;
    document.load(path);
    if (document.status() != QPdfDocument::Status::Ready ||
        document.error() != QPdfDocument::Error::None)
        return std::nullopt;
    QString text;
    const int pages = document.pageCount();
    for (int page = 0; page < pages; ++page) {
        text += repairedPageText(document.getAllText(page).text());
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

std::optional<QString> extractText(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;

    // RTFD: a package folder holding the document as TXT.rtf, or that file flattened.
    if (info.suffix().compare(QLatin1String("rtfd"), Qt::CaseInsensitive) == 0) {
        if (info.isDir())
            return rtfText(QDir(path).filePath(QStringLiteral("TXT.rtf")));
        return rtfText(path);
    }
    if (!info.isFile())
        return std::nullopt;

    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    if (!type.isValid())
        return std::nullopt;

    if (isPlainText(type) || type.name() == markdownMime) {
        const std::optional<QByteArray> bytes = readAll(path);
        if (!bytes)
            return std::nullopt;
        return strictUtf8(*bytes);
    }
    if (type.name() == rtfMime)
        return rtfText(path);
    if (type.name() == htmlMime)
        return htmlText(path);
    if (type.name() == pdfMime)
        return pdfText(path);
    return std::nullopt;
}
