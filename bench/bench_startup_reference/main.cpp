// The reference for bench_startup: the smallest Qt Quick program that does what
// `owlvana --self-test` does, one window of the app's size that quits on its first frame,
// saying so on standard output with its resident memory as the app does.
#include "platform/ResidentMemory.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(QByteArrayLiteral(R"(
import QtQuick
Window {
    width: 390
    height: 844
    visible: true
    Text { anchors.centerIn: parent; text: "Hello" }
}
)"));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [] {
        std::printf("Self-test: first frame, resident %.1f MiB\n", residentMiB());
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, [] { qApp->exit(0); });
    });
    QTimer::singleShot(20'000, &app, [] { qApp->exit(2); });
    return app.exec();
}
