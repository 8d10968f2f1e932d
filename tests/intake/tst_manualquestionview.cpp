/*
 * Drives the question composer in a real QQuickView with synthetic mouse clicks and key presses,
 * then checks what is on screen and what the view model behind it holds. init() installs the fake
 * services, loads the QML and fetches the view model from the root object, and cleanup() destroys
 * the window again, so tests share no view. Items are found by objectName through findItem(),
 * which sees visible ones only, so a null result is how a test states that something is not shown.
 * Alerts, menus, focus and imports settle over several event loop turns, which is why many checks
 * wait with QTRY_ macros. Screenshots are saved along the way.
 */
#include "fakes/FakeHaptics.h"
#include "fakes/FakePasteboard.h"
#include "fakes/QuickTestSupport.h"
#include "fakes/TestEnvironment.h"
#include "intake/DocumentTextPdf.h"
#include "intake/HostileDocuments.h"
#include "intake/ManualQuestionVM.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

namespace {

// Searches depth first and returns the first visible match in child order, or null. When several
// rows hold an item of the same name, the earliest one in the tree wins; editModeDeletesOptions()
// relies on that.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name && root->isVisible())
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// Every visible text on screen, in item order.
void collectTexts(QQuickItem *item, QStringList &out)
{
    // opacity() is the item's own value, not multiplied by that of its parents. The walk has to
    // stop here, so that a fully transparent parent also keeps its children's texts out of the
    // list.
    if (!item || !item->isVisible() || item->opacity() == 0)
        return;
    const QVariant text = item->property("text");
    // An item counts as showing text only if it has a font property beside the text. Anything that
    // merely carries a string under that name is left out.
    if (text.isValid() && !text.toString().isEmpty() &&
        item->metaObject()->indexOfProperty("font") >= 0)
        out.append(text.toString());
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collectTexts(child, out);
}

} // namespace

// QTest runs the private slots as tests, with init() before and cleanup() after each one, and
// again for each data row.
class tst_ManualQuestionView : public QObject {
    Q_OBJECT

    std::unique_ptr<QQuickView> m_view;
    // Read from the root object's vm property in init() and not owned here. It must not be used
    // once cleanup() has reset the view.
    ManualQuestionVM *m_vm = nullptr;
    // Shared with Services, so a test can read what was played while the code under test uses the
    // same object.
    std::shared_ptr<FakeHaptics> m_haptics;
    std::shared_ptr<FakePasteboard> m_pasteboard;

    // Starts at the window's content item rather than at the root object, because popups are shown
    // in an overlay outside the root object's own item tree.
    QQuickItem *item(const QString &name) { return findItem(m_view->contentItem(), name); }

