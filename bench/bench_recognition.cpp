// Text recognition of a question photographed with a phone: the 1650 x 830 crop the
// default crop window cuts out of a 3024 x 4032 photo, drawn here with uneven light, a
// slight turn and sensor noise. The reference, measured in the same iterations, is
// Tesseract's own command-line program in its default configuration reading the same crop
// from a PNG file (TesseractReference.h).
#include "TesseractReference.h"
#include "conversation/TextRecognition.h"
#include "platform/RecognitionModule.h"

#include <QElapsedTimer>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

namespace {

QImage questionCrop()
{
    const QSize size(1650, 830);
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient light(0, 0, size.width(), size.height());
    light.setColorAt(0, QColor(236, 232, 222));
    light.setColorAt(1, QColor(150, 146, 140));
    p.fillRect(image.rect(), light);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(size.width() / 2.0, size.height() / 2.0);
    p.rotate(1.5);
    p.translate(-size.width() / 2.0, -size.height() / 2.0);
    p.setPen(QColor(45, 42, 48));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(52);
    p.setFont(font);
    p.drawText(QPointF(90, 220), QStringLiteral("3. A rectangle is 12 cm long and 5 cm wide."));
    p.drawText(QPointF(90, 330), QStringLiteral("What is the length of its diagonal?"));
    p.drawText(QPointF(90, 480), QStringLiteral("A) 13 cm   B) 17 cm   C) 60 cm   D) 8.5 cm"));
    p.end();
    QRandomGenerator random(11);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(random.bounded(31)) - 15;
            const QRgb c = row[x];
            row[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255),
                          qBound(0, qBlue(c) + n, 255));
        }
    }
    return image;
}

// Engine set up once (language data loaded); each iteration recognises the photo, then
// the command-line program reads the same image (loading its models, as it does every run).
void BM_RecognizePhotoCrop(benchmark::State &state)
{
    if (!TesseractReference::isAvailable()) {
        state.SkipWithError("the tesseract program is not installed (tesseract-ocr)");
        return;
    }
    const QImage image = questionCrop();
    const TesseractReference::Workspace workspace;
    RecognitionModule engine;
    const TextRecognitionRequest request = TextRecognition::request();
    engine.perform(image, request); // loads the models
    qsizetype characters = 0;
    TesseractReference::Clock app, reference;
    for (auto _ : state) {
        const auto outcome =
            app.measure([&] { return TextRecognition::outcomeOf(engine.perform(image, request)); });
        characters = outcome.text.size();
        benchmark::DoNotOptimize(characters);

        const QString text = TesseractReference::timedRun(state, workspace, image, reference);
        if (text.isEmpty())
            return;
        state.counters["reference_chars"] = double(text.size());
    }
    state.counters["characters"] = double(characters);
    TesseractReference::report(state, app, reference);
}
BENCHMARK(BM_RecognizePhotoCrop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A fresh engine every time: what the first recognition after start-up costs, against the
// command-line program, which loads its models on every run too.
void BM_RecognizeWithColdEngine(benchmark::State &state)
{
    if (!TesseractReference::isAvailable()) {
        state.SkipWithError("the tesseract program is not installed (tesseract-ocr)");
        return;
    }
    const QImage image = questionCrop();
    const TesseractReference::Workspace workspace;
    const TextRecognitionRequest request = TextRecognition::request();
    TesseractReference::Clock app, reference;
    for (auto _ : state) {
        app.measure([&] {
            RecognitionModule engine;
            benchmark::DoNotOptimize(engine.perform(image, request).results);
        });
        if (TesseractReference::timedRun(state, workspace, image, reference).isEmpty())
            return;
    }
    TesseractReference::report(state, app, reference);
}
BENCHMARK(BM_RecognizeWithColdEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
