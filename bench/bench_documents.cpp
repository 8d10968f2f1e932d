// The Markdown conversions and the rich-text and PDF exports on a 40 KB answer, each with
// a reference measured in the same iterations: for the conversions, cmark-gfm called
// directly (same extensions, same renderer); for the exports, Qt's own rich-text path on
// the same HTML (import and HTML export; import and QTextDocument::print to a PDF writer).
// And the import of hostile documents within its limits: nested HTML against flat HTML of
// the same size, and the PDF bombs (made here) until they are refused.
#include "../tests/intake/HostileDocuments.h"
#include "intake/DocumentText.h"
#include "intake/DocumentTextPdf.h"
#include "output/ExporterTextDocument.h"
#include "output/HtmlImport.h"
#include "output/MarkdownConversions.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <cstring>
#include <ctime>
#include <sys/resource.h>

namespace {

// About 40 KB of the Markdown a tutor's answer is made of.
QString answer40k()
{
    const QString section = QStringLiteral(
        "## Step %1: balancing the equation\n\n"
        "To solve **2x + 3 = 11**, subtract *3* from both sides, then divide by 2. The "
        "result is `x = 4`, which you can check by substitution: 2·4 + 3 = 11 ✓.\n\n"
        "1. Write the equation\n2. Isolate the variable\n3. Check the answer\n\n"
        "- [x] read the question\n- [ ] show the work\n\n"
        "| quantity | value | unit |\n|---|---|---|\n| mass | 12.5 | kg |\n| speed | 3 | m/s |\n\n"
        "```python\ndef solve(a, b, c):\n    return (c - b) / a\n```\n\n"
        "> Remember: ∑ and ∫ behave linearly; ~~never~~ forget units. See https://example.com\n\n");
    QString text = QStringLiteral("# Worked solution\n\n");
    for (int i = 1; text.toUtf8().size() < 40 * 1024; ++i)
        text += section.arg(i);
    return text;
}

const QString &answer()
{
    static const QString text = answer40k();
    return text;
}

enum class Render { PlainText, CommonMark, Html };

// The library alone: parse with the GitHub extensions, render, free. No UTF-16 round trip.
size_t cmarkDirect(const QByteArray &utf8, Render render)
{
    static const bool registered = [] {
        cmark_gfm_core_extensions_ensure_registered();
        return true;
    }();
    (void)registered;
    cmark_parser *parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char *name : {"autolink", "strikethrough", "tagfilter", "tasklist", "table"})
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node *document = cmark_parser_finish(parser);
    char *out = nullptr;
    switch (render) {
    case Render::PlainText:
        out = cmark_render_plaintext(document, CMARK_OPT_DEFAULT, 0);
        break;
    case Render::CommonMark:
        out = cmark_render_commonmark(document, CMARK_OPT_DEFAULT, 0);
        break;
    case Render::Html:
        out = cmark_render_html(document, CMARK_OPT_DEFAULT, nullptr);
        break;
    }
    const size_t size = out ? strlen(out) : 0;
    cmark_get_default_mem_allocator()->free(out);
    cmark_node_free(document);
    cmark_parser_free(parser);
    return size;
}

// Per iteration: the app's conversion (`app_ms`), then the library call alone on the
// same text (`cmark_ms`).
template <class Conversion>
void convert(benchmark::State &state, Conversion conversion, Render render)
{
    const QByteArray utf8 = answer().toUtf8();
    double appMs = 0, cmarkMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(conversion(answer()));
        appMs += timer.nsecsElapsed() / 1e6;
        timer.restart();
        benchmark::DoNotOptimize(cmarkDirect(utf8, render));
        cmarkMs += timer.nsecsElapsed() / 1e6;
    }
    const double n = double(state.iterations());
    state.counters["app_ms"] = appMs / n;
    state.counters["cmark_ms"] = cmarkMs / n;
    state.SetBytesProcessed(state.iterations() * utf8.size());
}

void BM_PlainText(benchmark::State &state)
{
    convert(state, plainTextFromMarkdown, Render::PlainText);
}
BENCHMARK(BM_PlainText)->Unit(benchmark::kMillisecond);

void BM_NormalizedMarkdown(benchmark::State &state)
{
    convert(state, normalizedMarkdown, Render::CommonMark);
}
BENCHMARK(BM_NormalizedMarkdown)->Unit(benchmark::kMillisecond);

void BM_Html(benchmark::State &state)
{
    convert(state, htmlFromMarkdown, Render::Html);
}
BENCHMARK(BM_Html)->Unit(benchmark::kMillisecond);

// Qt's own rich-text road for the same answer: Markdown to HTML, imported into a text
// document, then written back as HTML.
QByteArray qtHtmlRoundTrip()
{
    QTextDocument document;
    document.setHtml(htmlFromMarkdown(answer()));
    return document.toHtml().toUtf8();
}

// Qt's own printing of the same answer: Markdown to HTML, imported, and printed with
// QTextDocument::print to a PDF writer of the same page size and margins.
QByteArray qtPrintedPdf()
{
    QTextDocument document;
    document.setHtml(htmlFromMarkdown(answer()));
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(
        QPageSize(QSizeF(ExporterTextDocument::pageWidth, ExporterTextDocument::pageHeight),
                  QPageSize::Point),
        QPageLayout::Portrait,
        QMarginsF(ExporterTextDocument::pageMargin, ExporterTextDocument::pageMargin,
                  ExporterTextDocument::pageMargin, ExporterTextDocument::pageMargin),
        QPageLayout::Point));
    document.print(&writer);
    buffer.close();
    return pdf;
}

