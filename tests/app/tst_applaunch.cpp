#include "app/AppLaunch.h"
#include "fakes/FakeAiClient.h"
#include "fakes/FakeAnalytics.h"
#include "fakes/TestEnvironment.h"
#include "history/PersistenceController.h"
#include "platform/SettingsPreferences.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

class TestAppLaunch : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::shared_ptr<Journal> journal;
    std::shared_ptr<FakeAnalytics> analytics;
    std::shared_ptr<FakeAiClient> ai;
    std::unique_ptr<PersistenceController> store;

    AppLaunch makeLaunch()
    {
        return AppLaunch([this]() -> PersistenceController & {
            journal->add(QStringLiteral("store"));
            store = std::make_unique<PersistenceController>(
                dir.filePath(QStringLiteral("Owlvana.sqlite")));
            return *store;
        });
    }

private Q_SLOTS:
    void init()
    {
        TestEnvironment::reset();
        journal = std::make_shared<Journal>();
        analytics = std::make_shared<FakeAnalytics>(journal);
        ai = std::make_shared<FakeAiClient>(QUrl(QStringLiteral("http://127.0.0.1:9")), journal);
        Services::install<Analytics>(analytics);
        Services::install<AiClient>(ai);
    }

    void cleanup()
    {
        Services::clear();
        store.reset();
    }

    void stepsRunInTheirFixedOrderOnce()
    {
        auto &preferences = Services::get<Preferences>();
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
        QCOMPARE(launch.store(), store.get());

        const AiClientConfiguration configuration = ai->configuration();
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
            SettingsPreferences previousRun(path);
            previousRun.setValue(QStringLiteral("hapticFeedback"), false);
            previousRun.setValue(QStringLiteral("firstAppOpen"), true);
            previousRun.setValue(QStringLiteral("appOpenCount"), 4);
            previousRun.sync();
        }
        Services::install<Preferences>(std::make_shared<SettingsPreferences>(path));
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

    void sceneIsOnePhoneSizedWindow()
    {
        AppLaunch launch = makeLaunch();
        launch.run();
        QQmlApplicationEngine engine;
        QVERIFY(launch.buildScene(engine));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QVERIFY(window->height() > window->width()); // portrait
        QCOMPARE(window->width(), 390);
    }
};

QTEST_MAIN(TestAppLaunch)
#include "tst_applaunch.moc"
