// The engine the app installs: Tesseract in a module of its own, loaded at first use, read
// here through the real module built beside the tests.
#include "fakes/QuestionPhoto.h"
#include "platform/RecognitionModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

namespace {

// Big, clear black text on white.
QImage page(const QString &text)
{
    QImage image(1200, 240, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setFont(QuestionPhoto::font(72));
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    // The painter lets go of the image before it is returned, since drawing must not still be
    // active on an image that is handed on.
    painter.end();
    return image;
}

// Joins the best candidate of each observation, one per line. A failed output has no results and
// gives an empty string, so a caller's text check then fails instead of reading an unset optional.
QString readText(const TextRecognitionOutput &output)
{
    QStringList lines;
    for (const TextObservation &observation : output.results.value_or(QList<TextObservation>{})) {
        // first() must not be called on an empty list, so an observation without candidates adds
        // no line.
        if (!observation.candidates.isEmpty())
            lines.append(observation.candidates.first());
    }
    return lines.join(QLatin1Char('\n'));
}

// Anchored at the start, so only warnings that begin with these words match.
const QRegularExpression unavailable(QStringLiteral("^Text recognition is unavailable: "));

} // namespace

// No engine is shared between the tests, so a loaded module or a failed attempt in one object
// cannot decide the isLoaded() checks on another.
class TestRecognitionModule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theModuleIsFoundFromTheProgramsFolder()
    {
        QVERIFY2(QFileInfo::exists(RecognitionModule::installedPath()),
                 qPrintable(RecognitionModule::installedPath()));
    }

    void readsTextThroughTheModuleLoadedAtFirstUse()
    {
        RecognitionModule engine;
        QVERIFY(!engine.isLoaded());
        const TextRecognitionOutput output =
            engine.perform(page(QStringLiteral("Photosynthesis 42")), {});
        QVERIFY(engine.isLoaded());
        QVERIFY2(output.ok(), qPrintable(output.error.value_or(QString())));
        QVERIFY(output.results.has_value());
        const QString text = readText(output);
        // The word and the number are looked for separately, so the test still passes if they are
        // read as two lines.
        QVERIFY2(text.contains(QStringLiteral("Photosynthesis")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("42")), qPrintable(text));
        // An empty image is the engine's own error, through the module.
        const TextRecognitionOutput empty = engine.perform(QImage(), {});
        QVERIFY(!empty.ok());
        QVERIFY(!empty.results);
    }

    void photosReadAtOnceLoadTheModuleOnce()
    {
        RecognitionModule engine;
        const QImage first = page(QStringLiteral("Photosynthesis 42"));
        const QImage second = page(QStringLiteral("Mitochondria 17"));
        // One caller goes through prepare() and the other straight to perform(), so either may be
        // the first to need the module. The pages differ, so a mixed-up answer would show in the
        // text checks.
        QFuture<TextRecognitionOutput> a = QtConcurrent::run([&] {
            engine.prepare({});
            return engine.perform(first, {});
        });
        QFuture<TextRecognitionOutput> b =
            QtConcurrent::run([&] { return engine.perform(second, {}); });
        // Both results are awaited before any check can leave the function, because the lambdas
        // hold references to the engine and the images on this stack.
        const QString textA = readText(a.result());
        const QString textB = readText(b.result());
        QVERIFY2(textA.contains(QStringLiteral("Photosynthesis")), qPrintable(textA));
        QVERIFY2(textB.contains(QStringLiteral("Mitochondria")), qPrintable(textB));
    }

    void languagesComeFromTheDataFolderWithoutLoadingTheModule()
    {
        QTemporaryDir data;
        QVERIFY(data.isValid());
        // The files stay empty, as only their names matter here. Of the four, osd and notes.txt
        // must be left out, and deu comes before eng although it is created second.
        for (const char *name :
             {"eng.traineddata", "deu.traineddata", "osd.traineddata", "notes.txt"}) {
            QFile file(data.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        RecognitionModule engine({}, data.path());
        QCOMPARE(engine.installedLanguages(), QStringList({"deu", "eng"}));
        const QStringList defaults = engine.defaultLanguages();
        QVERIFY(defaults.contains(QStringLiteral("eng")));
        QVERIFY(!engine.isLoaded());
    }

    void theInstalledLanguagesAreTheEnginesOwn()
    {
        RecognitionModule engine;
        const QStringList languages = engine.installedLanguages();
        // This also guards languages.first() below, which needs a list that is not empty.
        QVERIFY2(languages.contains(QStringLiteral("eng")), qPrintable(languages.join(' ')));
        QVERIFY(!languages.contains(QStringLiteral("osd")));
        // The module reads with them: a request for the first installed one succeeds.
        TextRecognitionRequest request;
        request.recognitionLanguages = {languages.first()};
        QVERIFY(engine.perform(page(QStringLiteral("Photosynthesis 42")), request).ok());
    }

    void aMissingModuleGivesAnErrorAndOneWarning_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("no file") << QDir::temp().filePath(
            QStringLiteral("owlvana-no-such-module/libowlvana_recognition.so"));
        // QFINDTESTDATA gives an empty string when it finds nothing; the test function rejects
        // that before it builds an engine.
        QTest::newRow("not a library") << QFINDTESTDATA("tst_recognitionmodule.cpp");
        // A real library without the module's factory.
        QTest::newRow("another library")
            << QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Test.so.6");
    }

    void aMissingModuleGivesAnErrorAndOneWarning()
    {
        QFETCH(QString, path);
        QVERIFY(!path.isEmpty());
        RecognitionModule engine(path);
        // The ignored message is used up by one matching warning and fails the test if none comes;
        // failOnWarning then catches a second. Both must be set before perform(), where the
        // warning is expected.
        QTest::ignoreMessage(QtWarningMsg, unavailable);
        QTest::failOnWarning(unavailable);
        const QImage image = page(QStringLiteral("Photosynthesis 42"));
        const TextRecognitionOutput output = engine.perform(image, {});
        QVERIFY(!output.ok());
        QVERIFY(output.error->contains(QStringLiteral("not available")));
        QVERIFY(!output.results);
        QVERIFY(!engine.isLoaded());
        // Tried once: later calls answer the same without loading or warning again.
        engine.prepare({});
        QVERIFY(!engine.perform(image, {}).ok());
    }
};

// Drawing text on the pages needs a GUI application object, so the guiless main would not do here.
QTEST_MAIN(TestRecognitionModule)
#include "tst_recognitionmodule.moc"
