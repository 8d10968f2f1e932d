// The TeX math engine: what loading MathJax costs, how soon a closed formula's picture is
// there once the engine is warm, and how fast a stored answer whose formulas are all in
// the cache opens in a bubble.
//
// BM_MathEngineLoad: a new engine draws its first formula (the script is evaluated then);
//   `load_ms`, and `rss_growth_mib`, the resident memory the loaded engine added.
// BM_MathFormulaWarm: 60 different formulas asked for one by one on a warm engine, each
//   from the request to its `finished` signal; `median_ms` and `worst_ms`.
// BM_MathCachedAnswerOpen: a fresh bubble model given an answer with 60 formulas whose
//   pictures the engine knows (as when a history record is opened); `open_ms`.
//
//   build-release/bench/bench_math
#include "conversation/BubbleMarkdown.h"
#include "output/MathEngine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

double residentMib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

QString formula(int n)
{
    return QStringLiteral("\\frac{x_{%1}^2 + %1}{\\sqrt{y + %1}} = \\sum_{k=1}^{%1} k").arg(n);
}

// Waits for the picture of `tex`.
void waitFor(MathEngine &engine, const QString &tex)
{
    if (engine.picture(tex, false))
        return;
    QEventLoop loop;
    const QString key = MathEngine::keyOf(tex, false);
    QObject::connect(&engine, &MathEngine::finished, &loop, [&](const QString &done) {
        if (done == key)
            loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Times `firstUse` on a new engine: load_ms, and the resident memory it added.
template <typename Prepare, typename FirstUse>
void timeLoad(benchmark::State &state, Prepare prepare, FirstUse firstUse)
{
    for (auto _ : state) {
        MathEngine engine(MathEngine::defaultScript(), QString());
        prepare(engine);
        const double before = residentMib();
        QElapsedTimer timer;
        timer.start();
        firstUse(engine);
        state.counters["load_ms"] = double(timer.nsecsElapsed()) / 1e6;
        state.counters["rss_growth_mib"] = residentMib() - before;
    }
}

// Times 60 new formulas one by one through `oneFormula` on a warm engine: median_ms and
// worst_ms.
template <typename OneFormula>
void timeSixtyFormulas(benchmark::State &state, OneFormula oneFormula)
{
    int round = 0;
    for (auto _ : state) {
        std::vector<double> times;
        for (int n = 0; n < 60; ++n) {
            QElapsedTimer timer;
            timer.start();
            oneFormula(formula(round * 60 + n));
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        ++round;
        std::sort(times.begin(), times.end());
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["worst_ms"] = times.back();
    }
}

void BM_MathEngineLoad(benchmark::State &state)
{
    timeLoad(
        state, [](MathEngine &) {},
        [](MathEngine &engine) { engine.renderNow(QStringLiteral("x"), false); });
}
BENCHMARK(BM_MathEngineLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MathFormulaWarm(benchmark::State &state)
{
    MathEngine engine(MathEngine::defaultScript(), QString());
    engine.renderNow(QStringLiteral("x"), false);
    timeSixtyFormulas(state, [&engine](const QString &tex) { waitFor(engine, tex); });
}
BENCHMARK(BM_MathFormulaWarm)->Iterations(1)->Unit(benchmark::kMillisecond);

// The speech rules: loaded at the first formula asked for in words (the picture engine is
// already loaded, as in a bubble whose pictures are shown), then each formula in words.
void BM_MathSpeechLoad(benchmark::State &state)
{
    timeLoad(
        state, [](MathEngine &engine) { engine.renderNow(QStringLiteral("x"), false); },
        [](MathEngine &engine) { engine.wordsNow(QStringLiteral("x^2"), false); });
}
BENCHMARK(BM_MathSpeechLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MathSpeechWarm(benchmark::State &state)
{
    MathEngine engine(MathEngine::defaultScript(), QString());
    engine.wordsNow(QStringLiteral("x"), false);
    timeSixtyFormulas(state, [&engine](const QString &tex) { engine.wordsNow(tex, false); });
}
BENCHMARK(BM_MathSpeechWarm)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MathCachedAnswerOpen(benchmark::State &state)
{
    // Every formula drawn once, so that the shared engine knows it.
    QString answer;
    for (int n = 0; n < 60; ++n)
        answer +=
            QStringLiteral("Step %1: we have $%2$ and so on.\n\n").arg(n).arg(formula(1000 + n));
    for (int n = 0; n < 60; ++n)
        waitFor(MathEngine::shared(), formula(1000 + n));
    QFont font;
    font.setPixelSize(17);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        BubbleBlockModel model;
        model.setTextFont(font);
        model.setMarkdown(answer);
        state.counters["open_ms"] = double(timer.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(model.count());
    }
}
BENCHMARK(BM_MathCachedAnswerOpen)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/math"))
        .removeRecursively();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
