// A first start with nothing configured: the student finds the way to connect a model by
// the names a screen reader says, on the onboarding's last page, on the home screen once
// the onboarding is done, and in the alert of a question sent without a model. With a
// model connected none of them shows.
#include "conversation/ChatProvider.h"
#include "fakes/FakeAnalytics.h"
#include "fakes/FakeCameraPlatform.h"
#include "fakes/FakeHaptics.h"
#include "fakes/FakeSpeechEngine.h"
#include "fakes/FakeStoreReview.h"
#include "fakes/QuickTestSupport.h"
#include "fakes/TestEnvironment.h"
#include "intake/Camera.h"
#include "platform/ModelSettings.h"
#include "platform/PreferenceKeys.h"
#include "platform/RelayAiClient.h"
#include "platform/SystemSettings.h"

#include <QAccessible>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QTest>

// A statically linked QML module has to be named in the program; otherwise the linker can leave
// its plugin out and the import of Owlvana fails.
Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

namespace {

const QByteArray kOnboarding = "import QtQuick\nimport Owlvana\nOnboardingView {}\n";
const QByteArray kHome = "import QtQuick\nimport Owlvana\nScannerView {}\n";
// Adds a function that C++ can invoke by name to switch the theme from inside the engine.
const QByteArray kHomeWithLook = "import QtQuick\nimport Owlvana\n"
                                 "ScannerView { function setDark(dark) { Theme.dark = dark } }\n";
// The question is filled in beforehand, so the view sends it without any typing by the test.
const QByteArray kAnswer = "import QtQuick\nimport Owlvana\n"
                           "AnswerView { manualQuestionPrompt: \"What is a prime number?\" }\n";

// The accessible name of the offer both on the onboarding's last page and in the home screen's
// banner.
const QString kConnectAModel = QStringLiteral("Connect a Model");

// Answers as if the settings had opened, so a test starts nothing on the desktop.
class QuietSystemSettings : public SystemSettings {
public:
    bool openCameraSettings() override { return true; }
};

} // namespace

// Shows one real screen per test and works it through accessible names, with the real relay client
// behind it and fakes for the devices. A test first sets the environment and the preferences, then
// calls show(), then looks up controls and clicks them.
class TestConnectModel : public QObject {
    Q_OBJECT

    std::shared_ptr<MemoryPreferences> preferences;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;

    // Call it once per test, after the environment and preferences are set, so that the screen and
    // load() start from them. It replaces the engine, which an earlier window would still be
    // using.
    void show(const QByteArray &qml, const QSize &size = QSize(390, 844))
    {
        engine = std::make_unique<QQmlEngine>();
        QuickTestSupport::prepareEngine(*engine);
        window = QuickTestSupport::show(*engine, qml, size);
        QVERIFY(window);
        Services::get<ModelSettings>().load(); // as main() does at start-up
        // The window is up before the settings are loaded, so the screen has to follow their
        // arrival. Waiting here keeps a check for something absent from passing just because
        // nothing is known yet.
        QTRY_VERIFY(Services::get<ModelSettings>().isLoaded());
    }

    // The Model settings screen is on show, found by its name.
    void expectModelScreen()
    {
        // The screen comes up some time after the click, so these lookups poll; once they succeed
        // the relay field has to be there at once.
        QTRY_VERIFY(QuickTestSupport::findAccessible(window.get(), QStringLiteral("Model")));
        QTRY_VERIFY(
            QuickTestSupport::findAccessible(window.get(), QStringLiteral("Test Connection")));
        QVERIFY(QuickTestSupport::findAccessible(window.get(), QStringLiteral("Relay Address")));
    }

    // Changes the environment of the whole process. Rows that need a relay don't call it and count
    // on the set-up before them to provide the variables again.
    void nothingConfigured()
    {
        qunsetenv("OWLVANA_RELAY_URL");
        qunsetenv("OWLVANA_RELAY_PARTIAL_KEY");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Controls are found by their accessible names, and the app announces state changes only
        // while accessibility is active, which it may not be without a screen reader.
        QAccessible::setActive(true);
        TestEnvironment::reset();
        Services::install<CameraPlatform>(std::make_shared<FakeCameraPlatform>());
        // Asked for here, while the fake platform is installed and before a screen can do so;
        // init() does not install that platform again.
        Camera::shared();
    }

