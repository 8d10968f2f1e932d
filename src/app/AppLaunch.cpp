#include "app/AppLaunch.h"

#include "app/WindowPlacement.h"
#include "conversation/BubbleFonts.h"
#include "conversation/TextRecognition.h"
#include "history/PersistenceController.h"
#include "platform/AiClient.h"
#include "platform/Analytics.h"
#include "platform/AnalyticsSignals.h"
#include "platform/DeploymentSettings.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/Services.h"
#include "shared/AccentColor.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTimer>

AppLaunch::AppLaunch(StoreProvider store) : m_storeProvider(std::move(store))
{
    if (!m_storeProvider)
        m_storeProvider = []() -> PersistenceController & {
            return PersistenceController::shared();
        };
}

QString AppLaunch::mainUrl()
{
    return QStringLiteral("qrc:/Owlvana/app/Main.qml");
}

void AppLaunch::run()
{
    if (m_ran)
        return;
    m_ran = true;

    m_store = &m_storeProvider();

    auto &preferences = Services::get<Preferences>();
    preferences.registerDefaults({
        {PreferenceKeys::hapticFeedback, true},
        {PreferenceKeys::appOpenCount, 0},
        {PreferenceKeys::onboardingPresented, false},
        {PreferenceKeys::firstAppOpen, false},
    });

    auto &analytics = Services::get<Analytics>();
    analytics.initialize(DeploymentSettings::value(DeploymentSettings::AnalyticsAppId));
    analytics.send(AnalyticsSignals::appLaunched);

    AiClientConfiguration configuration;
    configuration.logLevel = AiClientConfiguration::LogLevel::Debug;
    configuration.printRequestBodies = false;
    configuration.printResponseBodies = false;
    configuration.dnsOverTls = true; // asked for; the system resolver decides on this platform
    configuration.useStableClientIdentifier = true;
    Services::get<AiClient>().configure(configuration);

    preferences.setValue(PreferenceKeys::firstAppOpen, false);

    // Alert buttons everywhere take the accent colour.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QPalette palette = QGuiApplication::palette();
        palette.setColor(QPalette::Highlight, accentColor());
        palette.setColor(QPalette::Link, accentColor());
        QGuiApplication::setPalette(palette);
    }
}

bool AppLaunch::buildScene(QQmlApplicationEngine &engine, const QString &rootUrl)
{
    // The app's QML module lives at qrc:/Owlvana; files in its subfolders import it by name.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(rootUrl));
    if (engine.rootObjects().isEmpty())
        return false;
    // Sized and placed before it is first shown, so it never opens at a wrong size.
    if (auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst())) {
        WindowPlacement::apply(window);
        // The recognition engine's models load once the first frame is out, off this
        // thread: the start-up waits for nothing of them, the first photo neither. The
        // bubbles' fonts load on this thread (their text is laid out here) once the home
        // screen is up, so neither a first answer nor a first opened record waits for them.
        if (m_warmsUp) {
            QObject::connect(
                window, &QQuickWindow::frameSwapped, window,
                [window] {
                    QTimer::singleShot(0, window, [] { TextRecognition::prepareEngine(); });
                    QTimer::singleShot(bubbleFontsDelayMs, window,
                                       [] { BubbleFonts::prepareBubbleFonts(); });
                },
                Qt::SingleShotConnection);
        }
        window->show();
    }
    return true;
}
