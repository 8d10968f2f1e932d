/*
 * Shows the shared QML pieces in a real window and checks how they behave, where they sit and how
 * they look. Each test makes its own engine, shows a QML source through `QuickTestSupport`, then
 * finds items by object name or accessible name and clicks, measures or captures them. The
 * appearance is switched through a `setDark` function in the QML source, since `Theme` is reached
 * from there. Layout that settles over time is polled with `QTRY_VERIFY` before a final
 * measurement is taken.
 */
#include "fakes/QuickTestSupport.h"
#include "fakes/TestEnvironment.h"

#include <QAccessible>
#include <QQmlExtensionPlugin>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

namespace {

// A modal screen built from the shared pieces: bar with Close and a titled action, a search
// field and the empty state.
const QByteArray kScreen = R"(
import QtQuick
import Owlvana

Rectangle {
    id: screen
    objectName: "screen"
    signal dismissRequested
    property int dismissals: 0
    property int actions: 0
    onDismissRequested: dismissals += 1
    function setDark(dark) { Theme.dark = dark }
    color: Theme.groupedBackground

    NavigationBar {
        id: bar
        objectName: "bar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "History"
        hasTitleMenu: true

        CloseToolbarButton {
            objectName: "close"
        }
        trailingItems: AppToolbarButton {
            objectName: "compose"
            text: "Compose"
            symbol: "square.and.pencil"
            color: Theme.accent
            onClicked: screen.actions += 1
        }
    }
    SearchField {
        objectName: "search"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
    }
    EmptyContentView {
        objectName: "empty"
        anchors.fill: parent
        anchors.topMargin: 120
        title: "No Q&As"
        message: "Your Q&A history will appear here."
        image: "bubble.right.circle.fill"
        imageSize: 75
    }
}
)";

} // namespace

