/*
 * Drives the history list and detail screens in a real Quick window and checks what they show,
 * store and send out. A test adds records to a store in a temporary file, shows the scene, and
 * then acts on items found by object name or button title. The scene's root hands out the list
 * model as `vm` and the page stack as `stack`, and the detail page has a `vm` of its own. Results
 * are read back from the items, the models, the store, the captured console lines and the fakes
 * for speech, pasteboard and haptics. Store and fakes have to be in place before the scene is
 * built, and the scene has to go before the store does.
 */
#include "fakes/FakeHaptics.h"
#include "fakes/FakePasteboard.h"
#include "fakes/FakeSpeechEngine.h"
#include "fakes/QuickTestSupport.h"
#include "fakes/TestEnvironment.h"
#include "history/HistoryDetailVM.h"
#include "history/HistoryListModel.h"
#include "history/PersistenceController.h"
#include "platform/ConsoleLog.h"
#include "shared/ChatBubble.h"

#include <QQmlExpression>
#include <QQmlExtensionPlugin>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

// The plugin is linked statically, so nothing would pull it into the executable without this
// import, and `import Owlvana` in the scene would not resolve.
Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

namespace {
// The root is the history view itself with one function added, because C++ has no other handle
// here on the QML `Theme` singleton. The screenshot test calls it by name.
const QByteArray kScene = "import QtQuick\n"
                          "import Owlvana\n"
                          "HistoryView {\n"
                          "    function setDark(dark) { Theme.dark = dark }\n"
                          "}\n";

// Runs a QML expression in the context of `scope` (an item of the history screens).
QVariant evaluate(QObject *scope, const QString &expression)
{
    // The expression runs in the context the item was created in, so names its QML file imports,
    // such as `SwipeDelegate.Right`, resolve as they do there.
    QQmlExpression expr(qmlContext(scope), scope, expression);
    const QVariant result = expr.evaluate();
    // A QML error does not stop the test here; it is printed, and the caller gets the result as it
    // is. The callers in this test notice a failed expression by waiting for its effect.
    if (expr.hasError())
        qWarning().noquote() << expr.error().toString();
    return result;
}

using QuickTestSupport::buttonTitled;
using QuickTestSupport::collect;
} // namespace

// The text of the message a bubble shows.
QString messageText(QQuickItem *bubble)
{
    // The cast gives null when the property is missing or holds another type. The text returned
    // then differs on purpose from "...", which is what a bubble shows for a missing field.
    const auto *message = bubble->property("message").value<ChatBubble *>();
    return message ? message->text() : QStringLiteral("<no message>");
}

