#include "intake/DocumentTextPdf.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QProcess>
#include <QStringDecoder>
#include <climits>
#include <cstdio>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace DocumentTextPdf {
namespace {

const QString helperName = QStringLiteral("owlvana-pdf-text");

// Exit codes of the helper besides 0 (the text is on standard output).
constexpr int exitNotReadable = 3;
constexpr int exitTooManyPages = 4;
constexpr int exitUsage = 64;

QString &helperOverride()
{
    static QString path;
    return path;
}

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

QString helperPath()
{
    if (!helperOverride().isEmpty())
        return helperOverride();
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString &candidate :
         {dir + u'/' + helperName,
          QDir::cleanPath(dir + QStringLiteral("/../libexec/owlvana/") + helperName)}) {
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return QString();
}

void setHelperPath(const QString &path)
{
    helperOverride() = path;
}

Result extractInChild(const QString &path, const DocumentTextLimits &limits,
                      const std::atomic<bool> *cancelled)
{
    const QString helper = helperPath();
    if (helper.isEmpty())
        return {Outcome::NoHelper, QString()};
    const QDeadlineTimer deadline(limits.deadlineMs);

    QProcess process;
    process.setProgram(helper);
    process.setArguments(
        {path, QString::number(limits.pdfPages), QString::number(limits.extractedCharacters)});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const rlim_t memory = rlim_t(limits.pdfMemoryBytes);
    const rlim_t cpuSeconds = rlim_t(limits.deadlineMs / 1000 + 2);
    process.setChildProcessModifier([memory, cpuSeconds] {
        // Only async-signal-safe calls between fork and exec.
        const rlimit addressSpace{memory, memory};
        ::setrlimit(RLIMIT_AS, &addressSpace);
        const rlimit cpu{cpuSeconds, cpuSeconds};
        ::setrlimit(RLIMIT_CPU, &cpu);
        const rlimit core{0, 0};
        ::setrlimit(RLIMIT_CORE, &core);
        // The child goes with the thread that waits for it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    process.start();
    if (!process.waitForStarted(int(qMax<qint64>(1000, deadline.remainingTime()))))
        return {Outcome::NoHelper, QString()};

    // UTF-8 of the character limit, and a little more: a child that writes beyond it is not
    // the helper as built.
    const qint64 maxBytes = qint64(limits.extractedCharacters) * 3 + 16;
    QByteArray out;
    auto stop = [&process](Outcome outcome) {
        process.kill();
        process.waitForFinished(5000);
        return Result{outcome, QString()};
    };
    while (process.state() != QProcess::NotRunning) {
        if (cancelled && cancelled->load())
            return stop(Outcome::Cancelled);
        if (deadline.hasExpired())
            return stop(Outcome::TooSlow);
        process.waitForReadyRead(50);
        out += process.readAllStandardOutput();
        if (out.size() > maxBytes)
            return stop(Outcome::OverLimits);
    }
    out += process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit)
        return {Outcome::OverLimits, QString()};
    switch (process.exitCode()) {
    case 0:
        break;
    case exitNotReadable:
        return {Outcome::NotReadable, QString()};
    case exitTooManyPages:
        return {Outcome::TooManyPages, QString()};
    default:
        return {Outcome::OverLimits, QString()};
    }
    if (out.size() > maxBytes)
        return {Outcome::OverLimits, QString()};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(out);
    if (decoder.hasError())
        return {Outcome::OverLimits, QString()};
    return {Outcome::Text, text};
}

int runHelper(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    bool pagesOk = false;
    bool charactersOk = false;
    const int maxPages = arguments.value(2).toInt(&pagesOk);
    const qsizetype maxCharacters = arguments.value(3).toLongLong(&charactersOk);
    if (arguments.size() != 4 || !pagesOk || !charactersOk || maxPages < 0 || maxCharacters < 0)
        return exitUsage;
    const QString path = arguments.at(1);
    if (!looksLikePdf(path))
        return exitNotReadable;
    QPdfDocument document;
    document.load(path);
    if (document.status() != QPdfDocument::Status::Ready ||
        document.error() != QPdfDocument::Error::None)
        return exitNotReadable;
    const int pages = document.pageCount();
    if (pages > maxPages)
        return exitTooManyPages;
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
        return exitUsage;
    return 0;
}

} // namespace DocumentTextPdf
