/*
 * Turns a local file into plain text, choosing the reader by MIME type. Each reader first passes
 * the file through readRegularFile with the byte limit of its format, then decodes or parses it,
 * and sends the text through cut for the common character limit. PDF files are only checked here
 * and then handed to DocumentTextPdf with the limits and the cancel flag. A result without text
 * and without message means unreadable; refusals carry a message.
 */
#include "intake/DocumentText.h"

#include "intake/DocumentTextPdf.h"
#include "output/HtmlImport.h"
#include "output/RtfReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QStringDecoder>
#include <QTextDocument>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DocumentText {
namespace {

const QString markdownMime = QStringLiteral("text/markdown");
const QString rtfMime = QStringLiteral("application/rtf");
const QString htmlMime = QStringLiteral("text/html");
const QString pdfMime = QStringLiteral("application/pdf");

const QString tooLargeText =
    QStringLiteral("This document is too large to import. %1 documents can be at most %2 MB.");
const QString tooManyPagesText =
    QStringLiteral("This PDF is too long to import. PDF documents can have at most %1 pages.");
const QString tooSlowText =
    QStringLiteral("Importing this document took longer than %1 seconds and was stopped.");
const QString overLimitsText = QStringLiteral(
    "This PDF could not be read within the import's limits (%1 MB of memory, %2 seconds).");
const QString flattenedText =
    QStringLiteral("Parts of this document nested more than %1 levels deep were flattened.");
const QString readCutText =
    QStringLiteral("Only the first %1 characters of this document were read.");
const QString questionCutText =
    QStringLiteral("Only the first %1 characters of this document were imported.");
const QString noPdfReaderText =
    QStringLiteral("PDF documents can't be imported: the PDF reader is missing.");

QString number(qint64 value)
{
    // Groups digits the US way whatever the system locale, to match the English messages: 20000
    // becomes 20,000.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(value);
}

// Types the MIME database derives from text/plain that are structured text rather than
// plain text: they are offered by the picker as text but no rule reads them.
bool isStructuredText(const QMimeType &type)
{
    // inherits matches the type itself as well as its ancestors, so one entry for XML also rules
    // out the formats built on it.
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
    // Types derived from text/plain, such as program sources, count as plain text too.
    return type.inherits(QStringLiteral("text/plain")) && !isStructuredText(type);
}

enum class Read { Ok, NotReadable, TooLarge };

// Reads a regular file of at most `maxBytes` bytes; with `bytes` null only checks it. The
// file is opened without blocking and checked on the open descriptor, so a pipe or a device
// (named like a document, or swapped in after the pick) is never read and never blocks.
Read readRegularFile(const QString &path, qint64 maxBytes, QByteArray *bytes)
{
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile, and O_NOCTTY keeps a
    // terminal device from becoming the controlling terminal.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Read::NotReadable;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return Read::NotReadable;
    }
    // A file of exactly maxBytes is still accepted.
    if (status.st_size > maxBytes) {
        ::close(fd);
        return Read::TooLarge;
    }
    if (!bytes) {
        ::close(fd);
        return Read::Ok;
    }
    QFile file;
    // Once this open succeeds, the QFile owns the descriptor and closes it on every later return;
    // before that, each exit has to close it itself.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Read::NotReadable;
    }
    // One byte more than allowed tells a file that grew since the check.
    *bytes = file.read(maxBytes + 1);
    // A failed read gives an empty array, just as an empty file does; only the error state tells
    // them apart.
    if (file.error() != QFileDevice::NoError)
        return Read::NotReadable;
    // With a limit of 10 the read asks for 11 bytes, so a size of 11 means that the file has
    // outgrown the limit.
    if (bytes->size() > maxBytes)
        return Read::TooLarge;
    return Read::Ok;
}

