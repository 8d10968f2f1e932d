#include "app/AppLaunch.h"
#include "app/FirstAnswerProbe.h"
#include "app/SelfTest.h"
#include "app/ServiceWiring.h"
#include "app/StartupDisplay.h"
#include "history/CloudMirror.h"
#include "platform/ModelSettings.h"
#include "platform/Services.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

namespace {

struct Options {
    QCommandLineOption selfTest{
        QStringLiteral("self-test"),
        QStringLiteral("Start, draw the first frame and the home screen, and quit.")};
    QCommandLineOption modelServer{
        QStringLiteral("model-server"),
        QStringLiteral("Use the OpenAI-compatible server at <url> for this session only "
                       "(nothing is saved), as scripts/run.sh --demo does."),
        QStringLiteral("url")};
    QCommandLineOption askAndQuit{
        QStringLiteral("ask-and-quit"),
        QStringLiteral("Testing: ask <question>, print the answer, quit."),
        QStringLiteral("question")};

    void addTo(QCommandLineParser &parser)
    {
        askAndQuit.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOptions({selfTest, modelServer, askAndQuit});
    }
};

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("owlvana"));
    QCoreApplication::setApplicationVersion(QStringLiteral(OWLVANA_VERSION));
}

} // namespace

int main(int argc, char *argv[])
{
    // Help and version need no window, so they need no display either.
    if (StartupDisplay::asksForTextOnly(argc, argv)) {
        QCoreApplication app(argc, argv);
        nameApplication();
        QCommandLineParser parser;
        Options options;
        options.addTo(parser);
        parser.process(app); // prints and exits
        return 0;
    }
    if (!StartupDisplay::displayAvailable(argc, argv)) {
        std::fprintf(stderr, "%s\n", StartupDisplay::noDisplayMessage());
        return 1;
    }

    std::unique_ptr<QGuiApplication> guiApp;
    {
        // A display that is named but cannot be reached ends with one line, not an abort.
        const StartupDisplay::Guard guard;
        guiApp = std::make_unique<QGuiApplication>(argc, argv);
    }
    QGuiApplication &app = *guiApp;
    nameApplication();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Owlvana"));
    QGuiApplication::setDesktopFileName(QStringLiteral("owlvana"));

    QCommandLineParser parser;
    Options options;
    options.addTo(parser);
    parser.process(app);

    QQuickStyle::setStyle(QStringLiteral("Basic"));
    ServiceWiring::installRealServices();
    auto &modelSettings = Services::get<ModelSettings>();
    if (parser.isSet(options.modelServer)) {
        ModelConnection demo;
        demo.kind = ModelConnection::Kind::OpenAICompatible;
        demo.address = QUrl(parser.value(options.modelServer));
        modelSettings.setSessionConnection(demo);
    }
    // The student's keys come from the keyring while the window opens.
    modelSettings.load();

    AppLaunch launch;
    launch.run();
    // The self-test ends at the first frame: what only later use needs is not started.
    const bool selfTest = parser.isSet(options.selfTest);
    if (selfTest)
        launch.skipWarmUpAfterFirstFrame();
    QQmlApplicationEngine engine;
    if (!launch.buildScene(engine))
        return 1;
    // The history's mirror in the student's cloud account, when one is signed in: it opens
    // the store and the account once the first frame is out, so the window waits for neither.
    auto *firstWindow = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (firstWindow && !selfTest) {
        QObject::connect(
            firstWindow, &QQuickWindow::frameSwapped, &app,
            [] { QTimer::singleShot(0, qApp, [] { CloudMirror::startForApp(); }); },
            Qt::SingleShotConnection);
    }

    std::unique_ptr<SelfTest> selfTestRun;
    if (selfTest) {
        selfTestRun = std::make_unique<SelfTest>(firstWindow);
        selfTestRun->start();
    }
    std::unique_ptr<FirstAnswerProbe> probe;
    if (parser.isSet(options.askAndQuit)) {
        probe = std::make_unique<FirstAnswerProbe>(engine, parser.value(options.askAndQuit));
        probe->start();
    }
    const int status = app.exec();
    probe.reset();
    selfTestRun.reset();
    Services::clear();
    return status;
}
