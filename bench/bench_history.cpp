// The history list under a large history: one search keystroke, and the memory the list
// model keeps, at 10,000 and 100,000 records.
//
// Each size gets a real store in a temporary folder, filled in one transaction with records
// of a realistic size (a prompt of about 200 characters, an answer of about 2,000 characters
// of Markdown, every text different), and one HistoryListModel over it, built once and kept
// for all the benchmarks of that size.
//
// BM_HistoryOpen/N: the history list opened over N records: `first_rows_ms` (the time
//   reported) is what the GUI thread spends before the newest rows are there, `all_rows_ms`
//   the time until the loader has added every older record.
// BM_HistoryTypeWord/N: the word "chlorophyll" typed letter by letter into an empty search
//   (one record in 50 contains it). The time is that of the whole word; `keystroke_ms` is
//   the mean per letter, `first_key_ms` the first letter alone, `worst_keystroke_ms` the
//   letter that is slowest on average, `max_sample_ms` the slowest single keystroke seen
//   (scheduling noise on a shared machine included), `worker_keystrokes` how many letters per
//   word went to the model's worker (none is expected: typing stays on the GUI thread).
// BM_HistoryDeleteWord/N: "chlorophyll" deleted letter by letter down to an empty search,
//   with the same counters.
// BM_HistoryFreshSearch/N: a search text that is not an extension of the previous one and
//   matches nothing.
// BM_HistoryFreshSearchCommonTrigrams/N: a fresh search text that matches nothing although
//   every three-letter sequence of it occurs in every record ("worked summary"): no index
//   rules a record out, so every record's two texts are searched in full. The worst case of
//   a pasted search text, not of typing. With that much text to read the search runs on the
//   model's worker: `keystroke_ms` (the time reported) is what the GUI thread spends in
//   setSearchText, `results_ms` the time until the result rows are in the model (an event
//   loop waits for them), `on_worker` 1 when the search went to the worker.
// BM_HistoryClearSearch/N: the search field cleared after a search: all rows come back.
// BM_HistoryModelMemory/N: what the model holds once built (the store's own fetch result is
//   released by then): growth of the heap in use (`heap_mib`, glibc's mallinfo2) and of the
//   resident set (`rss_mib`) against the raw UTF-8 size of all prompts and answers
//   (`text_mib`), and their ratios. The time is that of building the model (fetch included).
//
//   build/bench/bench_history
#include "HistoryFixture.h"
#include "history/HistoryListModel.h"
#include "history/PersistenceController.h"
#include "platform/ConsoleLog.h"
#include "platform/FreedMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using namespace HistoryFixture;

double heapBytes()
{
    return double(mallinfo2().uordblks);
}

double rssBytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE *f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

struct History {
    QTemporaryDir dir;
    std::unique_ptr<PersistenceController> store;
    std::unique_ptr<HistoryListModel> model;
    double textBytes = 0;
};

// Released before the application object goes.
std::map<int, std::unique_ptr<History>> histories;

