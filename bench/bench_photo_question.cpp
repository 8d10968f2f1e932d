// A photographed question end to end: a 12-megapixel phone photo (3024 x 4032, JPEG) of a
// worksheet, the default crop window of a 390 x 844-point viewfinder cut out of it the way
// the home screen does, and the cut-out read by the app's text recognition. The reference
// is Tesseract's own command-line program in its default configuration reading the same
// cut-out from a PNG file (TesseractReference.h).
#include "TesseractReference.h"
#include "conversation/TextRecognition.h"
#include "fakes/QuestionPhoto.h"
#include "intake/CropWindowState.h"
#include "platform/RecognitionModule.h"
#include "platform/Services.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImageReader>
#include <benchmark/benchmark.h>

namespace {

const QSize kPhotoSize(3024, 4032);

// The camera's photo as the home screen receives it: JPEG bytes.
const QByteArray &photoData()
{
    static const QByteArray data = [] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QuestionPhoto::worksheetPhoto(kPhotoSize).save(&buffer, "JPEG", 90);
        return bytes;
    }();
    return data;
}

// What the shutter's second press does: decode the photo, cut the window out of it.
QImage cutOut(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QImage photo = reader.read();
    CropWindowState crop;
    crop.setImageHeight(844);
    crop.setImageWidth(390); // default placement
    return crop.cropQuestion(photo, 1);
}

// The app's recognition road: the engine on the thread pool, the outcome posted back.
TextRecognition::Outcome recognise(const QImage &image)
{
    TextRecognition::Outcome result;
    QEventLoop loop;
    QObject context;
    TextRecognition::recognizeText(image, &context, [&](const TextRecognition::Outcome &o) {
        result = o;
        loop.quit();
    });
    loop.exec();
    return result;
}

// Per iteration: the app's cut (decoding the photo and cutting the window out, `crop_ms`)
// and its recognition of the cut-out with its warm engine (as every photo after the first,
// `app_ms`), then the command-line program on the same cut-out saved as PNG (which loads
// its models every time, as a cold engine does).
void BM_PhotographedQuestion(benchmark::State &state)
{
    const QByteArray &data = photoData();
    const TesseractReference::Workspace workspace;
    if (!TesseractReference::isAvailable()) {
        state.SkipWithError("the tesseract program is not installed (tesseract-ocr)");
        return;
    }
    Services::install<TextRecognitionEngine>(std::make_shared<RecognitionModule>());
    const QImage first = cutOut(data);
    recognise(first); // loads the models once, as the app's first photo does

    TesseractReference::Clock app, crop, reference;
    QString appText, referenceText;
    for (auto _ : state) {
        const QImage cut = crop.measure([&] { return cutOut(data); });
        appText = app.measure([&] { return recognise(cut).text; });
        referenceText = TesseractReference::timedRun(state, workspace, cut, reference);
        if (referenceText.isEmpty())
            return;
    }
    Services::clear();
    TesseractReference::report(state, app, reference);
    state.counters["crop_ms"] = crop.ms / double(state.iterations());
    state.counters["app_chars"] = double(appText.size());
    state.counters["reference_chars"] = double(referenceText.size());
}
BENCHMARK(BM_PhotographedQuestion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The first photo after start-up: a new engine loads its models, against the
// command-line program, which does the same on every run.
void BM_PhotographedQuestionColdEngine(benchmark::State &state)
{
    const QByteArray &data = photoData();
    const TesseractReference::Workspace workspace;
    if (!TesseractReference::isAvailable()) {
        state.SkipWithError("the tesseract program is not installed (tesseract-ocr)");
        return;
    }
    TesseractReference::Clock app, crop, reference;
    for (auto _ : state) {
        Services::install<TextRecognitionEngine>(std::make_shared<RecognitionModule>());
        const QImage cut = crop.measure([&] { return cutOut(data); });
        app.measure([&] { benchmark::DoNotOptimize(recognise(cut).text); });
        if (TesseractReference::timedRun(state, workspace, cut, reference).isEmpty())
            return;
    }
    Services::clear();
    TesseractReference::report(state, app, reference);
    state.counters["crop_ms"] = crop.ms / double(state.iterations());
}
BENCHMARK(BM_PhotographedQuestionColdEngine)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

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
