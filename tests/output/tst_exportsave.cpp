/*
 * Drives the export flow end to end through a real Qt Quick window: a case opens the stored
 * answer, picks a format in the bubble's menu, works the save sheet with simulated clicks and
 * keys, then checks the file on disk, the log or the alert. `init` sets up the store and the log
 * sink, `openDetail` builds the engine and window on top of them, and `cleanup` takes it all down
 * in reverse. The helpers look controls up in the live window, so they need `openDetail` to have
 * succeeded. A check that fails inside a helper ends that helper, not the case that called it.
 */
#include "fakes/FakeHaptics.h"
#include "fakes/FakeSpeechEngine.h"
#include "fakes/QuickTestSupport.h"
#include "fakes/TestEnvironment.h"
#include "history/HistoryListModel.h"
#include "history/PersistenceController.h"
#include "output/BubbleExport.h"
#include "output/FileSaving.h"
#include "platform/ConsoleLog.h"

#include <QQmlExtensionPlugin>
#include <QTemporaryDir>
#include <QtTest>

// Pulls the statically linked QML plugin into the test binary, so that `import Owlvana` in the
// scene below finds its types; the linker could otherwise drop the plugin as unreferenced.
Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

// Export as a student meets it on a desktop without a platform file dialog: a stored answer
// in the history, the bubble's Export menu, the app's save sheet, a new file name typed in,
// a replacement confirmed, a save that fails with the reason on screen.
namespace {
// The scene's root object is the HistoryView itself, which is why root() can read its `stack`
// property. `setDark` gives C++ a way to reach the Theme singleton through invokeMethod.
const QByteArray kScene = "import QtQuick\n"
                          "import Owlvana\n"
                          "HistoryView {\n"
                          "    function setDark(dark) { Theme.dark = dark }\n"
                          "}\n";

// A file that cannot be opened reads as empty, so a save that wrote nothing fails the startsWith
// checks below instead of needing a check of its own.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
using QuickTestSupport::buttonTitled;
using QuickTestSupport::collect;
} // namespace

class TestExportSave : public QObject {
    Q_OBJECT

    QTemporaryDir home;
    // Members are destroyed in reverse order: window, engine, store, then `home`. That matches
    // cleanup(), and it keeps the temporary directory alive for as long as the store has its
    // database file there.
    std::unique_ptr<PersistenceController> store;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    QStringList log;

    // value(0) gives null when the window has no content, where an index operator would run off
    // the list.
    QQuickItem *root() const { return window->contentItem()->childItems().value(0); }
    QQuickItem *item(const QString &name) const
    {
        return QuickTestSupport::findItem(window->contentItem(), name);
    }
    QString documents() const { return QDir(home.path()).filePath(QStringLiteral("Documents")); }

    // The history with one stored answer, its detail screen open.
    QQuickItem *openDetail(const QSize &size)
    {
        // Runs after init(), which sets the default store the history row comes from. QVERIFY
        // expands to a bare return and does not fit a function that returns a pointer, so each
        // failed wait gives null and the caller checks the result.
        engine = std::make_unique<QQmlEngine>();
        QuickTestSupport::prepareEngine(*engine);
        window = QuickTestSupport::show(*engine, kScene, size);
        if (!window)
            return nullptr;
        QQuickItem *row = nullptr;
        // The single `=` is meant: the lambda stores the item it found and tests it, so polling
        // goes on until the first row's delegate exists.
        if (!QTest::qWaitFor([&] { return (row = item(QStringLiteral("historyRow0"))); }))
            return nullptr;
        QuickTestSupport::click(row);
        auto *stack = root()->property("stack").value<QObject *>();
        // Depth 2 means the detail screen lies on top of the list. Waiting for `busy` to clear as
        // well lets the push transition finish, so later clicks do not aim at items that are still
        // moving.
        if (!QTest::qWaitFor([stack] {
                return stack->property("depth").toInt() == 2 && !stack->property("busy").toBool();
            }))
            return nullptr;
        return stack->property("currentItem").value<QQuickItem *>();
    }

    // Fetches the BubbleExport that the screen itself uses, by way of the `vm` property, so a test
    // sees the same state as the sheet. Pass only a non-null detail: the steps in between are not
    // checked.
    BubbleExport *exporter(QQuickItem *detail) const
    {
        return detail->property("vm")
            .value<QObject *>()
            ->property("bubbleExport")
            .value<BubbleExport *>();
    }

