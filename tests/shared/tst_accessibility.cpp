// Every screen's controls are reachable by assistive technology and by keyboard: each
// screen of the table is shown offscreen, every visible interactive item (buttons, menu
// items, switches, sliders, text fields) must carry a non-empty accessible name, every
// alert or sheet the screen can open must announce itself (role Alert or Dialog with a
// name), and the keyboard reaches and activates the composer's actions.
#include "fakes/FakeAnalytics.h"
#include "fakes/FakeCameraPlatform.h"
#include "fakes/FakeCloudAccount.h"
#include "fakes/FakeHaptics.h"
#include "fakes/FakeMailComposer.h"
#include "fakes/FakeMirroringEvents.h"
#include "fakes/FakeNetworkPath.h"
#include "fakes/FakePasteboard.h"
#include "fakes/FakeSpeechEngine.h"
#include "fakes/FakeTextRecognitionEngine.h"
#include "fakes/FakeUrlOpener.h"
#include "fakes/QuickTestSupport.h"
#include "fakes/TestEnvironment.h"
#include "history/HistoryListModel.h"
#include "history/PersistenceController.h"
#include "intake/Camera.h"
#include "platform/PreferenceKeys.h"

#include <QAccessible>
#include <QQmlExtensionPlugin>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

// Loads QML snippets one at a time into a fresh engine and window and inspects the resulting item
// tree through Qt's accessibility interfaces, synthetic key presses and properties of the screen's
// view model. The table in screens() drives the two walks over controls and popups, while the
// composer tests drive a single screen step by step. Free helpers collect the items and judge
// them; the test class owns the fakes, the history store, the engine and the window. init() must
// have installed services and a store before show() runs, and cleanup() takes them down in
// reverse. The import links the static QML plugin that the snippets' `import Owlvana` line relies
// on.
Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

namespace {

// What a screen reader is told about an item.
QAccessibleInterface *accessibleOf(QObject *item)
{
    // Qt caches and owns the interface, so callers must not delete it. The result is null for an
    // object that has no accessible representation, and the two helpers below turn that into an
    // empty name or NoRole.
    return QAccessible::queryAccessibleInterface(item);
}

// Trimming makes a name of nothing but spaces count as empty, and an item without an interface
// gets an empty name too. unnamedControls() therefore reports both cases like a control that was
// never named.
QString accessibleName(QObject *item)
{
    QAccessibleInterface *interface = accessibleOf(item);
    return interface ? interface->text(QAccessible::Name).trimmed() : QString();
}

// NoRole stands for an item without an interface, so the role comparison in announcement() simply
// fails for it and needs no null check of its own.
QAccessible::Role accessibleRole(QObject *item)
{
    QAccessibleInterface *interface = accessibleOf(item);
    return interface ? interface->role() : QAccessible::NoRole;
}

// Something a student operates: a button of any kind (menu items, switches and swipe rows
// are buttons too), an editable text, a slider, a combo box or a spin box. Scroll bars
// follow the list they belong to and are not separate actions.
bool isInteractive(QQuickItem *item)
{
    // inherits() compares class names along the meta-object chain. This reaches Qt Quick's private
    // C++ classes without their headers and also matches QML types built on top of them.
    if (item->inherits("QQuickScrollBar") || item->inherits("QQuickScrollIndicator"))
        return false;
    if (item->inherits("QQuickAbstractButton") || item->inherits("QQuickSlider") ||
        item->inherits("QQuickRangeSlider") || item->inherits("QQuickComboBox") ||
        item->inherits("QQuickSpinBox") || item->inherits("QQuickDial"))
        return true;
    // Read-only text is display rather than input, so it needs no name here. Text fields and text
    // areas derive from these two classes and are covered by the same test.
    if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
        return !item->property("readOnly").toBool();
    return false;
}

// A readable path to an item for failure messages: object names or type names up the tree.
QString describe(QQuickItem *item)
{
    QStringList parts;
    // Climbs at most six levels and prepends each part, so the outermost ancestor is printed first
    // and the item itself last.
    for (QQuickItem *it = item; it && parts.size() < 6; it = it->parentItem()) {
        QString part = it->objectName();
        // QML gives its types generated class names with a suffix, such as
        // `SearchField_QMLTYPE_12`; cutting at the first underscore leaves `SearchField`. A plain
        // C++ name without an underscore passes through unchanged.
        if (part.isEmpty())
            part =
                QString::fromLatin1(it->metaObject()->className()).section(QLatin1Char('_'), 0, 0);
        parts.prepend(part);
    }
    // An item without a `text` property yields an invalid variant, which converts to an empty
    // string, and the suffix is then left out.
    const QString text = item->property("text").toString();
    return parts.join(QLatin1String(" > ")) +
           (text.isEmpty() ? QString() : QStringLiteral(" (text \"%1\")").arg(text));
}

// Depth-first walk that adds a parent before its children and appends to `found` without clearing
// it. Children of an interactive item are visited as well, so a control nested inside another is
// collected separately.
void collectInteractive(QQuickItem *item, QList<QQuickItem *> &found)
{
    // Returning here drops the whole subtree. The opacity needs its own test because isVisible()
    // stays true for a fully transparent item, although neither it nor its children are drawn.
    if (!item || !item->isVisible() || item->opacity() == 0.0)
        return;
    if (isInteractive(item))
        found.append(item);
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        collectInteractive(child, found);
}

// The unnamed controls under `root`, described.
QStringList unnamedControls(QQuickItem *root)
{
    // A null root or a hidden one leaves the list empty and so gives no complaints. Callers that
    // need proof of content must check for it separately, as everyControlHasAName() does with
    // countInteractive().
    QList<QQuickItem *> controls;
    collectInteractive(root, controls);
    QStringList unnamed;
    for (QQuickItem *control : std::as_const(controls)) {
        if (accessibleName(control).isEmpty())
            unnamed.append(describe(control));
    }
    return unnamed;
}

// Uses the same walk as unnamedControls(), so a count above zero means that function had something
// to judge.
int countInteractive(QQuickItem *root)
{
    QList<QQuickItem *> controls;
    collectInteractive(root, controls);
    return controls.size();
}

// The item under `root` (itself included) that announces an alert or a dialog by name.
QQuickItem *announcement(QQuickItem *root)
{
    // A hidden branch cannot announce anything, so it is skipped together with its children.
    if (!root || !root->isVisible())
        return nullptr;
    const QAccessible::Role role = accessibleRole(root);
    // A matching role without a name does not end the search: the walk goes on into the children,
    // where a named alert or dialog still counts.
    if ((role == QAccessible::AlertMessage || role == QAccessible::Dialog) &&
        !accessibleName(root).isEmpty())
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = announcement(child))
            return found;
    }
    return nullptr;
}