    void init()
    {
        preferences = TestEnvironment::reset();
        // AppLaunch does not run in these tests, so two of the values it gives a first launch are
        // registered by hand.
        preferences->registerDefaults(
            {{PreferenceKeys::hapticFeedback, true}, {PreferenceKeys::onboardingPresented, false}});
        Services::install<Haptics>(std::make_shared<FakeHaptics>());
        Services::install<SystemSettings>(std::make_shared<QuietSystemSettings>());
        Services::install<SpeechEngine>(std::make_shared<FakeSpeechEngine>());
        Services::install<StoreReview>(std::make_shared<FakeStoreReview>());
        Services::install<Analytics>(std::make_shared<FakeAnalytics>());
        // The real client: what it makes of a missing or unreachable relay is under test.
        Services::install<AiClient>(std::make_shared<RelayAiClient>());
    }

    void cleanup()
    {
        // The window goes before the engine that runs its QML, and both go before the services,
        // which the screens may use until they are destroyed.
        window.reset();
        engine.reset();
        Camera::shared().stopSession();
        Services::clear();
    }

    void onboardingLastPageOffersAModel_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::newRow("nothing configured") << false;
        QTest::newRow("relay configured") << true;
    }

    void onboardingLastPageOffersAModel()
    {
        QFETCH(bool, configured);
        if (!configured)
            nothingConfigured();
        show(kOnboarding);
        // Not before the last page.
        QVERIFY(!QuickTestSupport::findAccessible(window.get(), kConnectAModel));
        // Four steps lead from the first page to the fifth and last. The button is looked up anew
        // each time, as the one from the page before may no longer be on show.
        for (int page = 0; page < 4; ++page) {
            QQuickItem *next =
                QuickTestSupport::findAccessible(window.get(), QStringLiteral("Continue"));
            QVERIFY(next);
            QuickTestSupport::click(next);
        }
        // Marks the arrival on the last page; without this wait a missing offer could just mean
        // that the page is not there yet.
        QTRY_VERIFY(
            QuickTestSupport::findAccessible(window.get(), QStringLiteral("Enable Camera")));
        QQuickItem *connect = QuickTestSupport::findAccessible(window.get(), kConnectAModel);
        // Serves both rows: the offer must exist without a relay and must not exist with one.
        QCOMPARE(connect != nullptr, !configured);
        if (configured)
            return;
        // A click goes to where the button is at that moment, so the page has to stand still
        // first.
        QTest::qWait(400); // the pager's slide
        QuickTestSupport::screenshot(window.get(), QStringLiteral("onboarding-connect-model"));
        QuickTestSupport::click(connect);
        expectModelScreen();
        // Closing it returns to the last page, still offering the camera.
        QuickTestSupport::click(
            QuickTestSupport::findAccessible(window.get(), QStringLiteral("Close")));
        QTRY_VERIFY(
            !QuickTestSupport::findAccessible(window.get(), QStringLiteral("Test Connection")));
        QVERIFY(QuickTestSupport::findAccessible(window.get(), QStringLiteral("Enable Camera")));
    }

    void homeScreenBannerOnceOnboardingIsDone_data()
    {
        // The banner needs both conditions, no model and a finished onboarding; the last two rows
        // each take one of them away.
        QTest::addColumn<bool>("configured");
        QTest::addColumn<bool>("onboardingDone");
        QTest::addColumn<bool>("banner");
        QTest::newRow("nothing configured") << false << true << true;
        QTest::newRow("onboarding still to come") << false << false << false;
        QTest::newRow("relay configured") << true << true << false;
    }

    void homeScreenBannerOnceOnboardingIsDone()
    {
        QFETCH(bool, configured);
        QFETCH(bool, onboardingDone);
        QFETCH(bool, banner);
        if (!configured)
            nothingConfigured();
        preferences->setValue(PreferenceKeys::onboardingPresented, onboardingDone);
        show(kHome);
        QTest::qWait(400); // past the home screen's onboarding check
        QQuickItem *connect = nullptr;
        // Presence is polled, and the item found is kept for the click. Absence is checked once,
        // after the pause, since an earlier look could miss a banner still to come.
        if (banner)
            QTRY_VERIFY((connect = QuickTestSupport::findAccessible(window.get(), kConnectAModel)));
        else
            QVERIFY(!QuickTestSupport::findAccessible(window.get(), kConnectAModel));
        if (!banner)
            return;
        QVERIFY(
            QuickTestSupport::findAccessible(window.get(), QStringLiteral("No model connected")));
        QuickTestSupport::screenshot(window.get(), QStringLiteral("home-connect-model"));
        QuickTestSupport::click(connect);
        expectModelScreen();
    }

    // The banner at a laptop's size, a large monitor's and a narrow window's: on screen,
    // and over neither the caption ("No camera found" here), the crop window nor a bar's
    // button (on a wide window it goes below the crop window).
    void homeScreenBannerCoversNothing_data() { QuickTestSupport::addSizeAndAppearanceRows(); }
    void homeScreenBannerCoversNothing()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        nothingConfigured();
        preferences->setValue(PreferenceKeys::onboardingPresented, true);
        show(kHomeWithLook, size);
        // Without a child value(0) gives nullptr and invokeMethod() returns false, so a scene that
        // did not load fails on the next check.
        QObject *root = window->contentItem()->childItems().value(0);
        // An untyped parameter of a QML function is a QVariant to C++, so the argument has to be
        // passed as one for the method to be found.
        QVERIFY(QMetaObject::invokeMethod(root, "setDark", Q_ARG(QVariant, dark)));
        QQuickItem *banner = nullptr;
        // Full opacity means that the banner has finished fading in.
        QTRY_VERIFY((banner = QuickTestSupport::find(window.get(), "connectModelBanner")) &&
                    banner->isVisible() && banner->opacity() == 1.0);
        QQuickItem *caption = QuickTestSupport::find(window.get(), "caption");
        // An empty caption could have an empty rectangle, which intersects nothing, and the check
        // below would pass without proving anything.
        QTRY_VERIFY(caption && caption->isVisible() &&
                    !caption->property("text").toString().isEmpty());
        QuickTestSupport::screenshotAt(window.get(), QStringLiteral("home-banner"), size, dark);
        const QRectF windowRect(QPointF(0, 0), QSizeF(size));
        const QRectF bannerRect = QuickTestSupport::sceneRect(banner);
        QVERIFY(windowRect.contains(bannerRect));
        for (const char *name : {"caption", "cropFrame", "settingsButton", "historyButton",
                                 "leadingBarButton", "shutterButton", "trailingBarButton"}) {
            // A control that can't be found fails the test by name instead of being skipped.
            QQuickItem *other = QuickTestSupport::find(window.get(), QLatin1String(name));
            QVERIFY2(other, name);
            // Edges may touch: a banner that ends at y = 100 does not intersect a control that
            // starts at y = 100.
            QVERIFY2(!bannerRect.intersects(QuickTestSupport::sceneRect(other)), name);
        }
    }

    // A question sent without a model: the alert names the problem and leads to the Model
    // settings instead of trying again.
    void sendingWithoutAModelLeadsToModelSettings()
    {
        nothingConfigured();
        preferences->setValue(PreferenceKeys::onboardingPresented, true);
        show(kAnswer);
        QQuickItem *alert = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (alert = QuickTestSupport::findAccessible(window.get(), QStringLiteral("Error"))),
            5000);
        // The alert's accessible name is its title, and the message is its description, as a
        // screen reader gets them.
        const QString message =
            QAccessible::queryAccessibleInterface(alert)->text(QAccessible::Description);
        QVERIFY2(message.startsWith(QStringLiteral("No model is connected")), qPrintable(message));
        // The start and the detail are checked apart, so the wording between them is free to
        // change.
        QVERIFY2(message.contains(QStringLiteral("The relay service address is not configured.")),
                 qPrintable(message));
        QVERIFY(!QuickTestSupport::findAccessible(window.get(), QStringLiteral("Try Again")));
        QQuickItem *open =
            QuickTestSupport::findAccessible(window.get(), QStringLiteral("Open Model Settings"));
        QVERIFY(open);
        QuickTestSupport::click(open);
        expectModelScreen();
    }

    // Any other failure keeps "Try Again".
    void otherFailuresStillOfferTryAgain()
    {
        // With an address set the request is really tried and fails on the connection, not on
        // missing settings. It has to be set before show().
        qputenv("OWLVANA_RELAY_URL", "http://127.0.0.1:9"); // nothing listens there
        show(kAnswer);
        // Allows more time than the test above, because a connection attempt comes before the
        // alert.
        QTRY_VERIFY_WITH_TIMEOUT(
            QuickTestSupport::findAccessible(window.get(), QStringLiteral("Error")), 10'000);
        QVERIFY(QuickTestSupport::findAccessible(window.get(), QStringLiteral("Try Again")));
        QVERIFY(
            !QuickTestSupport::findAccessible(window.get(), QStringLiteral("Open Model Settings")));
    }
};

QTEST_MAIN(TestConnectModel)
#include "tst_connectmodel.moc"