// CPU time of this thread, in milliseconds: on a shared, loaded machine the wall time
// also counts the time other processes had the core.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Per iteration: the app's export (`app_ms`, CPU `app_cpu_ms`), then the reference
// (`reference_ms`, CPU `reference_cpu_ms`).
void exportAs(benchmark::State &state, const QString &type, QByteArray (*reference)())
{
    const ExporterTextDocument document(answer(), type);
    qint64 bytes = 0, referenceBytes = 0;
    double appMs = 0, referenceMs = 0, appCpuMs = 0, referenceCpuMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        double cpu = threadCpuMs();
        const ExporterTextDocument::WriteResult result = document.fileContents();
        appMs += timer.nsecsElapsed() / 1e6;
        appCpuMs += threadCpuMs() - cpu;
        if (!result.ok()) {
            state.SkipWithError("export failed");
            return;
        }
        bytes = result.contents.size();
        benchmark::DoNotOptimize(result.contents.constData());
        timer.restart();
        cpu = threadCpuMs();
        const QByteArray other = reference();
        referenceMs += timer.nsecsElapsed() / 1e6;
        referenceCpuMs += threadCpuMs() - cpu;
        referenceBytes = other.size();
    }
    const double n = double(state.iterations());
    state.counters["app_ms"] = appMs / n;
    state.counters["reference_ms"] = referenceMs / n;
    state.counters["app_cpu_ms"] = appCpuMs / n;
    state.counters["reference_cpu_ms"] = referenceCpuMs / n;
    state.counters["output_KB"] = double(bytes) / 1024;
    state.counters["reference_KB"] = double(referenceBytes) / 1024;
}

void BM_RtfExport(benchmark::State &state)
{
    exportAs(state, ExporterTextDocument::rtfType, qtHtmlRoundTrip);
}
BENCHMARK(BM_RtfExport)->Unit(benchmark::kMillisecond);

void BM_PdfExport(benchmark::State &state)
{
    exportAs(state, ExporterTextDocument::pdfType, qtPrintedPdf);
}
BENCHMARK(BM_PdfExport)->Unit(benchmark::kMillisecond);

QString writeTemporary(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A picked HTML document of `state.range(0)` nested <div>s, imported within the limits,
// against the same number of sibling <div>s imported by Qt directly.
void BM_ImportNestedHtml(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryDir dir;
    const QUrl url = QUrl::fromLocalFile(
        writeTemporary(dir, QStringLiteral("nested.html"), HostileDocuments::nestedDivs(count)));
    const QString flat = QStringLiteral("<html><body>") +
                         QStringLiteral("<div>x</div>").repeated(count) +
                         QStringLiteral("</body></html>");
    double appMs = 0;
    double referenceMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const DocumentText::Result result = DocumentText::extract(url, DocumentTextLimits());
        appMs += timer.nsecsElapsed() / 1e6;
        benchmark::DoNotOptimize(result.text);
        timer.restart();
        const QString text = HtmlImport::import(flat)->toPlainText();
        referenceMs += timer.nsecsElapsed() / 1e6;
        benchmark::DoNotOptimize(text);
    }
    state.counters["app_ms"] = appMs / double(state.iterations());
    state.counters["reference_ms"] = referenceMs / double(state.iterations());
}
BENCHMARK(BM_ImportNestedHtml)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(3);

double childPeakMib()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A hostile PDF until the import refuses it: the time, and the largest the PDF reader's
// process grew (its address space is capped at pdfMemoryBytes).
void importPdfBomb(benchmark::State &state, const QByteArray &pdf)
{
    QTemporaryDir dir;
    const QUrl url = QUrl::fromLocalFile(writeTemporary(dir, QStringLiteral("bomb.pdf"), pdf));
    DocumentTextLimits limits;
    limits.deadlineMs = 5000;
    double appMs = 0;
    bool refused = true;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const DocumentText::Result result = DocumentText::extract(url, limits);
        appMs += timer.nsecsElapsed() / 1e6;
        refused = refused && !result.text;
    }
    state.counters["app_ms"] = appMs / double(state.iterations());
    state.counters["deadline_ms"] = limits.deadlineMs;
    state.counters["child_peak_mib"] = childPeakMib();
    state.counters["memory_limit_mib"] = double(limits.pdfMemoryBytes / DocumentTextLimits::MiB);
    if (!refused)
        state.SkipWithError("the hostile PDF was read");
}

void BM_ImportPdfSelfReferencingPageTree(benchmark::State &state)
{
    importPdfBomb(state, HostileDocuments::selfReferencingPageTree());
}
BENCHMARK(BM_ImportPdfSelfReferencingPageTree)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ImportPdfCompressedStreamBomb(benchmark::State &state)
{
    importPdfBomb(state, HostileDocuments::compressedStreamBomb());
}
BENCHMARK(BM_ImportPdfCompressedStreamBomb)->Unit(benchmark::kMillisecond)->Iterations(2);

// 100 MB of text: refused from its size, never read.
void BM_Import100MBText(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = writeTemporary(dir, QStringLiteral("huge.txt"), "What is 2 + 2?\n");
    QFile file(path);
    file.resize(100 * DocumentTextLimits::MiB);
    const QUrl url = QUrl::fromLocalFile(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(DocumentText::extract(url, DocumentTextLimits()));
}
BENCHMARK(BM_Import100MBText)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Fonts and the PDF writer need a GUI application; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    DocumentTextPdf::setHelperPath(QStringLiteral(OWLVANA_PDF_HELPER_PATH));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
