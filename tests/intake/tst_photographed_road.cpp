// The road of a photographed question through the real home screen: the file camera films
// a worksheet photo, the shutter takes it, the crop window marks the question, the shutter
// cuts it out, Tesseract reads it into the answer screen's prompt field, Submit streams
// the answer from the local fake model server, and the store keeps the record.
#include "app/ServiceWiring.h"
#include "conversation/AnswerVM.h"
#include "conversation/ChatProvider.h"
#include "fakes/FakeAiClient.h"
#include "fakes/FakeAnalytics.h"
#include "fakes/FakeHaptics.h"
#include "fakes/FakeModelServer.h"
#include "fakes/FakeSpeechEngine.h"
#include "fakes/FakeStoreReview.h"
#include "fakes/QuestionPhoto.h"
#include "fakes/QuickTestSupport.h"
#include "fakes/TestEnvironment.h"
#include "history/PersistenceController.h"
#include "intake/Camera.h"
#include "intake/ScannerVM.h"
#include "platform/ConsoleLog.h"
#include "platform/TesseractEngine.h"

#include <QJsonArray>
#include <QQmlExtensionPlugin>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

namespace {
const QByteArray kScene = "import QtQuick\n"
                          "import Owlvana\n"
                          "ScannerView {}\n";

// Every text of the request body, wherever the provider's format puts it.
void collectStrings(const QJsonValue &value, QStringList &out)
{
    if (value.isString())
        out.append(value.toString());
    else if (value.isArray())
        for (const QJsonValue &v : value.toArray())
            collectStrings(v, out);
    else if (value.isObject())
        for (const QJsonValue &v : value.toObject())
            collectStrings(v, out);
}
} // namespace

class TestPhotographedRoad : public QObject {
    Q_OBJECT

