/*
 * Exercises the way from a picture of a question to its text, layer by layer. Scripted engines
 * check the request, the hop to a worker thread and the delivery; the Tesseract engine then reads
 * drawn pages and simulated photos. Other tests call the steps in between directly: ordering
 * observations, turning engine output into an outcome, finding blanks, and repairing formulas,
 * raised glyphs and multiplication signs. Tests that recognise a whole picture first install an
 * engine in Services, because recognition looks it up there, and may keep a pointer to it to read
 * its counters afterwards. Functions ending in _data fill the rows for the test of the same name.
 */
#include "conversation/ChemicalFormulaRepair.h"
#include "conversation/MultiplicationSigns.h"
#include "conversation/TextRecognition.h"
#include "fakes/EditDistance.h"
#include "fakes/FakeTextRecognitionEngine.h"
#include "fakes/PhotoSet.h"
#include "fakes/QuestionPhoto.h"
#include "fakes/TestEnvironment.h"
#include "intake/CropGeometry.h"
#include "platform/CameraFileSource.h"
#include "platform/FillInBlanks.h"
#include "platform/Preferences.h"
#include "platform/RaisedGlyphs.h"
#include "platform/TesseractEngine.h"

#include <QPainter>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using QuestionPhoto::Line;

// Qt Test keeps column values in a QVariant, so a type used with addColumn and QFETCH has to be
// known to the meta-type system. The declaration must stand outside the namespace below.
Q_DECLARE_METATYPE(TextRecognitionOutput)

namespace {

// Builds one observation as an engine would report it, with the box in fractions of the image. A
// null text gives an observation without candidates, which is how the tests describe a line that
// was seen but not read.
TextObservation line(QString text, QRectF box)
{
    TextObservation o;
    o.boundingBox = box;
    // Tests for null, not for empty: line("") would still carry one candidate, the empty string,
    // and so be a different case from line(QString()).
    if (!text.isNull())
        o.candidates = {text};
    return o;
}

// Wraps observations as a successful engine run. The result list is set even when it is empty, so
// found({}) is not the same as a default TextRecognitionOutput, and failures_data expects a
// different message for each.
TextRecognitionOutput found(QList<TextObservation> observations)
{
    TextRecognitionOutput out;
    out.results = observations;
    return out;
}

// Runs a recognition and waits for its outcome on this (the main) thread.
TextRecognition::Outcome recognise(const QImage &image)
{
    // The receiver of the outcome. It has to outlive the wait below, since an outcome whose
    // context is gone is dropped.
    QObject context;
    // Stays empty until the callback has run, so the wait can tell "nothing delivered yet" from a
    // delivered outcome that holds an error.
    std::optional<TextRecognition::Outcome> outcome;
    QThread *deliveredOn = nullptr;
    if (!TextRecognition::recognizeText(image, &context, [&](const TextRecognition::Outcome &o) {
            outcome = o;
            deliveredOn = QThread::currentThread();
        }))
        return {};
    // The wait runs the event loop, without which an outcome posted to this thread would never be
    // handled. On a timeout qFatal ends the process, so a late callback cannot write to locals
    // that no longer exist. QVERIFY is no option here because it returns without a value.
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 60000))
        qFatal("recognition did not finish");
    if (deliveredOn != QThread::currentThread())
        qFatal("outcome delivered off the main thread");
    return *outcome;
}

// A word of glyphs on a line whose baseline is row 100 and whose capitals are 30 pixels
// tall, one glyph every 20 pixels: `raised` marks with "^" the glyphs set high (their
// feet 16 pixels up, 16 pixels tall). A raised glyph listed in `drawn` is drawn into
// `grey` as that character, and its box is the ink's.
struct DrawnWord {
    // One entry per character of the reading, in order, so an index into the reading is also an
    // index into this list.
    QList<RaisedGlyphs::Glyph> glyphs;
    // White paper that holds ink only for raised glyphs with a drawn character; the other glyphs
    // have a box but no pixels.
    QImage grey;
};

// Finds the smallest rectangle around all dark pixels by uniting one-pixel rectangles. Ink at (20,
// 30) and (24, 35) gives a box 5 wide and 6 high. A picture without ink gives a null rectangle,
// the starting value.
QRect inkBox(const QImage &grey)
{
    QRect box;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            // The limit lies between the pen's 30 and the paper's 255, so faint antialiased edge
            // pixels stay out of the box.
            if (row[x] < 128)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// `character` drawn on white in `family` at 44 pixels, and its ink's box.
std::pair<QImage, QRect> drawnGlyph(const QString &character, const QString &family)
{
    // The character's origin is put at (20, 60) of an 80 by 80 sheet, which leaves room on all
    // sides for a 44-pixel glyph, so that its ink is not cut off at the edge.
    QImage grey(80, 80, QImage::Format_Grayscale8);
    grey.fill(255);
    QPainter p(&grey);
    QFont font(family);
    font.setPixelSize(44);
    p.setFont(font);
    p.setPen(QColor(30, 30, 30));
    p.drawText(QPointF(20, 60), character);
    // The painter has to let go of the image before its pixels are scanned and it is copied into
    // the result.
    p.end();
    return {grey, inkBox(grey)};
}

// Lays out the glyphs in steps of 20 pixels. For "x2" with " ^" the sheet is 20 * 2 + 40 = 80
// wide; x gets the box (0, 70, 16, 30), whose feet touch the baseline at 100, and 2 gets (20, 68,
// 16, 16), whose feet end at 84, 16 pixels above it.
DrawnWord drawnWord(const QString &read, const QString &raised, const QString &drawn)
{
    DrawnWord word;
    word.grey = QImage(20 * int(read.size()) + 40, 140, QImage::Format_Grayscale8);
    word.grey.fill(255);
    for (qsizetype i = 0; i < read.size(); ++i) {
        const int x = 20 * int(i);
        QRect box(x, 70, 16, 30);
        // The marks may be shorter than the reading: positions past their end count as not raised,
        // and likewise as not drawn. A space in `drawn` also means no ink.
        if (i < raised.size() && raised.at(i) == QLatin1Char('^')) {
            box = QRect(x, 68, 16, 16);
            const QString character = i < drawn.size() && drawn.at(i) != QLatin1Char(' ')
                                          ? QString(drawn.at(i))
                                          : QString();
            if (!character.isEmpty()) {
                // Only the ink is copied, so that its top left corner falls exactly on (x, 68).
                // The box then takes the ink's size instead of 16 by 16, because the shape test
                // looks at the pixels inside the box.
                const auto [glyph, ink] = drawnGlyph(character, QStringLiteral("DejaVu Sans"));
                QPainter p(&word.grey);
                p.drawImage(QPoint(x, 68), glyph.copy(ink));
                box = QRect(QPoint(x, 68), ink.size());
            }
        }
        word.glyphs.append({QString(read.at(i)), box});
    }
    return word;
}
} // namespace

