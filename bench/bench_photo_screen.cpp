// The GUI thread while a photographed question is read, on the real home screen: from the
// press that takes (or imports) the photo until the recognised text is in the answer
// screen's prompt field. A heartbeat on the GUI thread every millisecond shows how long the
// thread was ever busy at a stretch; a gap longer than a frame (16.7 ms) drops a frame.
//
// BM_CameraPhotoGuiThread: the file camera films a 1512 x 2016 worksheet photo; the shutter
//   takes it, the shutter again cuts the default window out, Tesseract reads it.
// BM_ImportedPhotoGuiThread: a 12-megapixel (3024 x 4032) JPEG of a question photographed
//   close up is imported and read whole.
// Counters: `worst_gap_ms`, `gaps_over_frame`, `beats`, `road_ms` (press to text), over
// all iterations (the road's mean).
#include "app/ServiceWiring.h"
#include "conversation/AnswerVM.h"
#include "fakes/FakeHaptics.h"
#include "fakes/QuestionPhoto.h"
#include "fakes/QuickTestSupport.h"
#include "fakes/TestEnvironment.h"
#include "intake/ScannerVM.h"
#include "platform/CameraPlatform.h"
#include "platform/Haptics.h"
#include "platform/RecognitionModule.h"
#include "platform/Services.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>
#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;

// Watches the GUI thread while it lives: a heartbeat timer every millisecond, and the
// longest gap between two beats (the thread was busy with something else meanwhile). A gap
// over a frame's length means a frame was dropped.
class TurnProbe {
public:
    TurnProbe()
    {
        m_beat.setTimerType(Qt::PreciseTimer);
        m_beat.setInterval(1);
        QObject::connect(&m_beat, &QTimer::timeout, [this] {
            const double ms = m_sinceBeat.nsecsElapsed() / 1e6;
            m_sinceBeat.start();
            ++beats;
            worstMs = std::max(worstMs, ms);
            if (ms > kFrameMs)
                ++overFrame;
        });
        m_sinceBeat.start();
        m_beat.start();
    }
    int beats = 0;
    int overFrame = 0;
    double worstMs = 0;

private:
    QTimer m_beat;
    QElapsedTimer m_sinceBeat;
};

// Runs the event loop (sleeping between events, as the app does) until `done` holds or
// `timeoutMs` passes; QTest::qWaitFor polls instead and never lets the loop sleep.
template <typename Condition> bool waitUntil(Condition done, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    if (!done())
        loop.exec();
    return done();
}

struct Screen {
    QTemporaryDir home;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    ScannerVM *scanner = nullptr;
};

