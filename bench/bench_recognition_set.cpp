// Character error rate on the project's own photo set (fakes/PhotoSet.h: 45 photographed-style
// questions drawn at run time, with their true text): the app's recognition against the
// tesseract program in its default configuration (English, default page segmentation), on
// the same images, side by side. Prints one line per photo, then the totals as counters.
#include "TesseractReference.h"
#include "conversation/TextRecognition.h"
#include "fakes/PhotoSet.h"
#include "platform/RecognitionModule.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

void BM_RecognitionSetCharacterErrorRate(benchmark::State &state)
{
    if (!TesseractReference::isAvailable()) {
        state.SkipWithError("the tesseract program is not installed (tesseract-ocr)");
        return;
    }
    QList<PhotoSet::Photo> photos = PhotoSet::generate();
    // OWLVANA_PHOTOSET_ONLY=<pattern> reads only the photos whose names match it.
    const QRegularExpression only(qEnvironmentVariable("OWLVANA_PHOTOSET_ONLY"));
    photos.removeIf(
        [&](const PhotoSet::Photo &photo) { return !only.match(photo.name).hasMatch(); });
    const TesseractReference::Workspace workspace;
    RecognitionModule engine;
    TextRecognitionRequest request = TextRecognition::request();
    request.recognitionLanguages = {QStringLiteral("eng")};
    PhotoSet::Score app;
    PhotoSet::Score reference;
    TesseractReference::Clock appClock, referenceClock;
    for (auto _ : state) {
        for (const PhotoSet::Photo &photo : photos) {
            const TextRecognition::Outcome outcome = appClock.measure(
                [&] { return TextRecognition::outcomeOf(engine.perform(photo.image, request)); });
            const PhotoSet::Score appScore = PhotoSet::score(outcome.text, photo.text);
            const QString read =
                TesseractReference::timedRun(state, workspace, photo.image, referenceClock,
                                             TesseractReference::Configuration::Default);
            const PhotoSet::Score referenceScore = PhotoSet::score(read, photo.text);
            std::fprintf(stderr, "%-28s app %6.2f %%  tesseract %6.2f %%\n", qPrintable(photo.name),
                         100 * appScore.rate(), 100 * referenceScore.rate());
            if (appScore.edits > 0 && qEnvironmentVariableIsSet("OWLVANA_PHOTOSET_SHOW"))
                std::fprintf(stderr, "  read: %s\n",
                             qPrintable(PhotoSet::normalized(outcome.text)
                                            .replace(QLatin1Char('\n'), QStringLiteral(" | "))));
            app += appScore;
            reference += referenceScore;
        }
    }
    state.counters["photos"] = double(photos.size());
    state.counters["app_cer_pct"] = 100 * app.rate();
    state.counters["tesseract_cer_pct"] = 100 * reference.rate();
    const double readings = double(photos.size()) * double(state.iterations());
    state.counters["app_ms_per_photo"] = appClock.ms / readings;
    state.counters["app_cpu_ms_per_photo"] = appClock.cpu / readings;
    state.counters["tesseract_ms_per_photo"] = referenceClock.ms / readings;
    state.counters["tesseract_cpu_ms_per_photo"] = referenceClock.cpu / readings;
}
BENCHMARK(BM_RecognitionSetCharacterErrorRate)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for drawing the set
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
