// What compiling the window's QML brings in. Its first frame is the launch screen, drawn
// before the home screen is made; Qt Quick Controls (a handful of plugins and their style)
// belong to the home screen and the dialogs. A file the window names inline is compiled
// with it, however late it is shown, so this compiles the window without making it and
// asks the dynamic loader which plugins came with it.
#include "app/AppLaunch.h"
#include "fakes/TestEnvironment.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <cstring>
#include <link.h>

namespace {

bool libraryLoaded(const char *name)
{
    struct Search {
        const char *name;
        bool found = false;
    } search{name};
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *search = static_cast<Search *>(data);
            if (info->dlpi_name && std::strstr(info->dlpi_name, search->name))
                search->found = true;
            return 0;
        },
        &search);
    return search.found;
}

constexpr const char *controlsTemplates = "libqtquicktemplates2plugin";

} // namespace

class TestFirstFrameImports : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestEnvironment::reset(); }

    void windowCompilesWithoutControls()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QVERIFY(!libraryLoaded(controlsTemplates));

        QQmlComponent window(&engine, QUrl(AppLaunch::mainUrl()));
        QVERIFY2(window.isReady(), qPrintable(window.errorString()));
        QVERIFY2(!libraryLoaded(controlsTemplates),
                 "the window's QML brings Qt Quick Controls in before its first frame");

        // The witness sees the plugin once a file that uses the controls is compiled.
        QQmlComponent alert(&engine, QUrl(QStringLiteral("qrc:/Owlvana/app/StoreNoticeAlert.qml")));
        QVERIFY2(alert.isReady(), qPrintable(alert.errorString()));
        QVERIFY(libraryLoaded(controlsTemplates));
    }
};

QTEST_MAIN(TestFirstFrameImports)
#include "tst_firstframeimports.moc"