// Types `text` into the window's focused item, one key press per character.
void typeText(QWindow *window, const QString &text)
{
    // toLatin1() gives 0 for a character outside Latin-1, so the text passed in has to stay within
    // plain characters. The keys go to the window, which hands them to whichever item has the
    // focus; callers wait for that focus first.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// Goes from the content up to the item that holds it, so that a walk from there also covers
// siblings of the content and the holder's own role and name. Returns null when the popup has no
// content item.
QQuickItem *popupItem(QObject *popup)
{
    auto *content = popup->property("contentItem").value<QQuickItem *>();
    return content ? content->parentItem() : nullptr;
}

// Popups a screen declares: alerts, menus, share sheets. Presented screens (sheets with a
// `contentScreen` or `screen`) are screens of their own in the table.
QList<QObject *> popupsOf(QObject *root)
{
    // Searches the QObject tree rather than the visual one, because a popup is not an item and a
    // closed one shows nothing in the window.
    QList<QObject *> popups;
    const auto objects = root->findChildren<QObject *>();
    for (QObject *object : objects) {
        if (!object->inherits("QQuickPopup"))
            continue;
        // A popup with this property is left out by the mere presence of the property, whatever
        // its value.
        if (object->metaObject()->indexOfProperty("contentScreen") >= 0)
            continue;
        // Only popups of what is on screen (not of a screen a closed sheet would load).
        auto *parentItem = object->property("parent").value<QQuickItem *>();
        // The `parent` property is the item the popup is attached to, which may differ from its
        // QObject parent. A popup whose parent item is missing, outside a window or hidden is left
        // out.
        if (!parentItem || !parentItem->window() || !parentItem->isVisible())
            continue;
        popups.append(object);
    }
    return popups;
}

// One row of the screen table: `name` becomes the test row's tag, and `qml` is the body that
// show() puts after its import lines. `prepare` may be empty, so it must be tested before it is
// called.
struct Screen {
    const char *name;
    const char *qml;
    // Runs after the screen is shown, to bring optional controls on screen.
    std::function<void(QQuickWindow *, QQuickItem *)> prepare;
};

QQuickItem *itemNamed(QQuickWindow *window, const char *name)
{
    return QuickTestSupport::findItem(window->contentItem(), QLatin1String(name));
}

// Built on first use and kept for the whole run, so references into it stay valid. Rows are
// addressed by index, and a row added here is picked up by both data-driven tests without further
// changes.
const QList<Screen> &screens()
{
    static const QList<Screen> table{
        {"composer", "ManualQuestionView {}",
         [](QQuickWindow *, QQuickItem *root) {
             // A choice-style type with one option shows the Choices section and Edit.
             auto *model = root->property("vm").value<QObject *>();
             // A failed QVERIFY returns from this lambda only, not from the test function. That is
             // why the callers look at QTest::currentTestFailed() right after prepare().
             QVERIFY(model);
             // The view model is driven by name through the meta-object system. Called on its own
             // thread, the method runs before the next line, so the type is selected by the time
             // the option text is set and confirmed.
             QMetaObject::invokeMethod(model, "selectType", Q_ARG(int, 1));
             model->setProperty("question", QStringLiteral("Which city is the capital?"));
             model->setProperty("choiceText", QStringLiteral("Paris"));
             QMetaObject::invokeMethod(model, "confirmAddChoice");
         }},
        {"composer editing", "ManualQuestionView {}",
         [](QQuickWindow *window, QQuickItem *root) {
             auto *model = root->property("vm").value<QObject *>();
             QMetaObject::invokeMethod(model, "selectType", Q_ARG(int, 5));
             // An option has to exist before editing starts, because the wait below looks for an
             // option's delete button.
             model->setProperty("choiceText", QStringLiteral("Rome"));
             QMetaObject::invokeMethod(model, "confirmAddChoice");
             QQuickItem *edit = itemNamed(window, "editButton");
             QVERIFY(edit);
             // Invoking the signal by name emits it directly, so the button's handler runs without
             // a mouse event or a position on screen.
             QMetaObject::invokeMethod(edit, "clicked");
             // Editing mode shows its delete buttons with some delay; the wait keeps the walk from
             // starting before they can be collected.
             QTRY_VERIFY(itemNamed(window, "deleteChoiceButton")->isVisible());
         }},
        {"history list", "HistoryView {}", nullptr},
        {"history list empty search", "HistoryView {}",
         [](QQuickWindow *window, QQuickItem *) {
             QQuickItem *search = itemNamed(window, "searchField");
             QVERIFY(search);
             // init() stores a single question, about the capital of France, which does not
             // contain this phrase.
             search->setProperty("text", QStringLiteral("no such question"));
         }},
        {"history detail", "HistoryView {}",
         [](QQuickWindow *window, QQuickItem *root) {
             // This row comes from the question that init() stores; without it there would be
             // nothing to open.
             QQuickItem *row = itemNamed(window, "historyRow0");
             QVERIFY(row);
             QuickTestSupport::click(row);
             auto *stack = root->property("stack").value<QObject *>();
             QVERIFY(stack);
             // Depth 2 means the detail page lies on top of the list. Waiting for `busy` to clear
             // as well lets the push transition end, so the walk does not see a half-finished
             // change of page.
             QTRY_VERIFY(stack->property("depth").toInt() == 2 &&
                         !stack->property("busy").toBool());
         }},
        {"settings", "SettingsView {}", nullptr},
        {"support", "SupportView {}", nullptr},
        {"onboarding", "OnboardingView {}", nullptr},
        {"onboarding last page", "OnboardingView {}",
         [](QQuickWindow *, QQuickItem *root) {
             auto *onboarding = root->property("vm").value<QObject *>();
             QVERIFY(onboarding);
             const int pages = onboarding->property("pages").toList().size();
             // With a single page the last one would also be the first, and this row would repeat
             // the plain onboarding row. With three pages, for example, the selection below
             // becomes 2, as the index starts at 0.
             QVERIFY(pages > 1);
             onboarding->setProperty("selection", pages - 1);
         }},
        {"cloud account", "CloudAccountSheet {}", nullptr},
        {"model settings", "ModelSettingsView {}", nullptr},
        {"model settings server", "ModelSettingsView {}",
         [](QQuickWindow *, QQuickItem *root) {
             auto *model = root->property("vm").value<QObject *>();
             QVERIFY(model);
             model->setProperty("connectionKind", 1);
             // A private address over plain HTTP also shows the confirmation row.
             model->setProperty("serverAddress", QStringLiteral("http://192.168.1.5:8080/v1"));
         }},
        {"voices", "VoicesView {}", nullptr},
        {"recognition languages", "RecognitionLanguagesView {}", nullptr},
        {"shared controls", R"(
            Item {
                NavigationBar {
                    width: parent.width
                    title: "Title"
                    hasTitleMenu: true
                    CloseToolbarButton {}
                    AppToolbarButton { text: "Share"; symbol: "square.and.arrow.up" }
                    trailingItems: AppToolbarButton { text: "Submit"; symbol: "arrow.up.circle.fill" }
                }
                SearchField { y: 120; width: parent.width; text: "typed" }
                AbstractButtonRow { y: 180; width: parent.width; text: "Row" }
                AlertDialog { title: "Error"; message: "Something failed."; confirmText: "Try Again" }
                AppMenu {
                    SymbolMenuItem { text: "Copy"; symbol: "doc.on.doc" }
                    AppMenu {
                        title: "Export"
                        symbol: "arrow.up.doc"
                        SymbolMenuItem { text: "PDF"; symbol: "text.document" }
                    }
                }
                ShareSheet { sharedText: "Shared text" }
            })",
         nullptr},
    };
    return table;
}

} // namespace