    // The answer bubble's menu, Export, then the format.
    void exportAs(QQuickItem *detail, const QString &format)
    {
        QList<QQuickItem *> bubbles;
        collect(detail, QStringLiteral("historyBubble"), bubbles);
        // The stored entry shows as two bubbles, question then answer, so index 1 below is the
        // answer.
        QCOMPARE(bubbles.size(), 2);
        QVERIFY(QMetaObject::invokeMethod(bubbles[1], "openMenu", Q_ARG(QQuickItem *, bubbles[1])));
        QQuickItem *menuItem = nullptr;
        QTRY_VERIFY((menuItem = buttonTitled(window->contentItem(), QStringLiteral("Export"))));
        // The item can be found while the menu is still fading in. Full opacity is the sign that
        // it is ready for the click; the format menu gets the same wait.
        QTRY_COMPARE(menuItem->opacity(), 1.0);
        QuickTestSupport::click(menuItem);
        QTRY_VERIFY((menuItem = buttonTitled(window->contentItem(), format)));
        QTRY_COMPARE(menuItem->opacity(), 1.0);
        QuickTestSupport::click(menuItem);
        // Returns once the name field has focus, which typeNameAndSave() relies on when it is
        // called straight afterwards.
        QTRY_VERIFY(sheetShown());
    }

    // The sheet opens where the last file went: start from the Documents place.
    void openDocuments()
    {
        QQuickItem *place = item(QStringLiteral("savePlace_Documents"));
        QVERIFY(place);
        QuickTestSupport::click(place);
        // The label changing is the proof that the sheet has switched folder; entries clicked
        // before that could belong to the previous one.
        QTRY_COMPARE(item(QStringLiteral("saveSheetFolder"))->property("text").toString(),
                     QStringLiteral("In “Documents”"));
    }

    bool sheetShown() const
    {
        // Focus is part of the answer: a sheet that is visible while an alert or another control
        // holds the focus counts as not shown. Checks that care only about visibility ask the name
        // field directly, as the failed save and the Escape key do.
        QQuickItem *name = item(QStringLiteral("saveSheetName"));
        return name && name->isVisible() && name->hasActiveFocus();
    }

    // Types `name` over the selected default name, as a student does, and presses Return.
    void typeNameAndSave(const QString &name)
    {
        QQuickItem *field = item(QStringLiteral("saveSheetName"));
        QVERIFY(field && field->hasActiveFocus());
        // Selecting everything first makes the typed text replace whatever the field holds, be it
        // the suggested name or an earlier one.
        QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
        // Each character is sent as one Latin-1 key press, so names passed in should stay plain
        // ASCII. The comparison after the loop catches a key that got lost.
        for (const QChar c : name)
            QTest::keyClick(window.get(), c.toLatin1());
        QCOMPARE(field->property("text").toString(), name);
        QTest::keyClick(window.get(), Qt::Key_Return);
    }

