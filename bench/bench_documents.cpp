// The Markdown conversions and the rich-text and PDF exports on a 40 KB answer.
#include "output/ExporterTextDocument.h"
#include "output/MarkdownConversions.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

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

void BM_PlainText(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(plainTextFromMarkdown(answer()));
    state.SetBytesProcessed(state.iterations() * answer().toUtf8().size());
}
BENCHMARK(BM_PlainText)->Unit(benchmark::kMillisecond);

void BM_NormalizedMarkdown(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(normalizedMarkdown(answer()));
    state.SetBytesProcessed(state.iterations() * answer().toUtf8().size());
}
BENCHMARK(BM_NormalizedMarkdown)->Unit(benchmark::kMillisecond);

void BM_Html(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(htmlFromMarkdown(answer()));
    state.SetBytesProcessed(state.iterations() * answer().toUtf8().size());
}
BENCHMARK(BM_Html)->Unit(benchmark::kMillisecond);

void exportAs(benchmark::State &state, const QString &type)
{
    const ExporterTextDocument document(answer(), type);
    qint64 bytes = 0;
    for (auto _ : state) {
        const ExporterTextDocument::WriteResult result = document.fileContents();
        if (!result.ok()) {
            state.SkipWithError("export failed");
            return;
        }
        bytes = result.contents.size();
        benchmark::DoNotOptimize(result.contents.constData());
    }
    state.counters["output_KB"] = double(bytes) / 1024;
}

void BM_RtfExport(benchmark::State &state)
{
    exportAs(state, ExporterTextDocument::rtfType);
}
BENCHMARK(BM_RtfExport)->Unit(benchmark::kMillisecond);

void BM_PdfExport(benchmark::State &state)
{
    exportAs(state, ExporterTextDocument::pdfType);
}
BENCHMARK(BM_PdfExport)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Fonts and the PDF writer need a GUI application; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
