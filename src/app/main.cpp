#include "app/AppLaunch.h"
#include "app/ServiceWiring.h"
#include "history/CloudMirror.h"
#include "platform/Services.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("owlvana"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Owlvana"));
    QGuiApplication::setApplicationVersion(QStringLiteral(OWLVANA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("owlvana"));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption selfTest(QStringLiteral("self-test"),
                                      QStringLiteral("Start, draw the first frame and quit."));
    parser.addOption(selfTest);
    parser.process(app);

    QQuickStyle::setStyle(QStringLiteral("Basic"));
    ServiceWiring::installRealServices();

    AppLaunch launch;
    launch.run();
    // The history's mirror in the student's cloud account, when one is signed in.
    CloudMirror::startForApp();
    QQmlApplicationEngine engine;
    if (!launch.buildScene(engine))
        return 1;

    if (parser.isSet(selfTest)) {
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        if (!window)
            return 1;
        QObject::connect(window, &QQuickWindow::frameSwapped, &app,
                         [] { QTimer::singleShot(0, qApp, [] { qApp->exit(0); }); });
        QTimer::singleShot(20'000, &app, [] { qApp->exit(2); });
    }
    const int status = app.exec();
    Services::clear();
    return status;
}