    QQuickItem *alert(const QString &objectName) const
    {
        // A popup is a QObject but not an item, so it is searched for among the window's children
        // and not with item(). Handing back its content item confines later button lookups to this
        // dialog. Null covers both a hidden popup and one not created yet, which lets
        // `!alert(...)` mean that it is gone.
        auto *popup = window->findChild<QObject *>(objectName);
        return popup && popup->property("visible").toBool()
                   ? popup->property("contentItem").value<QQuickItem *>()
                   : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The sheet opens in the student's Documents folder: a home of the test's own.
        qputenv("HOME", home.path().toUtf8());
        // Qt finds the Documents folder through the user-dirs file in the configuration directory,
        // so a value inherited from the real environment could lead out of the test's home.
        qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral(".config")).toUtf8());
        // Creates both levels at once. Biology is the sub-folder the first case opens and an entry
        // the accessibility case expects in the list.
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Documents/Biology")));
    }

    void init()
    {
        TestEnvironment::reset();
        Services::install<SpeechEngine>(std::make_shared<FakeSpeechEngine>());
        Services::install<Haptics>(std::make_shared<FakeHaptics>());
        // `home` lasts for the whole class while init() runs before each data row, so the counter
        // gives each row its own database: in a full run the four formats use history-1 to
        // history-4. Reusing one file could leave more than one answer in the history.
        static int counter = 0;
        store = std::make_unique<PersistenceController>(
            QDir(home.path()).filePath(QStringLiteral("history-%1.sqlite").arg(++counter)));
        HistoryListModel::setDefaultStore(store.get());
        OVQuestion question = OVQuestion::make(
            QStringLiteral("Explain photosynthesis\nin simple terms"),
            QStringLiteral("## Photosynthesis\n\nPlants turn *light* into sugar. 🌱"));
        QVERIFY(store->insert(question));
        log.clear();
        // Installed last, after the log is emptied and the answer stored, so `log` holds only
        // lines written from here on. The sink captures `this` and is removed in cleanup().
        ConsoleLog::setSink([this](const QString &line) { log.append(line); });
    }

    void cleanup()
    {
        ConsoleLog::setSink({});
        // The items in the window depend on the engine, so the window goes first. The default
        // store pointer is cleared before the store is destroyed, otherwise the list model would
        // be left pointing at a dead object.
        window.reset();
        engine.reset();
        HistoryListModel::setDefaultStore(nullptr);
        store.reset();
    }

    void newFileThenReplace_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("suffix");
        // `start` is how the saved file must begin. Markdown keeps the `## ` of the stored answer
        // while plain text loses it; for RTF and PDF the format's own signature is enough.
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("markdown") << "Markdown"
                                  << "md" << QByteArray("## Photosynthesis");
        QTest::newRow("rich text") << "Rich Text"
                                   << "rtf" << QByteArray("{\\rtf1");
        QTest::newRow("pdf") << "PDF"
                             << "pdf" << QByteArray("%PDF-");
        QTest::newRow("plain text") << "Plain Text"
                                    << "txt" << QByteArray("Photosynthesis");
    }
    void newFileThenReplace()
    {
        QFETCH(QString, format);
        QFETCH(QString, suffix);
        QFETCH(QByteArray, start);
        QQuickItem *detail = openDetail(QSize(1280, 800));
        QVERIFY(detail);
        BubbleExport *exp = exporter(detail);
        QVERIFY(exp);
        QVERIFY(!exp->usesPlatformDialog()); // offscreen: no platform dialog

        // A new name, in a sub-folder opened from the list.
        exportAs(detail, format);
        QCOMPARE(item(QStringLiteral("saveSheetName"))->property("text").toString(),
                 QStringLiteral("Answer.") + suffix);
        openDocuments();
        QuickTestSupport::click(item(QStringLiteral("saveEntry_Biology")));
        QTRY_COMPARE(item(QStringLiteral("saveSheetFolder"))->property("text").toString(),
                     QStringLiteral("In “Biology”"));
        // Opening the sub-folder moved the focus to the list; typeNameAndSave() insists on having
        // it in the name field.
        QuickTestSupport::click(item(QStringLiteral("saveSheetName")));
        // Typed without a suffix, yet the path expected below has one: with the PDF row the sheet
        // turns this into `Plants for Friday.pdf`.
        typeNameAndSave(QStringLiteral("Plants for Friday"));
        const QString path =
            QDir(documents()).filePath(QStringLiteral("Biology/Plants for Friday.") + suffix);
        QTRY_VERIFY(!sheetShown());
        QVERIFY(readAll(path).startsWith(start));
        QCOMPARE(log.last(), QStringLiteral("Saved to ") + QUrl::fromLocalFile(path).toString());

        // The same name again: the next sheet opens in that folder, and asks before replacing.
        QFile file(path);
        // None of the expected beginnings match `old`, so later reads can tell an untouched file
        // from a replaced one.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
        file.close();
        exportAs(detail, format);
        typeNameAndSave(QStringLiteral("Plants for Friday"));
        QQuickItem *replace = nullptr;
        QTRY_VERIFY((replace = alert(QStringLiteral("replaceAlert"))));
        QVERIFY(QuickTestSupport::findAccessibleItem(
            replace,
            QStringLiteral("“Plants for Friday.%1” already exists. Do you want to replace it?")
                .arg(suffix)));
        // While the question is on screen, nothing may have been written.
        QCOMPARE(readAll(path), QByteArray("old"));
        // Cancel keeps the file and the sheet; Replace writes it.
        QuickTestSupport::click(
            QuickTestSupport::findAccessibleItem(replace, QStringLiteral("Cancel")));
        QTRY_VERIFY(!alert(QStringLiteral("replaceAlert")));
        QTRY_VERIFY(sheetShown());
        QCOMPARE(readAll(path), QByteArray("old"));
        // sheetShown() has just confirmed that the name field is focused again, and its text was
        // not retyped, so Return alone repeats the same save and must bring the question back.
        QTest::keyClick(window.get(), Qt::Key_Return);
        QTRY_VERIFY((replace = alert(QStringLiteral("replaceAlert"))));
        QuickTestSupport::click(
            QuickTestSupport::findAccessibleItem(replace, QStringLiteral("Replace")));
        QTRY_VERIFY(!sheetShown());
        QVERIFY(readAll(path).startsWith(start));
        QVERIFY(!alert(QStringLiteral("exportFailedAlert")));
    }

    // The folder went away while the sheet was up: the reason is on screen, the sheet stays
    // for another choice, and Cancel closes it without writing.
    void failedSaveIsShownOnScreen()
    {
        QVERIFY(QDir(documents()).mkpath(QStringLiteral("Soon gone")));
        QQuickItem *detail = openDetail(QSize(390, 844));
        QVERIFY(detail);
        exportAs(detail, QStringLiteral("PDF"));
        openDocuments();
        QuickTestSupport::click(item(QStringLiteral("saveEntry_Soon gone")));
        QTRY_COMPARE(item(QStringLiteral("saveSheetFolder"))->property("text").toString(),
                     QStringLiteral("In “Soon gone”"));
        // rmdir succeeds only on an empty folder. Removing it after the sheet has opened it is
        // what makes the save fail, and not the choice of folder.
        QVERIFY(QDir(documents()).rmdir(QStringLiteral("Soon gone")));
        QuickTestSupport::click(item(QStringLiteral("saveSheetSave")));
        QQuickItem *failure = nullptr;
        QTRY_VERIFY((failure = alert(QStringLiteral("exportFailedAlert"))));
        QQuickItem *announced =
            QuickTestSupport::findAccessibleItem(failure, QStringLiteral("Error"));
        QVERIFY(announced);
        // Reads the description a screen reader would get, so the reason has to be exposed to
        // accessibility and not just drawn.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(announced);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Description),
                 FileSaving::messageFor(FileSaving::Outcome::FolderMissing));
        QuickTestSupport::screenshot(window.get(), QStringLiteral("export_failed_narrow"));
        QTest::keyClick(window.get(), Qt::Key_Return); // OK
        QTRY_VERIFY(!alert(QStringLiteral("exportFailedAlert")));
        QTRY_VERIFY(item(QStringLiteral("saveSheetName"))->isVisible());
        QVERIFY(item(QStringLiteral("saveSheetFolder"))
                    ->property("text")
                    .toString()
                    .contains(QStringLiteral("no longer exists")));
        QuickTestSupport::click(item(QStringLiteral("saveSheetCancel")));
        // The closed sheet may be destroyed or merely hidden; either one counts as closed.
        QTRY_VERIFY(!item(QStringLiteral("saveSheetName")) ||
                    !item(QStringLiteral("saveSheetName"))->isVisible());
    }

    // The sheet as it first shows, wide and light, narrow and dark; every control is named
    // for a screen reader, and the keyboard reaches Save.
    void firstFrameAndAccessibility_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::newRow("wide light") << QSize(1280, 800) << false;
        QTest::newRow("narrow dark") << QSize(390, 700) << true;
    }
    void firstFrameAndAccessibility()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QQuickItem *detail = openDetail(size);
        QVERIFY(detail);
        // Untyped parameters of a QML function are QVariant to the meta-object system, so the bool
        // has to be passed as one for the method to be found.
        QMetaObject::invokeMethod(root(), "setDark", Q_ARG(QVariant, dark));
        exportAs(detail, QStringLiteral("PDF"));
        openDocuments();
        // openDocuments() clicked a place and took the focus away; putting it back gives the
        // picture a focused field and the Tab loop a known start.
        item(QStringLiteral("saveSheetName"))->forceActiveFocus();
        // The row's tag becomes part of the picture's name, so `wide light` is stored as
        // export_sheet_wide_light and the rows do not overwrite each other.
        const QImage shot = QuickTestSupport::screenshot(
            window.get(),
            QStringLiteral("export_sheet_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
        QVERIFY(!shot.isNull());
        // The enclosing folder button carries its destination in its name; with Documents open,
        // that is Home.
        for (const QString &name :
             {QStringLiteral("Cancel"), QStringLiteral("Save"), QStringLiteral("Name"),
              QStringLiteral("Home"), QStringLiteral("Documents"), QStringLiteral("Biology"),
              QStringLiteral("Enclosing Folder: Home")})
            QVERIFY2(QuickTestSupport::findAccessible(window.get(), name), qPrintable(name));
        QVERIFY(QuickTestSupport::findAccessible(window.get(), QStringLiteral("Export PDF")));
        // Tab from the name field goes on through the sheet and never leaves it.
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(window.get(), Qt::Key_Tab);
            QQuickItem *focus = window->activeFocusItem();
            QVERIFY(focus);
            bool inSheet = false;
            // Climbs from the focused item through its parents, the item itself included, looking
            // for the sheet's content. Focus that escaped to the screen behind would reach the top
            // without meeting it.
            for (QQuickItem *p = focus; p; p = p->parentItem())
                inSheet = inSheet || p->objectName() == QLatin1String("saveSheetContent");
            QVERIFY2(inSheet, qPrintable(focus->objectName()));
        }
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("saveSheetName")) ||
                    !item(QStringLiteral("saveSheetName"))->isVisible());
        // Escape has to reset the export object too; a sheet that only disappeared would leave it
        // still marked as presented.
        QVERIFY(!exporter(detail)->presented());
    }
};

QTEST_MAIN(TestExportSave)
#include "tst_exportsave.moc"
