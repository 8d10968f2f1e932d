// The "Recognition Languages" choice: which installed models photos are read with, what
// the settings row says, and the screen that turns languages on and off.
#include "app/RecognitionLanguagesVM.h"
#include "conversation/TextRecognition.h"
#include "fakes/FakeCloudAccount.h"
#include "fakes/FakeMirroringEvents.h"
#include "fakes/FakeNetworkPath.h"
#include "fakes/FakeTextRecognitionEngine.h"
#include "fakes/QuickTestSupport.h"
#include "fakes/TestEnvironment.h"
#include "history/SyncMonitor.h"

#include <QAccessible>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QtQuickTest/quicktest.h>

namespace {

const QString key = TextRecognition::recognitionLanguagesKey;

const char *const settingsScene = R"(
import QtQuick
import Owlvana

SettingsView {
    function setDark(dark) { Theme.dark = dark }
}
)";

} // namespace

class TestRecognitionLanguages : public QObject {
    Q_OBJECT

    std::shared_ptr<MemoryPreferences> preferences;
    std::shared_ptr<FakeTextRecognitionEngine> engine;
    // The process's sync monitor keeps the services it was created with.
    std::shared_ptr<FakeMirroringEvents> events = std::make_shared<FakeMirroringEvents>();
    std::shared_ptr<FakeNetworkPath> path = std::make_shared<FakeNetworkPath>();
    std::shared_ptr<FakeCloudAccount> account = std::make_shared<FakeCloudAccount>();

    void installServices()
    {
        Services::install<MirroringEvents>(events);
        Services::install<NetworkPath>(path);
        Services::install<CloudAccount>(account);
        engine = std::make_shared<FakeTextRecognitionEngine>();
        engine->installed = {QStringLiteral("deu"), QStringLiteral("eng"), QStringLiteral("fra"),
                             QStringLiteral("chi_sim")};
        engine->defaults = {QStringLiteral("deu"), QStringLiteral("eng")};
        Services::install<TextRecognitionEngine>(engine);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QAccessible::setActive(true);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void init()
    {
        preferences = TestEnvironment::reset();
        installServices();
    }

    // What photos are read with, for what is stored: nothing or nothing usable means the
    // engine's default; models that are not installed (any more) and repeats are dropped.
    void chosenLanguagesFollowThePreference_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("summary");
        QTest::newRow("nothing chosen: the default")
            << QVariant() << QStringList{"deu", "eng"} << "German and English";
        QTest::newRow("an empty list: the default")
            << QVariant(QStringList{}) << QStringList{"deu", "eng"} << "German and English";
        QTest::newRow("the student's order")
            << QVariant(QStringList{"fra", "eng", "deu"}) << QStringList{"fra", "eng", "deu"}
            << "French, English, and German";
        QTest::newRow("a removed model is dropped")
            << QVariant(QStringList{"spa", "fra"}) << QStringList{"fra"} << "French";
        QTest::newRow("only removed models: the default")
            << QVariant(QStringList{"spa"}) << QStringList{"deu", "eng"} << "German and English";
        QTest::newRow("a repeat counts once")
            << QVariant(QStringList{"eng", "eng"}) << QStringList{"eng"} << "English";
        QTest::newRow("a model with a variant")
            << QVariant(QStringList{"chi_sim"}) << QStringList{"chi_sim"} << "Chinese";
    }