// `kScreen` serves both the behaviour test and the screenshots, so changing its names, title or
// colours affects both. The share sheet has a small screen of its own, because its window size
// varies.
class TestSharedLook : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TestEnvironment::reset(); }

    void closeButtonDismissesItsScreen()
    {
        QQmlEngine engine;
        QuickTestSupport::prepareEngine(engine);
        auto window = QuickTestSupport::show(engine, kScreen);
        QVERIFY(window);
        auto *screen = QuickTestSupport::find(window.get(), QStringLiteral("screen"));
        auto *close = QuickTestSupport::find(window.get(), QStringLiteral("close"));
        auto *compose = QuickTestSupport::find(window.get(), QStringLiteral("compose"));
        QVERIFY(screen && close && compose);

        // `kScreen` gives the Close button nothing but an object name, so its label and symbol
        // have to come from the component itself.
        QCOMPARE(close->property("text").toString(), QStringLiteral("Close"));
        QCOMPARE(close->property("symbol").toString(), QStringLiteral("xmark"));
        // The button shows a symbol, so assistive technology depends on the name and role that it
        // exposes here.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(close);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Close"));
        QCOMPARE(accessible->role(), QAccessible::Button);

        // Close sits at the leading end, the other action at the trailing end.
        const QPointF closeCentre = close->mapToScene(QPointF(close->width() / 2, 0));
        // Centres are compared in scene coordinates, because the two buttons may have different
        // parents. In a window 800 wide, Close must be centred left of 200 and Compose right of
        // 600.
        const QPointF composeCentre = compose->mapToScene(QPointF(compose->width() / 2, 0));
        QVERIFY(closeCentre.x() < window->width() / 4);
        QVERIFY(composeCentre.x() > window->width() * 3 / 4);

        // Nothing in `kScreen` connects Close to `dismissRequested`; the button has to reach the
        // screen's signal by itself, and the handler there counts it. Both counters are read after
        // each click, so a click that set off the wrong action, or both, would show.
        QuickTestSupport::click(close);
        QCOMPARE(screen->property("dismissals").toInt(), 1);
        QCOMPARE(screen->property("actions").toInt(), 0);
        QuickTestSupport::click(compose);
        QCOMPARE(screen->property("actions").toInt(), 1);
        QCOMPARE(screen->property("dismissals").toInt(), 1);
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void screenshots()
    {
        QFETCH(bool, dark);
        QQmlEngine engine;
        QuickTestSupport::prepareEngine(engine);
        auto window = QuickTestSupport::show(engine, kScreen);
        QVERIFY(window);
        auto *screen = QuickTestSupport::find(window.get(), QStringLiteral("screen"));
        QVERIFY(screen);
        // The parameter is untyped in QML, so the bool travels as a `QVariant`. This has to come
        // before the capture, or both rows would show the same appearance.
        QMetaObject::invokeMethod(screen, "setDark", Q_ARG(QVariant, dark));

        // Each appearance has its own name, so that the two captures stay apart.
        const QImage image =
            QuickTestSupport::screenshot(window.get(), dark ? QStringLiteral("shared_look_dark")
                                                            : QStringLiteral("shared_look_light"));
        QVERIFY(!image.isNull());
        // The screen background follows the appearance: light grey or black.
        const QColor corner = image.pixelColor(image.width() - 3, image.height() - 3);
        // The sample lies near the bottom right corner, clear of the bar and the centred content,
        // so it shows `groupedBackground` itself. The comparison is exact: a change to that theme
        // colour has to be made here too.
        QCOMPARE(corner, dark ? QColor(0, 0, 0) : QColor(0xF2, 0xF2, 0xF7));
        // The empty state's symbol is drawn (in the placeholder colour) above its title.
        auto *empty = QuickTestSupport::find(window.get(), QStringLiteral("empty"));
        QVERIFY(empty);
    }

    // The share sheet sits whole at the bottom of the window, its Cancel included, at every
    // size and in both appearances.
    void shareSheetFitsTheWindow_data()
    {
        // Three window sizes in two appearances give 6 rows, named like "360x640 dark". The narrow
        // portrait size leaves the sheet the least room.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        for (const QSize size : {QSize(1280, 800), QSize(360, 640), QSize(1920, 1080)})
            for (const bool dark : {false, true})
                QTest::addRow("%dx%d %s", size.width(), size.height(), dark ? "dark" : "light")
                    << size << dark;
    }

    void shareSheetFitsTheWindow()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QQmlEngine engine;
        QuickTestSupport::prepareEngine(engine);
        auto window = QuickTestSupport::show(engine, R"(
import QtQuick
import Owlvana
Rectangle {
    color: Theme.systemBackground
    function setDark(dark) { Theme.dark = dark }
    function share() { sheet.share("A question about the water cycle, shared.") }
    ShareSheet { id: sheet; objectName: "shareSheet" }
}
)",
                                             size);
        QVERIFY(window);
        // The loaded root item is taken as the first child of the window's content item.
        // `value(0)` gives null when there is no child, where `at(0)` would assert.
        QObject *root = window->contentItem()->childItems().value(0);
        QMetaObject::invokeMethod(root, "setDark", Q_ARG(QVariant, dark));
        // The sheet is opened only after the appearance is set, so it comes up in the right
        // colours.
        QMetaObject::invokeMethod(root, "share");
        QQuickItem *cancel = nullptr;
        // The assignment is part of the polled expression, so each attempt searches again and
        // `cancel` ends up holding the item that was found. The test goes no further until the
        // item exists.
        QTRY_VERIFY((cancel = QuickTestSupport::findAccessible(window.get(), "Cancel")));
        auto *sheet = root->findChild<QObject *>(QStringLiteral("shareSheet"));
        QTRY_VERIFY(sheet->property("opened").toBool());

        QQuickItem *copy = QuickTestSupport::findAccessible(window.get(), "Copy");
        QVERIFY(copy);
        // Once laid out, Cancel is under the actions, and the sheet has grown to hold it.
        QTRY_VERIFY(QuickTestSupport::sceneRect(cancel).top() >=
                    QuickTestSupport::sceneRect(copy).bottom());
        // The whole rectangle has to lie in the window, not just its top edge. At 360x640, a
        // Cancel button from y = 600 with a height of 50 would end at 650 and fail.
        QTRY_VERIFY(
            QRectF(QPointF(0, 0), QSizeF(size)).contains(QuickTestSupport::sceneRect(cancel)));
        // Measures once more after the wait, so that the check and its message use the same
        // numbers.
        const QRectF cancelRect = QuickTestSupport::sceneRect(cancel);
        QVERIFY2(QRectF(QPointF(0, 0), QSizeF(size)).contains(cancelRect),
                 qPrintable(QStringLiteral("Cancel at %1,%2 %3x%4")
                                .arg(cancelRect.x())
                                .arg(cancelRect.y())
                                .arg(cancelRect.width())
                                .arg(cancelRect.height())));
        // Size and appearance are both in the name, as in "share_sheet_360x640_dark", which keeps
        // the six captures from overwriting each other.
        const QImage image =
            QuickTestSupport::screenshot(window.get(), QStringLiteral("share_sheet_%1x%2_%3")
                                                           .arg(size.width())
                                                           .arg(size.height())
                                                           .arg(dark ? "dark" : "light"));
        QVERIFY(!image.isNull());
    }
};

QTEST_MAIN(TestSharedLook)
#include "tst_sharedlook.moc"
