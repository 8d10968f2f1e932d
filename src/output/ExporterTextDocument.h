#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The export document: an answer's Markdown source and the format to write it in. The
// file contents are made when they are asked for, from the three Markdown conversions:
// Markdown (normalised), plain text, rich text (RTF) and PDF (US Letter pages, 40-point
// margins). Content types are MIME type names.
class ExporterTextDocument {
public:
    enum class Error {
        FileReadCorruptFile, // no regular contents, or they are not UTF-8
        FileWriteUnknown,    // the contents could not be made
    };

    struct ReadResult;
    struct WriteResult {
        QByteArray contents;
        std::optional<Error> error;
        bool ok() const { return !error.has_value(); }
    };

    static inline const QString plainTextType = QStringLiteral("text/plain");
    static inline const QString rtfType = QStringLiteral("application/rtf");
    static inline const QString pdfType = QStringLiteral("application/pdf");
    // Any text: written as plain text.
    static inline const QString textType = QStringLiteral("text/*");
    static inline const QString markdownType = QStringLiteral("text/markdown");

    // Prepended to the HTML rendering before it is imported for rich text and PDF.
    static inline const QString htmlStylePrefix =
        QStringLiteral("<style>body { font-family: 'Helvetica Neue', sans-serif; }</style>");

    // Page geometry of the PDF, in points.
    static constexpr qreal pageWidth = 612;
    static constexpr qreal pageHeight = 792;
    static constexpr qreal pageMargin = 40;

    // The types the document reads and writes, in order of preference.
    static QStringList contentTypes();

    ExporterTextDocument(QString text, QString contentType);

    const QString &text() const { return m_text; }
    const QString &contentType() const { return m_contentType; }
    // The PDF's title (its first line is used); nothing else carries it.
    const QString &title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }

    // Reading: `regularContents` is absent when the file has none (a directory, say).
    static ReadResult read(const std::optional<QByteArray> &regularContents,
                           const QString &contentType);
    static ReadResult readFile(const QString &path, const QString &contentType);

    // The bytes of the file for the content type.
    WriteResult fileContents() const;
    // Writes the file contents to `path` in one step (nothing is left behind on failure).
    std::optional<Error> writeFile(const QString &path) const;

    // A file name extension for the content type, without the dot.
    QString fileExtension() const;

    static QString errorName(Error error);

private:
    QString m_text;
    QString m_contentType;
    QString m_title;
};

// The outcome of reading: a document, or the error.
struct ExporterTextDocument::ReadResult {
    std::optional<ExporterTextDocument> document;
    std::optional<Error> error;
};

namespace ExportRendering {
// The styled text the rich-text and PDF exports are made from.
QString htmlForExport(const QString &markdown);
// A PDF of `html` imported as styled text, with the first line of `title` as its title;
// no value when the PDF writer fails.
std::optional<QByteArray> pdfFromHtml(const QString &html, const QString &title = {});
// RTF of `html` imported as styled text.
QByteArray rtfFromHtml(const QString &html);
} // namespace ExportRendering