    QTemporaryDir home;
    std::shared_ptr<MemoryPreferences> preferences;
    std::shared_ptr<FakeAnalytics> analytics;
    std::unique_ptr<FakeModelServer> server;
    QStringList log;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        // The process's store lives under the home folder: a fresh one for this run.
        qputenv("HOME", home.path().toUtf8());
        // The camera films a 1512 x 2016 photo of a worksheet, stored as a phone stores it.
        const QString photoPath = home.filePath(QStringLiteral("worksheet.jpg"));
        QVERIFY(QuestionPhoto::worksheetPhoto(QSize(1512, 2016)).save(photoPath, "JPEG", 90));
        qputenv("OWLVANA_CAMERA_FILE", photoPath.toUtf8());
    }

    void init()
    {
        preferences = TestEnvironment::reset();
        preferences->registerDefaults({{"hapticFeedback", true},
                                       {"appOpenCount", 0},
                                       {"onboardingPresented", true},
                                       {"firstAppOpen", false}});
        // The desktop's file camera, filming the worksheet, and the real text recognition.
        Services::install<CameraPlatform>(ServiceWiring::desktopCamera());
        Services::install<TextRecognitionEngine>(std::make_shared<TesseractEngine>());
        server = std::make_unique<FakeModelServer>();
        QVERIFY(server->listen());
        Services::install<AiClient>(std::make_shared<FakeAiClient>(server->baseUrl()));
        analytics = std::make_shared<FakeAnalytics>();
        Services::install<Analytics>(analytics);
        Services::install<Haptics>(std::make_shared<FakeHaptics>());
        Services::install<StoreReview>(std::make_shared<FakeStoreReview>());
        Services::install<SpeechEngine>(std::make_shared<FakeSpeechEngine>());
        log.clear();
        ConsoleLog::setSink([this](const QString &line) { log.append(line); });
    }

    void cleanup()
    {
        ConsoleLog::setSink({});
        server.reset();
        Services::clear();
    }

    void photographedQuestionIsAnsweredAndSaved()
    {
        server->enqueue(FakeModelServer::responsesStream(
            {"Average speed is distance over time: ", "120 km / 2 h", " = **60 km/h**."}, 30));

        QQmlEngine engine;
        QuickTestSupport::prepareEngine(engine);
        auto window = QuickTestSupport::show(engine, kScene);
        QVERIFY(window);
        QQuickItem *screen = window->contentItem()->childItems().value(0);
        auto *scanner = screen->property("vm").value<ScannerVM *>();
        QVERIFY(scanner);

        // Live: the file camera's frames release the launch screen.
        QTRY_VERIFY(!scanner->launchScreenPresented());
        QTRY_VERIFY(!scanner->viewfinderImage().isNull());
        QCOMPARE(scanner->viewfinderImage().size(), QSize(1512, 2016));
        QCOMPARE(scanner->crop()->focusLocation(), QPointF(195, 378));

        QQuickItem *shutter = QuickTestSupport::findAccessible(window.get(), "Take Photo");
        QVERIFY(shutter);
        QQuickItem *handle = QuickTestSupport::find(window.get(), QStringLiteral("cropHandle"));
        QVERIFY(handle);
        QVERIFY(!handle->isVisible());
        QuickTestSupport::click(shutter);

        // The photo freezes the picture; the window turns movable with its handle.
        QTRY_VERIFY(scanner->capturedPhoto());
        QTRY_VERIFY(handle->isVisible());
        QVERIFY(QuickTestSupport::findAccessible(window.get(), "Retake Photo"));
        QVERIFY(!QuickTestSupport::findAccessible(window.get(), "Settings"));
        QCOMPARE(shutter->property("text").toString(), QStringLiteral("Crop Photo"));
        QuickTestSupport::click(shutter);

        // The cut-out of the default window: 826 x 413 pixels of the photo.
        QTRY_VERIFY(scanner->answerViewPresented());
        const QRectF window16 = QuestionPhoto::defaultWindowOn(QSize(1512, 2016));
        QVERIFY(qAbs(scanner->croppedImage().width() - window16.width()) <= 2);
        QVERIFY(qAbs(scanner->croppedImage().height() - window16.height()) <= 2);
        auto *sheet = QuickTestSupport::find<QObject>(window.get(), QStringLiteral("answerSheet"));
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("contentScreen").value<QQuickItem *>());
        auto *answer = sheet->property("contentScreen").value<QQuickItem *>();
        auto *session = answer->property("vm").value<AnswerVM *>();
        auto *provider = answer->property("chatProvider").value<ChatProvider *>();
        QVERIFY(session && provider);

        // Tesseract reads the question, and only the question, into the prompt field.
        auto *field = answer->property("promptField").value<QQuickItem *>();
        QVERIFY(field);
        QTRY_VERIFY_WITH_TIMEOUT(!field->property("text").toString().isEmpty(), 60'000);
        const QString recognised = field->property("text").toString();
        qInfo().noquote() << "Recognised:" << recognised;
        QVERIFY2(!session->scanFetchFailed(), qPrintable(session->scanFetchMessage()));
        for (const char *word : {"train", "travels", "120", "hours", "average", "speed"})
            QVERIFY2(recognised.contains(QLatin1String(word)), qPrintable(recognised));
        QCOMPARE(recognised.count(QLatin1Char('\n')), 1); // two lines
        for (const QString &outside : QuestionPhoto::worksheetOutside)
            QVERIFY2(!recognised.contains(outside.section(' ', 0, 0)), qPrintable(recognised));
        QCOMPARE(session->prompt(), recognised);

        // Submit: the answer streams piece by piece into the answer bubble.
        QSignalSpy pieces(provider, &ChatProvider::responseChanged);
        QQuickItem *submit = QuickTestSupport::findAccessible(window.get(), "Submit");
        QVERIFY(submit);
        QVERIFY(submit->property("enabled").toBool());
        QuickTestSupport::click(submit);
        QTRY_VERIFY(session->isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!session->isLoading(), 15'000);
        QVERIFY(pieces.count() >= 3);
        const QString answerText =
            QStringLiteral("Average speed is distance over time: 120 km / 2 h = **60 km/h**.");
        QCOMPARE(session->chatBubbles()->count(), 2);
        QCOMPARE(session->chatBubbles()->last()->text(), answerText);
        QTRY_COMPARE(session->prompt(), QString()); // cleared once saved

        // What went to the model carries the recognised question.
        QCOMPARE(server->requests().size(), 1);
        QStringList sent;
        collectStrings(server->requests().first().json(), sent);
        QVERIFY2(sent.join('\n').contains(recognised), qPrintable(sent.join('\n')));

        // The record in the SQLite store of the process.
        PersistenceController &store = PersistenceController::shared();
        QVERIFY(store.databasePath().startsWith(home.path()));
        QTRY_COMPARE(store.count(), 1);
        const OVQuestion saved = store.fetchNewestFirst().first();
        QCOMPARE(saved.prompt, std::optional<QString>(recognised));
        QCOMPARE(saved.response, std::optional<QString>(answerText));
        QVERIFY(log.contains(QStringLiteral("✅ Saved Question")));
        QCOMPARE(analytics->sent, QStringList{"generatedResponse"});

        // Closing the answer screen returns to the live picture with the window reset.
        QuickTestSupport::click(QuickTestSupport::findAccessible(window.get(), "Close"));
        QTRY_VERIFY(!scanner->answerViewPresented());
        QTRY_VERIFY(!scanner->capturedPhoto());
        QTRY_VERIFY(!handle->isVisible());
        QTRY_VERIFY(Camera::shared().isRunning());
    }
};

QTEST_MAIN(TestPhotographedRoad)
#include "tst_photographed_road.moc"
