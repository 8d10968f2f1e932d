// The history screen as a student meets it: the real HistoryView in an offscreen window of
// 1280 x 800 over a store of 1,000, 10,000 or 100,000 records (HistoryFixture.h), so the
// list view, its delegates and the drawing are measured with the model.
//
// BM_HistoryScreenOpen/N: from making the screen to the first frame that shows its rows
//   (`first_frame_ms`), then until every record has joined the list (`all_rows_ms`), with
//   the longest GUI turn on the way (`worst_turn_ms`; a frame lasts 16.7 ms).
// BM_HistoryScreenTyping/N: "chlorophyll" typed into the search field letter by letter, a
//   letter every 30 ms, then deleted again, with the list on screen: `keystroke_ms` is the
//   mean GUI turn that takes a letter (the search, the rows changed, the delegates made),
//   `worst_keystroke_ms` the longest, `worst_turn_ms` the longest turn of any kind while
//   typing (frames drawn included), `results_ms` the longest wait for a search that went to
//   the worker.
//
//   build/bench/bench_history_screen
#include "HistoryFixture.h"
#include "fakes/QuickTestSupport.h"
#include "history/HistoryListModel.h"
#include "platform/ConsoleLog.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQmlIncubator>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

namespace {

using namespace HistoryFixture;

struct Store {
    QTemporaryDir dir;
    std::unique_ptr<PersistenceController> store;
};

// Filled once per size; released before the application object goes.
std::map<int, std::unique_ptr<Store>> stores;

PersistenceController &storeOf(int count)
{
    auto &slot = stores[count];
    if (!slot) {
        slot = std::make_unique<Store>();
        const QString path = slot->dir.filePath(QStringLiteral("history.sqlite"));
        double textBytes = 0;
        fill(path, count, &textBytes);
        slot->store = std::make_unique<PersistenceController>(path);
    }
    return *slot->store;
}

// One turn of the event loop, timed.
double turnMs()
{
    QElapsedTimer timer;
    timer.start();
    QCoreApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The real screen in its window; `frames` counts the frames drawn.
struct Screen {
    QQmlEngine engine;
    std::unique_ptr<QObject> object;
    QQuickItem *root = nullptr;
    QQuickWindow window;
    int frames = 0;
    double longestTurnMs = 0; // while it was being made

    // Made as the sheet makes it: compiled on the loader thread and created in pieces
    // between frames by the window's incubation controller, as the app's window has it.
    bool make()
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [this] { ++frames; });
        window.resize(1280, 800);
        window.show();
        engine.setIncubationController(window.incubationController());
        QQmlComponent component(&engine,
                                QUrl(QStringLiteral("qrc:/Owlvana/history/HistoryView.qml")),
                                QQmlComponent::Asynchronous);
        while (component.isLoading())
            longestTurnMs = std::max(longestTurnMs, turnMs());
        QQmlIncubator incubator(QQmlIncubator::Asynchronous);
        component.create(incubator);
        while (incubator.isLoading()) {
            longestTurnMs = std::max(longestTurnMs, turnMs());
            QThread::usleep(200);
        }
        object.reset(incubator.object());
        root = qobject_cast<QQuickItem *>(object.get());
        if (!root)
            return false;
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(1280, 800));
        return true;
    }
    HistoryListModel *model() const { return root->findChild<HistoryListModel *>(); }
    int rows() const
    {
        QQuickItem *list = QuickTestSupport::findItem(root, QStringLiteral("historyList"));
        return list ? list->property("count").toInt() : 0;
    }
};

// Both benchmarks run over the three history sizes, twice each.
void historySizes(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Arg(1000)->Arg(10000)->Arg(100000);
    benchmark->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
}

