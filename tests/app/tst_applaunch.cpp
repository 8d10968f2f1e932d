/*
 * Drives the app's start-up sequence against fakes, then the real window it builds, and checks
 * what was done, in which order and when. A launch gets a callback that opens the database; run()
 * goes through the start-up steps, and buildScene() makes the window from QML. The fakes write to
 * one shared journal, so calls to different services can be compared as a single list. Work that
 * follows the first frame needs a running event loop, so those checks poll. The geometry table at
 * the end calls the placement function directly, without a launch.
 */
#include "app/AppLaunch.h"
#include "app/WindowPlacement.h"
#include "conversation/BubbleFonts.h"
#include "conversation/TextRecognition.h"
#include "fakes/FakeAiClient.h"
#include "fakes/FakeAnalytics.h"
#include "fakes/FakeTextRecognitionEngine.h"
#include "fakes/TestEnvironment.h"
#include "history/PersistenceController.h"
#include "platform/SettingsPreferences.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Qt Test uses one object for the whole run, so files in dir outlive a single test, while the
// journal, the fakes and the store are replaced or dropped around each one. Members are destroyed
// in reverse order: dir, declared first, goes last.
class TestAppLaunch : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::shared_ptr<Journal> journal;
    std::shared_ptr<FakeAnalytics> analytics;
    std::shared_ptr<FakeAiClient> ai;
    // Owned here; the launch gets only a reference to it.
    std::unique_ptr<PersistenceController> store;

    // Nothing is opened here: the callback makes the store when the launch asks for it. Each call
    // of the callback replaces the store, so a reference from an earlier call is dead afterwards.
    AppLaunch makeLaunch()
    {
        return AppLaunch([this]() -> PersistenceController & {
            journal->add(QStringLiteral("store"));
            store = std::make_unique<PersistenceController>(
                dir.filePath(QStringLiteral("Owlvana.sqlite")));
            return *store;
        });
    }

    // The app's real window, as main() makes it (without the warm-up after the first frame).
    QQuickWindow *showAppWindow(QQmlApplicationEngine &engine)
    {
        // The launch is a local and is gone when this returns, while the window lives on with the
        // caller's engine. A caller must keep that engine as long as it uses the window.
        AppLaunch launch = makeLaunch();
        launch.run();
        launch.skipWarmUpAfterFirstFrame();
        // Failure is handed back as nullptr because QVERIFY contains a bare return and can't be
        // used in a function with a result; the callers check the pointer.
        if (!launch.buildScene(engine) || engine.rootObjects().isEmpty())
            return nullptr;
        return qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    }