// One instance serves the whole run, so what must be new for each test is set up in init() and
// torn down in cleanup(). Only the temporary directory and the file counter carry over from one
// test to the next.
class TestHistoryView : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Raised before each use, so the first test writes history-1.sqlite, the second
    // history-2.sqlite, and no test finds the records of an earlier one.
    int fileCounter = 0;
    // Owned here, while the list model is given only a raw pointer through setDefaultStore(). It
    // must therefore outlive the engine.
    std::unique_ptr<PersistenceController> store;
    // The fakes are shared with Services; these pointers are kept so that a test can read what the
    // screens did to them.
    std::shared_ptr<FakeSpeechEngine> speech;
    std::shared_ptr<FakePasteboard> pasteboard;
    std::shared_ptr<FakeHaptics> haptics;
    // Lines received by the console sink since init(), oldest first. Tests look for a given line
    // or compare the size before and after a step.
    QStringList log;
    // Declared before the window so that, with members destroyed in reverse, the window and its
    // items go first even without cleanup().
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;

    // Inserts a record and returns it with the id it was given, which a caller needs to tie other
    // records to it. Passing nullopt leaves that field unset; the id is always set, so a record
    // without one has to be built by hand.
    OVQuestion add(const std::optional<QString> &prompt, const std::optional<QString> &response,
                   const std::optional<QDateTime> &createdAt)
    {
        OVQuestion question;
        question.id = QUuid::createUuid();
        question.createdAt = createdAt;
        question.prompt = prompt;
        question.response = response;
        // qFatal is used because QVERIFY returns without a value and so does not fit in a function
        // that returns one.
        if (!store->insert(question))
            qFatal("insert failed");
        return question;
    }

    static QDateTime minutesAgo(int minutes)
    {
        // The offset is negative, so a larger argument means an older record: minutesAgo(30) is
        // 1800 seconds back and sorts below minutesAgo(10) in a list with the newest first.
        return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes);
    }

    // Three records, newest first: algebra, photosynthesis, the French revolution.
    void addThree()
    {
        // Inserted oldest first, so the rows come out in the opposite order and depend on
        // createdAt, not on insertion. The wording matters too: the search tests count on
        // "algebra", "chlorophyll" and "##" each occurring in one record only, and on a space
        // occurring in all three.
        add(QStringLiteral("When did the French Revolution begin?"),
            QStringLiteral("It began in **1789** with the storming of the Bastille."),
            minutesAgo(30));
        add(QStringLiteral("Explain photosynthesis in simple terms"),
            QStringLiteral("## Photosynthesis\n\nPlants turn *light*, water and carbon dioxide "
                           "into sugar and oxygen. The green pigment chlorophyll catches the "
                           "light in the leaves."),
            minutesAgo(20));
        add(QStringLiteral("How do I solve 2x + 3 = 11 in algebra?"),
            QStringLiteral("Subtract 3 from both sides: `2x = 8`. Then divide by 2, so **x = "
                           "4**. Check it: 2 · 4 + 3 = 11."),
            minutesAgo(10));
    }

    QQuickItem *root() const
    {
        // value(0) gives null for an empty child list, so this is null both before the window
        // exists and when the scene has no root item.
        return window ? window->contentItem()->childItems().value(0) : nullptr;
    }
    HistoryListModel *model() const
    {
        // Null until the scene is up. showHistory() checks it once, which is why the tests use the
        // result without checking again.
        return root() ? root()->property("vm").value<HistoryListModel *>() : nullptr;
    }
    QObject *stack() const
    {
        // The page stack has depth 1 with the list alone and depth 2 with a detail page on top.
        return root() ? root()->property("stack").value<QObject *>() : nullptr;
    }
    QQuickItem *item(const QString &name) const
    {
        // Searches the whole window, pages on the stack included, and needs the window to exist.
        // Names that belong to one detail page are better looked up from that page, as the tests
        // do.
        return QuickTestSupport::findItem(window->contentItem(), name);
    }
    QStringList rowTitles() const
    {
        // Read from the model, not from the delegates, so the rows outside the view are included
        // and the result does not wait for the list to be laid out.
        QStringList titles;
        for (int row = 0; row < model()->rowCount(); ++row)
            titles.append(
                model()->data(model()->index(row), HistoryListModel::TitleRole).toString());
        return titles;
    }

    void showHistory(const QSize &size = QSize(390, 844))
    {
        // A new engine for each call, prepared before the scene is loaded into it. The default
        // size is that of a phone; the layout test passes others.
        engine = std::make_unique<QQmlEngine>();
        QuickTestSupport::prepareEngine(*engine);
        window = QuickTestSupport::show(*engine, kScene, size);
        QVERIFY(window);
        QVERIFY(model());
    }

    void search(const QString &text)
    {
        QQuickItem *field = item(QStringLiteral("searchField"));
        QVERIFY(field);
        // The text is set as a property instead of typed key by key, so the model sees one change.
        // The comparison has no wait: the field must hand its text to the model before
        // setProperty() returns.
        field->setProperty("text", text);
        QCOMPARE(model()->searchText(), text);
    }

    // Swipes the row open and taps its "Delete" action: the confirmation shows.
    void swipeDelete(int row)
    {
        // Works only for a row the list has created a delegate for, as the object name carries the
        // row number.
        QQuickItem *delegate = item(QStringLiteral("historyRow%1").arg(row));
        QVERIFY(delegate);
        evaluate(delegate, QStringLiteral("swipe.open(SwipeDelegate.Right)"));
        QQuickItem *action = nullptr;
        // The action may not exist until the row is opened, so the lookup itself is repeated, and
        // the extra parentheses keep the assignment inside the macro's condition.
        QTRY_VERIFY(
            (action = QuickTestSupport::findItem(delegate, QStringLiteral("deleteAction"))));
        // A position of -1 is a row opened fully towards its right-hand actions; 0 is closed.
        // Waiting for the exact value means the animation has ended before the action is used.
        QTRY_COMPARE(delegate->property("swipe").value<QObject *>()->property("position").toReal(),
                     -1.0);
        // The revealed action is tapped (a synthesized press is filtered by the swipe).
        QVERIFY(QMetaObject::invokeMethod(action, "clicked"));
        QTRY_VERIFY(alert()->property("opened").toBool());
    }

    QObject *alert() const
    {
        // Looked up as a plain QObject from the window, since the alert is not itself handled as
        // an item here; its buttons are reached through its `contentItem`.
        return QuickTestSupport::find<QObject>(window.get(), QStringLiteral("deleteAlert"));
    }

    void answerAlert(const QString &button)
    {
        auto *content = alert()->property("contentItem").value<QQuickItem *>();
        QQuickItem *target = buttonTitled(content, button);
        QVERIFY(target);
        QuickTestSupport::click(target);
        // Waits until the alert is gone, so that a following swipeDelete() cannot take the old
        // alert for the new one.
        QTRY_VERIFY(!alert()->property("visible").toBool());
    }

    // Taps the row and waits for the detail screen on top of the stack.
    QQuickItem *openRow(int row)
    {
        // Returns null if the row has no delegate or the page does not arrive in time, so callers
        // verify the result before using it. QVERIFY and QTRY_VERIFY cannot be used here because
        // the function returns a value.
        QQuickItem *delegate = item(QStringLiteral("historyRow%1").arg(row));
        if (!delegate)
            return nullptr;
        QuickTestSupport::click(delegate);
        if (!QTest::qWaitFor([this] {
                // Depth reaches 2 as soon as the page is pushed; `busy` turns false only when the
                // transition is over. Without the second condition a test could click on a page
                // that is still moving.
                return stack()->property("depth").toInt() == 2 &&
                       !stack()->property("busy").toBool();
            }))
            return nullptr;
        return stack()->property("currentItem").value<QQuickItem *>();
    }

    static QList<QQuickItem *> bubbles(QQuickItem *detail)
    {
        // The list keeps the order in which collect() finds the items. Tests rely on this being
        // the reading order, with the question at 0 and its answer at 1.
        QList<QQuickItem *> found;
        collect(detail, QStringLiteral("historyBubble"), found);
        return found;
    }

    // Opens the bubble's menu and clicks its item titled `title`.
    void chooseFromBubble(QQuickItem *bubble, const QString &title)
    {
        // The bubble is passed twice, as the object whose function is called and as that
        // function's own argument.
        QVERIFY(QMetaObject::invokeMethod(bubble, "openMenu", Q_ARG(QQuickItem *, bubble)));
        QQuickItem *menuItem = nullptr;
        QTRY_VERIFY((menuItem = buttonTitled(window->contentItem(), title)));
        // The item exists before the menu has faded in, so the click waits for full opacity.
        QTRY_COMPARE(menuItem->opacity(), 1.0);
        QuickTestSupport::click(menuItem);
        // The title must have vanished before the next step, or a second call could find an item
        // of the menu that is still closing.
        QTRY_VERIFY(!buttonTitled(window->contentItem(), title));
    }

    QString bubbleMenuSpeakTitle(QQuickItem *bubble)
    {
        // The title is worked out from the bubble's speaking state, not read from the menu. The
        // menu's own wording is tested by chooseFromBubble(), which finds the item by its title.
        return bubble->property("speaking").toBool() ? QStringLiteral("Stop Speaking")
                                                     : QStringLiteral("Speak");
    }