void BM_HistoryScreenOpen(benchmark::State &state)
{
    PersistenceController &store = storeOf(int(state.range(0)));
    HistoryListModel::setDefaultStore(&store);
    double firstFrame = 0, allRows = 0, worstTurn = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto screen = std::make_unique<Screen>();
        if (!screen->make()) {
            state.SkipWithError("the history screen could not be made");
            break;
        }
        double worst = screen->longestTurnMs;
        double first = 0;
        int framesWithRows = -1;
        while (clock.elapsed() < 120'000) {
            worst = std::max(worst, turnMs());
            if (framesWithRows < 0 && screen->rows() > 0)
                framesWithRows = screen->frames;
            if (first == 0 && framesWithRows >= 0 && screen->frames > framesWithRows)
                first = double(clock.nsecsElapsed()) / 1e6;
            if (first > 0 && !screen->model()->loading())
                break;
            QThread::usleep(500);
        }
        state.SetIterationTime(first / 1e3);
        firstFrame += first;
        allRows += double(clock.nsecsElapsed()) / 1e6;
        worstTurn = std::max(worstTurn, worst);
        if (screen->rows() != state.range(0))
            state.SkipWithError("not every record joined the list");
    }
    HistoryListModel::setDefaultStore(nullptr);
    const double n = double(state.iterations());
    state.counters["first_frame_ms"] = firstFrame / n;
    state.counters["all_rows_ms"] = allRows / n;
    state.counters["worst_turn_ms"] = worstTurn;
}
BENCHMARK(BM_HistoryScreenOpen)->Apply(historySizes);

// Runs the event loop for `ms`, returning the longest turn.
double idleFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    double worst = 0;
    while (clock.elapsed() < ms) {
        worst = std::max(worst, turnMs());
        QThread::usleep(500);
    }
    return worst;
}

void BM_HistoryScreenTyping(benchmark::State &state)
{
    PersistenceController &store = storeOf(int(state.range(0)));
    HistoryListModel::setDefaultStore(&store);
    Screen screen;
    if (!screen.make()) {
        state.SkipWithError("the history screen could not be made");
        return;
    }
    while (screen.model()->loading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QQuickItem *field = QuickTestSupport::findItem(screen.root, QStringLiteral("searchField"));
    if (!field) {
        state.SkipWithError("no search field");
        return;
    }
    idleFor(100);
    QStringList texts;
    for (qsizetype i = 1; i <= kWord.size(); ++i)
        texts.append(kWord.left(i));
    for (qsizetype i = kWord.size() - 1; i >= 0; --i)
        texts.append(kWord.left(i));

    double total = 0, worstKey = 0, worstTurn = 0, results = 0;
    int keys = 0;
    for (auto _ : state) {
        QElapsedTimer whole;
        whole.start();
        for (const QString &text : std::as_const(texts)) {
            QElapsedTimer key;
            key.start();
            field->setProperty("text", text);
            QCoreApplication::processEvents();
            const double ms = double(key.nsecsElapsed()) / 1e6;
            total += ms;
            worstKey = std::max(worstKey, ms);
            ++keys;
            QElapsedTimer waiting;
            waiting.start();
            while (screen.model()->searching())
                worstTurn = std::max(worstTurn, turnMs());
            if (waiting.elapsed() > 0)
                results = std::max(results, ms + double(waiting.nsecsElapsed()) / 1e6);
            worstTurn = std::max({worstTurn, ms, idleFor(30)});
        }
        state.SetIterationTime(double(whole.nsecsElapsed()) / 1e9);
    }
    HistoryListModel::setDefaultStore(nullptr);
    state.counters["keystroke_ms"] = total / keys;
    state.counters["worst_keystroke_ms"] = worstKey;
    state.counters["worst_turn_ms"] = worstTurn;
    state.counters["results_ms"] = results;
    state.counters["frames"] = screen.frames;
}
BENCHMARK(BM_HistoryScreenTyping)->Apply(historySizes);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    ConsoleLog::setSink([](const QString &) {});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stores.clear();
    ConsoleLog::setSink({});
    return 0;
}