// Qt Test calls the private slots in the order of their declaration, once per row where a matching
// _data slot exists. A test added outside the Q_SLOTS section would compile but not run.
class TestTextRecognition : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and again before each row of a data-driven one, so a test has
    // to install its engine and set its preferences itself, after this call.
    void init() { TestEnvironment::reset(); }

    void readingOrder_data()
    {
        // The first three rows list their observations in another order than the expected one, so
        // an implementation that merely kept the engine's order would fail.
        QTest::addColumn<QList<TextObservation>>("observations");
        QTest::addColumn<QString>("text");
        // Boxes: (minX, minY, width, height), origin lower left.
        QTest::newRow("tops 0.01 apart: left to right")
            << QList{line("right", QRectF(0.6, 0.51, 0.3, 0.05)),
                     line("left", QRectF(0.1, 0.50, 0.3, 0.05))}
            << "left\nright";
        // Tops are minY + height: 0.58 for "right" against 0.55 for "left". In the row before they
        // were 0.56 and 0.55, which counts as one row read by its left edges. The limit between
        // the two cases therefore lies from 0.01 to 0.03.
        QTest::newRow("tops 0.03 apart: the higher first even when further right")
            << QList{line("left", QRectF(0.1, 0.50, 0.3, 0.05)),
                     line("right", QRectF(0.6, 0.53, 0.3, 0.05))}
            << "right\nleft";
        // With the origin at the lower left a larger minY is higher on the page, so 0.9 comes
        // first and 0.1 last.
        QTest::newRow("top to bottom") << QList{line("third", QRectF(0.1, 0.1, 0.8, 0.05)),
                                                line("first", QRectF(0.1, 0.9, 0.8, 0.05)),
                                                line("second", QRectF(0.1, 0.5, 0.8, 0.05))}
                                       << "first\nsecond\nthird";
        // The unread line leaves no trace: the expected text has one line feed between its
        // neighbours, not an empty line.
        QTest::newRow("no candidate is skipped")
            << QList{line("one", QRectF(0.1, 0.9, 0.8, 0.05)),
                     line(QString(), QRectF(0.1, 0.5, 0.8, 0.05)),
                     line("two", QRectF(0.1, 0.1, 0.8, 0.05))}
            << "one\ntwo";
        QTest::newRow("a single line has no line feed")
            << QList{line("alone", QRectF(0.1, 0.4, 0.8, 0.05))} << "alone";
    }
    void readingOrder()
    {
        QFETCH(QList<TextObservation>, observations);
        QFETCH(QString, text);
        // Turns the output into an outcome directly, with no engine, image or thread involved.
        const auto outcome = TextRecognition::outcomeOf(found(observations));
        QVERIFY(outcome.ok());
        QCOMPARE(outcome.text, text);
    }

    void failures_data()
    {
        QTest::addColumn<TextRecognitionOutput>("output");
        QTest::addColumn<QString>("message");
        // An error and no result list. The error's own words are expected to reach the outcome
        // unchanged.
        TextRecognitionOutput thrown;
        thrown.error = QStringLiteral("The image is empty.");
        QTest::newRow("perform failed: its description") << thrown << "The image is empty.";
        QTest::newRow("no result list")
            << TextRecognitionOutput{} << "Error recognizing text from the image.";
        // A single observation that is not text fails the whole outcome, even though the line
        // beside it could be read.
        TextObservation other = line("x", QRectF(0, 0, 1, 1));
        other.isText = false;
        QTest::newRow("a result that is not text")
            << found({line("fine", QRectF(0, 0.5, 1, 0.1)), other})
            << "Error recognizing text from the image.";
        // Here the engine did its work and found nothing, which gets a message asking for another
        // try, unlike the missing list two rows up.
        QTest::newRow("empty list")
            << found({}) << "No text was found in the image provided. Please try again.";
        QTest::newRow("no line has a candidate")
            << found({line(QString(), QRectF(0, 0.5, 1, 0.1))})
            << "No text was found in the image provided. Please try again.";
    }
    void failures()
    {
        // Expects the three signs of a failure together: ok() is false, the error carries the
        // message, and the text is empty so that no partial reading is passed on.
        QFETCH(TextRecognitionOutput, output);
        QFETCH(QString, message);
        const auto outcome = TextRecognition::outcomeOf(output);
        QVERIFY(!outcome.ok());
        QCOMPARE(outcome.error, std::optional<QString>(message));
        QVERIFY(outcome.text.isEmpty());
    }

    // The request, the thread hop and the delivery, with a scripted engine.
    void runsOffTheMainThreadAndDeliversOnIt()
    {
        // The fake returns this output and keeps the threads, images and requests of its calls,
        // which the checks below read through the same pointer.
        auto engine = std::make_shared<FakeTextRecognitionEngine>(
            found({line("2x + 3 = 7", QRectF(0.1, 0.5, 0.8, 0.1))}));
        Services::install<TextRecognitionEngine>(engine);
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::white);

        const auto outcome = recognise(image);
        QVERIFY(outcome.ok());
        QCOMPARE(outcome.text, QStringLiteral("2x + 3 = 7"));
        QCOMPARE(engine->calls(), 1);
        // Checks the way out: the work ran on some other thread. The way back, delivery on the
        // main thread, is checked inside recognise.
        QVERIFY(engine->threads.first() != QThread::currentThread());
        QCOMPARE(engine->images.first(), image);
        // The settings an engine is asked to honour. The minimum height of 0.02 is a fraction of
        // the image's height, and the row about lines under 2 % in tesseract_data relies on it.
        const TextRecognitionRequest &r = engine->requests.first();
        QCOMPARE(r.recognitionLevel, TextRecognitionRequest::Level::Accurate);
        QVERIFY(!r.usesLanguageCorrection);
        QVERIFY(r.automaticallyDetectsLanguage);
        QCOMPARE(r.minimumTextHeight, 0.02);
        QCOMPARE(r.customWords,
                 (QStringList{"x", "y", "=", "+", "-", "/", "*", "(", ")", "sqrt", "^", "%"}));
    }

    // A null image is refused at once: recognizeText returns false, the engine is not asked and
    // the callback stays silent. Callers have to look at the return value, as recognise does, or
    // they would wait for an outcome that does not come.
    void noImageReportsNothing()
    {
        auto engine = std::make_shared<FakeTextRecognitionEngine>(found({}));
        Services::install<TextRecognitionEngine>(engine);
        QObject context;
        bool called = false;
        QVERIFY(!TextRecognition::recognizeText(QImage(), &context,
                                                [&](const auto &) { called = true; }));
        // Runs the event loop for a moment, so that a callback queued by mistake would get its
        // chance before the check.
        QTest::qWait(50);
        QVERIFY(!called);
        QCOMPARE(engine->calls(), 0);
    }

    // The context dies at the end of the inner scope, perhaps before the worker has even started.
    // The recognition itself still runs; only its delivery is dropped.
    void aClosedScreenGetsNoOutcome()
    {
        auto engine = std::make_shared<FakeTextRecognitionEngine>(
            found({line("late", QRectF(0.1, 0.5, 0.8, 0.1))}));
        Services::install<TextRecognitionEngine>(engine);
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        // Declared outside the inner scope because the callback refers to it and could, if the
        // rule were broken, run after the context is gone.
        bool called = false;
        {
            QObject context;
            QVERIFY(TextRecognition::recognizeText(image, &context,
                                                   [&](const auto &) { called = true; }));
        }
        // First waits until the engine has been called, then leaves 50 ms for a wrong delivery to
        // show. Without the first wait the test could pass before any work was done.
        QTRY_COMPARE(engine->calls(), 1);
        QTest::qWait(50);
        QVERIFY(!called);
    }

    // A screen closed while its outcome is on the way: the worker finishes at the moment
    // the context is destroyed on the main thread, round after round. The outcome reaches
    // only the contexts that are still alive, always on the main thread, and the worker
    // never touches a destroyed one (run under -DOWLVANA_SANITIZE=ON to see that part).
    void aScreenClosedAsTheOutcomeArrives()
    {
        // An engine that holds its worker at the gate until the test opens it. The main thread
        // thus picks the moment of finishing and can destroy the context at the same time.
        class GatedEngine : public TextRecognitionEngine {
        public:
            TextRecognitionOutput perform(const QImage &, const TextRecognitionRequest &) override
            {
                gate.acquire();
                TextRecognitionOutput out;
                out.results = QList<TextObservation>{line("x", QRectF(0.1, 0.5, 0.8, 0.1))};
                // Released just before the return, so when the main thread wakes the outcome may
                // still be on its way. That keeps the delivery inside the stretch being tested.
                finished.release();
                return out;
            }
            QSemaphore gate;
            QSemaphore finished;
        };
        auto engine = std::make_shared<GatedEngine>();
        Services::install<TextRecognitionEngine>(engine);
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::white);

        int expected = 0;
        int delivered = 0;
        int deliveredToTheDead = 0;
        // Even rounds close the screen and odd rounds keep it open, so 200 rounds must give
        // exactly 100 deliveries.
        for (int round = 0; round < 200; ++round) {
            auto *context = new QObject;
            // Shared with the callback by value, so the flag can still be read after this round's
            // locals are gone. It is written and read on the main thread only, hence a plain bool
            // is enough.
            auto alive = std::make_shared<bool>(true);
            QVERIFY(TextRecognition::recognizeText(image, context, [&, alive](const auto &o) {
                QVERIFY(o.ok());
                QCOMPARE(QThread::currentThread(), qApp->thread());
                // Both counters live until the end of the function, past every round, so capturing
                // them by reference holds even for a late callback.
                ++(*alive ? delivered : deliveredToTheDead);
            }));
            const bool closeScreen = round % 2 == 0;
            // From here the worker runs towards its delivery while this thread goes on to delete
            // the context. The flag is cleared before the delete and no events are handled in
            // between, so a delivery in a closed round cannot be counted as one to the living.
            engine->gate.release();
            if (closeScreen) {
                *alive = false;
                delete context; // races with the worker's delivery
            }
            // Takes the one permit this round's worker gives, which keeps the rounds in step: the
            // next one does not start while an engine call is still waiting at the gate.
            engine->finished.acquire();
            if (!closeScreen) {
                ++expected;
                // Runs the event loop until this round's outcome has arrived; only then may the
                // context be deleted, or an expected delivery would be lost.
                QTRY_COMPARE(delivered, expected);
                delete context;
            }
        }
        // The order matters: first the workers finish and post what they have, then the posted
        // events are handled. Only after both are the counters final.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(deliveredToTheDead, 0);
        QCOMPARE(delivered, 100);
    }

    // The real engine on drawn pictures.
    void tesseract_data()
    {
        // An empty `failure` means the picture must be read, and `text` is then compared;
        // otherwise `failure` is the exact message expected and `text` is not looked at.
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("tolerance"); // characters that may differ

        QTest::newRow("two lines")
            << QuestionPhoto::page(QSize(1200, 360),
                                   {Line{"What is the capital of France?", {60, 140}, 48},
                                    Line{"Explain your answer briefly.", {60, 260}, 48}})
            << "What is the capital of France?\nExplain your answer briefly." << QString() << 0;

        QTest::newRow("slightly turned, noisy phone photo")
            << QuestionPhoto::photo(QSize(1650, 830),
                                    {Line{"A train travels 120 km in 2 hours.", {120, 300}, 56},
                                     Line{"What is its average speed?", {120, 460}, 56}},
                                    2.5)
            << "A train travels 120 km in 2 hours.\nWhat is its average speed?" << QString() << 2;

        // Held sideways: script and orientation detection turns the page upright.
        QTest::newRow("a quarter turn")
            << QuestionPhoto::page(
                   QSize(1400, 400),
                   {Line{"Which gas do plants take in from the air?", {60, 150}, 48},
                    Line{"Name it and explain why they need it.", {60, 290}, 48}})
                   .transformed(QTransform().rotate(90))
            << "Which gas do plants take in from the air?\nName it and explain why they need it."
            << QString() << 0;

        // Photos of the project's set held sideways or upside down, short texts under uneven
        // light, whose orientation verdict is weak: the page is read both ways and the
        // upright reading is kept (read as they are, a third to most of their text is lost).
        // (The tolerance is the number of characters that may differ; -1: an eighth.)
        const QList<PhotoSet::Photo> set = PhotoSet::generate();
        const QList<std::pair<QString, int>> photos = {
            {"06-DejaVuSerif", -1},
            {"32-NotoSans", -1},
            {"34-DejaVuSansMono", -1},
            // Powers, a caret, an asterisk and a multiplication sign, read as typed.
            {"07-NotoSans", 0},
            {"09-DejaVuSansMono", 0},
            {"41-DejaVuSerif", 0},
            {"43-NotoSerif", 0}};
        // A negative tolerance is worked out from the length of the text, rounded down: 83
        // characters allow 83 / 8 = 10 to differ.
        for (const auto &[name, tolerance] : photos) {
            const auto photo = std::find_if(
                set.cbegin(), set.cend(), [&](const PhotoSet::Photo &p) { return p.name == name; });
            // If a name is no longer in the set, QVERIFY fails and leaves this function before the
            // end iterator is dereferenced.
            QVERIFY(photo != set.cend());
            QTest::addRow("photo set %s", qPrintable(name))
                << photo->image << photo->text << QString()
                << (tolerance < 0 ? int(photo->text.size() / 8) : tolerance);
        }

        QTest::newRow("small text is scaled up")
            << QuestionPhoto::page(QSize(700, 180), {Line{"Solve for x: 3x + 5 = 20", {20, 60}, 16},
                                                     Line{"Show every step.", {20, 120}, 16}})
            << "Solve for x: 3x + 5 = 20\nShow every step." << QString() << 1;

        // On a page 2400 high, a size of 22 is about 0.9 % of the height and falls under the 2 %
        // limit, while 90 is about 3.8 % and stays.
        QTest::newRow("lines under 2 % of the height are dropped")
            << QuestionPhoto::page(QSize(1400, 2400),
                                   {Line{"Name the largest planet.", {60, 300}, 90},
                                    Line{"footnote in tiny print", {60, 1200}, 22}})
            << "Name the largest planet." << QString() << 0;

        // Two columns of two lines; the right column starts 0.01 or 0.03 of the height higher.
        QTest::newRow("columns 0.01 apart: left to right")
            << QuestionPhoto::page(QSize(1600, 1000), {Line{"Alpha one", {80, 500}, 44},
                                                       Line{"Alpha two", {80, 640}, 44},
                                                       Line{"Omega one", {1100, 490}, 44},
                                                       Line{"Omega two", {1100, 630}, 44}})
            << "Alpha one\nOmega one\nAlpha two\nOmega two" << QString() << 0;
        // The right column starts 30 of 1000 rows higher, so its lines lead in both rows. The next
        // row of text is 140 lower, far enough that the two never mix.
        QTest::newRow("columns 0.03 apart: the higher first")
            << QuestionPhoto::page(QSize(1600, 1000), {Line{"Alpha one", {80, 500}, 44},
                                                       Line{"Alpha two", {80, 640}, 44},
                                                       Line{"Omega one", {1100, 470}, 44},
                                                       Line{"Omega two", {1100, 610}, 44}})
            << "Omega one\nAlpha one\nOmega two\nAlpha two" << QString() << 0;

        // A matching question in two columns, photographed tilted either way: each row
        // stays a row once the page is levelled.
        for (const qreal degrees : {3.0, -3.0}) {
            // Between the columns lie 860 pixels, over which 3 degrees shift a line by about 860 *
            // 0.052 = 45 rows, or 0.05 of the height. That is more than the 0.03 that already
            // separates rows, so ordering by height without levelling would break up the pairs.
            QTest::addRow("two columns tilted %+g degrees", degrees)
                << QuestionPhoto::photo(
                       QSize(1700, 900),
                       {Line{"Match each country with its capital.", {140, 200}, 52},
                        Line{"a. Kenya", {140, 360}, 52}, Line{"1. Paris", {1000, 360}, 52},
                        Line{"b. France", {140, 500}, 52}, Line{"2. Nairobi", {1000, 500}, 52},
                        Line{"c. Peru", {140, 640}, 52}, Line{"3. Lima", {1000, 640}, 52}},
                       degrees)
                << "Match each country with its capital.\na. Kenya\n1. Paris\nb. France\n"
                   "2. Nairobi\nc. Peru\n3. Lima"
                << QString() << 2;
        }

        // Fill-in blanks (typed underscores or a drawn line) come out as one "_____" each,
        // wherever they stand in the line.
        QTest::newRow("fill-in blanks")
            << QuestionPhoto::page(QSize(1500, 520),
                                   {Line{"The capital of Kenya is _____.", {60, 120}, 48},
                                    Line{"Water boils at ________ degrees.", {60, 260}, 48},
                                    Line{"Answer: __________", {60, 400}, 48}})
            << "The capital of Kenya is _____.\nWater boils at _____ degrees.\nAnswer: _____"
            << QString() << 0;
        QTest::newRow("fill-in blanks, phone photo")
            << QuestionPhoto::photo(QSize(1650, 700),
                                    {Line{"Fill in the blank:", {120, 220}, 56},
                                     Line{"The capital of Kenya is _____.", {120, 380}, 56}},
                                    -2)
            << "Fill in the blank:\nThe capital of Kenya is _____." << QString() << 1;

        // The camera's test pattern cut by a crop window over the question, as the home
        // screen hands it over.
        QTest::newRow("test pattern through the crop window")
            << CropGeometry::cropQuestion(CameraFileSource::testPattern(), 1,
                                          CropGeometry::FocusArea{346, 173, QPointF(195, 300)},
                                          QSizeF(390, 844))
            << "Question 4\nSolve for x: 3x + 7 = 25\nShow your working." << QString() << 0;

        // Paper with a frame and an ellipse but no writing: strokes that are not text must end in
        // the "no text" message rather than in stray characters.
        QImage blank = QuestionPhoto::photo(QSize(900, 600), {}, 0);
        {
            // The inner scope ends the painter before the picture is put into the row below.
            QPainter p(&blank);
            p.setPen(QPen(QColor(90, 90, 90), 6));
            p.drawRect(100, 100, 700, 400);
            p.drawEllipse(QPoint(450, 300), 120, 120);
        }
        QTest::newRow("no text") << blank << QString()
                                 << "No text was found in the image provided. Please try again."
                                 << 0;
    }
    void tesseract()
    {
        QFETCH(QImage, image);
        QFETCH(QString, text);
        QFETCH(QString, failure);
        QFETCH(int, tolerance);
        // A fresh engine per row, so that no row depends on models or languages an earlier one has
        // loaded.
        Services::install<TextRecognitionEngine>(std::make_shared<TesseractEngine>());
        const auto outcome = recognise(image);
        // Saved before the checks, so the picture is there to look at when a row fails. The row
        // "two lines" becomes recognition-two-lines.png.
        image.save(QString::fromLocal8Bit(qgetenv("OWLVANA_BUILD_DIR")) + "/recognition-" +
                   QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-') + ".png");
        if (failure.isEmpty()) {
            QVERIFY2(outcome.ok(), qPrintable(outcome.error.value_or(QString())));
            // With no tolerance the texts are compared directly, which shows both of them on a
            // failure. The number of lines has to match in any case: a tolerance forgives misread
            // characters, not two lines merged into one.
            if (tolerance == 0)
                QCOMPARE(outcome.text, text);
            QCOMPARE(outcome.text.count('\n'), text.count('\n'));
            QVERIFY2(editDistance(outcome.text, text) <= tolerance, qPrintable(outcome.text));
        } else {
            QVERIFY(!outcome.ok());
            QCOMPARE(outcome.error, std::optional<QString>(failure));
        }
    }

    // The blank finder on its own, on a 48-pixel line whose box is rows 83 to 130, looking
    // between columns 300 and 900: what counts as a place to write and what does not.
    void fillInBlanksInThePicture_data()
    {
        // A drawing is written as kind:content. The kind is "text", "underlined" or "line"; for
        // "line" the content is the row to draw it on.
        QTest::addColumn<QString>("drawing");
        QTest::addColumn<bool>("found");
        QTest::newRow("typed underscores") << "text:is ________ ." << true;
        // Against a box of rows 83 to 130, row 122 is near the feet of the letters, 140 is 10 rows
        // below the box and still counts, and 100 crosses the words and does not.
        QTest::newRow("a drawn line on the baseline") << "line:122" << true;
        QTest::newRow("a drawn line just under the box") << "line:140" << true;
        QTest::newRow("a line through the words' middle") << "line:100" << false;
        QTest::newRow("an underlined word") << "underlined:capital of France" << false;
        QTest::newRow("a minus sign") << "text:x - 4 = 8" << false;
        QTest::newRow("two underscores only") << "text:is __ ." << false;
        QTest::newRow("nothing") << "text:" << false;
    }

    void fillInBlanksInThePicture()
    {
        QFETCH(QString, drawing);
        QFETCH(bool, found);
        QImage page(1200, 220, QImage::Format_Grayscale8);
        page.fill(235);
        {
            QPainter p(&page);
            p.setPen(QPen(QColor(30, 30, 30), 3));
            QFont font = QuestionPhoto::font(48);
            // Splits at the first colon only: section 0 to 0 is the kind and everything from
            // section 1 on is the content, which may therefore contain colons itself.
            const QString kind = drawing.section(QLatin1Char(':'), 0, 0);
            const QString what = drawing.section(QLatin1Char(':'), 1);
            if (kind == QLatin1String("line")) {
                // The line runs from column 420 to 700, inside the searched range of 300 to 900,
                // with a pen 3 pixels wide.
                p.drawLine(420, what.toInt(), 700, what.toInt());
            } else {
                // Set for the kind "underlined" only. Its stroke lies under the words as a blank's
                // would, but the letters above it make it no place to write.
                font.setUnderline(kind == QLatin1String("underlined"));
                p.setFont(font);
                p.drawText(QPointF(320, 120), what);
            }
        }
        // Called after the scope above has closed the painter, so the finder sees the finished
        // page. The columns are passed first, then the rows of the line's box.
        const auto blank = FillInBlanks::find(page, 300, 900, 83, 130);
        QCOMPARE(blank.has_value(), found);
        // Start and end both belong to the blank, hence the + 1: columns 420 to 700 are 281 wide.
        // The check sets a lower limit of 70 and leaves the exact edges open.
        if (found)
            QVERIFY(blank->end - blank->start + 1 >= 70);
    }

    // The letter O read as the digit 0 in a formula is mended where nothing else fits;
    // everything that could mean what it says stays.
    void chemicalFormulasGetTheirOBack_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("mended");
        // Of the two digits in H20 only the 0 changes: the 2 remains the count of H and the 0
        // becomes the O after it.
        QTest::newRow("water") << "What is H20 made of?"
                               << "What is H2O made of?";
        QTest::newRow("a count never starts with 0") << "Plants take in C02."
                                                     << "Plants take in CO2.";
        QTest::newRow("inside a formula") << "H2S04 is an acid"
                                          << "H2SO4 is an acid";
        QTest::newRow("in a group") << "Ca(0H)2 + C02"
                                    << "Ca(OH)2 + CO2";
        // Na20 could be taken as Na with a count of 20, but the known oxide is preferred. The next
        // rows set the limits of that preference: B20 has the same form and stays.
        QTest::newRow("an oxide") << "Na20 and N20"
                                  << "Na2O and N2O";
        QTest::newRow("a year") << "In 2020 it rained."
                                << "In 2020 it rained.";
        QTest::newRow("a product code") << "Model MP40 and bus B20"
                                        << "Model MP40 and bus B20";
        QTest::newRow("an equation") << "Solve 3x + 5 = 20"
                                     << "Solve 3x + 5 = 20";
        // F0 has a letter before the 0 just as C02 does, yet nothing follows that would make it a
        // formula, so it is left alone.
        QTest::newRow("a subscripted variable") << "x0 = 10 and F0"
                                                << "x0 = 10 and F0";
        QTest::newRow("a zero on its own") << "0 H 0"
                                           << "0 H 0";
        QTest::newRow("capitals that are no formula") << "C0NCLUSION"
                                                      << "C0NCLUSION";
    }

    void chemicalFormulasGetTheirOBack()
    {
        QFETCH(QString, read);
        QFETCH(QString, mended);
        // Checks the repair by itself first; the outcome below shows that outcomeOf applies it too
        // and that no other step alters these sentences.
        QCOMPARE(ChemicalFormulaRepair::line(read), mended);
        // Through the outcome the student gets.
        TextRecognitionOutput output;
        // Hides the helper function of the same name for the rest of this test, so the observation
        // is filled in by hand.
        TextObservation line;
        line.boundingBox = QRectF(0, 0.5, 1, 0.1);
        line.candidates = {read};
        output.results = QList<TextObservation>{line};
        QCOMPARE(TextRecognition::outcomeOf(output).text, mended);
    }

    // Raised glyphs of a word, measured against the line: powers, carets and asterisks
    // written as a student types them; everything that may mean what it says stays.
    void raisedGlyphs_data()
    {
        QTest::addColumn<QString>("read");   // the engine's reading, a glyph per character
        QTest::addColumn<QString>("raised"); // "^" under each raised glyph
        QTest::addColumn<QString>("drawn");  // what a raised glyph really is, where it matters
        QTest::addColumn<QString>("before"); // the words beside it on the line
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("unread");

        // The 2 sits 16 pixels above the baseline, so it is written as a power: "x2" becomes
        // "x^2". No character is drawn, so the position alone has to decide.
        QTest::newRow("a power read inline") << "x2"
                                             << " ^"
                                             << ""
                                             << ""
                                             << "+"
                                             << "x^2" << 0;
        QTest::newRow("a power of a number") << "23"
                                             << " ^"
                                             << ""
                                             << "then"
                                             << "x"
                                             << "2^3" << 0;
        QTest::newRow("a power of a bracket") << "(a+b)2"
                                              << "     ^"
                                              << ""
                                              << ""
                                              << ""
                                              << "(a+b)^2" << 0;
        // The raised glyph was read as 7, but a caret is drawn there and a digit follows, so the
        // shape in the pixels wins over the reading: "275" becomes "2^5", not "2^75".
        QTest::newRow("a caret read as a digit") << "275"
                                                 << " ^ "
                                                 << " ^ "
                                                 << ""
                                                 << ""
                                                 << "2^5" << 0;
        QTest::newRow("a caret read as a quote") << "2“5"
                                                 << " ^ "
                                                 << " ^ "
                                                 << ""
                                                 << ""
                                                 << "2^5" << 0;
        QTest::newRow("an asterisk read as a digit") << "443"
                                                     << " ^ "
                                                     << " * "
                                                     << ""
                                                     << ""
                                                     << "4*3" << 0;
        // The mark is a word of its own here, so its operands come from the neighbouring words 4
        // and 3, not from glyphs beside it.
        QTest::newRow("an asterisk alone between numbers") << ")"
                                                           << "^"
                                                           << "*"
                                                           << "4"
                                                           << "3"
                                                           << "*" << 0;
        QTest::newRow("a caret alone between numbers") << "7"
                                                       << "^"
                                                       << "^"
                                                       << "2"
                                                       << "5"
                                                       << "^" << 0;
        // A raised "?" after x is probably a misread power. The text gets a placeholder character
        // in its place and one entry is added to the unread powers, to be read again and completed
        // by filledIn.
        QTest::newRow("a power read as punctuation is read again") << "x?"
                                                                   << " ^"
                                                                   << ""
                                                                   << ""
                                                                   << "+"
                                                                   << "x⁇" << 1;
        // From here on the rows are mostly raised marks that belong where they are, such as degree
        // signs, apostrophes and quotes; they must come back unchanged and with nothing left
        // unread.
        QTest::newRow("a degree sign") << "100°"
                                       << "   ^"
                                       << ""
                                       << "at"
                                       << "C"
                                       << "100°" << 0;
        QTest::newRow("an apostrophe after a word") << "x's"
                                                    << " ^ "
                                                    << ""
                                                    << ""
                                                    << ""
                                                    << "x's" << 0;
        QTest::newRow("the plural's apostrophe") << "sts'"
                                                 << "   ^"
                                                 << ""
                                                 << ""
                                                 << ""
                                                 << "sts'" << 0;
        QTest::newRow("a quote before a number") << "“2"
                                                 << "^ "
                                                 << ""
                                                 << ""
                                                 << ""
                                                 << "“2" << 0;
        // The box is set high, but the reading "=" makes sense between two operands and is kept,
        // both inside a word and, in the next row, on its own.
        QTest::newRow("an equals sign between operands") << "x=4"
                                                         << " ^ "
                                                         << ""
                                                         << ""
                                                         << ""
                                                         << "x=4" << 0;
        QTest::newRow("an equals sign alone") << "="
                                              << "^"
                                              << ""
                                              << "x"
                                              << "4"
                                              << "=" << 0;
        QTest::newRow("a raised mark between words") << "*"
                                                     << "^"
                                                     << ""
                                                     << "is"
                                                     << "the"
                                                     << "*" << 0;
        // A number follows as the next word, which could make the raised 3 look like a sign
        // between 2 and 5. As the last glyph of its word it is still a power.
        QTest::newRow("a power at a word's end is not an operator") << "23"
                                                                    << " ^"
                                                                    << ""
                                                                    << ""
                                                                    << "5"
                                                                    << "2^3" << 0;
        QTest::newRow("nothing raised") << "3x"
                                        << "  "
                                        << ""
                                        << ""
                                        << "+"
                                        << "3x" << 0;
    }
    void raisedGlyphs()
    {
        QFETCH(QString, read);
        QFETCH(QString, raised);
        QFETCH(QString, drawn);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, written);
        QFETCH(int, unread);
        const DrawnWord word = drawnWord(read, raised, drawn);
        // Matches the layout of drawnWord: the baseline is level at row 100 and capitals are 30
        // tall, so an ordinary box from 70 to 100 is exactly one capital high.
        const RaisedGlyphs::LineGeometry line{QLineF(0, 100, 1000, 100), 30};
        // The last argument holds the words to the left and right on the line; an empty string
        // stands for no neighbour.
        const RaisedGlyphs::Written out =
            RaisedGlyphs::written(word.glyphs, line, word.grey, {before, after});
        QCOMPARE(out.text, written);
        QCOMPARE(out.unreadPowers.size(), unread);
    }

    // A power read again on its own is filled in when it reads as letters or digits; a
    // mark that still is no digit stays as the engine first read it.
    void unreadPowersAreFilledIn()
    {
        // Two placeholders in the text and two entries in the list, matched by their order. Each
        // entry keeps the engine's first reading as the fallback; the boxes are left null because
        // the replacement is only about text here.
        RaisedGlyphs::Written word;
        word.text = QStringLiteral("x\u2047+y\u2047");
        word.unreadPowers = {{QRect(), QStringLiteral("?")}, {QRect(), QStringLiteral("%")}};
        // The new reading "2" turns the first placeholder into "^2". "~" is neither letter nor
        // digit, so the second falls back to its first reading "%", without a caret.
        QCOMPARE(RaisedGlyphs::filledIn(word, {QStringLiteral("2"), QStringLiteral("~")}),
                 QStringLiteral("x^2+y%"));
        // With no new readings at all, both placeholders fall back, so no placeholder character is
        // left in the text.
        QCOMPARE(RaisedGlyphs::filledIn(word, {}), QStringLiteral("x?+y%"));
    }

    // On a tilted line the baseline is followed: the same glyph is raised at one end and
    // not at the other.
    void raisedIsMeasuredFromTheBaselineUnderTheGlyph()
    {
        const RaisedGlyphs::LineGeometry line{QLineF(0, 100, 1000, 140), 30}; // 2.3 degrees
        QVERIFY(RaisedGlyphs::isRaised({QStringLiteral("2"), QRect(0, 70, 16, 14)}, line));
        // The baseline drops 40 rows over 1000 columns, so at column 900 it is at row 136. This
        // box ends at 106 + 30 = 136 and stands on it; the next one ends at 120, 16 rows above,
        // and is raised.
        QVERIFY(!RaisedGlyphs::isRaised({QStringLiteral("2"), QRect(900, 106, 16, 30)}, line));
        QVERIFY(RaisedGlyphs::isRaised({QStringLiteral("2"), QRect(900, 106, 16, 14)}, line));
        // The same box as in the first check, but with a capital height of 0 there is nothing to
        // measure against, and nothing counts as raised.
        QVERIFY(!RaisedGlyphs::isRaised({QStringLiteral("2"), QRect(0, 70, 16, 14)},
                                        {line.baseline, 0}));
    }

    // Carets and asterisks as fonts draw them.
    void caretOrAsterisk_data()
    {
        QTest::addColumn<QString>("family");
        for (const char *family :
             {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Noto Sans", "Noto Serif"})
            QTest::newRow(family) << QString::fromLatin1(family);
    }
    void caretOrAsterisk()
    {
        QFETCH(QString, family);
        // Each picture comes with the box of its ink, so the shape test gets the glyph without a
        // margin, as drawnWord also hands it over.
        const auto [caret, caretBox] = drawnGlyph(QStringLiteral("^"), family);
        const auto [asterisk, asteriskBox] = drawnGlyph(QStringLiteral("*"), family);
        QVERIFY(RaisedGlyphs::isCaretShaped(caret, caretBox));
        QVERIFY(!RaisedGlyphs::isCaretShaped(asterisk, asteriskBox));
        // Plain paper with no ink in the box: the shape test must answer no instead of taking an
        // empty area for a caret.
        QImage paper(80, 80, QImage::Format_Grayscale8);
        paper.fill(250);
        QVERIFY(!RaisedGlyphs::isCaretShaped(paper, QRect(10, 10, 30, 30)));
    }

    // The multiplication sign the models cannot read comes back between numbers only.
    void multiplicationSigns_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("mended");
        // The sign is restored because a number stands on both sides; the power 2^3 counts as one.
        // In the bracket row below, ")" and "(" serve as the edges of a number in the same way.
        QTest::newRow("between numbers") << "Work out 2^3 x 5."
                                         << "Work out 2^3 \u00d7 5.";
        QTest::newRow("a capital") << "3 X 4 = 12"
                                   << "3 \u00d7 4 = 12";
        QTest::newRow("brackets") << "(2 + 1) x (3 - 1)"
                                  << "(2 + 1) \u00d7 (3 - 1)";
        QTest::newRow("a variable") << "Solve for x: 3x + 7 = 25"
                                    << "Solve for x: 3x + 7 = 25";
        // A number stands before the x but "=" follows, so it stays a variable. The rows after
        // this take away one side each: a word follows, or nothing comes before.
        QTest::newRow("a variable after a number") << "when 3 x = 9"
                                                   << "when 3 x = 9";
        QTest::newRow("a word after") << "5 x apples"
                                      << "5 x apples";
        QTest::newRow("at the start") << "x 5"
                                      << "x 5";
    }
    void multiplicationSigns()
    {
        QFETCH(QString, read);
        QFETCH(QString, mended);
        QCOMPARE(MultiplicationSigns::line(read), mended);
    }

    void tesseractLanguages()
    {
        TesseractEngine engine;
        QVERIFY(engine.installedLanguages().contains("eng"));
        // The osd data serves orientation and script detection and cannot read text, so it must
        // not be offered as a language.
        QVERIFY(!engine.installedLanguages().contains("osd"));
        const QStringList latin = engine.languagesForScript("Latin");
        // value(0) gives an empty string for an empty list, so missing models show up as a failed
        // comparison and not as an access out of range.
        QCOMPARE(latin.value(0), QStringLiteral("eng"));
        QVERIFY(engine.languagesForScript("NoSuchScript").isEmpty());
    }

    void tesseractDefaultLanguages_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("German system") << "de_DE" << QStringList() << QStringList{"deu", "eng"};
        QTest::newRow("English system") << "en_US" << QStringList() << QStringList{"eng"};
        QTest::newRow("a language without a model")
            << "ja_JP" << QStringList() << QStringList{"eng"};
        QTest::newRow("the student's choice")
            << "de_DE" << QStringList{"fra", "ita"} << QStringList{"fra", "ita"};
        // Drops the model that is not installed and keeps the repeated one once: xyz, spa, spa
        // leaves spa.
        QTest::newRow("models not installed are left out")
            << "en_US" << QStringList{"xyz", "spa", "spa"} << QStringList{"spa"};
        QTest::newRow("nothing installed chosen: the default")
            << "pt_BR" << QStringList{"xyz"} << QStringList();
    }
    void tesseractDefaultLanguages()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, expected);
        TesseractEngine engine;
        // The expected lists hold only where all six models are present, so the row is skipped,
        // not failed, when one is missing.
        for (const QString &model : {"eng", "deu", "fra", "ita", "spa", "por"}) {
            if (!engine.installedLanguages().contains(model))
                QSKIP("The six language models of scripts/install-deps.sh are not installed");
        }
        // Rows without a choice test the default for the row's own locale. Rows with a choice go
        // through a request below, and their locale plays no part.
        if (chosen.isEmpty()) {
            QCOMPARE(engine.defaultLanguages(QLocale(locale)), expected);
            return;
        }
        TextRecognitionRequest request;
        request.recognitionLanguages = chosen;
        // An empty expectation stands for the default of the system this runs on.
        QCOMPARE(engine.chosenLanguages(request),
                 expected.isEmpty() ? engine.defaultLanguages(QLocale::system()) : expected);
    }

    // One warm engine: photo after photo with the same languages loads the models once; a
    // new choice of languages loads them again. A Latin page read with English alone is
    // not given the other Latin models by script detection.
    void tesseractKeepsItsModelsBetweenPhotos()
    {
        auto engine = std::make_shared<TesseractEngine>();
        Services::install<TextRecognitionEngine>(engine);
        // The languages reach the engine through the preferences, so they have to be set before
        // the recognition starts.
        Services::get<Preferences>().setValue(TextRecognition::recognitionLanguagesKey,
                                              QStringList{"eng"});
        const auto first = recognise(QuestionPhoto::page(
            QSize(1200, 240), {Line{"What is the capital of France?", {60, 140}, 48}}));
        QCOMPARE(first.text, QStringLiteral("What is the capital of France?"));
        const auto second = recognise(QuestionPhoto::photo(
            QSize(1400, 400), {Line{"Name the largest planet.", {80, 200}, 56}}, 1.5));
        QCOMPARE(second.text, QStringLiteral("Name the largest planet."));
        // Two pictures of different size and tilt, one load: the models depend on the languages
        // alone.
        QCOMPARE(engine->modelLoads(), 1);

        // Adding German is a new choice, so the next photo loads once more and the count goes to
        // 2. The photo after it uses the same choice and must leave the count there.
        Services::get<Preferences>().setValue(TextRecognition::recognitionLanguagesKey,
                                              QStringList{"deu", "eng"});
        const auto third = recognise(QuestionPhoto::page(
            QSize(1200, 240), {Line{"Wie heißt die Hauptstadt?", {60, 140}, 48}}));
        QVERIFY(third.ok());
        QCOMPARE(engine->modelLoads(), 2);
        recognise(QuestionPhoto::page(QSize(1200, 240), {Line{"Noch eine Frage", {60, 140}, 48}}));
        QCOMPARE(engine->modelLoads(), 2);
    }

    // Preparing loads the models the student's languages need, once: the photo that
    // follows is read without loading anything.
    void tesseractPreparedReadsTheFirstPhotoWithoutLoading()
    {
        auto engine = std::make_shared<TesseractEngine>();
        Services::install<TextRecognitionEngine>(engine);
        Services::get<Preferences>().setValue(TextRecognition::recognitionLanguagesKey,
                                              QStringList{"eng"});
        TextRecognition::prepareEngine();
        // Preparing may go on in the background after the call has returned, so the count is
        // polled rather than read at once.
        QTRY_COMPARE(engine->modelLoads(), 1);
        TextRecognition::prepareEngine();
        // Waits for the pool to run empty, so that a second load started by the repeated call
        // would be counted before the comparison.
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(engine->modelLoads(), 1);
        const auto read = recognise(QuestionPhoto::page(
            QSize(1200, 240), {Line{"What is the capital of France?", {60, 140}, 48}}));
        QCOMPARE(read.text, QStringLiteral("What is the capital of France?"));
        QCOMPARE(engine->modelLoads(), 1);
    }

    void tesseractWithoutData()
    {
        // Points the engine at a directory meant to hold no language data, the state of a machine
        // without installed models.
        TesseractEngine engine(QDir::temp().filePath("owlvana-no-tessdata"));
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        // Calls the engine directly on this thread. It must report the trouble in its output, with
        // words to show, and outcomeOf has to pass those on unchanged.
        const auto output = engine.perform(image, TextRecognition::request());
        QVERIFY(!output.ok());
        QVERIFY(!output.error->isEmpty());
        QCOMPARE(TextRecognition::outcomeOf(output).error, output.error);
    }
};

// Creates the application object that fonts, painting and the event loop need, then runs the
// class's slots. As the class is declared in a source file, its moc output has to be included
// after it.
QTEST_MAIN(TestTextRecognition)
#include "tst_textrecognition.moc"