// Fixture shared by the tests below. The fakes held as members live for the whole run, while the
// store, engine and window are replaced for each test row. Members are destroyed in reverse order
// of declaration: the window goes before its engine, and the store before the temporary directory
// with its file.
class TestAccessibility : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Incremented before use, so the first test row opens history-1.sqlite and the next
    // history-2.sqlite. No row sees questions left behind by an earlier one.
    int storeCounter = 0;
    std::unique_ptr<PersistenceController> store;
    // Kept as a member so that every installServices() call registers the same object, which
    // matters because Camera::shared() holds on to the platform it was first given.
    std::shared_ptr<FakeCameraPlatform> camera = std::make_shared<FakeCameraPlatform>();
    std::shared_ptr<FakeMirroringEvents> events = std::make_shared<FakeMirroringEvents>();
    std::shared_ptr<FakeNetworkPath> path = std::make_shared<FakeNetworkPath>();
    std::shared_ptr<FakeCloudAccount> account = std::make_shared<FakeCloudAccount>();
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;

    // Shows `qml` in a new window and returns the screen's root item, or null if the window is not
    // created, does not become active or has no child. The fixture keeps ownership, so the pointer
    // is valid until cleanup(). Call it once per test, since it replaces the engine before the
    // window.
    QQuickItem *show(const QByteArray &qml)
    {
        engine = std::make_unique<QQmlEngine>();
        QuickTestSupport::prepareEngine(*engine);
        // The imports come first because QML requires them ahead of the root object; table entries
        // therefore consist of the object alone.
        window = QuickTestSupport::show(*engine, "import QtQuick\nimport Owlvana\n" + qml);
        if (!window)
            return nullptr;
        // Items gain active focus only in an active window, and the keyboard tests depend on
        // hasActiveFocus() and activeFocusItem(). Waiting here turns a window that never activates
        // into a null result instead of puzzling failures later.
        window->requestActivate();
        if (!QTest::qWaitForWindowActive(window.get()))
            return nullptr;
        return window->contentItem()->childItems().value(0);
    }

    // Registers a fake for each service listed here. It is called after TestEnvironment::reset(),
    // once for the run and again before each test row. The first four fakes are the shared
    // members; the others are created anew, so state held in them does not carry over to the next
    // row.
    void installServices()
    {
        Services::install<CameraPlatform>(camera);
        Services::install<MirroringEvents>(events);
        Services::install<NetworkPath>(path);
        Services::install<CloudAccount>(account);
        Services::install<Haptics>(std::make_shared<FakeHaptics>());
        Services::install<Analytics>(std::make_shared<FakeAnalytics>());
        Services::install<Pasteboard>(std::make_shared<FakePasteboard>());
        Services::install<UrlOpener>(std::make_shared<FakeUrlOpener>());
        Services::install<MailComposer>(std::make_shared<FakeMailComposer>());
        auto speech = std::make_shared<FakeSpeechEngine>();
        // A fixed pair of voices in two languages, so the result does not depend on what the
        // machine has installed.
        speech->installed = {{QStringLiteral("fake:en-US:Samantha"), QStringLiteral("Samantha"),
                              QStringLiteral("en-US")},
                             {QStringLiteral("fake:fr-FR:Thomas"), QStringLiteral("Thomas"),
                              QStringLiteral("fr-FR")}};
        Services::install<SpeechEngine>(speech);
        auto recognition = std::make_shared<FakeTextRecognitionEngine>();
        recognition->installed = {QStringLiteral("eng"), QStringLiteral("fra")};
        // The default is one of the two installed languages, so the other one is installed without
        // being a default.
        recognition->defaults = {QStringLiteral("eng")};
        Services::install<TextRecognitionEngine>(recognition);
    }

