/*
 * Drives the answer screen's QML in a real window against fake services and a local fake model
 * server, and compares what is drawn with what the session, the server's request list and the
 * store hold. Replies are queued on the server before the question that consumes them is sent, and
 * a service swapped for one test is installed before open(), which loads the screen and hands it
 * the store. Tests then act through clicks, keys, accessibility actions or direct calls on the
 * session and provider. Streaming, saving and layout finish on later turns of the event loop, so
 * results are awaited with the QTRY macros before exact comparisons. Fixtures are rebuilt for each
 * test and row, and cleanup() takes the screen down before the objects it uses.
 */
#include "conversation/AnswerVM.h"
#include "conversation/ChatProvider.h"
#include "fakes/FakeAiClient.h"
#include "fakes/FakeAnalytics.h"
#include "fakes/FakeHaptics.h"
#include "fakes/FakeModelServer.h"
#include "fakes/FakePasteboard.h"
#include "fakes/FakeSpeechEngine.h"
#include "fakes/FakeStoreReview.h"
#include "fakes/FakeTextRecognitionEngine.h"
#include "fakes/FakeUrlOpener.h"
#include "fakes/QuickTestSupport.h"
#include "fakes/TestEnvironment.h"
#include "history/PersistenceController.h"
#include "platform/ConsoleLog.h"
#include "shared/TutoringMode.h"

#include <QAccessible>
#include <QClipboard>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlExpression>
#include <QQmlExtensionPlugin>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

// References the plugin class of the Owlvana QML module, so that a statically linked plugin is
// kept by the linker and registered with Qt before an engine imports the module.
Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

namespace {

// An answer with every kind of block a bubble draws.
const QString kRichAnswer =
    QStringLiteral("## Solving 2x + 3 = 11\n\n"
                   "To find **x**, undo each operation in reverse order:\n\n"
                   "1. Subtract 3 from both sides: `2x = 8`\n"
                   "2. Divide both sides by 2: **x = 4**\n"
                   "3. Check it: 2 · 4 + 3 = 11\n\n"
                   "| Step | Equation | Operation |\n"
                   "|---|---|---|\n"
                   "| 1 | 2x + 3 = 11 | start |\n"
                   "| 2 | 2x = 8 | subtract 3 |\n"
                   "| 3 | x = 4 | divide by 2 |\n\n"
                   "You can check it in Python:\n\n"
                   "```python\n"
                   "x = 4\n"
                   "print(2 * x + 3 == 11)  # True\n"
                   "```\n\n"
                   "More on [linear equations](https://en.wikipedia.org/wiki/Linear_equation).");

// The text cut into pieces of `size` characters, as a model streams it.
QStringList pieces(const QString &text, int size)
{
    QStringList result;
    // mid() shortens the last piece when the text does not divide evenly: "abcde" with size 2
    // gives "ab", "cd", "e". Empty text gives an empty list. The size must be positive, or the
    // loop would not advance. Joining the pieces gives the text back, which lets tests compare the
    // whole answer afterwards.
    for (qsizetype i = 0; i < text.size(); i += size)
        result.append(text.mid(i, size));
    return result;
}

// A Responses stream that stops after its text pieces and keeps the connection open: the
// answer is loading until the test stops it.
FakeModelServer::Reply openEndedStream(const QStringList &deltas)
{
    // Starts from a complete stream and cuts off its tail, so the events before the cut are the
    // same as in an answer that ends. Two deltas leave 9 + 2 = 11 chunks; an empty list leaves the
    // nine opening events, a request under way with no text yet. This counts on one chunk per
    // delta, and the 9 has to change with the number of opening events the fake sends.
    FakeModelServer::Reply reply = FakeModelServer::responsesStream(deltas);
    // Nine events open the stream before the first text piece.
    reply.chunks.resize(9 + deltas.size());
    reply.neverEnd = true;
    return reply;
}

// Runs a QML expression in the context the object belongs to, so names such as Theme resolve as
// they do in the screen's own file. A failing expression is logged as a warning and does not end
// the test; its result is whatever evaluate() returned.
QVariant evaluate(QObject *scope, const QString &expression)
{
    QQmlExpression expr(qmlContext(scope), scope, expression);
    const QVariant result = expr.evaluate();
    if (expr.hasError())
        qWarning().noquote() << expr.error().toString();
    return result;
}

// Matches by class name through the meta-object, since the Controls base class has no public C++
// header. Menu items and tool buttons derive from it and count as buttons too. A bubble's body
// does not, although its accessible role is Button, so it stays out of the lists of button names.
bool isButton(const QQuickItem *item)
{
    return item->inherits("QQuickAbstractButton");
}

// Every visible item under `root`, depth first.
void visibleItems(QQuickItem *root, QList<QQuickItem *> &found)
{
    // isVisible() already takes the ancestors into account, so a hidden item ends the walk for its
    // whole subtree. A null root is accepted and adds nothing.
    if (!root || !root->isVisible())
        return;
    // The parent goes in before its children, and children follow in childItems() order, not by
    // their place on screen. Tests that compare lists of button names depend on this order.
    found.append(root);
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        visibleItems(child, found);
}

// Clicks the centre of `item` with the right mouse button (the context menu's click).
void rightClick(QQuickItem *item)
{
    // The centre is worked out in the item's own coordinates and mapped to the scene, so nesting
    // and scrolling are accounted for. The position is read once: the item must be in a window and
    // at rest, or the click lands where it used to be. That is why tests wait for scrolling to
    // stop first.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::RightButton, Qt::NoModifier, centre.toPoint());
}

// An object without an accessibility interface gives an empty name, so a comparison with the
// expected title fails with a readable message instead of dereferencing null.
QString accessibleName(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// NoRole stands for an object without an interface, which keeps that case apart from the Button,
// StaticText and AlertMessage roles the tests expect.
QAccessible::Role accessibleRole(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->role() : QAccessible::NoRole;
}

// The titles of the visible items of an open menu.
QStringList menuTitles(QObject *menu)
{
    // The menu is reached through its meta-object, so no private Controls header is needed. Hidden
    // entries and entries that are not menu items, such as separators, are left out. A position in
    // this list can therefore differ from the index itemAt() takes: "Share" is the third title of
    // a bubble's menu, yet it is fetched with itemAt(3).
    QStringList titles;
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
        if (item && item->isVisible() && item->inherits("QQuickMenuItem"))
            titles.append(item->property("text").toString());
    }
    return titles;
}

} // namespace