private Q_SLOTS:
    // Runs before each test function and again before each data row, so rows do not share records,
    // fakes or log lines.
    void init()
    {
        TestEnvironment::reset();
        // The detail page's date is compared with English text in the American form, so the locale
        // must not come from the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        speech = std::make_shared<FakeSpeechEngine>();
        speech->autoStart = true;
        Services::install<SpeechEngine>(speech);
        pasteboard = std::make_shared<FakePasteboard>();
        Services::install<Pasteboard>(pasteboard);
        haptics = std::make_shared<FakeHaptics>();
        Services::install<Haptics>(haptics);
        store = std::make_unique<PersistenceController>(
            dir.filePath(QStringLiteral("history-%1.sqlite").arg(++fileCounter)));
        // Set before showHistory(), because the scene creates its own list model and the test has
        // no chance to pass it a store.
        HistoryListModel::setDefaultStore(store.get());
        log.clear();
        // The sink captures this object and appends to `log`, so cleanup() takes it out again.
        ConsoleLog::setSink([this](const QString &line) { log.append(line); });
    }

    void cleanup()
    {
        // The order matters: the window goes before the engine its items run in, and the engine
        // before the store the models point to. The default store is cleared before the store is
        // deleted, so no dangling pointer is left for the next model.
        window.reset();
        engine.reset();
        ConsoleLog::setSink({});
        HistoryListModel::setDefaultStore(nullptr);
        store.reset();
    }

    void emptyStatesInOrder()
    {
        // Shown with an empty store on purpose. The test then moves through no records, one
        // matching record, no match, and a cleared search, checking at each stop which of the
        // three views is visible.
        showHistory();
        QQuickItem *noQuestions = item(QStringLiteral("noQuestionsView"));
        QQuickItem *noResults = item(QStringLiteral("noResultsView"));
        QQuickItem *list = item(QStringLiteral("historyList"));
        QVERIFY(noQuestions && noResults && list);
        QCOMPARE(noQuestions->property("title").toString(), QStringLiteral("No Q&As"));
        QCOMPARE(noQuestions->property("message").toString(),
                 QStringLiteral("Your Q&A history will appear here."));
        QCOMPARE(noQuestions->property("image").toString(),
                 QStringLiteral("bubble.right.circle.fill"));
        QCOMPARE(noResults->property("title").toString(), QStringLiteral("No Results Found"));
        QCOMPARE(noResults->property("message").toString(),
                 QStringLiteral("We couldn\u2019t find any Q&As matching your search."));
        QCOMPARE(noResults->property("image").toString(),
                 QStringLiteral("magnifyingglass.circle.fill"));
        QCOMPARE(item(QStringLiteral("searchField"))->property("placeholderText").toString(),
                 QStringLiteral("Search"));

        // No records and a search: still "No Q&As".
        search(QStringLiteral("algebra"));
        QVERIFY(noQuestions->isVisible());
        QVERIFY(!noResults->isVisible());
        QVERIFY(!list->isVisible());

        // A record saved while the sheet is up appears at once and matches.
        add(QStringLiteral("Linear algebra basics"), QStringLiteral("Vectors"), minutesAgo(1));
        // The search for "algebra" is still in the field, so the new record shows only because its
        // prompt contains that word. The wait leaves time for the store's change to reach the
        // list.
        QTRY_VERIFY(list->isVisible());
        QVERIFY(!noQuestions->isVisible());
        QCOMPARE(rowTitles(), QStringList{QStringLiteral("Linear algebra basics")});

        // One letter longer than the word in the record, so the store is not empty but nothing
        // matches. That is the difference between this view and the one for no records.
        search(QStringLiteral("algebrae"));
        QVERIFY(noResults->isVisible());
        QVERIFY(!noQuestions->isVisible());
        QVERIFY(!list->isVisible());

        search(QString());
        QVERIFY(list->isVisible());
        QVERIFY(!noResults->isVisible());
    }

    void searchFiltersRows_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rows");
        // The record has the word in small letters, so this row checks that case is ignored.
        QTest::newRow("capitals") << "ALGEBRA" << 1;
        // The word stands only in the photosynthesis answer, which shows that answers are searched
        // as well as questions.
        QTest::newRow("answer only") << "chlorophyll" << 1;
        // The marker is in the stored Markdown but not in the plain preview, so a match means the
        // raw text is searched.
        QTest::newRow("markdown heading marker") << "##" << 1;
        // The text is not trimmed to an empty search. Three rows come back because each record
        // contains a space.
        QTest::newRow("a space is a search") << " " << 3;
        QTest::newRow("nothing") << "quantum" << 0;
    }

    void searchFiltersRows()
    {
        QFETCH(QString, text);
        QFETCH(int, rows);
        addThree();
        showHistory();
        QCOMPARE(model()->rowCount(), 3);
        search(text);
        // Compared without a wait: with so little text the model has its result as soon as the
        // search text is set. The delegates follow later, so their count is waited for.
        QCOMPARE(model()->rowCount(), rows);
        // The rows drawn; rows kept for reuse (index -1) are culled, not drawn.
        const auto shownRows = [this] {
            QList<QQuickItem *> delegates;
            collect(item(QStringLiteral("historyList")), QStringLiteral("historyRow"), delegates);
            return std::count_if(delegates.cbegin(), delegates.cend(), [](QQuickItem *row) {
                return row->property("index").toInt() >= 0;
            });
        };
        QTRY_COMPARE(shownRows(), rows);
    }

    // Rows scrolled out of the list are kept for the rows scrolled in: every row shows its
    // own record, and one swiped open before it left comes back closed.
    void reusedRowsShowTheirOwnRecordClosed()
    {
        // The records grow newer with i: "Question 0" is 100 minutes old and "Question 79" is 21.
        // Row r therefore shows question 79 - r, and row 3 starts out with "Question 76".
        for (int i = 0; i < 80; ++i)
            add(QStringLiteral("Question %1").arg(i), QStringLiteral("Answer %1").arg(i),
                minutesAgo(100 - i));
        showHistory();
        QQuickItem *list = item(QStringLiteral("historyList"));
        // Not the current row (row 0), which the list keeps while it is out of view.
        QQuickItem *first = item(QStringLiteral("historyRow3"));
        QVERIFY(list && first);
        evaluate(first, QStringLiteral("swipe.open(SwipeDelegate.Right)"));
        QTRY_COMPARE(first->property("swipe").value<QObject *>()->property("position").toReal(),
                     -1.0);
        // Counts how often the delegate opened above is seen in view showing another record.
        int reusedOpenRow = 0;
        // Scrolled a part of a screen at a time, as a student scrolls: rows leave and come in.
        const qreal end = list->property("contentHeight").toReal() - list->height();
        // Steps of a third of the height keep rows from being jumped over. The extra 1 admits a y
        // that rounding has pushed just past the end, and std::min holds the list at its end in
        // that case.
        for (qreal y = 0; y <= end + 1; y += list->height() / 3) {
            list->setProperty("contentY", std::min(y, end));
            QTest::qWait(10);
            QList<QQuickItem *> rows;
            // The list is cleared at each retry so that items from an earlier attempt, which may
            // have changed since, are not counted again.
            QTRY_VERIFY(
                (rows.clear(), collect(list, QStringLiteral("historyRow"), rows), !rows.isEmpty()));
            const qreal top = list->property("contentY").toReal();
            for (QQuickItem *row : std::as_const(rows)) {
                // Only the rows in view: kept rows are hidden, and the current row is kept
                // out of view as it is.
                if (!row->isVisible() || row->y() + row->height() <= top ||
                    row->y() >= top + list->height())
                    continue;
                // The index the delegate claims now is the key for the checks below: title and
                // object name must both have followed it when the delegate was given a new record.
                const int index = row->property("index").toInt();
                QCOMPARE(QuickTestSupport::findItem(row, QStringLiteral("rowTitle"))
                             ->property("text")
                             .toString(),
                         rowTitles().at(index));
                QCOMPARE(row->objectName(), QStringLiteral("historyRow%1").arg(index));
                // The open row stays open only while it shows its own record.
                if (row == first && index == 3)
                    continue;
                QCOMPARE(row->property("swipe").value<QObject *>()->property("position").toReal(),
                         0.0);
                reusedOpenRow += row == first ? 1 : 0;
            }
        }
        // The row that was open came back for another record.
        QVERIFY(reusedOpenRow > 0);
    }

    // A search on the worker shows a small busy indicator by the field until it is done.
    void busyIndicatorWhileSearching()
    {
        addThree();
        showHistory();
        // With the limit at 0 even three short records are searched on the worker. It is set after
        // showHistory() because the model belongs to the scene.
        model()->setBackgroundSearchBytes(0);
        QQuickItem *indicator = item(QStringLiteral("searchBusyIndicator"));
        QVERIFY(indicator);
        QVERIFY(!indicator->isVisible());
        search(QStringLiteral("ALGEBRA"));
        // No event loop runs between the search and these checks. A wait here could let the worker
        // finish and the indicator disappear before it was seen.
        QVERIFY(model()->searching());
        QVERIFY(indicator->isVisible());
        QCOMPARE(QuickTestSupport::accessibleName(indicator), QStringLiteral("Searching"));
        QTRY_VERIFY(!model()->searching());
        QVERIFY(!indicator->isVisible());
        QCOMPARE(rowTitles(),
                 QStringList{QStringLiteral("How do I solve 2x + 3 = 11 in algebra?")});
    }

    void rowsShowTitleAndPlainPreview()
    {
        addThree();
        // The oldest of the four, so it lands in the last row, where the missing prompt is shown
        // as dots.
        add(std::nullopt, std::nullopt, minutesAgo(40));
        showHistory();
        QCOMPARE(rowTitles().first(), QStringLiteral("How do I solve 2x + 3 = 11 in algebra?"));
        QCOMPARE(rowTitles().last(), QStringLiteral("..."));
        QQuickItem *second = item(QStringLiteral("historyRow1"));
        QVERIFY(second);
        auto *preview = QuickTestSupport::findItem(second, QStringLiteral("rowPreview"));
        QVERIFY(preview);
        // Markdown is shown as plain text.
        QVERIFY(preview->property("text").toString().startsWith(QStringLiteral("Photosynthesis")));
        // The stored answer has "*light*" near its start, so an asterisk here would mean that
        // emphasis marks were left in.
        QVERIFY(!preview->property("text").toString().contains(QLatin1Char('*')));
        QCOMPARE(preview->property("maximumLineCount").toInt(), 2);
    }

    void deleteCancelThenDeleteSecondRow()
    {
        addThree();
        showHistory();
        const QStringList before = rowTitles();

        swipeDelete(0);
        QCOMPARE(alert()->property("title").toString(), QStringLiteral("Delete Q&A?"));
        QCOMPARE(alert()->property("message").toString(),
                 QStringLiteral("Are you sure you want to delete this chat?"));
        answerAlert(QStringLiteral("Cancel"));
        // Cancel must leave both the model and the store alone; checking only the rows would miss
        // a record already deleted from the store.
        QCOMPARE(rowTitles(), before);
        QCOMPARE(store->fetchNewestFirst().size(), 3);

        swipeDelete(1);
        answerAlert(QStringLiteral("Delete"));
        // Deleting row 1 must remove that record and not a neighbour, so the rows left are
        // compared by title with the first and third from before.
        QTRY_COMPARE(rowTitles(), (QStringList{before.at(0), before.at(2)}));
        QCOMPARE(store->fetchNewestFirst().size(), 2);
        QTRY_VERIFY(log.contains(QStringLiteral("\u2705 Deleted Q&A")));
    }

    void deletingTheLastRecordShowsNoQuestions()
    {
        add(QStringLiteral("Only one"), QStringLiteral("Answer"), minutesAgo(1));
        showHistory();
        swipeDelete(0);
        answerAlert(QStringLiteral("Delete"));
        QTRY_VERIFY(item(QStringLiteral("noQuestionsView"))->isVisible());
        // The view and the model's state are checked separately: deleting the last record must
        // lead to the state for no records, not to the one for a search without results.
        QCOMPARE(model()->emptyState(), HistoryListModel::EmptyState::NoQuestions);
        QVERIFY(store->fetchNewestFirst().isEmpty());
    }

    void closeTicksThenDismisses()
    {
        showHistory();
        // The string form of the signal is needed because dismissRequested is looked up by name on
        // an object known here only as an item.
        QSignalSpy dismissed(root(), SIGNAL(dismissRequested()));
        QuickTestSupport::click(item(QStringLiteral("closeButton")));
        QCOMPARE(dismissed.size(), 1);
        // Comparing the whole list checks both the kind and that it was played just once.
        QCOMPARE(haptics->played, QList<Haptics::Kind>{Haptics::Kind::Selection});
    }

    void detailShowsDateAndTwoBubbles()
    {
        // The time is given as local time, so 15:07 reads as 3:07 PM in whatever time zone the
        // test runs.
        add(QStringLiteral("What is a prime number?"),
            QStringLiteral("A **prime** has exactly two divisors."),
            QDateTime(QDate(2025, 3, 5), QTime(15, 7), Qt::LocalTime));
        showHistory();
        QQuickItem *detail = openRow(0);
        QVERIFY(detail);
        const QString date = QuickTestSupport::findItem(detail, QStringLiteral("dateLine"))
                                 ->property("text")
                                 .toString();
        // The character before PM is an ordinary space or the narrow no-break space U+202F,
        // depending on the locale data in use, so both are accepted.
        QVERIFY2(QRegularExpression(QStringLiteral("^March 5, 2025 at 3:07[ \u202F]PM$"))
                     .match(date)
                     .hasMatch(),
                 qPrintable(date));
        const QList<QQuickItem *> shown = bubbles(detail);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(messageText(shown[0]), QStringLiteral("What is a prime number?"));
        QVERIFY(!shown[0]->property("isResponse").toBool());
        QCOMPARE(messageText(shown[1]), QStringLiteral("A **prime** has exactly two divisors."));
        QVERIFY(shown[1]->property("isResponse").toBool());
        QVERIFY(shown[0]->y() < shown[1]->y());
        // Only the answer has the Options button; nobody can retry from history.
        QVERIFY(!buttonTitled(shown[0], QStringLiteral("Options")));
        QVERIFY(buttonTitled(shown[1], QStringLiteral("Options")));
        QVERIFY(!shown[1]->property("canRetry").toBool());
        // Appearing again does not add bubbles.
        auto *vm = detail->property("vm").value<HistoryDetailVM *>();
        // Building the conversation again must replace the bubbles: the count stays at 2 and does
        // not become 4.
        vm->rebuildConversation();
        QCOMPARE(vm->chatBubbles()->count(), 2);
    }

    // The detail of any record of a conversation shows the whole conversation, oldest
    // first; Continue (named, reached with Tab) asks for it by its first record's id. A
    // record of no conversation shows alone; one without an id cannot be continued.
    void detailShowsTheWholeConversationAndContinues_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("shown");
        // Three records give six texts, each question followed by its answer. The test compares
        // the whole list, so order, completeness and the absence of the unrelated record are
        // checked at once.
        const QStringList conversation{"Solve 2x = 8", "x = 4",           "Why?",
                                       "Divide by 2.", "Give me a hint.", "Undo the times 2."};
        // Rows newest first: the hint, the unrelated one, why, the first question.
        QTest::newRow("its last record") << 0 << conversation;
        QTest::newRow("its first record") << 3 << conversation;
        QTest::newRow("a record alone") << 1 << QStringList{"Unrelated", "Alone."};
    }

    void detailShowsTheWholeConversationAndContinues()
    {
        QFETCH(int, row);
        QFETCH(QStringList, shown);
        // The first record carries no conversation id. The later ones refer to its own id, so it
        // has to be inserted first and counts as part of the conversation through that id.
        const OVQuestion first =
            add(QStringLiteral("Solve 2x = 8"), QStringLiteral("x = 4"), minutesAgo(40));
        for (const auto &[prompt, response, minutes] :
             {std::tuple{"Why?", "Divide by 2.", 30}, std::tuple{"Unrelated", "Alone.", 20},
              std::tuple{"Give me a hint.", "Undo the times 2.", 10}}) {
            OVQuestion question =
                OVQuestion::make(QString::fromUtf8(prompt), QString::fromUtf8(response));
            // The times are set by hand so that the unrelated record falls between two of the
            // conversation. Ages of 10, 20, 30 and 40 minutes give rows 0 to 3.
            question.createdAt = minutesAgo(minutes);
            if (QString::fromUtf8(prompt) != QStringLiteral("Unrelated"))
                question.conversationId = first.id;
            QVERIFY(store->insert(question));
        }
        showHistory();
        QSignalSpy continued(root(), SIGNAL(continueRequested(QString)));
        QQuickItem *detail = openRow(row);
        QVERIFY(detail);
        QStringList texts;
        for (QQuickItem *bubble : bubbles(detail))
            texts.append(messageText(bubble));
        QCOMPARE(texts, shown);

        QQuickItem *button = QuickTestSupport::findItem(detail, QStringLiteral("continueButton"));
        QVERIFY(button && button->isVisible());
        QCOMPARE(QuickTestSupport::accessibleName(button), QStringLiteral("Continue"));
        window->requestActivate();
        // Key presses and the active focus item depend on the window being active, so the test
        // waits for that before it moves the focus.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QuickTestSupport::findItem(detail, QStringLiteral("backButton"))
            ->forceActiveFocus(Qt::TabFocusReason);
        // Starts at the back button and tabs on until Continue has the focus. The limit of 10 ends
        // the loop if the button cannot be reached, and the comparison after it then fails.
        for (int i = 0; i < 10 && window->activeFocusItem() != button; ++i)
            QTest::keyClick(window.get(), Qt::Key_Tab);
        QCOMPARE(window->activeFocusItem(), button);
        QTest::keyClick(window.get(), Qt::Key_Space);
        QCOMPARE(continued.count(), 1);
        // Row 1 is the unrelated record, whose id is read from the detail itself. The other rows
        // must send the first record's id even when opened from the last one, and without the
        // braces QUuid adds by default.
        const QString expected =
            row == 1
                ? detail->property("vm").value<HistoryDetailVM *>()->record().value("id").toString()
                : first.id->toString(QUuid::WithoutBraces);
        QCOMPARE(continued.at(0).at(0).toString(), expected);
        // Guards against a match of two empty strings, which is possible for row 1, where the
        // expected value comes from the detail page.
        QVERIFY(!expected.isEmpty());
    }

    void aRecordWithoutAnIdCannotBeContinued()
    {
        // Built by hand and not with add(), which always sets an id.
        OVQuestion question;
        question.prompt = QStringLiteral("Old");
        question.response = QStringLiteral("Record");
        QVERIFY(store->insert(question));
        showHistory();
        QQuickItem *detail = openRow(0);
        QVERIFY(detail);
        QCOMPARE(bubbles(detail).size(), 2);
        QVERIFY(!QuickTestSupport::findItem(detail, QStringLiteral("continueButton"))->isVisible());
    }

    void missingFieldsShowDots()
    {
        // Each missing field has its own result: the date line stays empty, while question and
        // answer both become dots.
        add(std::nullopt, std::nullopt, std::nullopt);
        showHistory();
        QQuickItem *detail = openRow(0);
        QVERIFY(detail);
        QCOMPARE(QuickTestSupport::findItem(detail, QStringLiteral("dateLine"))
                     ->property("text")
                     .toString(),
                 QString());
        const QList<QQuickItem *> shown = bubbles(detail);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(messageText(shown[0]), QStringLiteral("..."));
        QCOMPARE(messageText(shown[1]), QStringLiteral("..."));
    }

    void speechIsSharedBetweenBubbles()
    {
        add(QStringLiteral("Say hello"), QStringLiteral("**Hello** there"), minutesAgo(1));
        showHistory();
        QQuickItem *detail = openRow(0);
        QVERIFY(detail);
        const QList<QQuickItem *> shown = bubbles(detail);
        QCOMPARE(shown.size(), 2);

        chooseFromBubble(shown[1], QStringLiteral("Speak"));
        QCOMPARE(speech->spoken.size(), 1);
        // What is spoken is the plain text, so the asterisks of "**Hello**" are gone.
        QCOMPARE(speech->spoken.first().text, QStringLiteral("Hello there"));
        // The answer was started, yet the question's bubble must report speaking too: both follow
        // the same speech state.
        QTRY_VERIFY(shown[0]->property("speaking").toBool());
        QCOMPARE(bubbleMenuSpeakTitle(shown[0]), QStringLiteral("Stop Speaking"));

        // The question's menu stops the answer's speech.
        chooseFromBubble(shown[0], QStringLiteral("Stop Speaking"));
        QTRY_VERIFY(!shown[1]->property("speaking").toBool());
        // One synthesizer for both bubbles, stopped once, and still a single text spoken: the
        // second choice stopped the speech and did not start another.
        QCOMPARE(speech->synthesizers.size(), 1);
        QCOMPARE(speech->lastSynthesizer()->stopCount, 1);
        QCOMPARE(speech->spoken.size(), 1);
    }

    void copyAndExport()
    {
        add(QStringLiteral("Copy me"), QStringLiteral("# Title\n\nSome *text*"), minutesAgo(1));
        showHistory();
        QQuickItem *detail = openRow(0);
        QVERIFY(detail);
        const QList<QQuickItem *> shown = bubbles(detail);
        chooseFromBubble(shown[1], QStringLiteral("Copy"));
        QVERIFY(pasteboard->contents);
        // The pasteboard gets the text without its Markdown marks, unlike the export below, which
        // writes them to the file.
        QVERIFY(!pasteboard->contents->contains(QLatin1Char('*')));
        QVERIFY(pasteboard->contents->contains(QStringLiteral("Some text")));

        auto *vm = detail->property("vm").value<HistoryDetailVM *>();
        // The format chosen last is the one written.
        vm->prepareExport(messageText(shown[1]), QStringLiteral("application/pdf"));
        vm->prepareExport(messageText(shown[1]), QStringLiteral("text/markdown"));
        QCOMPARE(vm->exportingFileType(), QStringLiteral("text/markdown"));
        const QUrl target = QUrl::fromLocalFile(dir.filePath(QStringLiteral("answer.md")));
        vm->completeExport(target);
        QVERIFY(!vm->fileExporterPresented());
        QCOMPARE(log.last(), QStringLiteral("Saved to ") + target.toString());
        QFile written(target.toLocalFile());
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().startsWith("# Title"));

        // A cancelled dialog only closes; an unwritable place logs the error.
        const int lines = int(log.size());
        vm->prepareExport(QStringLiteral("x"), QStringLiteral("text/plain"));
        vm->completeExport(QUrl());
        QCOMPARE(log.size(), lines);
        vm->prepareExport(QStringLiteral("x"), QStringLiteral("text/plain"));
        // The folders in this path do not exist, so the file cannot be opened for writing.
        vm->completeExport(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing/dir/x.txt"))));
        QCOMPARE(log.size(), lines + 1);
        QVERIFY(!log.last().startsWith(QStringLiteral("Saved to ")));
    }

    void deleteFromTitleMenuPops()
    {
        addThree();
        showHistory();
        // The title is noted before the row is opened, because after the deletion row 1 belongs to
        // another record.
        const QString opened = rowTitles().at(1);
        QQuickItem *detail = openRow(1);
        QVERIFY(detail);
        // Speech started here keeps going after the pop.
        chooseFromBubble(bubbles(detail)[1], QStringLiteral("Speak"));
        auto *bar = QuickTestSupport::findItem(detail, QStringLiteral("detailBar"));
        QVERIFY(bar);
        QCOMPARE(bar->property("title").toString(), QStringLiteral("Question"));
        QuickTestSupport::click(bar->property("titleItem").value<QQuickItem *>());
        QQuickItem *deleteItem = nullptr;
        QTRY_VERIFY((deleteItem = item(QStringLiteral("deleteQuestionItem"))) &&
                    deleteItem->isVisible());
        QTRY_COMPARE(deleteItem->opacity(), 1.0);
        QuickTestSupport::click(deleteItem);
        // Deleting from this menu asks for no confirmation, unlike the swipe action in the list.
        QVERIFY(!alert()->property("visible").toBool());
        QTRY_COMPARE(stack()->property("depth").toInt(), 1);
        QVERIFY(log.contains(QStringLiteral("\u2705 Deleted Question")));
        QVERIFY(!rowTitles().contains(opened));
        QCOMPARE(rowTitles().size(), 2);
        QCOMPARE(store->fetchNewestFirst().size(), 2);
        // The detail page is gone by now, so a stop triggered by its removal would be counted
        // here.
        QCOMPARE(speech->lastSynthesizer()->stopCount, 0);
    }

    void failedDeleteStays()
    {
        add(QStringLiteral("Stays"), QStringLiteral("Here"), minutesAgo(1));
        showHistory();
        QQuickItem *detail = openRow(0);
        QVERIFY(detail);
        auto *vm = detail->property("vm").value<HistoryDetailVM *>();
        // Another screen deleted the record meanwhile: nothing to delete, nothing popped.
        store->deleteQuestion(*store->fetch(model()->questionAt(0).objectId));
        QCOMPARE(vm->deleteQuestion(), false);
        QCOMPARE(stack()->property("depth").toInt(), 2);
        QVERIFY(!log.contains(QStringLiteral("\u2705 Deleted Question")));
    }

    // The list and the detail at a laptop's size, a large monitor's and a narrow window's:
    // rows, search field and bubbles no wider than the reading width and centred, and a
    // row still opens with a click wherever it has gone.
    void layoutAtEverySize_data()
    {
        QTest::addColumn<QSize>("size");
        // One data row for each size, named after it: 390 by 844 becomes "390x844", and the test
        // builds its screenshot name from the same numbers.
        for (const QSize size : QuickTestSupport::screenSizes)
            QTest::addRow("%dx%d", size.width(), size.height()) << size;
    }

    void layoutAtEverySize()
    {
        QFETCH(QSize, size);
        addThree();
        showHistory(size);
        // Layouts and list rows get their final geometry during polish, so positions measured
        // earlier could be out of date.
        QVERIFY(QQuickTest::qWaitForPolish(window.get()));
        const auto capsAndCentres = [&](QQuickItem *it, const QString &name) {
            QVERIFY2(it, qPrintable(name));
            const QRectF r = QuickTestSupport::sceneRect(it);
            // The half point allows for fractional widths. In a window 1920 wide the item may be
            // at most 720 wide with its centre between 959 and 961; in one 390 wide the last check
            // is the one that limits it.
            QVERIFY2(r.width() <= 720 + 0.5, qPrintable(name + QString::number(r.width())));
            QVERIFY2(qAbs(r.center().x() - size.width() / 2.0) <= 1, qPrintable(name));
            QVERIFY2(r.left() >= 0 && r.right() <= size.width(), qPrintable(name));
        };
        capsAndCentres(item(QStringLiteral("historyRow0")), QStringLiteral("row"));
        capsAndCentres(item(QStringLiteral("searchField")), QStringLiteral("search field"));
        QuickTestSupport::screenshot(
            window.get(),
            QStringLiteral("history_list_%1x%2").arg(size.width()).arg(size.height()));
        QQuickItem *detail = openRow(0);
        QVERIFY(detail);
        QVERIFY(QQuickTest::qWaitForPolish(window.get()));
        const QList<QQuickItem *> shown = bubbles(detail);
        QVERIFY(!shown.isEmpty());
        // The item holding the bubble is measured, since a bubble may sit to one side of it
        // without being misplaced.
        for (QQuickItem *bubble : shown)
            capsAndCentres(bubble->parentItem(), QStringLiteral("detail column"));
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
        addThree();
        // Five minutes old and so the newest of four records. Its long question also puts text of
        // several lines into the pictures.
        add(QStringLiteral("Why is the sky blue? Please explain it so that a twelve-year-old "
                           "understands it, with an everyday example and a short summary."),
            QStringLiteral("Sunlight is made of many colours. **Blue light** is scattered by the "
                           "tiny molecules of the air much more than red light, so blue comes to "
                           "us from every direction of the sky. That is called *Rayleigh "
                           "scattering*."),
            minutesAgo(5));
        showHistory();
        // The argument goes as a QVariant because the parameter of the QML function has no
        // declared type.
        QMetaObject::invokeMethod(root(), "setDark", Q_ARG(QVariant, dark));
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        QuickTestSupport::screenshot(window.get(), QStringLiteral("history_list") + suffix);
        search(QStringLiteral("explain"));
        // "Explain" occurs in the photosynthesis question and in the one about the sky. The latter
        // is newer, so row 0, opened below, is the long one.
        QTRY_COMPARE(model()->rowCount(), 2);
        const QImage list =
            QuickTestSupport::screenshot(window.get(), QStringLiteral("history_search") + suffix);
        QVERIFY(!list.isNull());
        QQuickItem *detail = openRow(0);
        QVERIFY(detail);
        const QImage shown =
            QuickTestSupport::screenshot(window.get(), QStringLiteral("history_detail") + suffix);
        QVERIFY(!shown.isNull());
        // A point in the middle, 4 pixels above the bottom edge, stands for the page background:
        // pure black in the dark theme and pure white in the light one.
        const QColor corner = shown.pixelColor(shown.width() / 2, shown.height() - 4);
        QCOMPARE(corner, dark ? QColor(0, 0, 0) : QColor(255, 255, 255));
        QMetaObject::invokeMethod(root(), "setDark", Q_ARG(QVariant, false));
    }
};

// Creates the application object and runs the private slots as tests. The generated moc file is
// included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestHistoryView)
#include "tst_historyview.moc"