private Q_SLOTS:
    // Runs once, before the first init(). The services must be registered before Camera::shared()
    // is first called, since that call settles which platform the camera uses.
    void initTestCase()
    {
        // What an assistive technology switches on: controls then publish their titles.
        QAccessible::setActive(true);
        TestEnvironment::reset();
        installServices();
        Camera::shared(); // keeps the fake camera platform for the whole run
        // Fixes the locale of default-constructed QLocale objects, so text formatted through them
        // does not vary with the machine's settings.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Runs before each test and each data row. The order matters: preferences and services are
    // reset first, then a store with one question is built, and only then is it made the default
    // that history screens read.
    void init()
    {
        auto preferences = TestEnvironment::reset();
        preferences->registerDefaults({{PreferenceKeys::hapticFeedback, true}});
        installServices();
        store = std::make_unique<PersistenceController>(
            dir.filePath(QStringLiteral("history-%1.sqlite").arg(++storeCounter)));
        OVQuestion question;
        question.id = QUuid::createUuid();
        question.createdAt = QDateTime::currentDateTimeUtc();
        question.prompt = QStringLiteral("What is the capital of France?");
        question.response = QStringLiteral("The capital of France is **Paris**.");
        // QVERIFY returns from init() on failure, so a store that could not take the question
        // never becomes the default.
        QVERIFY(store->insert(question));
        // A raw pointer is handed over and the fixture remains the owner; cleanup() has to
        // withdraw it before the store is deleted.
        HistoryListModel::setDefaultStore(store.get());
    }

    // Runs after each row, also after a failed one. The window goes first because its items depend
    // on the engine, then the engine. The default store is cleared before the store itself is
    // destroyed, so the model is not left with a dangling pointer.
    void cleanup()
    {
        window.reset();
        engine.reset();
        HistoryListModel::setDefaultStore(nullptr);
        store.reset();
    }

    void everyControlHasAName_data()
    {
        // The row carries an index instead of the Screen itself, which holds a std::function and
        // is not registered as a type that test data can transport.
        QTest::addColumn<int>("screen");
        for (int i = 0; i < screens().size(); ++i)
            QTest::newRow(screens().at(i).name) << i;
    }

    void everyControlHasAName()
    {
        QFETCH(int, screen);
        const Screen &entry = screens().at(screen);
        QQuickItem *root = show(entry.qml);
        QVERIFY(root);
        // An entry with a null `prepare` holds an empty function, and calling that would throw.
        if (entry.prepare) {
            entry.prepare(window.get(), root);
            if (QTest::currentTestFailed())
                return;
        }
        QTest::qWait(50); // let transitions and lazily built rows settle

        // Guards against an empty success: a screen that failed to fill would have no controls,
        // hence no unnamed ones, and the check below would pass.
        QVERIFY2(countInteractive(window->contentItem()) > 0, "the screen shows no controls");
        const QStringList unnamed = unnamedControls(window->contentItem());
        QVERIFY2(unnamed.isEmpty(),
                 qPrintable(QStringLiteral("controls without an accessible name:\n  ") +
                            unnamed.join(QLatin1String("\n  "))));
    }

    // Every presented screen hands its view model to tests and owners as `vm` and asks to go
    // with dismissRequested(), which its presenter (Sheet, SettingsSheet) listens for.
    void everyScreenFollowsTheContract_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<bool>("hasViewModel");
        QTest::newRow("composer") << QByteArray("ManualQuestionView {}") << true;
        QTest::newRow("history") << QByteArray("HistoryView {}") << true;
        QTest::newRow("settings") << QByteArray("SettingsView {}") << true;
        QTest::newRow("support") << QByteArray("SupportView {}") << true;
        QTest::newRow("onboarding") << QByteArray("OnboardingView {}") << true;
        QTest::newRow("cloud account") << QByteArray("CloudAccountSheet {}") << true;
        QTest::newRow("model settings") << QByteArray("ModelSettingsView {}") << true;
        QTest::newRow("voices") << QByteArray("VoicesView {}") << true;
        QTest::newRow("recognition languages") << QByteArray("RecognitionLanguagesView {}") << true;
        // The one row that expects no `vm`: it must still offer the dismissal signal, but exposing
        // a view model would fail the comparison.
        QTest::newRow("keyboard shortcuts") << QByteArray("KeyboardShortcutsView {}") << false;
    }

    void everyScreenFollowsTheContract()
    {
        QFETCH(QByteArray, qml);
        QFETCH(bool, hasViewModel);
        QQuickItem *root = show(qml);
        QVERIFY(root);
        // The lookup uses the full signature, so a signal of this name that takes arguments does
        // not count.
        QVERIFY(root->metaObject()->indexOfSignal("dismissRequested()") >= 0);
        // Compares both ways: a missing `vm` fails where one is expected, and an unexpected one
        // fails where none is.
        QCOMPARE(root->metaObject()->indexOfProperty("vm") >= 0, hasViewModel);
        if (hasViewModel)
            QVERIFY(root->property("vm").value<QObject *>());
        // These other names for the view model must not appear as properties, so that `vm` stays
        // the single way to reach it. The offending name is printed as the failure message.
        for (const char *other : {"model", "viewModel", "session"})
            QVERIFY2(root->metaObject()->indexOfProperty(other) < 0, other);
    }

    // Every alert, menu and share sheet the screen declares: opened, its controls are named,
    // and an alert or sheet announces itself by role and name.
    void everyPopupIsAnnouncedAndNamed_data() { everyControlHasAName_data(); }

    void everyPopupIsAnnouncedAndNamed()
    {
        QFETCH(int, screen);
        const Screen &entry = screens().at(screen);
        QQuickItem *root = show(entry.qml);
        QVERIFY(root);
        if (entry.prepare) {
            entry.prepare(window.get(), root);
            if (QTest::currentTestFailed())
                return;
        }
        // The list is taken before any popup opens, so popups created during the loop are not part
        // of it.
        const QList<QObject *> popups = popupsOf(window.get());
        QStringList problems;
        // Problems are gathered instead of failing at once, so one run reports the findings for
        // all popups of the screen.
        for (QObject *popup : popups) {
            const QString name = popup->objectName().isEmpty()
                                     ? QString::fromLatin1(popup->metaObject()->className())
                                     : popup->objectName();
            if (popup->property("visible").toBool())
                continue; // already on screen: covered by the walk of the window
            QMetaObject::invokeMethod(popup, "open");
            // `opened` turns true only when the enter transition has finished, unlike `visible`,
            // which is set at its start. A popup that does not get there in time is noted and
            // skipped.
            if (!QTest::qWaitFor([popup] { return popup->property("opened").toBool(); })) {
                problems.append(name + QStringLiteral(": does not open"));
                continue;
            }
            // If the popup has no content this is null: unnamedControls() then finds nothing, but
            // announcement() returns null too, so anything other than a menu is still reported.
            QQuickItem *item = popupItem(popup);
            for (const QString &control : unnamedControls(item))
                problems.append(name + QStringLiteral(": unnamed ") + control);
            // Menus are excused from the role check only; their items went through the name check
            // above like other controls.
            if (!popup->inherits("QQuickMenu") && !announcement(item))
                problems.append(name + QStringLiteral(": no Alert or Dialog role with a name"));
            // Closes the popup and waits until it has gone, so that the next one opens without
            // this one still on screen.
            QMetaObject::invokeMethod(popup, "close");
            QTest::qWaitFor([popup] { return !popup->property("visible").toBool(); });
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // Tab walks the composer's actions in order; Space and Enter press the focused button;
    // Escape closes the composer the way Close does.
    void keyboardReachesTheComposersActions()
    {
        QQuickItem *root = show("ManualQuestionView {}");
        QVERIFY(root);
        auto *model = root->property("vm").value<QObject *>();
        QVERIFY(model);
        QQuickItem *field = itemNamed(window.get(), "questionField");
        QVERIFY(field);
        // The composer focuses its question field by itself; typing before that has happened would
        // send the letters elsewhere.
        QTRY_VERIFY(field->hasActiveFocus());
        typeText(window.get(), QStringLiteral("Why is the sky blue"));
        QCOMPARE(model->property("question").toString(), QStringLiteral("Why is the sky blue"));

        // Tab leaves the question field (no tab character is typed) and visits every action.
        QSet<QString> reached;
        QStringList order;
        // The limit of 20 ends the loop if the focus never returns to the question field, for
        // example when it is caught between two controls.
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(window.get(), Qt::Key_Tab);
            QQuickItem *focused = window->activeFocusItem();
            QVERIFY(focused);
            // Object names are preferred because the list below uses them; the accessible name
            // still identifies an unnamed object in the failure message.
            const QString name =
                focused->objectName().isEmpty() ? accessibleName(focused) : focused->objectName();
            order.append(name);
            reached.insert(name);
            // The break comes after the insert, so `questionField` is in the set only if Tab led
            // back to it. Its place in the list below thus proves that the focus goes full circle.
            if (focused == field)
                break;
        }
        QCOMPARE(model->property("question").toString(), QStringLiteral("Why is the sky blue"));
        // Tests membership only: extra stops are allowed, and the recorded order serves the
        // failure message.
        for (const char *action : {"closeButton", "submitButton", "typeChip0", "typeChip1",
                                   "typeChip6", "addMenuButton", "questionField"}) {
            QVERIFY2(reached.contains(QLatin1String(action)),
                     qPrintable(QStringLiteral("Tab never reaches %1; order: %2")
                                    .arg(QLatin1String(action), order.join(QLatin1String(", ")))));
        }

        // Space on a chip selects its type; Enter on another chip too.
        QQuickItem *chip = itemNamed(window.get(), "typeChip4");
        // The reason makes this count as focus gained by keyboard, as if Tab had brought it here.
        chip->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window.get(), Qt::Key_Space);
        QCOMPARE(model->property("questionType").toInt(), 4);
        itemNamed(window.get(), "typeChip2")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window.get(), Qt::Key_Return);
        // A different chip from the one before, so the change from 4 to 2 can only come from the
        // Enter key.
        QCOMPARE(model->property("questionType").toInt(), 2);

        // Enter on Submit hands over the composed prompt.
        QSignalSpy dismissed(root, SIGNAL(dismissRequested()));
        itemNamed(window.get(), "submitButton")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window.get(), Qt::Key_Return);
        QCOMPARE(dismissed.size(), 1);
        // Type 2 is still selected from the step above and sets the opening words; the typed
        // question follows them. With type 3, pressActionActivatesTheComposersButtons() gets the
        // essay wording instead.
        QCOMPARE(model->property("manualQuestionPrompt").toString(),
                 QStringLiteral("Write a short answer for this question: Why is the sky blue"));
    }

    // A screen reader's "press" works like a click: on a type chip, the add menu button and
    // Submit.
    void pressActionActivatesTheComposersButtons()
    {
        QQuickItem *root = show("ManualQuestionView {}");
        QVERIFY(root);
        auto *model = root->property("vm").value<QObject *>();
        // Goes through the action interface, as assistive technology does, without mouse or key
        // events. The QVERIFY calls leave only the lambda, but they still mark the running test as
        // failed.
        const auto press = [](QQuickItem *item) {
            QVERIFY(item);
            QAccessibleInterface *interface = accessibleOf(item);
            QVERIFY(interface && interface->actionInterface());
            // Checked first because doAction() reports nothing back: an unsupported action would
            // pass silently here and show up only as a wrong value later.
            QVERIFY(interface->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::pressAction()));
            interface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        };
        press(itemNamed(window.get(), "typeChip3"));
        QCOMPARE(model->property("questionType").toInt(), 3);
        press(itemNamed(window.get(), "addMenuButton"));
        auto *menu = QuickTestSupport::find<QObject>(window.get(), QStringLiteral("addMenu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        QMetaObject::invokeMethod(menu, "close");
        // The menu has to be gone before Submit is pressed, so that the press meets the composer
        // uncovered.
        QTRY_VERIFY(!menu->property("visible").toBool());
        model->setProperty("question", QStringLiteral("Gravity"));
        QSignalSpy dismissed(root, SIGNAL(dismissRequested()));
        press(itemNamed(window.get(), "submitButton"));
        QCOMPARE(dismissed.size(), 1);
        // Type 3, chosen by the first press, gives the essay wording, and the question set above
        // completes it.
        QCOMPARE(model->property("manualQuestionPrompt").toString(),
                 QStringLiteral("Write an essay for this question: Gravity"));
    }

    void escapeClosesTheComposerLikeClose()
    {
        QQuickItem *root = show("ManualQuestionView {}");
        QVERIFY(root);
        auto *model = root->property("vm").value<QObject *>();
        QVERIFY(model);
        QSignalSpy dismissed(root, SIGNAL(dismissRequested()));
        QTRY_VERIFY(itemNamed(window.get(), "questionField")->hasActiveFocus());
        // With a question typed in, the composer has something it could submit, so the empty
        // prompt below shows that Escape discards the draft.
        typeText(window.get(), QStringLiteral("Draft"));
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QCOMPARE(dismissed.size(), 1);
        QCOMPARE(model->property("manualQuestionPrompt").toString(), QString());
    }

    // A screen reader hears what a sighted user sees: the empty composer's Submit is
    // disabled (and can't take the focus), then enabled once there is a question; while the
    // add-option alert is up, the composer behind it is out of reach, the alert's own buttons
    // are not.
    void disabledAndCoveredControlsAreReportedSo()
    {
        QQuickItem *root = show("ManualQuestionView {}");
        QVERIFY(root);
        auto *model = root->property("vm").value<QObject *>();
        // Reads the state anew on each call, as the flags change during the test. A missing item
        // gives a state with no flag set, so only a check for a set flag also proves that the item
        // exists.
        const auto stateOf = [](const char *name, QQuickWindow *in) {
            QQuickItem *item = itemNamed(in, name);
            QAccessibleInterface *interface = item ? accessibleOf(item) : nullptr;
            return interface ? interface->state() : QAccessible::State();
        };
        QVERIFY(stateOf("submitButton", window.get()).disabled);
        QVERIFY(!stateOf("submitButton", window.get()).focusable);
        model->setProperty("question", QStringLiteral("Why is the sky blue"));
        QVERIFY(!stateOf("submitButton", window.get()).disabled);
        QVERIFY(stateOf("submitButton", window.get()).focusable);

        QMetaObject::invokeMethod(model, "selectType", Q_ARG(int, 1));
        QTRY_VERIFY(itemNamed(window.get(), "addChoiceButton")->width() > 0);
        // The starting point for the checks below: the button is reported as visible before the
        // alert opens, so the later `invisible` flag is due to the alert.
        QVERIFY(!stateOf("addChoiceButton", window.get()).invisible);
        auto *alert =
            QuickTestSupport::find<QObject>(window.get(), QStringLiteral("addChoiceAlert"));
        QVERIFY(alert);
        QMetaObject::invokeMethod(alert, "open");
        QTRY_VERIFY(alert->property("opened").toBool());
        for (const char *behind : {"addChoiceButton", "submitButton", "typeChip3"})
            QVERIFY2(stateOf(behind, window.get()).invisible, behind);
        QVERIFY(!stateOf("optionField", window.get()).invisible);
        QQuickItem *cancel =
            QuickTestSupport::findAccessible(window.get(), QStringLiteral("Cancel"));
        QVERIFY(cancel);
        QVERIFY(!accessibleOf(cancel)->state().invisible);

        QMetaObject::invokeMethod(alert, "cancel");
        QTRY_VERIFY(!alert->property("visible").toBool());
        // The same three controls must come back within reach once the alert has closed, so the
        // covering is not left in place.
        for (const char *behind : {"addChoiceButton", "submitButton", "typeChip3"})
            QVERIFY2(!stateOf(behind, window.get()).invisible, behind);
    }

    // The add-option alert: Escape is its Cancel, Enter in its field its Add Choice.
    void escapeCancelsTheAddChoiceAlert()
    {
        QQuickItem *root = show("ManualQuestionView {}");
        QVERIFY(root);
        auto *model = root->property("vm").value<QObject *>();
        QMetaObject::invokeMethod(model, "selectType", Q_ARG(int, 1));
        QQuickItem *add = itemNamed(window.get(), "addChoiceButton");
        QVERIFY(add);
        // Opens the alert by keyboard from its button, rather than by calling open(), so the route
        // a keyboard user takes is tested as well.
        add->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window.get(), Qt::Key_Space);
        auto *alert =
            QuickTestSupport::find<QObject>(window.get(), QStringLiteral("addChoiceAlert"));
        QVERIFY(alert);
        QTRY_VERIFY(alert->property("opened").toBool());
        QTRY_VERIFY(itemNamed(window.get(), "optionField")->hasActiveFocus());
        // Created before Escape is pressed, so that it would record the composer being dismissed
        // along with the alert.
        QSignalSpy dismissed(root, SIGNAL(dismissRequested()));
        typeText(window.get(), QStringLiteral("Berlin"));
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!alert->property("visible").toBool());
        QCOMPARE(model->property("choiceCount").toInt(), 0);
        // The typed text must be gone too, or it would still be in the field when the alert is
        // opened again.
        QCOMPARE(model->property("choiceText").toString(), QString());
        QCOMPARE(dismissed.size(), 0); // Escape closed the alert, not the composer

        // Opened again, Enter in the field adds the option.
        add->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window.get(), Qt::Key_Return);
        QTRY_VERIFY(alert->property("opened").toBool());
        QTRY_VERIFY(itemNamed(window.get(), "optionField")->hasActiveFocus());
        typeText(window.get(), QStringLiteral("Berlin"));
        QTest::keyClick(window.get(), Qt::Key_Return);
        QTRY_VERIFY(!alert->property("visible").toBool());
        // One option, not two: the cancelled attempt added nothing, and the second entry was
        // confirmed once.
        QCOMPARE(model->property("choiceCount").toInt(), 1);
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