// Runs the event loop until the model has read the whole store.
void waitUntilLoaded(HistoryListModel &model)
{
    while (model.loading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

History &history(int count)
{
    auto &slot = histories[count];
    if (!slot) {
        slot = std::make_unique<History>();
        const QString path = slot->dir.filePath(QStringLiteral("history.sqlite"));
        fill(path, count, &slot->textBytes);
        slot->store = std::make_unique<PersistenceController>(path);
        slot->model = std::make_unique<HistoryListModel>(slot->store.get());
        waitUntilLoaded(*slot->model);
    }
    return *slot;
}

// Returns once the model's search result is in, running the event loop meanwhile.
void waitForResult(HistoryListModel &model)
{
    while (model.searching())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Runs `texts` as successive keystrokes after `before`, once per iteration, and reports the
// mean per keystroke, the slowest keystroke (the one whose mean over the iterations is
// highest) and the slowest single sample (which also catches the scheduler on a busy
// machine).
void runKeystrokes(benchmark::State &state, HistoryListModel &model, const QString &before,
                   const QStringList &texts)
{
    std::vector<double> perKey(std::size_t(texts.size()), 0.0);
    double total = 0;
    double maxSample = 0;
    int onWorker = 0;
    for (auto _ : state) {
        model.setSearchText(before);
        waitForResult(model);
        QElapsedTimer whole;
        whole.start();
        for (qsizetype k = 0; k < texts.size(); ++k) {
            QElapsedTimer one;
            one.start();
            model.setSearchText(texts.at(k));
            const double ms = one.nsecsElapsed() / 1e6;
            perKey[std::size_t(k)] += ms;
            maxSample = std::max(maxSample, ms);
            onWorker += model.searching() ? 1 : 0;
        }
        state.SetIterationTime(whole.nsecsElapsed() / 1e9);
        total += whole.nsecsElapsed() / 1e6;
        waitForResult(model);
        benchmark::DoNotOptimize(model.rowCount());
    }
    const double iterations = double(state.iterations());
    state.counters["keystroke_ms"] = total / iterations / double(texts.size());
    state.counters["first_key_ms"] = perKey.front() / iterations;
    state.counters["worst_keystroke_ms"] =
        *std::max_element(perKey.cbegin(), perKey.cend()) / iterations;
    state.counters["max_sample_ms"] = maxSample;
    state.counters["worker_keystrokes"] = onWorker / iterations;
}

void BM_HistoryTypeWord(benchmark::State &state)
{
    History &h = history(int(state.range(0)));
    QStringList texts;
    for (qsizetype n = 1; n <= kWord.size(); ++n)
        texts.append(kWord.left(n));
    runKeystrokes(state, *h.model, QString(), texts);
    state.counters["rows_found"] = h.model->rowCount();
    h.model->setSearchText(QString());
}

void BM_HistoryDeleteWord(benchmark::State &state)
{
    History &h = history(int(state.range(0)));
    QStringList texts;
    for (qsizetype n = kWord.size() - 1; n >= 0; --n)
        texts.append(kWord.left(n));
    runKeystrokes(state, *h.model, kWord, texts);
}

void BM_HistoryFreshSearch(benchmark::State &state)
{
    History &h = history(int(state.range(0)));
    const QString texts[] = {QStringLiteral("zebra crossing"), QStringLiteral("quokka")};
    int i = 0;
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        h.model->setSearchText(texts[i++ % 2]);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        total += timer.nsecsElapsed() / 1e6;
        benchmark::DoNotOptimize(h.model->rowCount());
    }
    state.counters["keystroke_ms"] = total / double(state.iterations());
    state.counters["rows_found"] = h.model->rowCount();
    h.model->setSearchText(QString());
}

void BM_HistoryFreshSearchCommonTrigrams(benchmark::State &state)
{
    History &h = history(int(state.range(0)));
    const QString text = QStringLiteral("worked summary");
    double total = 0;
    double results = 0;
    bool onWorker = false;
    for (auto _ : state) {
        h.model->setSearchText(QString());
        QElapsedTimer timer;
        timer.start();
        h.model->setSearchText(text);
        const qint64 keystroke = timer.nsecsElapsed();
        onWorker = h.model->searching();
        waitForResult(*h.model);
        const qint64 result = timer.nsecsElapsed();
        state.SetIterationTime(double(keystroke) / 1e9);
        total += double(keystroke) / 1e6;
        results += double(result) / 1e6;
        benchmark::DoNotOptimize(h.model->rowCount());
    }
    state.counters["keystroke_ms"] = total / double(state.iterations());
    state.counters["results_ms"] = results / double(state.iterations());
    state.counters["on_worker"] = onWorker ? 1 : 0;
    state.counters["rows_found"] = h.model->rowCount();
    h.model->setSearchText(QString());
}

void BM_HistoryClearSearch(benchmark::State &state)
{
    History &h = history(int(state.range(0)));
    double total = 0;
    for (auto _ : state) {
        h.model->setSearchText(kWord);
        QElapsedTimer timer;
        timer.start();
        h.model->setSearchText(QString());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        total += timer.nsecsElapsed() / 1e6;
        benchmark::DoNotOptimize(h.model->rowCount());
    }
    state.counters["keystroke_ms"] = total / double(state.iterations());
}

void BM_HistoryModelMemory(benchmark::State &state)
{
    History &h = history(int(state.range(0)));
    double heap = 0;
    double rss = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const double heapBefore = heapBytes();
        const double rssBefore = rssBytes();
        auto model = std::make_unique<HistoryListModel>(h.store.get());
        waitUntilLoaded(*model);
        heap = heapBytes() - heapBefore;
        rss = rssBytes() - rssBefore;
        benchmark::DoNotOptimize(model->rowCount());
        state.PauseTiming();
        model.reset();
        FreedMemory::waitForReleases(); // the model's rows are freed on a thread of their own
        malloc_trim(0);
        state.ResumeTiming();
    }
    constexpr double MiB = 1024.0 * 1024.0;
    state.counters["heap_mib"] = heap / MiB;
    state.counters["rss_mib"] = rss / MiB;
    state.counters["text_mib"] = h.textBytes / MiB;
    state.counters["heap_ratio"] = heap / h.textBytes;
    state.counters["rss_ratio"] = rss / h.textBytes;
}

void BM_HistoryOpen(benchmark::State &state)
{
    History &h = history(int(state.range(0)));
    double firstRows = 0;
    double allRows = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto model = std::make_unique<HistoryListModel>(h.store.get());
        const double first = timer.nsecsElapsed() / 1e6;
        benchmark::DoNotOptimize(model->rowCount());
        waitUntilLoaded(*model);
        allRows += timer.nsecsElapsed() / 1e6;
        firstRows += first;
        state.SetIterationTime(first / 1e3);
        if (model->totalCount() != state.range(0))
            state.SkipWithError("the list did not load every record");
    }
    state.counters["first_rows_ms"] = firstRows / double(state.iterations());
    state.counters["all_rows_ms"] = allRows / double(state.iterations());
}

BENCHMARK(BM_HistoryOpen)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryTypeWord)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryDeleteWord)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryFreshSearch)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryFreshSearchCommonTrigrams)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryClearSearch)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryModelMemory)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ConsoleLog::setSink([](const QString &) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    histories.clear();
    return 0;
}