    void chosenLanguagesFollowThePreference()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, chosen);
        QFETCH(QString, summary);
        if (stored.isValid())
            preferences->setValue(key, stored);
        RecognitionLanguagesVM vm;
        QCOMPARE(vm.chosen(), chosen);
        QCOMPARE(vm.summary(), summary);
        QVERIFY(vm.available());
        const QVariantList rows = vm.languages();
        QCOMPARE(rows.size(), 4);
        for (const QVariant &row : rows) {
            const QVariantMap map = row.toMap();
            QCOMPARE(map.value("on").toBool(), chosen.contains(map.value("code").toString()));
        }
    }

    // Turning languages on and off stores the new choice in order, warms the engine with
    // it, and never leaves no language at all.
    void turningLanguagesOnAndOff()
    {
        RecognitionLanguagesVM vm;
        QSignalSpy changed(&vm, &RecognitionLanguagesVM::languagesChanged);
        vm.setLanguageOn(QStringLiteral("fra"), true);
        QCOMPARE(preferences->value(key).toStringList(), (QStringList{"deu", "eng", "fra"}));
        QCOMPARE(changed.size(), 1);
        QTRY_VERIFY(!engine->prepared().isEmpty());
        QCOMPARE(engine->prepared().constLast().recognitionLanguages,
                 (QStringList{"deu", "eng", "fra"}));
        QCOMPARE(TextRecognition::request().recognitionLanguages,
                 (QStringList{"deu", "eng", "fra"}));

        vm.setLanguageOn(QStringLiteral("deu"), false);
        vm.setLanguageOn(QStringLiteral("eng"), false);
        QCOMPARE(vm.chosen(), QStringList{"fra"});
        const auto rowOf = [&vm](const QString &code) {
            for (const QVariant &row : vm.languages()) {
                if (row.toMap().value("code") == code)
                    return row.toMap();
            }
            return QVariantMap();
        };
        QVERIFY(!rowOf(QStringLiteral("fra")).value("canChange").toBool());
        QVERIFY(rowOf(QStringLiteral("eng")).value("canChange").toBool());

        // The last language stays on; a model that is not installed can't be turned on;
        // asking for what already is changes nothing.
        changed.clear();
        vm.setLanguageOn(QStringLiteral("fra"), false);
        vm.setLanguageOn(QStringLiteral("spa"), true);
        vm.setLanguageOn(QStringLiteral("fra"), true);
        QCOMPARE(preferences->value(key).toStringList(), QStringList{"fra"});
        QCOMPARE(changed.size(), 0);
    }

    // An engine that offers no choice (no models found): no row in the settings.
    void noInstalledLanguagesHidesTheRow()
    {
        Services::install<TextRecognitionEngine>(std::make_shared<FakeTextRecognitionEngine>());
        RecognitionLanguagesVM vm;
        QVERIFY(!vm.available());
        QQmlEngine qml;
        QuickTestSupport::prepareEngine(qml);
        auto window = QuickTestSupport::show(qml, settingsScene);
        QVERIFY(window);
        auto *row = QuickTestSupport::find<QQuickItem>(window.get(), "recognitionLanguagesRow");
        QVERIFY(row);
        QVERIFY(!row->isVisible());
    }

    // From the settings row to the screen and back, as the student goes: the row names the
    // languages in use, its screen turns one on, the row follows; the last one on is greyed
    // out. Light and dark, at a laptop's size and a narrow window's.
    void screenTurnsALanguageOn_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        for (const QSize size : {QSize(1280, 800), QSize(360, 640)}) {
            for (const bool dark : {false, true})
                QTest::addRow("%dx%d %s", size.width(), size.height(), dark ? "dark" : "light")
                    << size << dark;
        }
    }

    void screenTurnsALanguageOn()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        preferences->setValue(key, QStringList{QStringLiteral("eng")});
        QQmlEngine qml;
        QuickTestSupport::prepareEngine(qml);
        auto window = QuickTestSupport::show(qml, settingsScene, size);
        QVERIFY(window);
        QObject *root = window->contentItem()->childItems().value(0);
        QMetaObject::invokeMethod(root, "setDark", Q_ARG(QVariant, dark));
        auto *row = QuickTestSupport::find<QQuickItem>(window.get(), "recognitionLanguagesRow");
        QVERIFY(row && row->isVisible());
        QCOMPARE(QuickTestSupport::accessibleName(row), QStringLiteral("Recognition Languages"));
        QCOMPARE(row->property("subtitle").toString(), QStringLiteral("English"));

        // The row is in the first screenful: no scrolling needed at either size.
        QVERIFY(QQuickTest::qWaitForPolish(window.get()));
        const QRectF rowRect = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        QVERIFY2(QRectF(QPointF(0, 0), QSizeF(size)).contains(rowRect),
                 qPrintable(QDebug::toString(rowRect)));
        QuickTestSupport::click(row);
        QQuickItem *french = nullptr;
        QTRY_VERIFY(
            (french = QuickTestSupport::find<QQuickItem>(window.get(), "languageSwitch_fra")));
        // The sheet slides up before anything on it is clicked.
        auto *sheet = QuickTestSupport::find<QQuickItem>(window.get(), "recognitionLanguagesSheet");
        QVERIFY(sheet);
        auto *panel = sheet->findChild<QQuickItem *>(QStringLiteral("sheetPanel"));
        QVERIFY(panel);
        QTRY_COMPARE(panel->y(), 12.0);
        QTRY_COMPARE(
            QuickTestSupport::find<QQuickItem>(window.get(), "languageRow_eng")->isEnabled(),
            false);
        QCOMPARE(QuickTestSupport::find<QQuickItem>(window.get(), "languageRow_deu")
                     ->property("subtitle")
                     .toString(),
                 QStringLiteral("Deutsch"));
        QCOMPARE(QuickTestSupport::find<QQuickItem>(window.get(), "languageRow_eng")
                     ->property("subtitle")
                     .toString(),
                 QString());
        QuickTestSupport::screenshotAt(window.get(), QStringLiteral("recognition_languages"), size,
                                       dark);

        QuickTestSupport::click(french);
        QTRY_COMPARE(preferences->value(key).toStringList(), (QStringList{"eng", "fra"}));
        QTRY_VERIFY(
            QuickTestSupport::find<QQuickItem>(window.get(), "languageRow_eng")->isEnabled());
        QTRY_COMPARE(row->property("subtitle").toString(), QStringLiteral("English and French"));

        // Escape closes the screen, back to the settings.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!QuickTestSupport::find<QQuickItem>(window.get(), "languageSwitch_fra"));
    }
};

QTEST_MAIN(TestRecognitionLanguages)
#include "tst_recognitionlanguages.moc"