Result refused(const QString &message)
{
    return {std::nullopt, message};
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence broken off at the end of the data an error; otherwise the decoder
    // would hold it back for a next chunk.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // decode does its work only when its result becomes a QString, so the text has to be built
    // before hasError is asked.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Cuts `result`'s text to the character limit, keeping surrogate pairs whole.
Result cut(Result result, const DocumentTextLimits &limits)
{
    // The limit counts UTF-16 units, and a text of exactly that length passes unchanged. A missing
    // text passes through as well, together with its message.
    if (!result.text || result.text->size() <= limits.extractedCharacters)
        return result;
    result.text->truncate(limits.extractedCharacters);
    // If the limit falls between the two halves of a pair, the first half goes too, and the text
    // ends one unit below the limit.
    if (!result.text->isEmpty() && result.text->back().isHighSurrogate())
        result.text->chop(1);
    result.message = readCutMessage(limits.extractedCharacters);
    return result;
}

Result plainText(const QString &path, const QString &kind, const DocumentTextLimits &limits)
{
    QByteArray bytes;
    switch (readRegularFile(path, limits.textBytes, &bytes)) {
    case Read::NotReadable:
        return {};
    case Read::TooLarge:
        return refused(tooLargeMessage(kind, limits.textBytes));
    case Read::Ok:
        break;
    }
    // Bytes that are not valid UTF-8 give no text and no message, the same result as an unreadable
    // file.
    return cut({strictUtf8(bytes), QString()}, limits);
}

Result rtfText(const QString &path, const DocumentTextLimits &limits)
{
    QByteArray bytes;
    switch (readRegularFile(path, limits.rtfBytes, &bytes)) {
    case Read::NotReadable:
        return {};
    case Read::TooLarge:
        return refused(tooLargeMessage(QStringLiteral("RTF"), limits.rtfBytes));
    case Read::Ok:
        break;
    }
    return cut({RtfReader::plainText(bytes), QString()}, limits);
}

Result htmlText(const QString &path, const DocumentTextLimits &limits)
{
    QByteArray bytes;
    switch (readRegularFile(path, limits.htmlBytes, &bytes)) {
    case Read::NotReadable:
        return {};
    case Read::TooLarge:
        return refused(tooLargeMessage(QStringLiteral("HTML"), limits.htmlBytes));
    case Read::Ok:
        break;
    }
    // The encoding a <meta> element names, else UTF-8.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    // The decoder is invalid when the page names an encoding Qt does not support. Unlike
    // strictUtf8, this path does not check for decoding errors, so bad bytes do not turn the
    // document away.
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    bool flattened = false;
    const QString html =
        HtmlImport::limitNesting(decoder.decode(bytes), limits.htmlDepth, &flattened);
    // The raw bytes are no longer needed; dropping them before the document is built lowers the
    // peak memory.
    bytes.clear();
    QString text = HtmlImport::import(html)->toPlainText();
    // Images are never loaded: their placeholder characters carry no text.
    text.remove(QChar::ObjectReplacementCharacter);
    Result result = cut({text, QString()}, limits);
    // A result has room for one message, and the one about cut text takes precedence over the one
    // about nesting.
    if (flattened && result.message.isEmpty())
        result.message = flattenedMessage(limits.htmlDepth);
    return result;
}

Result pdfText(const QString &path, const DocumentTextLimits &limits,
               const std::atomic<bool> *cancelled)
{
    // Without a buffer this only checks type and size; the contents are read through the path
    // passed on below.
    switch (readRegularFile(path, limits.pdfBytes, nullptr)) {
    case Read::NotReadable:
        return {};
    case Read::TooLarge:
        return refused(tooLargeMessage(QStringLiteral("PDF"), limits.pdfBytes));
    case Read::Ok:
        break;
    }
    const DocumentTextPdf::Result pdf = DocumentTextPdf::extractInChild(path, limits, cancelled);
    switch (pdf.outcome) {
    case DocumentTextPdf::Outcome::Text:
        return cut({pdf.text, QString()}, limits);
    // A cancelled import looks like an unreadable file; the caller that set the flag can tell the
    // difference.
    case DocumentTextPdf::Outcome::NotReadable:
    case DocumentTextPdf::Outcome::Cancelled:
        return {};
    case DocumentTextPdf::Outcome::TooManyPages:
        return refused(tooManyPagesMessage(limits.pdfPages));
    case DocumentTextPdf::Outcome::OverLimits:
        return refused(overLimitsMessage(limits));
    case DocumentTextPdf::Outcome::TooSlow:
        return refused(tooSlowMessage(limits.deadlineMs));
    case DocumentTextPdf::Outcome::NoHelper:
        return refused(noPdfReaderMessage());
    }
    // The switch has no default, so an outcome added later without a case would end here as
    // unreadable.
    return {};
}

} // namespace

QString tooLargeMessage(const QString &kind, qint64 maxBytes)
{
    // Whole division drops any part below one MiB, so limits should be whole multiples for the
    // message to be exact.
    return tooLargeText.arg(kind, number(maxBytes / DocumentTextLimits::MiB));
}

QString tooManyPagesMessage(int maxPages)
{
    return tooManyPagesText.arg(number(maxPages));
}

QString tooSlowMessage(int deadlineMs)
{
    // The remainder is dropped but at least one second is named: 2500 ms reads as 2, and 500 ms as
    // 1 instead of 0.
    return tooSlowText.arg(number(qMax(1, deadlineMs / 1000)));
}

QString overLimitsMessage(const DocumentTextLimits &limits)
{
    return overLimitsText.arg(number(limits.pdfMemoryBytes / DocumentTextLimits::MiB),
                              number(qMax(1, limits.deadlineMs / 1000)));
}

QString flattenedMessage(int maxDepth)
{
    return flattenedText.arg(number(maxDepth));
}

QString readCutMessage(qsizetype characters)
{
    return readCutText.arg(number(characters));
}

QString questionCutMessage(qsizetype characters)
{
    return questionCutText.arg(number(characters));
}

QString noPdfReaderMessage()
{
    return noPdfReaderText;
}

Result extract(const QUrl &url, const DocumentTextLimits &limits,
               const std::atomic<bool> *cancelled)
{
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (!info.exists())
        return {};

    // RTFD: a package folder holding the document as TXT.rtf, or that file flattened. Either
    // is read only as a regular file.
    if (info.suffix().compare(QLatin1String("rtfd"), Qt::CaseInsensitive) == 0) {
        // This test comes before isFile, which would turn away the package folder.
        if (info.isDir())
            return rtfText(QDir(path).filePath(QStringLiteral("TXT.rtf")), limits);
        return rtfText(path, limits);
    }
    if (!info.isFile())
        return {};

    // Looks at the name and, where needed, at the contents.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    if (!type.isValid())
        return {};

    // Markdown derives from text/plain, so it is tested first; otherwise a size message would call
    // it Text. The reading is the same.
    if (type.name() == markdownMime)
        return plainText(path, QStringLiteral("Markdown"), limits);
    if (isPlainText(type))
        return plainText(path, QStringLiteral("Text"), limits);
    // From here on the canonical name must match exactly. A derived or related type, such as
    // application/xhtml+xml, falls through to the empty result.
    if (type.name() == rtfMime)
        return rtfText(path, limits);
    if (type.name() == htmlMime)
        return htmlText(path, limits);
    if (type.name() == pdfMime)
        return pdfText(path, limits, cancelled);
    return {};
}

} // namespace DocumentText

std::optional<QString> extractText(const QUrl &url)
{
    // Drops the message, so a caller cannot tell a refused document from an unreadable one, nor a
    // cut text from a whole one.
    return DocumentText::extract(url, DocumentTextLimits()).text;
}