// The answer screen as the student sees it (offscreen): title, send button, bubbles and
// their menus, progress indicators, alerts, keyboard and accessibility, and the whole road
// of a composed question to a saved record.
class TestAnswerView : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Replies are consumed from its queue in the order they were added. When nothing is queued it
    // still answers with a successful reply of its own, which several tests use when the wording
    // of the answer does not matter.
    std::unique_ptr<FakeModelServer> server;
    // The session is given a raw pointer to this object in open(), so it has to outlive the
    // screen. cleanup() resets it after the window for that reason.
    std::unique_ptr<PersistenceController> store;
    std::shared_ptr<MemoryPreferences> preferences;
    std::shared_ptr<FakeHaptics> haptics;
    std::shared_ptr<FakeAnalytics> analytics;
    std::shared_ptr<FakeTextRecognitionEngine> recognizer;
    std::shared_ptr<FakeSpeechEngine> speech;
    // Made anew by each open(). Items created by an engine need it while they live, so the window
    // that owns the screen goes first in cleanup().
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    // Not an owning pointer: open() makes the window the parent of the screen, so destroying the
    // window destroys it. It is null outside the span between open() and cleanup(), and the
    // accessors below dereference it without a check.
    QQuickItem *screen = nullptr;
    // The lines written through ConsoleLog during the current test, in order, caught by the sink
    // that init() sets.
    QStringList log;

    // Read from the screen's property at each call, so no test keeps a session pointer of its own
    // beyond the screen's life. Needs an open screen.
    AnswerVM *session() const { return screen->property("vm").value<AnswerVM *>(); }
    ChatProvider *provider() const
    {
        return screen->property("chatProvider").value<ChatProvider *>();
    }
    // Searches the whole window by object name. The default type suits things drawn as items;
    // menus, alerts and sheets are popups, which are not items, so those are looked up as QObject.
    // Names that recur in every bubble should go through inBubble() instead.
    template <class T = QQuickItem> T *item(const QString &name) const
    {
        return QuickTestSupport::find<T>(window.get(), name);
    }
    // Bubbles are named by their place in the conversation: after one exchange bubble0 is the
    // question and bubble1 the answer. The list may create an item a little after the session's
    // model has grown, so tests wait for this to be non-null before using it.
    QQuickItem *bubble(int index) const { return item(QStringLiteral("bubble%1").arg(index)); }
    // The follow-up chips when they are shown (under the last answer), else null.
    QQuickItem *chips() const
    {
        QQuickItem *found = item(QStringLiteral("followUps"));
        return found && found->isVisible() ? found : nullptr;
    }
    // Object names such as bubbleBody and modeTag are the same in each bubble, so the search has
    // to start at one bubble; from the window it could find another bubble's part.
    QQuickItem *inBubble(int index, const QString &name) const
    {
        return QuickTestSupport::findItem(bubble(index), name);
    }
    // A bubble's menu, made the first time it opens; null before.
    QObject *menuOf(int index) const
    {
        // The menu is a popup and not part of the visual item tree, so it is found by QObject
        // ownership. The bubble itself must exist already, since it is dereferenced here.
        return bubble(index)->findChild<QObject *>(QStringLiteral("bubbleMenu"));
    }
    // A popup's "opened" turns true when its opening transition is over, so an entry clicked after
    // this is no longer moving. Closing is awaited on "visible" instead, which stays true until
    // the closing transition has finished.
    bool menuOpened(int index) const
    {
        QObject *menu = menuOf(index);
        return menu && menu->property("opened").toBool();
    }
    // The text items of a bubble's blocks, in order (each sits in a row of the column).
    static bool isTextItem(const QQuickItem *item)
    {
        // Accepts both the plain text item and the selectable one, so the block counts do not
        // depend on which of the two draws a block.
        return item->inherits("QQuickText") || item->inherits("QQuickTextEdit");
    }
    // Looks at the direct children of the column and one level below, no deeper. Blocks hidden
    // because they are off screen are still in the list: longAnswerDrawsWhatIsOnScreen() counts
    // all 80 and then asks which are visible. Labels nested deeper in a row are not counted as
    // blocks.
    static QList<QQuickItem *> blockTexts(QQuickItem *content)
    {
        QList<QQuickItem *> texts;
        for (QQuickItem *row : content->childItems()) {
            if (isTextItem(row))
                texts.append(row);
            for (QQuickItem *text : row->childItems()) {
                if (isTextItem(text))
                    texts.append(text);
            }
        }
        return texts;
    }

    // Opens the answer screen with what the home screen hands over.
    void open(const QString &manualQuestionPrompt = {}, const QImage &croppedImage = {},
              const QSize &size = QSize(390, 844))
    {
        engine = std::make_unique<QQmlEngine>();
        QuickTestSupport::prepareEngine(*engine);
        QQmlComponent component(engine.get(),
                                QUrl(QStringLiteral("qrc:/Owlvana/conversation/AnswerView.qml")));
        // The values are passed as initial properties, so they are set before the component
        // completes and the screen starts with them, as it does for a composed question that sends
        // itself. The image is added only when there is one, which leaves the property at its own
        // default otherwise.
        QVariantMap initial{{QStringLiteral("manualQuestionPrompt"), manualQuestionPrompt}};
        if (!croppedImage.isNull())
            initial.insert(QStringLiteral("croppedImage"), QVariant::fromValue(croppedImage));
        // The object comes back without a parent, so this code owns it until it is given to the
        // window below.
        QObject *object = component.createWithInitialProperties(initial);
        QVERIFY2(object, qPrintable(component.errorString()));
        screen = qobject_cast<QQuickItem *>(object);
        QVERIFY(screen);
        // Before the composed question's deferral has run.
        session()->setStore(store.get());
        window = std::make_unique<QQuickWindow>();
        // Two different parents are set: the parent item makes the screen part of the window's
        // scene, and the QObject parent makes the window delete it. Without the first nothing
        // would be drawn, without the second the screen would outlive its window.
        screen->setParentItem(window->contentItem());
        screen->setParent(window.get());
        screen->setSize(QSizeF(size));
        window->resize(size);
        window->show();
        // Mouse clicks, rendering and animations need a window that is actually exposed, so no
        // test goes on before that.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void setPrompt(const QString &text)
    {
        // Through the field, as typing does.
        auto *field = item(QStringLiteral("promptField"));
        QVERIFY(field);
        field->setProperty("text", text);
        // Checks that the text has reached the session synchronously. Tests click the send button
        // right after this call and would otherwise send the previous prompt.
        QCOMPARE(session()->prompt(), text);
    }

    // Sends the prompt with the send button and waits until the request has ended.
    void submit(const QString &text)
    {
        setPrompt(text);
        QuickTestSupport::click(item(QStringLiteral("sendButton")));
        // Waits for loading to begin before waiting for it to end. With the second wait alone, a
        // check made before the request had started would pass at once. The reply must be one that
        // ends: an open-ended stream would use up the ten seconds. The answer's bubble may still
        // be laid out after this returns.
        QTRY_VERIFY(session()->isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!session()->isLoading(), 10'000);
    }

    // Types `text` into the window's focused item, key by key.
    void typeText(const QString &text)
    {
        // Each character is sent as one key click converted to Latin-1, so this suits plain text
        // without characters beyond that set. The receiving field must already have the focus.
        // Line breaks are sent separately, with Shift and Return, because a bare Return sends the
        // prompt.
        for (const QChar c : text)
            QTest::keyClick(window.get(), c.toLatin1());
    }

    // Switches the appearance through the screen's own Theme, so it has to come after open(). It
    // changes the colours of a live screen, which also exercises the bindings.
    void setDark(bool dark)
    {
        evaluate(screen, QStringLiteral("Theme.dark = %1").arg(dark ? "true" : "false"));
    }

private Q_SLOTS:
    // No screen reader is attached during a test run, so accessibility is turned on by hand,
    // before the first screen is made. The checks of names, roles and press actions depend on it.
    void initTestCase() { QAccessible::setActive(true); }

    // Runs before every test function and every data row. The preferences are reset first, and the
    // services are installed before a test can call open(), so a screen never starts with a
    // service left from the previous row.
    void init()
    {
        preferences = TestEnvironment::reset();
        preferences->registerDefaults({{"hapticFeedback", true}});
        server = std::make_unique<FakeModelServer>();
        // The server has to be listening before its base URL is handed to the AI client in the
        // next step, so that the client gets an address that is being served.
        QVERIFY(server->listen());
        Services::install<AiClient>(std::make_shared<FakeAiClient>(server->baseUrl()));
        haptics = std::make_shared<FakeHaptics>();
        Services::install<Haptics>(haptics);
        analytics = std::make_shared<FakeAnalytics>();
        Services::install<Analytics>(analytics);
        Services::install<StoreReview>(std::make_shared<FakeStoreReview>());
        speech = std::make_shared<FakeSpeechEngine>();
        speech->autoStart = true;
        Services::install<SpeechEngine>(speech);
        Services::install<Pasteboard>(std::make_shared<FakePasteboard>());
        recognizer = std::make_shared<FakeTextRecognitionEngine>();
        Services::install<TextRecognitionEngine>(recognizer);
        // Each test function and data row gets a database file of its own, so counts such as
        // store->count() == 1 start from an empty store. The row "question and answer" of
        // titleFollowsTheConversation() uses
        // titleFollowsTheConversation-question_and_answer.sqlite; a test without rows has nothing
        // after the dash. The directory belongs to the test object and lasts for the whole run.
        store = std::make_unique<PersistenceController>(
            dir.filePath(QStringLiteral("%1-%2.sqlite")
                             .arg(QTest::currentTestFunction(),
                                  QString::fromUtf8(QTest::currentDataTag()).replace(' ', '_'))));
        log.clear();
        // The sink captures this object, so cleanup() replaces it with an empty one.
        ConsoleLog::setSink([this](const QString &line) { log.append(line); });
    }

    void cleanup()
    {
        // Closing the screen cancels a stream that is still open.
        window.reset();
        // The window has just deleted the screen, so the plain pointer is cleared before anything
        // can use it. The engine follows its items; the server and the store come after the
        // screen, which may still hold a connection to the one and a pointer to the other. The
        // services are cleared last.
        screen = nullptr;
        engine.reset();
        ConsoleLog::setSink({});
        server.reset();
        store.reset();
        Services::clear();
    }

    // A failed request leaves the question's bubble alone in the conversation, hence one bubble
    // and not two, but the title appears all the same: it follows the presence of bubbles, not of
    // an answer.
    void titleFollowsTheConversation_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("bubbles");
        QTest::addColumn<QString>("title");
        QTest::newRow("nothing asked") << QString() << 0 << 0 << QString();
        QTest::newRow("question whose request failed")
            << QStringLiteral("Why?") << 500 << 1 << QStringLiteral("AI Tutor");
        QTest::newRow("question and answer")
            << QStringLiteral("Why?") << 200 << 2 << QStringLiteral("AI Tutor");
    }

    void titleFollowsTheConversation()
    {
        QFETCH(QString, prompt);
        QFETCH(int, status);
        QFETCH(int, bubbles);
        QFETCH(QString, title);
        // An error is queued for any status other than 200. The 200 row queues nothing and gets
        // the server's own successful reply. The "nothing asked" row never sends a request, so
        // what is queued for it plays no part.
        if (status != 200)
            server->enqueue(FakeModelServer::status(status, "down"));
        open();
        auto *bar = item(QStringLiteral("answerBar"));
        QVERIFY(bar);
        QCOMPARE(bar->property("title").toString(), QString());
        QVERIFY(item(QStringLiteral("emptyView"))->isVisible());
        if (!prompt.isEmpty())
            submit(prompt);
        QCOMPARE(session()->chatBubbles()->count(), bubbles);
        QCOMPARE(bar->property("title").toString(), title);
        QCOMPARE(item(QStringLiteral("emptyView"))->isVisible(), bubbles == 0);
    }

    // The prompt counts as empty when nothing but blanks is left, so tabs and line breaks alone do
    // not enable the button, while blanks around real text do no harm.
    void sendButtonFollowsThePrompt_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("shown");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("spaces and line breaks") << QStringLiteral("  \n\t \n ") << false;
        QTest::newRow("one letter") << QStringLiteral("x") << true;
        QTest::newRow("text between blanks") << QStringLiteral("\n  What is 2 + 2?  ") << true;
    }

    void sendButtonFollowsThePrompt()
    {
        QFETCH(QString, prompt);
        QFETCH(bool, shown);
        open();
        setPrompt(prompt);
        auto *send = item(QStringLiteral("sendButton"));
        QVERIFY(send);
        QCOMPARE(send->isEnabled(), shown);
        QCOMPARE(send->property("filled").toBool(), shown);
        auto *background = send->property("background").value<QQuickItem *>();
        // The background of a disabled button is fully transparent, so the alpha value tells
        // whether a filled button is really drawn, apart from the "filled" property saying so.
        QCOMPARE(background->property("color").value<QColor>().alpha() > 0, shown);
        QCOMPARE(accessibleName(send), QStringLiteral("Submit"));

        QuickTestSupport::click(send);
        // The click is made in the disabled case too. The short wait gives a request started by
        // mistake time to show up as a bubble or on the server before both are checked to be
        // empty.
        if (!shown) {
            QTest::qWait(50);
            QCOMPARE(session()->chatBubbles()->count(), 0);
            QVERIFY(server->requests().isEmpty());
            return;
        }
        // The record is written at the end of the whole path, so once it exists the request count
        // is final: one click made exactly one request.
        QTRY_VERIFY_WITH_TIMEOUT(store->count() == 1, 10'000);
        QCOMPARE(server->requests().size(), 1);
    }

    void sendButtonStopsAStreamingAnswer()
    {
        server->enqueue(openEndedStream({"Partial ", "answer"}));
        open();
        setPrompt(QStringLiteral("Long question"));
        auto *send = item(QStringLiteral("sendButton"));
        QuickTestSupport::click(send);
        // The full partial text must have arrived before the button is used to stop, or the saved
        // answer could be shorter than the one compared below.
        QTRY_COMPARE(provider()->response(), QStringLiteral("Partial answer"));
        // Loading: the stop button, even with the field emptied meanwhile.
        setPrompt(QString());
        QVERIFY(send->isEnabled());
        QVERIFY(send->property("filled").toBool());
        QCOMPARE(accessibleName(send), QStringLiteral("Cancel"));
        QCOMPARE(item(QStringLiteral("promptField"))->property("placeholderText").toString(),
                 QStringLiteral("Generating a response"));

        QuickTestSupport::click(send);
        QTRY_VERIFY(!session()->isLoading());
        // Stopping keeps the text received so far as the answer, and the next step checks that it
        // is stored as a record like a finished one.
        QCOMPARE(session()->chatBubbles()->last()->text(), QStringLiteral("Partial answer"));
        QTRY_COMPARE(store->count(), 1);
        QCOMPARE(accessibleName(send), QStringLiteral("Submit"));
        // The field was emptied while the answer streamed, so when the button turns back into
        // "Submit" there is nothing to send and it is disabled. While loading it stayed enabled in
        // spite of the empty field.
        QVERIFY(!send->isEnabled());
        QCOMPARE(item(QStringLiteral("promptField"))->property("placeholderText").toString(),
                 QStringLiteral("Ask anything"));
    }

    void optionsAndRetryOnlyOnAnswers_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("menu");
        const QStringList common{"Speak", "Copy", "Share", "Export"};
        QTest::newRow("question") << 0 << common + QStringList{"Edit and Resend"};
        QTest::newRow("answer") << 1 << common + QStringList{"Retry", "Regenerate"};
    }

    void optionsAndRetryOnlyOnAnswers()
    {
        QFETCH(int, index);
        QFETCH(QStringList, menu);
        server->enqueue(FakeModelServer::responsesStream({"x = ", "4"}));
        // The replies are used in order: the first answers the submitted question, the second the
        // retry. The question row returns before any retry and leaves the second one untouched.
        server->enqueue(FakeModelServer::responsesStream({"x = 4, again"}));
        open();
        submit(QStringLiteral("Solve 2x = 8"));
        QTRY_VERIFY(bubble(index));
        // A retry while the answer still streams is refused like any second request; and
        // the menus open where the bubble is once the list has scrolled to the answer.
        QTRY_VERIFY(!session()->isLoading());
        auto *scrolling = item(QStringLiteral("conversation"))
                              ->findChild<QObject *>(QStringLiteral("scrollAnimation"));
        QVERIFY(scrolling);
        QTRY_VERIFY(!scrolling->property("running").toBool());
        const bool isAnswer = index == 1;
        auto *options = inBubble(index, QStringLiteral("optionsButton"));
        QVERIFY(options);
        QCOMPARE(options->isVisible(), isAnswer);

        // A left click is for selecting text; the right button opens the menu, and so does
        // the Menu key on the focused bubble.
        QVERIFY(!menuOf(index)); // made when it first opens
        // The menu is created on first use, so a null menuOf() after the left click and a short
        // wait shows that the click did not even begin to open it.
        QuickTestSupport::click(inBubble(index, QStringLiteral("bubbleBody")));
        QTest::qWait(100);
        QVERIFY(!menuOf(index));
        rightClick(inBubble(index, QStringLiteral("bubbleBody")));
        QTRY_VERIFY(menuOpened(index));
        QObject *bubbleMenu = menuOf(index);
        QCOMPARE(menuTitles(bubbleMenu), menu);
        QMetaObject::invokeMethod(bubbleMenu, "close");
        QTRY_VERIFY(!bubbleMenu->property("visible").toBool());
        // The focus is given with the reason Tab would give, so the bubble is in the state
        // keyboard use leaves it in when the Menu key arrives.
        inBubble(index, QStringLiteral("bubbleBody"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window.get(), Qt::Key_Menu);
        QTRY_VERIFY(bubbleMenu->property("opened").toBool());
        QMetaObject::invokeMethod(bubbleMenu, "close");
        QTRY_VERIFY(!bubbleMenu->property("visible").toBool());
        if (!isAnswer)
            return;

        // The Options button opens the same menu; Retry asks the question again at the end.
        QuickTestSupport::click(options);
        QTRY_VERIFY(bubbleMenu->property("opened").toBool());
        auto *retry = bubble(index)->findChild<QQuickItem *>(QStringLiteral("retryItem"));
        QVERIFY(retry);
        // The entry can exist before the menu has given it a height, and a click on a row of
        // height zero would miss it.
        QTRY_VERIFY(retry->isVisible() && retry->height() > 0);
        // The open menu is tall enough to show the row (not cut off below its last row).
        auto *menuList = bubbleMenu->property("contentItem").value<QQuickItem *>();
        QVERIFY(menuList);
        QTRY_VERIFY(
            menuList->mapRectToScene(QRectF(0, 0, menuList->width(), menuList->height()))
                .contains(retry->mapRectToScene(QRectF(0, 0, retry->width(), retry->height()))));
        QuickTestSupport::click(retry);
        // Retry appends a new exchange: two bubbles become four, with the repeated question at
        // index 2 and the new answer at index 3. Regenerate differs, since it keeps the count at
        // two.
        QTRY_COMPARE_WITH_TIMEOUT(session()->chatBubbles()->count(), 4, 10'000);
        QTRY_VERIFY_WITH_TIMEOUT(!session()->isLoading(), 10'000);
        QCOMPARE(session()->chatBubbles()->at(2)->text(), QStringLiteral("Solve 2x = 8"));
        QCOMPARE(session()->chatBubbles()->at(3)->text(), QStringLiteral("x = 4, again"));
    }

    // A long answer draws only the blocks near the screen; the others come back when they
    // are scrolled to, and their links still open.
    void longAnswerDrawsWhatIsOnScreen()
    {
        auto opener = std::make_shared<FakeUrlOpener>();
        Services::install<UrlOpener>(opener);
        QString answer;
        // One arg() call fills both places, because every occurrence of the same marker is
        // replaced. The first nine paragraphs are 38 characters long, so pieces of 40 cut through
        // links: the first piece already carries two characters of the second one. The blocks have
        // to come out whole even though the Markdown arrives broken.
        for (int i = 1; i <= 80; ++i)
            answer += QStringLiteral("[Open page %1](https://example.org/%1)\n\n").arg(i);
        server->enqueue(FakeModelServer::responsesStream(pieces(answer, 40)));
        open();
        submit(QStringLiteral("Give me 80 links"));
        QTRY_VERIFY(!session()->isLoading());
        auto *content = inBubble(1, QStringLiteral("bubbleContent"));
        QVERIFY(content);
        // All 80 blocks exist as items, whether drawn or not; the checks that follow use
        // visibility to tell which ones are drawn.
        QTRY_COMPARE(blockTexts(content).size(), 80);
        // At the end: the last block is drawn, the first is not.
        QTRY_VERIFY(blockTexts(content).last()->isVisible());
        QTRY_VERIFY(!blockTexts(content).first()->isVisible());

        // The finished answer is scrolled to its end.
        QQuickItem *last = blockTexts(content).last();
        QQuickItem *conversation = item(QStringLiteral("conversation"));
        // Compares the block with the list's viewport and requires both its top and bottom inside
        // it. A visible block may still be partly outside, and a click on it could then miss the
        // window.
        const auto lastOnScreen = [&] {
            const QRectF shown =
                last->mapRectToItem(conversation, QRectF(0, 0, last->width(), last->height()));
            return shown.top() >= 0 && shown.bottom() <= conversation->height();
        };
        QTRY_VERIFY(lastOnScreen());
        // Twenty units from the left edge is over the link's text; the middle of a wide row could
        // be the blank space after a short link. Half the height stays inside the line.
        const QPointF onLink = last->mapToScene(QPointF(20, last->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, onLink.toPoint());
        QTRY_COMPARE(opener->opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/80"))});

        // Jumps to the other end, where the roles swap: the first block has to be drawn again and
        // the last one released.
        QMetaObject::invokeMethod(conversation, "positionViewAtBeginning");
        QTRY_VERIFY(blockTexts(content).first()->isVisible());
        QTRY_VERIFY(!blockTexts(content).last()->isVisible());
    }

    void speechFromOneBubbleShowsStopSpeakingInEvery()
    {
        server->enqueue(FakeModelServer::responsesStream({"An **answer**."}));
        open();
        submit(QStringLiteral("Read this aloud"));
        QTRY_VERIFY(bubble(1));
        // Uses the menu's first entry, so speaking must stay at the top of the menu. The title is
        // checked before the click because the same entry reads "Speak" or "Stop Speaking"
        // depending on whether speech is running, in whichever bubble it began.
        auto chooseFrom = [this](int index, const QString &title) {
            rightClick(inBubble(index, QStringLiteral("bubbleBody")));
            QTRY_VERIFY(menuOpened(index));
            QObject *menu = menuOf(index);
            QCOMPARE(menuTitles(menu).value(0), title);
            QQuickItem *entry = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry),
                                      Q_ARG(int, 0));
            QuickTestSupport::click(entry);
            QTRY_VERIFY(!menu->property("visible").toBool());
        };
        chooseFrom(1, QStringLiteral("Speak"));
        QTRY_COMPARE(speech->spoken.size(), 1);
        // The Markdown marks are gone from what is spoken: "An **answer**." is read as "An
        // answer.".
        QCOMPARE(speech->spoken.first().text, QStringLiteral("An answer."));
        // The other bubble's menu offers to stop, and stops.
        chooseFrom(0, QStringLiteral("Stop Speaking"));
        // The count staying at one shows that the click on the other bubble stopped the speech and
        // did not start reading that bubble.
        QCOMPARE(speech->spoken.size(), 1);
        QTRY_VERIFY(!bubble(0)->property("speaking").toBool());
    }

    // Covers the three states of an answer: no text yet, with the indicator inside the bubble;
    // text arriving, with it below the list; finished, with neither. The two indicators never show
    // together in these rows.
    void progressIndicatorPlacement_data()
    {
        QTest::addColumn<QStringList>("deltas");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<bool>("progressInBubble");
        QTest::addColumn<bool>("belowList");
        QTest::newRow("before the first text") << QStringList() << false << true << false;
        QTest::newRow("text streaming") << QStringList{"First ", "words"} << false << false << true;
        QTest::newRow("answer finished") << QStringList{"All ", "done"} << true << false << false;
    }

    void progressIndicatorPlacement()
    {
        QFETCH(QStringList, deltas);
        QFETCH(bool, ends);
        QFETCH(bool, progressInBubble);
        QFETCH(bool, belowList);
        server->enqueue(ends ? FakeModelServer::responsesStream(deltas) : openEndedStream(deltas));
        open();
        setPrompt(QStringLiteral("question"));
        QuickTestSupport::click(item(QStringLiteral("sendButton")));
        if (ends) {
            // A finished answer is recognised by its saved record, which comes after the stream
            // has ended, so the loading state is over when the indicators are read.
            QTRY_VERIFY_WITH_TIMEOUT(store->count() == 1, 10'000);
        } else {
            QTRY_VERIFY(server->requests().size() == 1);
            // In the row without text the joined string is empty and matches immediately, so the
            // short wait that follows is what gives the opening events time to be read.
            QTRY_COMPARE(provider()->response(), deltas.join(QString()));
            QTest::qWait(50); // the stream's opening events have been read
            QVERIFY(session()->isLoading());
        }
        QTRY_VERIFY(bubble(1));
        // The bubble's blocks follow its text at the block model's next update (a frame
        // later), so the bubble is read once that has run, not the moment it appears.
        QTRY_COMPARE(inBubble(1, QStringLiteral("bubbleProgress"))->isVisible(), progressInBubble);
        QTRY_COMPARE(inBubble(1, QStringLiteral("bubbleContent"))->isVisible(), !progressInBubble);
        // The question bubble never shows one.
        QVERIFY(!inBubble(0, QStringLiteral("bubbleProgress"))->isVisible());
        auto *footer = item(QStringLiteral("footerProgress"));
        QVERIFY(footer);
        QCOMPARE(footer->isVisible(), belowList);
        if (belowList) {
            // Centred below the last bubble.
            // Centred below the last bubble (once the list has laid out the grown bubble).
            auto below = [&] {
                // Both rectangles are mapped to the scene, as the bubble and the indicator have
                // different parents. The indicator must start at or below the bubble's lower edge
                // and share its horizontal centre.
                const QRectF last = bubble(1)->mapRectToScene(bubble(1)->boundingRect());
                const QRectF shown = footer->mapRectToScene(footer->boundingRect());
                return shown.top() >= last.bottom() &&
                       qFuzzyCompare(shown.center().x(), last.center().x());
            };
            QTRY_VERIFY(below());
        }
    }

    void recognitionFailureAlertClosesTheScreen_data()
    {
        QTest::addColumn<bool>("engineFails");
        QTest::addColumn<QString>("message");
        QTest::newRow("engine error") << true << QStringLiteral("The engine broke.");
        QTest::newRow("no text")
            << false
            << QStringLiteral("No text was found in the image provided. Please try again.");
    }

    void recognitionFailureAlertClosesTheScreen()
    {
        QFETCH(bool, engineFails);
        QFETCH(QString, message);
        // In the row without an engine error the output is an empty result list, which the session
        // has to turn into its own "no text" message. In the other row the engine's message must
        // reach the alert unchanged.
        TextRecognitionOutput output;
        if (engineFails)
            output.error = message;
        output.results = QList<TextObservation>();
        // Replaces the recognizer from init(). This has to happen before open(), because
        // recognition of the cropped image starts with the screen. The fake returns the prepared
        // output, so the blank white picture only needs to be a valid image.
        recognizer = std::make_shared<FakeTextRecognitionEngine>(output);
        Services::install<TextRecognitionEngine>(recognizer);
        QImage photo(200, 80, QImage::Format_RGB32);
        photo.fill(Qt::white);
        open(QString(), photo);
        // The signal is declared in QML and has no C++ member to point at, so the spy is connected
        // by its textual signature.
        QSignalSpy dismissed(screen, SIGNAL(dismissRequested()));

        auto *alert = item<QObject>(QStringLiteral("recognitionAlert"));
        QVERIFY(alert);
        QTRY_VERIFY(alert->property("opened").toBool());
        QCOMPARE(alert->property("title").toString(), QStringLiteral("Error"));
        QCOMPARE(alert->property("message").toString(), message);
        // Announced as an alert named by its title, with the message as its description.
        auto *content = QuickTestSupport::findItem(
            alert->property("contentItem").value<QQuickItem *>(), QStringLiteral("alertContent"));
        QVERIFY(content);
        QCOMPARE(accessibleRole(content), QAccessible::AlertMessage);
        QCOMPARE(accessibleName(content), QStringLiteral("Error"));
        // The keyboard lands on its only button, so Return closes it at once.
        QTRY_VERIFY(window->activeFocusItem());
        QCOMPARE(accessibleName(window->activeFocusItem()), QStringLiteral("Close"));

        // "Close" is the only button; it closes the whole screen.
        QList<QQuickItem *> shown;
        // Walks only the alert's own content, so buttons of the screen behind it do not get into
        // the list.
        visibleItems(content, shown);
        QStringList buttons;
        QQuickItem *close = nullptr;
        for (QQuickItem *candidate : std::as_const(shown)) {
            if (!isButton(candidate))
                continue;
            buttons.append(accessibleName(candidate));
            close = candidate;
        }
        QCOMPARE(buttons, QStringList{"Close"});
        QCOMPARE(dismissed.count(), 0);
        QuickTestSupport::click(close);
        // Read directly after the click with no waiting: closing the alert asks for dismissal
        // synchronously, and exactly once. The failure flag is also cleared, so the alert is not
        // raised again.
        QCOMPARE(dismissed.count(), 1);
        QVERIFY(!session()->scanFetchFailed());
        QVERIFY(session()->chatBubbles()->count() == 0);
    }

    void requestFailureAlertOffersTryAgain()
    {
        server->enqueue(FakeModelServer::status(503, "busy"));
        open();
        submit(QStringLiteral("Why?"));
        auto *alert = item<QObject>(QStringLiteral("requestAlert"));
        QTRY_VERIFY(alert->property("opened").toBool());
        // Only the end of the message is checked, which is the body the server sent. The wording
        // before it is left open.
        QVERIFY(alert->property("message").toString().endsWith(QStringLiteral("busy")));
        QList<QQuickItem *> shown;
        visibleItems(alert->property("contentItem").value<QQuickItem *>(), shown);
        QQuickItem *tryAgain = nullptr;
        QStringList buttons;
        for (QQuickItem *candidate : std::as_const(shown)) {
            if (!isButton(candidate))
                continue;
            buttons.append(accessibleName(candidate));
            if (accessibleName(candidate) == QStringLiteral("Try Again"))
                tryAgain = candidate;
        }
        // The order matters as well as the set: the list follows the order of the buttons in the
        // item tree.
        QCOMPARE(buttons, (QStringList{"Cancel", "Try Again"}));
        QuickTestSupport::click(tryAgain);
        // Nothing more was queued, so the second attempt gets the server's default reply and ends
        // with a saved record. The failed first attempt saved none, hence the count of one.
        QTRY_VERIFY_WITH_TIMEOUT(store->count() == 1, 10'000);
        // Try Again asks the same question bubble again: no second copy of it.
        QCOMPARE(session()->chatBubbles()->count(), 2);
        QVERIFY(!session()->chatBubbles()->at(0)->failed());
    }

    // The two endings are treated differently. An answer the model itself ended early is complete
    // as a request: it is saved and raises no alert. A dropped connection is a failure: the alert
    // opens and nothing is saved. Both show the note under the text.
    void answerCutShortSaysSo_data()
    {
        QTest::addColumn<FakeModelServer::Ending>("ending");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("alert");
        QTest::newRow("model stopped early, light")
            << FakeModelServer::Ending::Incomplete << false << false;
        QTest::newRow("model stopped early, dark")
            << FakeModelServer::Ending::Incomplete << true << false;
        QTest::newRow("connection closed early, light")
            << FakeModelServer::Ending::ClosedEarly << false << true;
        QTest::newRow("connection closed early, dark")
            << FakeModelServer::Ending::ClosedEarly << true << true;
    }

    void answerCutShortSaysSo()
    {
        QFETCH(FakeModelServer::Ending, ending);
        QFETCH(bool, dark);
        QFETCH(bool, alert);
        server->enqueue(
            FakeModelServer::responsesStream(pieces(kRichAnswer.left(120), 6), 0, ending));
        open();
        setDark(dark);
        submit(QStringLiteral("How do I solve 2x + 3 = 11?"));
        QTRY_VERIFY(bubble(1));
        auto *note = inBubble(1, QStringLiteral("incompleteNote"));
        QVERIFY(note);
        QTRY_VERIFY(note->isVisible());
        QCOMPARE(accessibleName(note), QStringLiteral("The answer was cut short"));
        QCOMPARE(accessibleRole(note), QAccessible::StaticText);
        QVERIFY(!inBubble(1, QStringLiteral("bubbleProgress"))->isVisible());
        // Under the text, inside the bubble (once the bubble has laid out its last blocks).
        auto *content = inBubble(1, QStringLiteral("bubbleContent"));
        auto *body = inBubble(1, QStringLiteral("bubbleBody"));
        // Looked up as a function because the bubble's height changes until its last blocks are
        // laid out. The check for an empty text rectangle matters: before any layout the note
        // would trivially lie below nothing.
        auto placed = [&] {
            const QRectF text = content->mapRectToScene(content->childrenRect());
            const QRectF shown = note->mapRectToScene(note->boundingRect());
            const QRectF inside = body->mapRectToScene(body->boundingRect());
            return !text.isEmpty() && shown.top() >= text.bottom() && inside.contains(shown);
        };
        QTRY_VERIFY(placed());
        // Only an answer that ended badly raises the alert; its question stays in the field.
        auto *requestAlert = item<QObject>(QStringLiteral("requestAlert"));
        QTRY_COMPARE(requestAlert->property("opened").toBool(), alert);
        // submit() has already waited for the request to end, so a missing record here means the
        // answer was not saved, not that it is late.
        QCOMPARE(store->count(), alert ? 0 : 1);
        QTest::qWait(300); // the scroll to the end
        QuickTestSupport::screenshot(
            window.get(), QStringLiteral("answer_cut_short_%1_%2")
                              .arg(alert ? "failed" : "incomplete", dark ? "dark" : "light"));
        // A question bubble never carries the note.
        QVERIFY(!inBubble(0, QStringLiteral("incompleteNote"))->isVisible());
    }

    void composedQuestionTravelsToTheStore()
    {
        const QString answer = QStringLiteral("## Photosynthesis\n\nPlants turn **light** into "
                                              "sugar.\n\n- water\n- carbon dioxide\n");
        server->enqueue(FakeModelServer::responsesStream(pieces(answer, 7), 2));
        open(QStringLiteral("Explain photosynthesis"));
        // The test neither types nor clicks: a screen opened with a composed question sends it by
        // itself, and the saved record marks the end of that road.
        QTRY_VERIFY_WITH_TIMEOUT(store->count() == 1, 10'000);
        QTRY_COMPARE(item(QStringLiteral("promptField"))->property("text").toString(), QString());

        // The question went out as the prompt of one request.
        QCOMPARE(server->requests().size(), 1);
        // The question is the last entry of the request's input; whatever goes before it, such as
        // instructions, is left unchecked here.
        const QJsonArray input = server->requests().first().json().value("input").toArray();
        QCOMPARE(input.last().toObject().value("content").toString(),
                 QStringLiteral("Explain photosynthesis"));
        const OVQuestion saved = store->fetchNewestFirst().first();
        // Compared as optionals, so a record whose prompt was never set fails just as a wrong text
        // does. The answer is stored as the Markdown that was streamed, not as the HTML on screen.
        QCOMPARE(saved.prompt, std::optional<QString>(QStringLiteral("Explain photosynthesis")));
        QCOMPARE(saved.response, std::optional<QString>(answer));
        QVERIFY(log.contains(QStringLiteral("\u2705 Saved Question")));
        QCOMPARE(analytics->sent, QStringList{"generatedResponse"});

        // On screen: the question, then the answer drawn as blocks (heading, text, list).
        QCOMPARE(session()->chatBubbles()->count(), 2);
        auto *content = inBubble(1, QStringLiteral("bubbleContent"));
        QVERIFY(content);
        // Collects the blocks afresh at each call, since the list grows while the answer is
        // parsed. Waiting on its size therefore sees the heading, the paragraph and the list once
        // all three exist.
        auto texts = [content] {
            QStringList found;
            // The HTML the row hands its text item (a TextEdit gives back its own HTML).
            for (QQuickItem *block : blockTexts(content))
                found.append(block->parentItem()->property("html").toString());
            return found;
        };
        QTRY_COMPARE(texts().size(), 3);
        const QStringList drawn = texts();
        QVERIFY(drawn[0].contains(QStringLiteral("<h2")));
        QVERIFY(drawn[1].contains(QStringLiteral("<strong>light</strong>")));
        QVERIFY(drawn[2].contains(QStringLiteral("<li>carbon dioxide</li>")));
        QCOMPARE(accessibleName(inBubble(1, QStringLiteral("bubbleBody"))),
                 QStringLiteral("Answer"));
    }

    void everyControlHasItsTitleAsName()
    {
        server->enqueue(FakeModelServer::responsesStream({"An **answer**."}));
        open();
        submit(QStringLiteral("A question"));
        QTRY_VERIFY(bubble(1));
        setPrompt(QStringLiteral("Next"));

        QList<QQuickItem *> shown;
        visibleItems(screen, shown);
        QStringList names;
        // An untitled button fails with its object name in the message. "Options" is in the
        // expected list once, because the question's own options button is hidden, and the four
        // mode titles come from the chips under the finished answer.
        for (QQuickItem *candidate : std::as_const(shown)) {
            if (!isButton(candidate))
                continue;
            const QString title = candidate->property("text").toString();
            QVERIFY2(!title.isEmpty(), qPrintable(candidate->objectName()));
            QCOMPARE(accessibleName(candidate), title);
            QCOMPARE(accessibleRole(candidate), QAccessible::Button);
            names.append(title);
        }
        QCOMPARE(names, (QStringList{"Close", "Options", "Hint Only", "Step by Step",
                                     "Check My Answer", "Similar Problem", "Add", "Submit"}));
        QCOMPARE(accessibleName(item(QStringLiteral("promptField"))), QStringLiteral("Prompt"));
        QCOMPARE(accessibleName(inBubble(0, QStringLiteral("bubbleBody"))),
                 QStringLiteral("Question"));

        // Menus: every item is named by its title.
        auto *addMenu = item<QObject>(QStringLiteral("addMenu"));
        QuickTestSupport::click(item(QStringLiteral("addButton")));
        QTRY_VERIFY(addMenu->property("opened").toBool());
        QCOMPARE(menuTitles(addMenu),
                 (QStringList{"Paste Text", "Upload File", "Hint Only", "Step by Step",
                              "Check My Answer", "Similar Problem"}));
        for (int i = 0; i < 6; ++i) {
            QQuickItem *entry = nullptr;
            QMetaObject::invokeMethod(addMenu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry),
                                      Q_ARG(int, i));
            QCOMPARE(accessibleName(entry), entry->property("text").toString());
        }
        QMetaObject::invokeMethod(addMenu, "close");

        // The share sheet from the answer's menu.
        QVERIFY(QMetaObject::invokeMethod(bubble(1), "openMenu", Q_ARG(QQuickItem *, bubble(1))));
        QTRY_VERIFY(menuOpened(1));
        QObject *bubbleMenu = menuOf(1);
        QQuickItem *share = nullptr;
        QMetaObject::invokeMethod(bubbleMenu, "itemAt", Q_RETURN_ARG(QQuickItem *, share),
                                  Q_ARG(int, 3));
        // Guards the index used above. Index 3 counts entries that menuTitles() leaves out, so a
        // change to the menu's structure is caught here before the wrong entry is clicked.
        QCOMPARE(share->property("text").toString(), QStringLiteral("Share"));
        QuickTestSupport::click(share);
        auto *sheet = item<QObject>(QStringLiteral("shareSheet"));
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        // The sheet receives the plain text of the answer, without its Markdown marks, like the
        // text handed to the speech engine.
        QCOMPARE(sheet->property("sharedText").toString(), QStringLiteral("An answer."));
        QList<QQuickItem *> sheetItems;
        visibleItems(sheet->property("contentItem").value<QQuickItem *>(), sheetItems);
        QStringList sheetNames;
        for (QQuickItem *candidate : std::as_const(sheetItems)) {
            if (isButton(candidate)) {
                QCOMPARE(accessibleName(candidate), candidate->property("text").toString());
                sheetNames.append(accessibleName(candidate));
            }
        }
        QCOMPARE(sheetNames, (QStringList{"Copy", "Save to Files", "Cancel"}));
        QCOMPARE(accessibleName(sheet->property("contentItem").value<QQuickItem *>()),
                 QStringLiteral("Share"));
    }

    void tabReachesEveryAction()
    {
        server->enqueue(FakeModelServer::responsesStream({"Answer one"}));
        open();
        submit(QStringLiteral("Question one"));
        QTRY_VERIFY(bubble(1));
        // The save clears the field on its next turn: type the next question after that.
        QTRY_COMPARE(session()->prompt(), QString());
        setPrompt(QStringLiteral("Question two"));
        window->requestActivate();
        // Keys go to the focused item of an active window, so activation is awaited before the
        // first Tab.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        item(QStringLiteral("closeButton"))->forceActiveFocus(Qt::TabFocusReason);

        // Tab goes round the screen once and comes back to the start.
        QStringList visited;
        // Ends when the starting control comes round again. The limit of 16 is above the 11
        // expected stops, so a focus chain that never returns to the start ends in a failed
        // comparison and not in an endless loop.
        for (int step = 0; step < 16; ++step) {
            QQuickItem *focused = window->activeFocusItem();
            QVERIFY(focused);
            // Both bubble bodies have the same object name, so their accessible names, "Question"
            // and "Answer", stand in for it. Otherwise the two stops could not be told apart in
            // the list.
            QString name = focused->objectName();
            if (name == QStringLiteral("bubbleBody"))
                name = accessibleName(focused);
            if (!visited.isEmpty() && name == visited.first())
                break;
            visited.append(name);
            QTest::keyClick(window.get(), Qt::Key_Tab);
        }
        QCOMPARE(visited, (QStringList{"closeButton", "Question", "Answer", "optionsButton",
                                       "followUp_1", "followUp_2", "followUp_3", "followUp_4",
                                       "promptField", "addButton", "sendButton"}));

        // The keyboard works the focused controls: a bubble opens its menu, Space sends.
        auto *answerBody = inBubble(1, QStringLiteral("bubbleBody"));
        answerBody->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window.get(), Qt::Key_Space);
        QTRY_VERIFY(menuOpened(1));
        QObject *bubbleMenu = menuOf(1);
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!bubbleMenu->property("visible").toBool());
        item(QStringLiteral("sendButton"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window.get(), Qt::Key_Space);
        // The second question adds its own bubble and its answer's to the first two. No reply was
        // queued for it, so the server's default one is used.
        QTRY_COMPARE(session()->chatBubbles()->count(), 4);
    }

    // The keyboard of a desktop chat: Enter sends, Shift+Enter breaks the line, Escape
    // closes the screen (as Close does).
    void enterSendsShiftEnterBreaksEscapeCloses()
    {
        server->enqueue(FakeModelServer::responsesStream({"Four."}));
        open();
        QSignalSpy dismissed(screen, SIGNAL(dismissRequested()));
        auto *field = item(QStringLiteral("promptField"));
        field->forceActiveFocus();
        typeText(QStringLiteral("What is"));
        QTest::keyClick(window.get(), Qt::Key_Return, Qt::ShiftModifier);
        typeText(QStringLiteral("2 + 2?"));
        // Checked before anything is sent: the line break must be in the prompt and the
        // conversation still empty, which shows that Shift kept Return from sending.
        QCOMPARE(session()->prompt(), QStringLiteral("What is\n2 + 2?"));
        QCOMPARE(session()->chatBubbles()->count(), 0);
        QTest::keyClick(window.get(), Qt::Key_Return);
        QTRY_COMPARE(session()->chatBubbles()->count(), 2);
        QCOMPARE(session()->chatBubbles()->at(0)->text(), QStringLiteral("What is\n2 + 2?"));
        QTRY_VERIFY_WITH_TIMEOUT(!session()->isLoading(), 10'000);
        // Enter on an empty prompt sends nothing.
        field->forceActiveFocus();
        // Key_Enter is the keypad's key in Qt, while Key_Return above is the main one. The prompt
        // is empty by now because the sent question has been cleared from the field.
        QTest::keyClick(window.get(), Qt::Key_Enter);
        QTest::qWait(50);
        QCOMPARE(session()->chatBubbles()->count(), 2);
        QCOMPARE(dismissed.count(), 0);
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QCOMPARE(dismissed.count(), 1);
    }

    // A screen reader's "press" on the send button sends, and on the stop button stops.
    void sendButtonHonoursThePressAction()
    {
        server->enqueue(openEndedStream({"Part"}));
        open();
        setPrompt(QStringLiteral("Explain gravity"));
        auto *send = item(QStringLiteral("sendButton"));
        // The interface is kept for both presses, as the same item serves as send and stop button
        // and only its name and action change.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(send);
        QVERIFY(iface && iface->actionInterface());
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(session()->isLoading());
        QCOMPARE(accessibleName(send), QStringLiteral("Cancel"));
        // Waits for the first text, so the second press stops an answer in progress and not a
        // request that has yet to bring anything.
        QTRY_VERIFY(provider()->hasResponse());
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(!session()->isLoading());
        // Icon-only: its title is also a tooltip.
        QVERIFY(send->property("showsToolTip").toBool());
    }

    // A very long question neither covers the screen nor pushes the conversation out of
    // view: the prompt bar stops at a third of the window and scrolls, and the list shows
    // the newest text while the answer streams in and after it has finished.
    void longQuestionKeepsTheNewestTextInView()
    {
        QString question;
        while (question.size() < 6690)
            question += QStringLiteral("The quick brown fox jumps over the lazy dog, again. ");
        // The sentence has 52 characters, so the loop stops after 129 repeats at 6708 and the cut
        // brings it to exactly 6690. The text then ends with a whole word and no trailing blank,
        // so it can be compared exactly with the bubble's text at the end.
        question.truncate(6690);
        QStringList answer;
        for (int i = 0; i < 40; ++i)
            answer.append(QStringLiteral("Line %1 of the answer.\n\n").arg(i));
        server->enqueue(FakeModelServer::responsesStream(answer, 20));
        open();
        setPrompt(question);
        auto *bar = item(QStringLiteral("promptBar"));
        // For the default height of 844 the limit is about 281 units, plus one for rounding. It is
        // awaited, as the bar takes its new height after the text has been laid out.
        QTRY_VERIFY(bar->height() <= window->height() / 3.0 + 1);
        auto *close = item(QStringLiteral("closeButton"));
        const QRectF closeRect =
            close->mapRectToScene(QRectF(0, 0, close->width(), close->height()));
        QVERIFY(
            !closeRect.intersects(bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()))));

        QuickTestSupport::click(item(QStringLiteral("sendButton")));
        QQuickItem *conversation = item(QStringLiteral("conversation"));
        // Looks at the bubble's lower edge alone, since a long answer's top may well be scrolled
        // out above. The bubble is fetched again at each call because it appears only once the
        // answer begins. One extra unit absorbs rounding.
        const auto answerInView = [&] {
            QQuickItem *answerBubble = bubble(1);
            if (!answerBubble || !answerBubble->isVisible())
                return false;
            const QRectF shown = answerBubble->mapRectToItem(
                conversation, QRectF(0, 0, answerBubble->width(), answerBubble->height()));
            // The bubble's newest text (its bottom) is inside the list's viewport.
            return shown.bottom() > 0 && shown.bottom() <= conversation->height() + 1;
        };
        QTRY_VERIFY(provider()->hasResponse());
        // Checked once while text is still arriving and again after loading has ended, because
        // finishing the answer changes the layout and could move the end out of view.
        QTRY_VERIFY_WITH_TIMEOUT(answerInView(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!session()->isLoading(), 10'000);
        QTRY_VERIFY(answerInView());
        QCOMPARE(session()->chatBubbles()->at(0)->text(), question);
    }

    // Answer text can be selected and copied with Ctrl+C.
    void selectedAnswerTextIsCopied()
    {
        server->enqueue(FakeModelServer::responsesStream({"Plants make **sugar** from light."}));
        open();
        submit(QStringLiteral("Photosynthesis?"));
        auto *content = inBubble(1, QStringLiteral("bubbleContent"));
        QTRY_COMPARE(blockTexts(content).size(), 1);
        QQuickItem *block = blockTexts(content).first();
        QVERIFY(block->property("selectByMouse").toBool());
        // Drag across the first words with the mouse.
        const QPointF from = block->mapToScene(QPointF(1, 10));
        // Both points are ten units below the block's top, inside its single line of text, and
        // stop just short of the right edge so the drag stays within the item.
        const QPointF to = block->mapToScene(QPointF(block->width() - 2, 10));
        QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, from.toPoint());
        // The move is made in ten equal steps, since a press and a release without movement
        // between them would be a click and select nothing.
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(window.get(), (from + (to - from) * i / 10.0).toPoint());
        QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, to.toPoint());
        QTRY_VERIFY(!block->property("selectedText").toString().isEmpty());
        // Emptied before the key press, so text left on the clipboard earlier cannot satisfy the
        // check.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
        QTRY_VERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Plants")));
        // Selecting must not bring up the bubble's menu. A null menu passes as well: it means none
        // was ever made.
        QVERIFY(!menuOf(1) || !menuOf(1)->property("visible").toBool());
    }

    // The screen at a laptop's size, a large monitor's and a narrow window's: everything
    // on screen, the bubbles and the prompt bar no wider than the reading width, centred.
    void layoutAtEverySize_data() { QuickTestSupport::addSizeAndAppearanceRows(); }

    void layoutAtEverySize()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        server->enqueue(FakeModelServer::responsesStream(pieces(kRichAnswer, 40)));
        open({}, {}, size);
        setDark(dark);
        submit(QStringLiteral("How do I solve 2x + 3 = 11?"));
        QTRY_COMPARE(session()->prompt(), QString());
        auto *scrolling = item(QStringLiteral("conversation"))
                              ->findChild<QObject *>(QStringLiteral("scrollAnimation"));
        // Positions are measured once the list has come to rest; during the scroll a bubble's
        // rectangle would be that of a single frame.
        QTRY_VERIFY(!scrolling->property("running").toBool());
        QuickTestSupport::screenshotAt(window.get(), QStringLiteral("answer"), size, dark);
        const QRectF windowRect(QPointF(0, 0), QSizeF(size));
        for (const QString &name : {QStringLiteral("closeButton"), QStringLiteral("promptBar"),
                                    QStringLiteral("sendButton"), QStringLiteral("addButton")}) {
            QQuickItem *it = item(name);
            QVERIFY2(it && it->isVisible(), qPrintable(name));
            QVERIFY2(windowRect.contains(QuickTestSupport::sceneRect(it)),
                     qPrintable(name + QStringLiteral(" is off screen or clipped")));
        }
        const qreal centre = size.width() / 2.0;
        for (QQuickItem *it : {bubble(0), bubble(1), item(QStringLiteral("promptBar"))}) {
            const QRectF r = QuickTestSupport::sceneRect(it);
            // The reading width is 720, with half a unit for rounding. The next check uses a strip
            // one unit high because a bubble may be taller than the window: only its left and
            // right edges have to be inside. Below 720 a bubble must still fill the window apart
            // from 16 units on each side, so a width of 360 needs at least 327.5.
            QVERIFY2(r.width() <= 720 + 0.5, qPrintable(QString::number(r.width())));
            QVERIFY(windowRect.contains(QRectF(r.left(), 0, r.width(), 1)));
            QVERIFY(qAbs(r.center().x() - centre) <= 1);
        }
        // A narrow window still gives the bubbles nearly all of its width.
        if (size.width() < 720)
            QVERIFY(QuickTestSupport::sceneRect(bubble(1)).width() >= size.width() - 2 * 16 - 0.5);
    }

    // A display formula wider than the bubble cannot wrap: its row scrolls sideways like a
    // code block (scroll bar, wheel), starts at its left edge, and the bubble keeps its width.
    void wideFormulaScrollsSideways()
    {
        const QString answer = QStringLiteral(
            "The polynomial:\n\n$$\nf(x) = a_0 + a_1 x + a_2 x^2 + a_3 x^3 + a_4 x^4 + a_5 x^5 + "
            "a_6 x^6 + a_7 x^7 + a_8 x^8 + a_9 x^9 + a_{10} x^{10}\n$$\n\nAnd $y = 2$ fits.");
        server->enqueue(FakeModelServer::responsesStream(pieces(answer, 40)));
        open({}, {}, QSize(360, 640));
        submit(QStringLiteral("Write a long polynomial"));
        auto *content = inBubble(1, QStringLiteral("bubbleContent"));
        QVERIFY(content);
        QQuickItem *formula = nullptr;
        // The search is repeated until the formula's picture is in place. Both formulas are drawn
        // from the math image provider, but only the display one is centred, which is how its text
        // is told from the paragraph with "y = 2". The long limit leaves time for rendering.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (QQuickItem *text : blockTexts(content))
                    if (text->property("text").toString().contains(
                            QStringLiteral("image://math/")) &&
                        text->property("text").toString().contains(QStringLiteral("center")))
                        formula = text;
                return formula != nullptr;
            }(),
            20'000);
        QQuickItem *row = formula->parentItem();
        const QRectF bubbleRect =
            bubble(1)->mapRectToScene(QRectF(0, 0, bubble(1)->width(), bubble(1)->height()));
        QVERIFY(bubbleRect.right() <= 360);
        // Clipping marks a row that scrolls; rows whose content fits are left unclipped, which the
        // end of this test checks for the inline formula.
        QTRY_VERIFY(row->clip());
        QQuickItem *scrollBar = QuickTestSupport::findItem(row, QStringLiteral("codeScrollBar"));
        QVERIFY(scrollBar);
        QTRY_VERIFY(scrollBar->isVisible());
        QCOMPARE(accessibleName(scrollBar), QStringLiteral("Scroll sideways"));
        QVERIFY(!QuickTestSupport::findItem(row, QStringLiteral("copyCodeButton"))->isVisible());
        QCOMPARE(formula->x(), 0.0);
        const qreal extent = formula->property("contentWidth").toReal();
        // The premise of the test: the formula really is wider than its row, so there is a
        // distance to scroll.
        QVERIFY(extent > row->width());
        // The picture is drawn: the formula's row has ink of the answer's colour.
        const QImage start =
            QuickTestSupport::screenshot(window.get(), QStringLiteral("answer_wide_formula_start"));
        // Limited to the bounds of the picture, as the row can reach beyond the window and pixels
        // outside the image cannot be read.
        const QRect drawn = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()))
                                .toAlignedRect()
                                .intersected(start.rect());
        int inked = 0;
        // The row's top left corner serves as background colour. A pixel counts as ink when its
        // lightness is more than 60 away from it in either direction, so the faint edges of
        // letters are ignored, and more than 200 such pixels rule out an empty row.
        const QColor page = start.pixelColor(drawn.topLeft());
        for (int y = drawn.top(); y <= drawn.bottom(); ++y)
            for (int x = drawn.left(); x <= drawn.right(); ++x)
                inked += qAbs(start.pixelColor(x, y).lightness() - page.lightness()) > 60;
        QVERIFY2(inked > 200, qPrintable(QStringLiteral("%1 inked pixels").arg(inked)));

        // The sideways wheel over the formula takes it to its far end, and no further.
        const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
        // Twenty turns are more than the distance needs, so the end position also proves the
        // limit. A formula 600 wide in a row of 300 would have to stop at -300.
        for (int turn = 0; turn < 20; ++turn) {
            QWheelEvent wheel(centre, window->mapToGlobal(centre), QPoint(), QPoint(-120, 0),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(window.get(), &wheel);
        }
        QTRY_COMPARE(formula->x(), -(extent - row->width()));
        QuickTestSupport::screenshot(window.get(), QStringLiteral("answer_wide_formula_end"));
        // Shift with the ordinary wheel scrolls sideways too, back to the start.
        for (int turn = 0; turn < 20; ++turn) {
            // The same centre, but with a vertical wheel step and Shift held. Again there are more
            // turns than needed, so the row must stop at zero and not run past its start.
            QWheelEvent wheel(centre, window->mapToGlobal(centre), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(window.get(), &wheel);
        }
        QTRY_COMPARE(formula->x(), 0.0);

        // The short formula's row beside it wraps as before and does not scroll.
        for (QQuickItem *text : blockTexts(content)) {
            if (text != formula && text->property("text").toString().contains(u"image://math/"))
                QVERIFY(!text->parentItem()->clip());
        }
    }

    // A tutoring mode chosen from the add menu applies to the next question: the question's
    // bubble is tagged with it, the menu shows it chosen until then, and it is gone after.
    void tutoringModeFromTheAddMenuTagsTheQuestion()
    {
        open();
        auto *addMenu = item<QObject>(QStringLiteral("addMenu"));
        QuickTestSupport::click(item(QStringLiteral("addButton")));
        QTRY_VERIFY(addMenu->property("opened").toBool());
        QQuickItem *hint = nullptr;
        QMetaObject::invokeMethod(addMenu, "itemAt", Q_RETURN_ARG(QQuickItem *, hint),
                                  Q_ARG(int, 2));
        QVERIFY(hint);
        QCOMPARE(hint->property("text").toString(), QStringLiteral("Hint Only"));
        QVERIFY(!hint->property("selected").toBool());
        // Emits the entry's signal directly, so its handler runs without a mouse click. The entry
        // stays reachable through the pointer and can be asked for its selected state afterwards.
        QMetaObject::invokeMethod(hint, "triggered");
        QCOMPARE(session()->tutoringMode(), TutoringMode::HintOnly);
        QTRY_VERIFY(hint->property("selected").toBool());

        server->enqueue(FakeModelServer::responsesStream({"Think about ", "inverses."}));
        submit(QStringLiteral("Solve 2x + 3 = 11"));
        // The mode lasts for one question: sending it puts the session back to the plain answer
        // mode, while the question's bubble keeps the tag.
        QCOMPARE(session()->tutoringMode(), TutoringMode::Answer);
        QQuickItem *tag = inBubble(0, QStringLiteral("modeTag"));
        QVERIFY(tag && tag->isVisible());
        QCOMPARE(tag->property("text").toString(), QStringLiteral("Hint Only"));
        QVERIFY(!inBubble(1, QStringLiteral("modeTag"))->isVisible());
        QVERIFY(!hint->property("selected").toBool());
        QuickTestSupport::screenshot(window.get(), QStringLiteral("answer_hint_only"));
    }

    // The follow-up chips show only under a finished last answer: not before it, not while
    // it streams, not after a failed one. Each chip asks its follow-up in its mode.
    void followUpChipsUnderAFinishedAnswer_data()
    {
        // The number is used twice below: as the suffix of the chip's object name and, cast back
        // to the mode, to look up the instruction expected in the request.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("question");
        QTest::newRow("hint only") << int(TutoringMode::HintOnly) << "Hint Only"
                                   << "Give me a hint.";
        QTest::newRow("step by step") << int(TutoringMode::StepByStep) << "Step by Step"
                                      << "Explain it step by step.";
        QTest::newRow("check my answer") << int(TutoringMode::CheckMyAnswer) << "Check My Answer"
                                         << "Check my answer.";
        QTest::newRow("similar problem") << int(TutoringMode::SimilarProblem) << "Similar Problem"
                                         << "Give me a similar problem.";
    }

    void followUpChipsUnderAFinishedAnswer()
    {
        QFETCH(int, mode);
        QFETCH(QString, title);
        QFETCH(QString, question);
        open();
        QVERIFY(!chips());

        // Not while the answer streams in.
        server->enqueue(openEndedStream({"x = ", "4"}));
        setPrompt(QStringLiteral("Solve 2x = 8"));
        QuickTestSupport::click(item(QStringLiteral("sendButton")));
        QTRY_COMPARE(session()->chatBubbles()->count(), 2);
        QTRY_COMPARE(session()->chatBubbles()->at(1)->text(), QStringLiteral("x = 4"));
        QVERIFY(!chips());
        // Stops the stream through the provider, without the button, so this part of the test
        // depends on the chips alone.
        provider()->cancelStreamTask();
        QTRY_VERIFY(!session()->isLoading());
        // Stopped by the student, the answer is kept: the chips follow it.
        QTRY_VERIFY(chips());

        // Not after a failed answer; back after the next good one.
        server->enqueue(FakeModelServer::status(500, "{}"));
        submit(QStringLiteral("And 3x = 9?"));
        QTRY_VERIFY(provider()->fetchFailed());
        QVERIFY(!chips());
        // Takes back the failure flag first, as dismissing the alert would, and then asks again.
        // The session reuses the failed question's bubble, so no extra one appears.
        provider()->setFetchFailed(false);
        server->enqueue(FakeModelServer::responsesStream({"x = 3"}));
        session()->tryAgain(provider());
        QTRY_VERIFY(session()->isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!session()->isLoading(), 10'000);
        QTRY_VERIFY(chips());

        // One chip per mode, named by its title, under the last answer only.
        const int count = session()->chatBubbles()->count();
        QCOMPARE(chips()->parentItem(), bubble(count - 1));
        QStringList titles;
        for (QQuickItem *chip : chips()->childItems()) {
            if (isButton(chip)) {
                QCOMPARE(accessibleName(chip), chip->property("text").toString());
                titles.append(chip->property("text").toString());
            }
        }
        QCOMPARE(titles,
                 (QStringList{"Hint Only", "Step by Step", "Check My Answer", "Similar Problem"}));
        auto *answerBody = inBubble(count - 1, QStringLiteral("bubbleBody"));
        QVERIFY(chips()->mapToScene(QPointF()).y() >=
                answerBody->mapToScene(QPointF(0, answerBody->height())).y());

        // The chip's press (the accessibility action) sends its question in its mode.
        server->enqueue(FakeModelServer::responsesStream({"Here you go."}));
        auto *chip = QuickTestSupport::findItem(chips(), QStringLiteral("followUp_%1").arg(mode));
        QVERIFY(chip);
        // Several requests have been made already, so the chip is judged by the difference: one
        // press, one more request.
        const qsizetype sent = server->requests().size();
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(chip);
        QVERIFY(iface && iface->actionInterface());
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(session()->isLoading());
        QVERIFY(!chips());
        QTRY_VERIFY_WITH_TIMEOUT(!session()->isLoading(), 10'000);
        QCOMPARE(server->requests().size(), sent + 1);
        const QJsonArray input = server->requests().constLast().json().value("input").toArray();
        // The instruction for the mode comes right before the question, which is last. The visible
        // question stays short, while the instruction travels in the request without a bubble of
        // its own.
        QCOMPARE(input.at(input.size() - 2)["content"].toString(),
                 TutoringMode::instruction(TutoringMode::Mode(mode)));
        QCOMPARE(input.last()["content"].toString(), question);
        QCOMPARE(session()->chatBubbles()->at(count)->text(), question);
        QQuickItem *tag = inBubble(count, QStringLiteral("modeTag"));
        QTRY_VERIFY(tag && tag->isVisible());
        QCOMPARE(tag->property("text").toString(), title);
        // The chips move on with the conversation: after the new answer has finished they belong
        // to that one.
        QTRY_VERIFY(chips() && chips()->parentItem() == bubble(count + 1));
    }

    // On a narrow window the chips wrap onto more lines, each inside the window.
    void followUpChipsWrapOnANarrowWindow()
    {
        server->enqueue(FakeModelServer::responsesStream({"x = 4"}));
        open({}, {}, QSize(300, 600));
        submit(QStringLiteral("Solve 2x = 8"));
        QTRY_VERIFY(chips());
        // The distinct vertical positions of the chips are the lines they occupy, so more than one
        // entry means they wrapped.
        QSet<int> rows;
        for (QQuickItem *chip : chips()->childItems()) {
            if (!isButton(chip))
                continue;
            const QRectF inScene =
                chip->mapRectToScene(QRectF(0, 0, chip->width(), chip->height()));
            QVERIFY(inScene.left() >= 0 && inScene.right() <= 300);
            rows.insert(int(chip->y()));
        }
        QVERIFY2(rows.size() > 1, "the chips stay on one line");
        QuickTestSupport::screenshot(window.get(), QStringLiteral("answer_follow_ups_narrow"));
    }

    // Regenerate (an answer's menu) and Edit and Resend (a question's menu): named by their
    // titles, not offered while an answer streams in, and acting on the conversation.
    void regenerateAndEditFromTheBubbleMenus()
    {
        server->enqueue(openEndedStream({"x = ", "4"}));
        open();
        setPrompt(QStringLiteral("Solve 2x = 8"));
        QuickTestSupport::click(item(QStringLiteral("sendButton")));
        QTRY_COMPARE(session()->chatBubbles()->count(), 2);
        QTRY_COMPARE(session()->chatBubbles()->at(1)->text(), QStringLiteral("x = 4"));
        // Calls the bubble's own function with the bubble as the place to open at, which needs no
        // click position while the list may still be moving. The menu is looked up after the call
        // because the first call creates it.
        const auto openMenu = [this](int index) {
            QMetaObject::invokeMethod(bubble(index), "openMenu",
                                      Q_ARG(QQuickItem *, bubble(index)));
            return menuOf(index);
        };
        // An entry of the open menu is pressed once the menu has grown to show it.
        const auto shownInMenu = [](QObject *menu, QQuickItem *entry) {
            // An entry can have its height before the menu has reached its full size. The whole
            // row must lie within the menu's list, or a click at its centre might fall outside.
            auto *list = menu->property("contentItem").value<QQuickItem *>();
            return list && entry->height() > 0 &&
                   list->mapRectToScene(QRectF(0, 0, list->width(), list->height()))
                       .contains(
                           entry->mapRectToScene(QRectF(0, 0, entry->width(), entry->height())));
        };
        const auto closeMenu = [](QObject *menu) {
            QMetaObject::invokeMethod(menu, "close");
            QTRY_VERIFY(!menu->property("visible").toBool());
        };
        // Both bubbles are tried while the answer streams: neither the question's menu nor the
        // answer's may offer an action that would start a second request.
        for (int index : {0, 1}) {
            QObject *menu = openMenu(index);
            QTRY_VERIFY(menu->property("opened").toBool());
            const QStringList titles = menuTitles(menu);
            QVERIFY2(!titles.contains("Regenerate") && !titles.contains("Edit and Resend"),
                     qPrintable(titles.join(", ")));
            closeMenu(menu);
        }
        provider()->cancelStreamTask();
        QTRY_VERIFY(!session()->isLoading());

        // Regenerate: a new answer in the old one's place.
        server->enqueue(FakeModelServer::responsesStream({"x = 4, since 2 * 4 = 8"}));
        QObject *menu = openMenu(1);
        QTRY_VERIFY(menu->property("opened").toBool());
        auto *regenerate = bubble(1)->findChild<QQuickItem *>(QStringLiteral("regenerateItem"));
        QVERIFY(regenerate && regenerate->isVisible());
        QCOMPARE(accessibleName(regenerate), QStringLiteral("Regenerate"));
        QTRY_VERIFY(shownInMenu(menu, regenerate));
        QuickTestSupport::click(regenerate);
        QTRY_VERIFY(session()->isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!session()->isLoading(), 10'000);
        QCOMPARE(session()->chatBubbles()->count(), 2);
        QTRY_COMPARE(session()->chatBubbles()->at(1)->text(),
                     QStringLiteral("x = 4, since 2 * 4 = 8"));
        QCOMPARE(server->requests().size(), 2);
        // The repeated request is identical to the first, so the old answer is not sent along as
        // part of the conversation.
        QCOMPARE(server->requests().at(1).body, server->requests().at(0).body);
        // The stopped answer and the regenerated one each have a record: the bubble is replaced on
        // screen, the earlier record stays in the store.
        QTRY_COMPARE(store->count(), 2);
        // Saving clears the field a moment later. Without this wait, that late clearing could wipe
        // the question which Edit and Resend is about to put there.
        QTRY_COMPARE(session()->prompt(), QString());

        // Edit and Resend: the question into the field, which takes the focus; sending it
        // replaces the exchange.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        menu = openMenu(0);
        QTRY_VERIFY(menu->property("opened").toBool());
        auto *edit = bubble(0)->findChild<QQuickItem *>(QStringLiteral("editItem"));
        QVERIFY(edit && edit->isVisible());
        QCOMPARE(accessibleName(edit), QStringLiteral("Edit and Resend"));
        QTRY_VERIFY(shownInMenu(menu, edit));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(edit);
        QVERIFY(iface && iface->actionInterface());
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(item(QStringLiteral("promptField"))->property("text").toString(),
                     QStringLiteral("Solve 2x = 8"));
        QTRY_VERIFY(item(QStringLiteral("promptField"))->hasActiveFocus());
        // The bar says a question is being edited; Cancel gives the edit up, and a new
        // Edit and Resend starts it again.
        QQuickItem *editingRow = item(QStringLiteral("editingRow"));
        QVERIFY(editingRow && editingRow->isVisible());
        // The editing row has just appeared; until it has been laid out, the centre of its Cancel
        // button is not where it will be drawn.
        QVERIFY(QQuickTest::qWaitForPolish(window.get()));
        QuickTestSupport::click(item(QStringLiteral("cancelEditButton")));
        QTRY_VERIFY(!editingRow->isVisible());
        // Giving up the edit empties the field but leaves the conversation as it was, both bubbles
        // included.
        QCOMPARE(session()->prompt(), QString());
        QCOMPARE(session()->chatBubbles()->count(), 2);
        menu = openMenu(0);
        QTRY_VERIFY(menu->property("opened").toBool());
        // The entry found earlier is still the same object, since the menu is kept after its first
        // opening. This time it is used with the mouse, after the press action above.
        QTRY_VERIFY(shownInMenu(menu, edit));
        QuickTestSupport::click(edit);
        QTRY_VERIFY(editingRow->isVisible());
        QTRY_COMPARE(session()->prompt(), QStringLiteral("Solve 2x = 8"));
        server->enqueue(FakeModelServer::responsesStream({"x = 5"}));
        submit(QStringLiteral("Solve 2x = 10"));
        // While a question is being edited, sending replaces the exchange in place: still two
        // bubbles, with new texts. The store gains a third record.
        QCOMPARE(session()->chatBubbles()->count(), 2);
        QCOMPARE(session()->chatBubbles()->at(0)->text(), QStringLiteral("Solve 2x = 10"));
        QTRY_COMPARE(session()->chatBubbles()->at(1)->text(), QStringLiteral("x = 5"));
        QTRY_COMPARE(store->count(), 3);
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
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        open();
        setDark(dark);
        QuickTestSupport::screenshot(window.get(), QStringLiteral("answer_empty") + suffix);

        server->enqueue(FakeModelServer::responsesStream(pieces(kRichAnswer, 4)));
        submit(QStringLiteral("How do I solve 2x + 3 = 11?"));
        QTRY_COMPARE(session()->prompt(), QString());
        QTest::qWait(400); // the scroll to the end
        const QImage shot =
            QuickTestSupport::screenshot(window.get(), QStringLiteral("answer") + suffix);
        QVERIFY(!shot.isNull());
        // The answer's blocks are all drawn: heading, text, list, table, text, code, link.
        auto *content = inBubble(1, QStringLiteral("bubbleContent"));
        // Each block, the table and the code included, contributes exactly one text item found by
        // blockTexts(), so a block that fails to draw changes the count.
        QCOMPARE(blockTexts(content).size(), 7);
        QCOMPARE(accessibleRole(inBubble(1, QStringLiteral("bubbleBody"))), QAccessible::Button);
        QVERIFY(QAccessible::queryAccessibleInterface(inBubble(1, QStringLiteral("bubbleBody")))
                    ->text(QAccessible::Description)
                    .startsWith(QStringLiteral("Solving 2x + 3 = 11")));
        // Two units from the left edge at half the height is in the margin beside the bubbles, so
        // this reads the page's own colour: pure black in dark mode, pure white in light.
        const QColor background = shot.pixelColor(2, shot.height() / 2);
        QCOMPARE(background, dark ? QColor(0, 0, 0) : QColor(255, 255, 255));

        // The same with the keyboard's focus in the prompt field.
        item(QStringLiteral("promptField"))->forceActiveFocus();
        setPrompt(QStringLiteral("And what if it were 3x + 3 = 12?"));
        QuickTestSupport::screenshot(window.get(), QStringLiteral("answer_typing") + suffix);
    }
};

QTEST_MAIN(TestAnswerView)
#include "tst_answerview.moc"
