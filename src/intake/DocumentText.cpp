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
#include <climits>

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
    QString text = HtmlImport::import(html)->toPlainText();
    // Images are never loaded: their placeholder characters carry no text.
    text.remove(QChar::ObjectReplacementCharacter);
    return text;
}

// QtPdf reports the line ends PDFium finds as "\r\n", and PDFium finds one wherever the
// baseline moves, so a superscript or subscript inside a word ("x²", "H₂O") splits the word
// over two lines. A line end whose neighbours sit side by side on the same line is such a
// stray one and is dropped; every other one becomes a line feed. Looking up character boxes
// reloads the page each time, so a document gets a fixed number of look-ups.
constexpr int strayBreakLookups = 500;

bool isStrayLineBreak(QPdfDocument &document, int page, int before)
{
    // The character before the break, "\r", "\n" and the character after it.
    const QList<QPolygonF> boxes = document.getSelectionAtIndex(page, before, 4).bounds();
    if (boxes.size() != 2)
        return false;
    const QRectF left = boxes.first().boundingRect();
    const QRectF right = boxes.last().boundingRect();
    const qreal overlap = qMin(left.bottom(), right.bottom()) - qMax(left.top(), right.top());
    const qreal height = qMax(left.height(), right.height());
    if (overlap <= 0 || height <= 0)
        return false;
    const qreal gap = right.left() - left.right();
    return gap >= -0.25 * height && gap <= height;
}

QString pageText(QPdfDocument &document, int page, int &lookups)
{
    const QString raw = document.getAllText(page).text();
    QString text;
    text.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('\r') && i + 1 < raw.size() && raw.at(i + 1) == QLatin1Char('\n')) {
            bool stray = false;
            if (i > 0 && i + 2 < raw.size() && !raw.at(i - 1).isSpace() &&
                !raw.at(i + 2).isSpace() && lookups > 0 && i - 1 <= INT_MAX) {
                --lookups;
                stray = isStrayLineBreak(document, page, int(i - 1));
            }
            if (!stray)
                text += QLatin1Char('\n');
            ++i;
        } else if (c == QLatin1Char('\r')) {
            text += QLatin1Char('\n');
        } else if (c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) {
            // PDFium's mark for a glyph that maps to no character.
        } else {
            text += c;
        }
    }
    return text;
}

// A PDF starts with "%PDF-" within its first kilobyte. QtPdf 6.4 leaks a little on every
// load that fails, so data that is plainly no PDF is not handed to it.
bool looksLikePdf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(1024).contains("%PDF-");
}

std::optional<QString> pdfText(const QString &path)
{
    if (!looksLikePdf(path))
        return std::nullopt;
    QPdfDocument document;
    document.load(path);
    if (document.status() != QPdfDocument::Status::Ready ||
        document.error() != QPdfDocument::Error::None)
        return std::nullopt;
    QString text;
    int lookups = strayBreakLookups;
    const int pages = document.pageCount();
    for (int page = 0; page < pages; ++page) {
        text += pageText(document, page, lookups);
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