    // Clicks the middle of a visible item. A failing QVERIFY returns from this helper only: the
    // test is marked as failed, but its next line still runs.
    void click(const QString &name)
    {
        // Layouts settle before anything is hit.
        QVERIFY(QQuickTest::qWaitForPolish(m_view.get()));
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        // Scene coordinates are the window's own here. An item of 40 by 20 at (100, 50) is hit at
        // (120, 60).
        const QPointF centre =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    // Sends the keys to the window, which passes them to the item with active focus, so the caller
    // has to make sure of the focus first. The text must be Latin-1, since toLatin1() yields 0 for
    // other characters.
    void typeText(const QString &text)
    {
        for (QChar c : text)
            QTest::keyClick(m_view.get(), c.toLatin1());
    }

    QStringList shownTexts()
    {
        QStringList texts;
        collectTexts(m_view->contentItem(), texts);
        return texts;
    }

    // Adds an option as a user would, through the alert. The type must already be one that shows
    // the choices, or there is no add button to click.
    void addOption(const QString &text)
    {
        click(QStringLiteral("addChoiceButton"));
        QTRY_VERIFY(m_vm->addChoiceAlertPresented());
        QTRY_VERIFY(item(QStringLiteral("optionField")));
        // Keys typed before the field has the focus would end up in another item or nowhere.
        QTRY_VERIFY(item(QStringLiteral("optionField"))->hasActiveFocus());
        typeText(text);
        click(QStringLiteral("alertConfirmButton"));
        // Waits until the alert is gone, so that the next click lands on the composer and not on
        // an alert that is still closing.
        QTRY_VERIFY(!item(QStringLiteral("optionField")));
    }

    void screenshot(const QString &name)
    {
        // Without the environment variable the pictures go below the current directory. The result
        // of mkpath() is not looked at, because save() fails the test if the folder is missing.
        const QString folder = qEnvironmentVariable("OWLVANA_BUILD_DIR", QDir::currentPath()) +
                               QStringLiteral("/screenshots");
        QDir().mkpath(folder);
        QVERIFY(m_view->grabWindow().save(folder + QLatin1Char('/') + name));
    }

private Q_SLOTS:
    void init()
    {
        // The reset comes first and the fakes follow before any QML is loaded, so a service looked
        // up while the view model is being created is already the fake.
        TestEnvironment::reset();
        m_haptics = std::make_shared<FakeHaptics>();
        m_pasteboard = std::make_shared<FakePasteboard>();
        Services::install<Haptics>(m_haptics);
        Services::install<Pasteboard>(m_pasteboard);

        m_view = std::make_unique<QQuickView>();
        // The module lives in the resources; every new engine has to find it there.
        m_view->engine()->addImportPath(QStringLiteral("qrc:/"));
        // The root object follows the window's size, so a later resize() of the view lays out the
        // whole composer anew, as layoutAtEverySize() needs.
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->resize(390, 844);
        m_view->setSource(QUrl(QStringLiteral("qrc:/Owlvana/intake/ManualQuestionView.qml")));
        // Checked before anything touches rootObject(), which is null when the QML failed to load.
        // The QML errors become the failure text.
        QVERIFY2(m_view->status() == QQuickView::Ready,
                 qPrintable(QDebug::toString(m_view->errors())));
        m_view->show();
        // Focus and input need a window that is really on screen, so no test starts before it is
        // exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_vm = m_view->rootObject()->property("vm").value<ManualQuestionVM *>();
        // value() gives null if the property is missing or holds another type, which ends the
        // setup here instead of crashing in a test.
        QVERIFY(m_vm);
    }

    void cleanup() { m_view.reset(); }

    void showsAnEmptyComposer()
    {
        const QStringList texts = shownTexts();
        for (const QString &text :
             {QStringLiteral("New Question"), QStringLiteral("Question"),
              QStringLiteral("Enter your question here"), QStringLiteral("0/7500"),
              QStringLiteral("Ask Anything"), QStringLiteral("Multiple Choice")})
            QVERIFY2(texts.contains(text),
                     qPrintable(text + QStringLiteral(" not in ") + texts.join(QLatin1Char('|'))));
        // The composer starts with Ask Anything, a type without options, so the choices section
        // must be hidden.
        QVERIFY(!texts.contains(QStringLiteral("Choices")));
        // The empty question is focused at once; Submit waits for a question.
        QTRY_VERIFY(item(QStringLiteral("questionField"))->hasActiveFocus());
        QVERIFY(!item(QStringLiteral("submitButton"))->isEnabled());
        QVERIFY(item(QStringLiteral("keyboardBar")));
        QVERIFY(item(QStringLiteral("keyboardCloseButton")));
        screenshot(QStringLiteral("manual_question_empty.png"));

        // Close Keyboard in the row ticks; the keyboard bar goes with the focus.
        click(QStringLiteral("rowCloseKeyboardButton"));
        // The focus is waited for first. The two checks after it do not wait, so the bar and the
        // row's button have to vanish together with the focus.
        QTRY_VERIFY(!item(QStringLiteral("questionField"))->hasActiveFocus());
        QVERIFY(!item(QStringLiteral("keyboardBar")));
        QVERIFY(!item(QStringLiteral("rowCloseKeyboardButton")));
        // Counted since init(), so this also shows that opening the composer and focusing its
        // field played nothing.
        QCOMPARE(m_haptics->played.size(), 1);
    }

    void composesAMultipleChoiceQuestion()
    {
        QTRY_VERIFY(item(QStringLiteral("questionField"))->hasActiveFocus());
        typeText(QStringLiteral("Capital of France?"));
        QCOMPARE(m_vm->question(), QStringLiteral("Capital of France?"));
        // "Capital of France?" has 18 characters, counting its two spaces and the question mark.
        QVERIFY(shownTexts().contains(QStringLiteral("18/7500")));
        QVERIFY(item(QStringLiteral("submitButton"))->isEnabled());

        click(QStringLiteral("typeChip1"));
        QCOMPARE(m_vm->questionType(), ManualQuestionVM::MultipleChoice);
        QVERIFY(shownTexts().contains(QStringLiteral("Choices")));
        // The question is unchanged, but this type also needs at least one option, so Submit is
        // disabled again until addOption() has run.
        QVERIFY(!item(QStringLiteral("submitButton"))->isEnabled());

        addOption(QStringLiteral("Paris"));
        addOption(QStringLiteral("Rome"));
        const QStringList texts = shownTexts();
        for (const QString &text :
             {QStringLiteral("a:"), QStringLiteral("Paris"), QStringLiteral("b:"),
              QStringLiteral("Rome"), QStringLiteral("Edit")})
            QVERIFY2(texts.contains(text), qPrintable(text));
        QVERIFY(item(QStringLiteral("submitButton"))->isEnabled());
        screenshot(QStringLiteral("manual_question_multiple_choice.png"));

        // Made before the click, as a spy records only what is emitted after its creation. The
        // signal is named by string because QQuickItem, the type of the root pointer, has no such
        // member.
        QSignalSpy dismissed(m_view->rootObject(), SIGNAL(dismissRequested()));
        click(QStringLiteral("submitButton"));
        QCOMPARE(dismissed.size(), 1);
        QCOMPARE(m_vm->manualQuestionPrompt(),
                 QStringLiteral("Answer this multiple choice question: Capital of France? - "
                                "Choices are a: Paris, b: Rome"));
    }

    void editModeDeletesOptions()
    {
        // Index 5 is Matching, which takes options just as Multiple Choice does. It is set on the
        // view model directly, because the chips are not the subject here.
        m_vm->selectType(5);
        for (const QString &text :
             {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")})
            addOption(text);
        QVERIFY(!item(QStringLiteral("deleteChoiceButton")));
        click(QStringLiteral("editButton"));
        QTRY_VERIFY(item(QStringLiteral("deleteChoiceButton")));
        QVERIFY(shownTexts().contains(QStringLiteral("Done")));
        screenshot(QStringLiteral("manual_question_edit_mode.png"));

        // Dragging the last option's handle to the top letters it "a:".
        QQuickItem *handle =
            findItem(item(QStringLiteral("choiceRow2")), QStringLiteral("reorderHandle"));
        // Searched within choiceRow2, the third row counting from zero, so this is the handle of
        // "three" and not the first one in the list.
        QVERIFY(handle);
        const QPoint start =
            handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        const int rowHeight = int(item(QStringLiteral("choiceRow2"))->height());
        QTest::mousePress(m_view.get(), Qt::LeftButton, {}, start);
        // Ten moves of a fifth of a row each make up two rows. With rows of 50 the pointer goes up
        // by 10, 20 and so on to 100, so the drag is seen as a gradual movement and not as one
        // jump.
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(m_view.get(), start - QPoint(0, step * rowHeight / 5));
        // Released exactly where the last move ended, since 10 * rowHeight / 5 equals 2 *
        // rowHeight.
        QTest::mouseRelease(m_view.get(), Qt::LeftButton, {}, start - QPoint(0, 2 * rowHeight));
        QTRY_COMPARE(m_vm->choices().at(0).text, QStringLiteral("three"));
        QCOMPARE(m_vm->choices().at(0).prefix, QStringLiteral("a:"));
        QCOMPARE(m_vm->choices().at(1).text, QStringLiteral("one"));
        // The order is now three, one, two. findItem() returns the first delete button in the
        // tree, so "three" goes and the others are lettered a and b anew.
        click(QStringLiteral("deleteChoiceButton")); // the first row's
        QTRY_COMPARE(m_vm->choices().size(), 2);
        QCOMPARE(m_vm->choices().at(0).prefix + m_vm->choices().at(0).text,
                 QStringLiteral("a:one"));
        QCOMPARE(m_vm->choices().at(1).prefix + m_vm->choices().at(1).text,
                 QStringLiteral("b:two"));
    }

    void tenOptionsDisableTheAddRow()
    {
        click(QStringLiteral("typeChip1"));
        for (int i = 0; i < 10; ++i) {
            // The text is set before the request here, unlike in addOption(). It has to survive
            // the request, because confirming an empty text adds no option and the "j:" row would
            // never appear.
            m_vm->setChoiceText(QStringLiteral("Option %1").arg(i + 1));
            m_vm->requestAddChoice();
            m_vm->confirmAddChoice();
        }
        QTRY_VERIFY(!item(QStringLiteral("addChoiceButton"))->isEnabled());
        QVERIFY(shownTexts().contains(QStringLiteral("j:")));
    }

    void alertShowsItsTexts()
    {
        click(QStringLiteral("typeChip1"));
        click(QStringLiteral("addChoiceButton"));
        QTRY_VERIFY(item(QStringLiteral("optionField")));
        const QStringList texts = shownTexts();
        for (const QString &text :
             {QStringLiteral("Add a Choice"), QStringLiteral("What should this option say?"),
              QStringLiteral("Enter your option"), QStringLiteral("Cancel")})
            QVERIFY2(texts.contains(text), qPrintable(text));
        screenshot(QStringLiteral("manual_question_add_choice.png"));
        click(QStringLiteral("alertCancelButton"));
        QTRY_VERIFY(!item(QStringLiteral("optionField")));
        QVERIFY(m_vm->choices().isEmpty());
    }

    void pasteAndUploadFromTheMenu()
    {
        m_pasteboard->contents = QStringLiteral("Pasted question");
        click(QStringLiteral("addMenuButton"));
        QTRY_VERIFY(item(QStringLiteral("pasteTextItem")));
        // Looked up among the QObject children, because a popup such as a menu is not an item and
        // findItem() walks items only.
        QObject *menu = m_view->rootObject()->findChild<QObject *>(QStringLiteral("addMenu"));
        QVERIFY(menu);
        // A popup reports opened only after its opening transition has ended, so the click below
        // does not aim at an entry that is still moving.
        QTRY_VERIFY(menu->property("opened").toBool());
        QVERIFY(shownTexts().contains(QStringLiteral("Upload File")));
        screenshot(QStringLiteral("manual_question_menu.png"));
        click(QStringLiteral("pasteTextItem"));
        // The pasted text arrives on a later turn of the event loop, so the comparison has to
        // wait.
        QTRY_COMPARE(m_vm->question(), QStringLiteral("Pasted question"));
        QTRY_VERIFY(shownTexts().contains(QStringLiteral("Pasted question")));

        click(QStringLiteral("addMenuButton"));
        QTRY_VERIFY(item(QStringLiteral("uploadFileItem")));
        click(QStringLiteral("uploadFileItem"));
        QTRY_VERIFY(m_vm->fileImporterPresented());
        QVERIFY(!item(QStringLiteral("questionField"))->hasActiveFocus());
    }

    // The composer at a laptop's size, a large monitor's and a narrow window's, light and
    // dark: its bar, field and options on screen, the sections no wider than the reading
    // width and centred.
    void layoutAtEverySize_data() { QuickTestSupport::addSizeAndAppearanceRows(); }

    void layoutAtEverySize()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        m_view->resize(size);
        // Evaluated in the root object's own context, where the name Theme resolves. Both values
        // are written out, so a row does not depend on the appearance Theme starts with.
        QQmlExpression setDark(qmlContext(m_view->rootObject()), m_view->rootObject(),
                               dark ? QStringLiteral("Theme.dark = true")
                                    : QStringLiteral("Theme.dark = false"));
        setDark.evaluate();
        QVERIFY(!setDark.hasError());
        QTRY_VERIFY(item(QStringLiteral("questionField"))->hasActiveFocus());
        typeText(QStringLiteral("Capital of France?"));
        click(QStringLiteral("typeChip1"));
        addOption(QStringLiteral("Paris"));
        addOption(QStringLiteral("Rome"));
        // The geometry below is read straight from the items, so pending layout work has to be
        // finished first.
        QVERIFY(QQuickTest::qWaitForPolish(m_view.get()));
        screenshot(QStringLiteral("manual_question_%1x%2_%3.png")
                       .arg(size.width())
                       .arg(size.height())
                       .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));

        // contains() asks for the whole rectangle, so an item that sticks out of the window by a
        // part fails as well.
        const QRectF window(QPointF(0, 0), QSizeF(size));
        for (const QString &name : {QStringLiteral("closeButton"), QStringLiteral("submitButton"),
                                    QStringLiteral("questionField"), QStringLiteral("typeChip0"),
                                    QStringLiteral("choiceRow0")}) {
            QQuickItem *it = item(name);
            QVERIFY2(it && it->isVisible(), qPrintable(name));
            QVERIFY2(window.contains(QuickTestSupport::sceneRect(it)),
                     qPrintable(name + QStringLiteral(" is off screen or clipped")));
        }
        const QRectF choices = QuickTestSupport::sceneRect(item(QStringLiteral("choicesSection")));
        // 720 is the widest the section may get; the extra half allows for fractional layout
        // positions.
        QVERIFY2(choices.width() <= 720 + 0.5, qPrintable(QString::number(choices.width())));
        // The centre may be off by one at most: in a window 1280 wide it has to lie between 639
        // and 641.
        QVERIFY(qAbs(choices.center().x() - size.width() / 2.0) <= 1);
        QVERIFY(choices.left() >= 0 && choices.right() <= size.width());
    }

    void closeHandsOverTheEmptyString()
    {
        typeText(QStringLiteral("typed"));
        QSignalSpy dismissed(m_view->rootObject(), SIGNAL(dismissRequested()));
        click(QStringLiteral("closeButton"));
        QCOMPARE(dismissed.size(), 1);
        // The typed text is dropped on closing: the prompt is empty although the question was not.
        QCOMPARE(m_vm->manualQuestionPrompt(), QString());
        QVERIFY(!m_haptics->played.isEmpty());
    }

    // A document that takes long: the window stays usable, shows that it is busy, and Cancel
    // ends the import with the question as it was. A document over a limit says which.
    void importShowsBusyCancelAndTheLimit()
    {
        // The path is set here because this is the one test in the class that imports a PDF.
        DocumentTextPdf::setHelperPath(qEnvironmentVariable("OWLVANA_PDF_HELPER"));
        QTemporaryDir dir;
        QFile loop(dir.filePath(QStringLiteral("loop.pdf")));
        QVERIFY(loop.open(QIODevice::WriteOnly));
        loop.write(HostileDocuments::selfReferencingPageTree()); // never finishes loading
        // Closed before the import, so that all bytes are in the file when it is read.
        loop.close();
        m_vm->setQuestion(QStringLiteral("kept"));
        QVERIFY(!item(QStringLiteral("importRow")));
        m_vm->importDocument(QUrl::fromLocalFile(loop.fileName()));
        QTRY_VERIFY(item(QStringLiteral("importRow")));
        QVERIFY(shownTexts().contains(QStringLiteral("Importing…")));
        typeText(QStringLiteral(" still typing")); // the window answers meanwhile
        screenshot(QStringLiteral("manual_question_importing.png"));
        QQuickItem *cancel = item(QStringLiteral("cancelImportButton"));
        QVERIFY(cancel);
        QCOMPARE(cancel->property("text").toString(), QStringLiteral("Cancel"));
        click(QStringLiteral("cancelImportButton"));
        QTRY_VERIFY(!item(QStringLiteral("importRow")));
        // The question is as the student left it: what was there and what was typed meanwhile.
        QVERIFY(m_vm->question().contains(QStringLiteral("kept")));
        // Both parts are looked for separately, so the test does not depend on where the cursor
        // stood when the typing began.
        QVERIFY(m_vm->question().contains(QStringLiteral("still typing")));
        QVERIFY(!item(QStringLiteral("importMessage")));

        QFile huge(dir.filePath(QStringLiteral("huge.txt")));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        huge.write("What?\n");
        // resize() extends the file without writing its content, which makes a document far over
        // the 2 MB limit for text at little cost.
        QVERIFY(huge.resize(100 * DocumentTextLimits::MiB));
        huge.close();
        m_vm->importDocument(QUrl::fromLocalFile(huge.fileName()));
        QTRY_VERIFY(item(QStringLiteral("importMessage")));
        QCOMPARE(item(QStringLiteral("importMessage"))->property("text").toString(),
                 QStringLiteral("This document is too large to import. Text documents can be "
                                "at most 2 MB."));
        screenshot(QStringLiteral("manual_question_import_refused.png"));
    }

    void overLimitCounter()
    {
        m_vm->setQuestion(QString(7501, QLatin1Char('x')));
        QTRY_VERIFY(shownTexts().contains(QStringLiteral("7501/7500")));
        // Going over the limit is only shown, not enforced: one character too many leaves Submit
        // enabled.
        QVERIFY(item(QStringLiteral("submitButton"))->isEnabled());
        QQuickItem *counter = item(QStringLiteral("characterCounter"));
        // Asks for a strong red channel, above 200 of 255, and so leaves the exact warning colour
        // to the theme.
        QCOMPARE(counter->property("color").value<QColor>().red() > 200, true);
    }
};

// The class is declared in a .cpp file, so the moc output made from that file has to be included
// after it.
QTEST_MAIN(tst_ManualQuestionView)
#include "tst_manualquestionview.moc"