// The home screen with the file camera filming `photoPath`, real text recognition.
std::unique_ptr<Screen> homeScreen(const QString &photoPath)
{
    auto screen = std::make_unique<Screen>();
    qputenv("HOME", screen->home.path().toUtf8());
    qputenv("OWLVANA_CAMERA_FILE", photoPath.toUtf8());
    auto preferences = TestEnvironment::reset();
    preferences->registerDefaults(
        {{"appOpenCount", 0}, {"onboardingPresented", true}, {"firstAppOpen", false}});
    Services::install<CameraPlatform>(ServiceWiring::desktopCamera());
    Services::install<TextRecognitionEngine>(std::make_shared<RecognitionModule>());
    Services::install<Haptics>(std::make_shared<FakeHaptics>());
    QuickTestSupport::prepareEngine(screen->engine);
    screen->window = QuickTestSupport::show(
        screen->engine, "import QtQuick\nimport Owlvana\nScannerView {}\n", QSize(1280, 800));
    if (!screen->window)
        return nullptr;
    // As in the app, whose window comes from QML: asynchronous creation is spread over the
    // time between this window's frames.
    screen->engine.setIncubationController(screen->window->incubationController());
    QQuickItem *root = screen->window->contentItem()->childItems().value(0);
    screen->scanner = root ? root->property("vm").value<ScannerVM *>() : nullptr;
    if (!screen->scanner || !QTest::qWaitFor(
                                [&] {
                                    return !screen->scanner->launchScreenPresented() &&
                                           !screen->scanner->viewfinderImage().isNull();
                                },
                                20'000))
        return nullptr;
    return screen;
}

// The prompt field's text once the answer screen shows the recognised question.
bool waitForRecognisedText(QQuickWindow *window)
{
    return waitUntil(
        [&] {
            auto *sheet = QuickTestSupport::find<QObject>(window, QStringLiteral("answerSheet"));
            auto *answer = sheet ? sheet->property("contentScreen").value<QQuickItem *>() : nullptr;
            auto *field = answer ? answer->property("promptField").value<QQuickItem *>() : nullptr;
            return field && !field->property("text").toString().isEmpty();
        },
        60'000);
}

// The figures over every iteration: the worst gap of all, gaps over a frame and beats in
// all, and the mean road.
struct Totals {
    double worstMs = 0;
    int overFrame = 0;
    int beats = 0;
    double roadMs = 0;
    void add(const TurnProbe &probe, double road)
    {
        worstMs = std::max(worstMs, probe.worstMs);
        overFrame += probe.overFrame;
        beats += probe.beats;
        roadMs += road;
    }
    void report(benchmark::State &state) const
    {
        state.counters["worst_gap_ms"] = worstMs;
        state.counters["gaps_over_frame"] = overFrame;
        state.counters["beats"] = beats;
        state.counters["road_ms"] = roadMs / double(std::max<int64_t>(1, state.iterations()));
    }
};

// Per iteration: a fresh home screen filming `cameraFile`, then `press` (which returns an
// error, or nothing once the photo is on its way) and the wait for the recognised text, with
// the GUI thread watched from the press on.
template <typename Press>
void measureRoad(benchmark::State &state, const QString &cameraFile, Press press)
{
    Totals totals;
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = homeScreen(cameraFile);
        if (!screen) {
            state.SkipWithError("the home screen did not come up");
            return;
        }
        state.ResumeTiming();
        TurnProbe probe;
        QElapsedTimer road;
        road.start();
        if (const char *error = press(*screen)) {
            state.SkipWithError(error);
            return;
        }
        if (!waitForRecognisedText(screen->window.get())) {
            state.SkipWithError("nothing was recognised");
            return;
        }
        totals.add(probe, road.nsecsElapsed() / 1e6);
        state.PauseTiming();
        screen.reset();
        Services::clear();
        state.ResumeTiming();
    }
    totals.report(state);
}

void BM_CameraPhotoGuiThread(benchmark::State &state)
{
    QTemporaryDir files;
    const QString photo = files.filePath(QStringLiteral("worksheet.jpg"));
    QuestionPhoto::worksheetPhoto(QSize(1512, 2016)).save(photo, "JPEG", 90);
    measureRoad(state, photo, [](Screen &screen) -> const char * {
        QQuickItem *shutter = QuickTestSupport::findAccessible(screen.window.get(), "Take Photo");
        if (!shutter)
            return "no shutter";
        QuickTestSupport::click(shutter);
        if (!waitUntil([&] { return screen.scanner->capturedPhoto(); }, 20'000))
            return "no photo was taken";
        QuickTestSupport::click(shutter); // "Crop Photo"
        return nullptr;
    });
}
BENCHMARK(BM_CameraPhotoGuiThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ImportedPhotoGuiThread(benchmark::State &state)
{
    QTemporaryDir files;
    const QString photo = files.filePath(QStringLiteral("phone-photo.jpg"));
    // A question photographed close up, as a whole photo is read: its lines must be at
    // least 2 % of the photo's height.
    QuestionPhoto::photo(QSize(3024, 4032),
                         {{QStringLiteral("A train travels 120 km in 2 hours."), {200, 1800}, 150},
                          {QStringLiteral("What is its average speed?"), {200, 2100}, 150}},
                         1.5)
        .save(photo, "JPEG", 90);
    measureRoad(state, QStringLiteral("pattern"), [&](Screen &screen) -> const char * {
        screen.scanner->importPhoto(QUrl::fromLocalFile(photo));
        return nullptr;
    });
}
BENCHMARK(BM_ImportedPhotoGuiThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