private Q_SLOTS:
    void init()
    {
        TestEnvironment::reset();
        // A new journal for each test keeps older entries out of the exact list comparison. It has
        // to exist before the fakes, which are given it when they are made.
        journal = std::make_shared<Journal>();
        analytics = std::make_shared<FakeAnalytics>(journal);
        ai = std::make_shared<FakeAiClient>(QUrl(QStringLiteral("http://127.0.0.1:9")), journal);
        Services::install<Analytics>(analytics);
        Services::install<AiClient>(ai);
    }

    void cleanup()
    {
        // The services are let go first, while the database is still open.
        Services::clear();
        store.reset();
    }

    // The exact list proves the order, that nothing else was journalled, and that the second run()
    // added nothing: the database first, then four preferences, then analytics, and the client
    // last.
    void stepsRunInTheirFixedOrderOnce()
    {
        auto &preferences = Services::get<Preferences>();
        // Connected before run(), or the preference writes would be missed. They land in the same
        // journal as the service calls, so each shows up at its place between them.
        connect(&preferences, &Preferences::changed, this,
                [this](const QString &key) { journal->add(QStringLiteral("preference:") + key); });
        AppLaunch launch = makeLaunch();
        launch.run();
        launch.run(); // a second call does nothing: the sequence is once per process

        QCOMPARE(
            journal->entries,
            (QStringList{"store", "preference:appOpenCount", "preference:firstAppOpen",
                         "preference:hapticFeedback", "preference:onboardingPresented",
                         "analytics.initialize", "analytics.send:appLaunched", "ai.configure"}));
        QCOMPARE(analytics->sent, QStringList{"appLaunched"});
        // The launch points at the very object the callback returned, not at a copy.
        QCOMPARE(launch.store(), store.get());

        const AiClientConfiguration configuration = ai->configuration();
        // The level is Debug, yet request and response bodies have to stay out of the log.
        QCOMPARE(configuration.logLevel, AiClientConfiguration::LogLevel::Debug);
        QVERIFY(!configuration.printRequestBodies);
        QVERIFY(!configuration.printResponseBodies);
        QVERIFY(configuration.useStableClientIdentifier);
    }

    void firstLaunchDefaults()
    {
        AppLaunch launch = makeLaunch();
        launch.run();
        auto &preferences = Services::get<Preferences>();
        QCOMPARE(preferences.boolValue(QStringLiteral("hapticFeedback")), true);
        // The fallbacks given here are wrong answers on purpose: an unknown count would read as -1
        // and fail against 0. The launch itself does not count the opening, so a first run leaves
        // 0, and a stored 4 stays 4 in the next test.
        QCOMPARE(preferences.intValue(QStringLiteral("appOpenCount"), -1), 0);
        QCOMPARE(preferences.boolValue(QStringLiteral("onboardingPresented"), true), false);
        QCOMPARE(preferences.boolValue(QStringLiteral("firstAppOpen"), true), false);
        // firstAppOpen is written, not just defaulted.
        QVERIFY(preferences.hasStoredValue(QStringLiteral("firstAppOpen")));
        // A missing analytics app identifier does not stop the launch.
        QCOMPARE(analytics->appIdentifier, QString());
    }

    void aLaterLaunchKeepsStoredValuesAndResetsTheOpenFlag()
    {
        const QString path = dir.filePath(QStringLiteral("preferences.ini"));
        {
            // The inner scope ends the previous run: its values are synced and the object
            // destroyed before another one opens the same file.
            SettingsPreferences previousRun(path);
            // These differ from the first-launch values (true, false, 0), so a launch that wrote
            // its defaults again would be caught.
            previousRun.setValue(QStringLiteral("hapticFeedback"), false);
            previousRun.setValue(QStringLiteral("firstAppOpen"), true);
            previousRun.setValue(QStringLiteral("appOpenCount"), 4);
            previousRun.sync();
        }
        Services::install<Preferences>(std::make_shared<SettingsPreferences>(path));
        // Removed right after run(), before the first check: a failing QCOMPARE returns at once
        // and would leave the variable set for later tests.
        qputenv("OWLVANA_ANALYTICS_APP_ID", "owlvana-test-app");
        AppLaunch launch = makeLaunch();
        launch.run();
        qunsetenv("OWLVANA_ANALYTICS_APP_ID");
        auto &preferences = Services::get<Preferences>();
        QCOMPARE(preferences.boolValue(QStringLiteral("hapticFeedback"), true), false);
        QCOMPARE(preferences.intValue(QStringLiteral("appOpenCount")), 4);
        QCOMPARE(preferences.boolValue(QStringLiteral("firstAppOpen"), true), false);
        QCOMPARE(analytics->appIdentifier, QStringLiteral("owlvana-test-app"));
    }

    // The recognition engine loads the student's languages once the window is up, on a
    // worker, once: the start-up steps and the first frame wait for none of it. The
    // bubbles' fonts load after it.
    void recognitionEngineLoadsAfterTheFirstFrame()
    {
        auto recognizer = std::make_shared<FakeTextRecognitionEngine>();
        Services::install<TextRecognitionEngine>(recognizer);
        Services::get<Preferences>().setValue(TextRecognition::recognitionLanguagesKey,
                                              QStringList{"fra", "eng"});
        AppLaunch launch = makeLaunch();
        launch.run();
        // Gives calls queued by run() their chance, so an empty list means that none of them
        // loaded the engine.
        QCoreApplication::processEvents();
        QVERIFY(recognizer->prepared().isEmpty());

        QQmlApplicationEngine engine;
        QVERIFY(launch.buildScene(engine));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QTRY_COMPARE(recognizer->prepared().size(), 1);
        QCOMPARE(recognizer->prepared().first().recognitionLanguages, QStringList({"fra", "eng"}));
        QVERIFY(recognizer->preparingThreads.first() != QThread::currentThread());

        // Later frames load nothing again.
        for (int frame = 0; frame < 3; ++frame) {
            // The spy is made before update(), so the frame's signal can't be missed; wait()
            // returns false when no frame comes in time.
            QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
            window->update();
            QVERIFY(swapped.wait());
        }
        // A second load would come from a worker and so a little late; the pause lets it reach the
        // fake before the count.
        QTest::qWait(50);
        QCOMPARE(recognizer->prepared().size(), 1);

        // The bubbles' fonts follow once the home screen is up.
        QFont answerFont;
        answerFont.setPixelSize(qRound(BubbleMarkdown::bodyPixelSize));
        answerFont.setWeight(QFont::Medium);
        QTRY_VERIFY_WITH_TIMEOUT(BubbleFonts::isPrepared(answerFont), 5'000);
        window->close();
    }

    // The window's first frame is the launch screen; the home screen is made after it, in the
    // window once it is ready, and the launch screen goes then. Nothing of the home screen's
    // sheets is made on the way.
    void homeScreenIsMadeAfterTheFirstFrame()
    {
        QQmlApplicationEngine engine;
        QQuickWindow *window = showAppWindow(engine);
        QVERIFY(window);
        auto *loader = window->findChild<QQuickItem *>(QStringLiteral("homeScreenLoader"));
        QVERIFY(loader);
        // Until this flag is set the loader may have no item, so it is polled and the lookups
        // after it are plain checks.
        QTRY_VERIFY(window->property("homeScreenReady").toBool());
        auto *home = loader->property("item").value<QQuickItem *>();
        QVERIFY(home);
        QVERIFY(home->findChild<QObject *>(QStringLiteral("homeLayer")));
        QCOMPARE(home->size(), window->contentItem()->size());
        auto *launchScreen = window->findChild<QQuickItem *>(QStringLiteral("windowLaunchScreen"));
        QVERIFY(launchScreen);
        QVERIFY(!launchScreen->isVisible());
        for (const char *sheet :
             {"answerSheet", "composerSheet", "historySheet", "settingsSheet"}) {
            // The presenter exists from the start with an empty contentScreen; a screen in it
            // would mean that the sheet was built before it was opened.
            auto *presenter = home->findChild<QObject *>(QLatin1String(sheet));
            QVERIFY2(presenter, sheet);
            QVERIFY2(!presenter->property("contentScreen").value<QQuickItem *>(), sheet);
        }
        window->close();
    }

    // The real window on a first launch: the onboarding comes over the home screen and
    // opens on its first page (made between frames, its pager once opened on the last).
    void firstLaunchOnboardingOpensOnItsFirstPage()
    {
        QQmlApplicationEngine engine;
        QQuickWindow *window = showAppWindow(engine);
        QVERIFY(window);
        QObject *cover = nullptr;
        // The cover can exist before its content does, so the lookup is repeated at each poll
        // until both are there.
        QTRY_VERIFY_WITH_TIMEOUT(
            (cover = window->findChild<QObject *>(QStringLiteral("onboardingCover"))) &&
                cover->property("contentScreen").value<QQuickItem *>(),
            10'000);
        auto *onboarding = cover->property("contentScreen").value<QQuickItem *>();
        auto *pager = onboarding->findChild<QQuickItem *>(QStringLiteral("pager"));
        QVERIFY(pager);
        QTRY_COMPARE(pager->property("count").toInt(), 5);
        QTest::qWait(400); // the pager settles
        // Compared once after the pause, not polled: polling would accept a 0 that the pager
        // merely starts from before it jumps to another page.
        QCOMPARE(pager->property("currentIndex").toInt(), 0);
        window->close();
    }

    // One window, sized for the screen before it is shown, with the app icon, a minimum
    // size, and the geometry the student left it at on the next launch.
    void sceneIsOneWindowThatFitsTheScreenAndIsRemembered()
    {
        // One launch builds both scenes. The first engine and window are destroyed with the inner
        // scope, so the second window can only get its geometry from what was saved.
        AppLaunch launch = makeLaunch();
        launch.run();
        QRect left;
        {
            QQmlApplicationEngine engine;
            QVERIFY(launch.buildScene(engine));
            QCOMPARE(engine.rootObjects().size(), 1);
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
            QVERIFY(window);
            QVERIFY(window->isVisible());
            const QRect available = window->screen()->availableGeometry();
            QVERIFY2(available.contains(window->geometry()),
                     qPrintable(QStringLiteral("%1 outside %2")
                                    .arg(QDebug::toString(window->geometry()),
                                         QDebug::toString(available))));
            QCOMPARE(window->minimumSize(), WindowPlacement::kMinimumSize);
            QTRY_VERIFY(!window->icon().isNull()); // set once the first frame is out
            QVERIFY(!window->icon().pixmap(32, 32).toImage().isNull());

            // Larger than the 320 by 480 minimum, so restoring has no reason to resize it. The
            // offset is taken from the available area, which need not start at 0,0.
            left = QRect(available.topLeft() + QPoint(20, 10), QSize(400, 500));
            window->setGeometry(left);
            // The window system may apply a geometry late; closing before that could save the old
            // one.
            QTRY_COMPARE(window->geometry(), left);
            window->close();
        }
        QQmlApplicationEngine engine;
        QVERIFY(launch.buildScene(engine));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QCOMPARE(window->geometry(), left);
    }

    // With no saved rectangle the height is the available one less 32 pixels above and below, at
    // most 900, and the width four thirds of it: 760 - 64 = 696, 696 * 4 / 3 = 928, and x = (1280
    // - 928) / 2 = 176. On the 360-pixel screen four thirds of 576 would be 768, so the width is
    // 320 with 20 pixels on each side.
    void firstAndRestoredGeometry_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QRect>("expected");
        // Laptop screens with a 40-pixel taskbar: the whole window fits, centred.
        QTest::newRow("1280x800 first")
            << QRect(0, 0, 1280, 760) << QRect() << QRect(176, 32, 928, 696);
        QTest::newRow("1366x768 first")
            << QRect(0, 0, 1366, 728) << QRect() << QRect(240, 32, 885, 664);
        QTest::newRow("1920x1080 first, capped height")
            << QRect(0, 0, 1920, 1040) << QRect() << QRect(360, 70, 1200, 900);
        QTest::newRow("narrow screen first")
            << QRect(0, 0, 360, 640) << QRect() << QRect(20, 32, 320, 576);
        QTest::newRow("saved inside")
            << QRect(0, 0, 1280, 760) << QRect(100, 50, 500, 600) << QRect(100, 50, 500, 600);
        // The size is kept and the position pulled back just far enough: 1280 - 500 = 780 and 760
        // - 600 = 160.
        QTest::newRow("saved on a monitor that is gone")
            << QRect(0, 0, 1280, 760) << QRect(2000, 900, 500, 600) << QRect(780, 160, 500, 600);
        // Cut to the available size, the window has one possible position left: the area's own
        // corner, at y = 24.
        QTest::newRow("saved larger than the screen")
            << QRect(0, 24, 1280, 736) << QRect(-50, -50, 3000, 2000) << QRect(0, 24, 1280, 736);
        // Grown to the minimum from the same corner; 10 + 480 still fits into 760, so the position
        // stays.
        QTest::newRow("saved below the minimum")
            << QRect(0, 0, 1280, 760) << QRect(10, 10, 100, 100) << QRect(10, 10, 320, 480);
    }

    void firstAndRestoredGeometry()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, saved);
        QFETCH(QRect, expected);
        const QRect result = WindowPlacement::restoredGeometry(saved, available);
        QCOMPARE(result, expected);
        // Guards the table too: a row that expects a rectangle outside the screen fails here.
        QVERIFY(available.contains(result));
    }
};

QTEST_MAIN(TestAppLaunch)
#include "tst_applaunch.moc"
