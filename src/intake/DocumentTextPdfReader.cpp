#include "intake/DocumentTextPdf.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPdfDocument>
#include <QPdfSelection>
#include <climits>
#include <cstdio>

// The helper program's side: only `owlvana-pdf-text` links QtPdf (PDFium), so the app itself
// never loads it.
namespace DocumentTextPdf {
namespace {

// QtPdf reports the line ends PDFium finds as "\r\n", and PDFium finds one wherever the
// baseline moves, so a superscript or subscript inside a word ("x²", "H₂O") splits the word
// over two lines. A line end whose neighbours sit side by side on the same line is such a
// stray one and is dropped; every other one becomes a line feed. Looking up character boxes
// reloads the page each time, so a document gets a fixed number of look-ups and a fixed
// time for them; later breaks are kept as line feeds.
constexpr int strayBreakLookups = 500;
constexpr int strayBreakLookupMs = 2000;

struct LookupBudget {
    int left = strayBreakLookups;
    QElapsedTimer clock;
    bool take()
    {
        if (left <= 0 || clock.elapsed() > strayBreakLookupMs)
            return false;
        --left;
        return true;
    }
};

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

QString pageText(QPdfDocument &document, int page, LookupBudget &lookups)
{
    const QString raw = document.getAllText(page).text();
    QString text;
    text.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('\r') && i + 1 < raw.size() && raw.at(i + 1) == QLatin1Char('\n')) {
            bool stray = false;
            if (i > 0 && i + 2 < raw.size() && !raw.at(i - 1).isSpace() &&
                !raw.at(i + 2).isSpace() && i - 1 <= INT_MAX && lookups.take()) {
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

// A PDF starts with "%PDF-" within its first kilobyte. Data that is plainly no PDF is not
// handed to PDFium.
bool looksLikePdf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(1024).contains("%PDF-");
}

void cutAt(QString &text, qsizetype characters)
{
    if (text.size() <= characters)
        return;
    text.truncate(characters);
    if (!text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);
}

} // namespace

int runHelper(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    bool pagesOk = false;
    bool charactersOk = false;
    const int maxPages = arguments.value(2).toInt(&pagesOk);
    const qsizetype maxCharacters = arguments.value(3).toLongLong(&charactersOk);
    if (arguments.size() != 4 || !pagesOk || !charactersOk || maxPages < 0 || maxCharacters < 0)
        return HelperExit::usage;
    const QString path = arguments.at(1);
    if (!looksLikePdf(path))
        return HelperExit::notReadable;
    QPdfDocument document;
    document.load(path);
    if (document.status() != QPdfDocument::Status::Ready ||
        document.error() != QPdfDocument::Error::None)
        return HelperExit::notReadable;
    const int pages = document.pageCount();
    if (pages > maxPages)
        return HelperExit::tooManyPages;
    QString text;
    LookupBudget lookups;
    lookups.clock.start();
    for (int page = 0; page < pages && text.size() < maxCharacters; ++page) {
        text += pageText(document, page, lookups);
        text += QLatin1Char('\n');
    }
    cutAt(text, maxCharacters);
    const QByteArray utf8 = text.toUtf8();
    if (std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout) != size_t(utf8.size()) ||
        std::fflush(stdout) != 0)
        return HelperExit::usage;
    return 0;
}

} // namespace DocumentTextPdf
