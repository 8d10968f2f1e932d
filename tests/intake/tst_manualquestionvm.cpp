/*
 * Tests the composer's view model without any QML, by calling its methods and reading its state,
 * its signals and the fakes for haptics, pasteboard and preferences. init() renews the fakes
 * before each test, and each test then builds its own ManualQuestionVM. Composing, lettering and
 * closing take effect at once, while pasting and importing finish on a later turn of the event
 * loop and are waited for. The import tests write their documents to a temporary folder, and those
 * with a PDF need the helper path that initTestCase() sets.
 */
#include "fakes/FakeHaptics.h"
#include "fakes/FakePasteboard.h"
#include "fakes/TestEnvironment.h"
#include "intake/DocumentText.h"
#include "intake/DocumentTextPdf.h"
#include "intake/HostileDocuments.h"
#include "intake/ManualQuestionVM.h"
#include "platform/ConsoleLog.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class tst_ManualQuestionVM : public QObject {
    Q_OBJECT

    std::shared_ptr<MemoryPreferences> m_preferences;
    // The test keeps its own reference to the fake, so it can count the ticks and clear them
    // between steps.
    std::shared_ptr<FakeHaptics> m_haptics;
    std::shared_ptr<FakePasteboard> m_pasteboard;

    // Goes through the same three steps as the alert: open, type, confirm. The text has to be
    // there before the confirmation, which adds nothing when it is empty. Each request also plays
    // one haptic, which tests that count ticks must allow for.
    static void addChoice(ManualQuestionVM &vm, const QString &text)
    {
        vm.requestAddChoice();
        vm.setChoiceText(text);
        vm.confirmAddChoice();
    }

    // Joins label and text of each option, so one list comparison checks both lettering and order:
    // "a:" and "Paris" give "a:Paris".
    static QStringList prefixes(const ManualQuestionVM &vm)
    {
        QStringList out;
        for (const QuestionChoice &choice : vm.choices())
            out.append(choice.prefix + choice.text);
        return out;
    }

private Q_SLOTS:
    // Runs once before all tests. When it fails, QTest runs none of them, so a missing helper
    // shows up as one clear message and not as a row of import timeouts.
    void initTestCase()
    {
        const QString helper = qEnvironmentVariable("OWLVANA_PDF_HELPER");
        QVERIFY2(!helper.isEmpty(), "OWLVANA_PDF_HELPER names the PDF reader the build made");
        DocumentTextPdf::setHelperPath(helper);
    }

    void init()
    {
        // The returned preferences are the ones in force for the test, so writing to them changes
        // what the view model sees.
        m_preferences = TestEnvironment::reset();
        m_haptics = std::make_shared<FakeHaptics>();
        m_pasteboard = std::make_shared<FakePasteboard>();
        Services::install<Haptics>(m_haptics);
        Services::install<Pasteboard>(m_pasteboard);
    }

    void startsEmpty()
    {
        ManualQuestionVM vm;
        QVERIFY(vm.choices().isEmpty());
        QCOMPARE(vm.question(), QString());
        QCOMPARE(vm.choiceText(), QString());
        QCOMPARE(vm.questionType(), ManualQuestionVM::AskAnything);
        QVERIFY(!vm.addChoiceAlertPresented());
        QVERIFY(!vm.fileImporterPresented());
        // The order matters: a type's number is its position in this list, and the icon test pairs
        // its names by the same positions.
        QCOMPARE(vm.types(), QStringList({"Ask Anything", "Multiple Choice", "Short Answer",
                                          "Essay", "True/False", "Matching", "Fill in the Blank"}));
        // One letter for each possible option; ten letters go with the limit of ten that
        // tenOptionsAtMost() checks.
        QCOMPARE(vm.choicePrefixes().join(QString()), QStringLiteral("abcdefghij"));
        QVERIFY(vm.isSubmitDisabled());
        QCOMPARE(vm.counterText(), QStringLiteral("0/7500"));
    }

    // Each question type names the chip at its own position, so a chip selects its type.
    void questionTypesFollowTheChips_data()
    {
        QTest::addColumn<ManualQuestionVM::QuestionType>("type");
        QTest::addColumn<QString>("chip");
        QTest::newRow("ask anything") << ManualQuestionVM::AskAnything << "Ask Anything";
        QTest::newRow("multiple choice") << ManualQuestionVM::MultipleChoice << "Multiple Choice";
        QTest::newRow("short answer") << ManualQuestionVM::ShortAnswer << "Short Answer";
        QTest::newRow("essay") << ManualQuestionVM::Essay << "Essay";
        QTest::newRow("true/false") << ManualQuestionVM::TrueFalse << "True/False";
        QTest::newRow("matching") << ManualQuestionVM::Matching << "Matching";
        QTest::newRow("fill in the blank")
            << ManualQuestionVM::FillInTheBlank << "Fill in the Blank";
    }
    void questionTypesFollowTheChips()
    {
        QFETCH(ManualQuestionVM::QuestionType, type);
        QFETCH(QString, chip);
        ManualQuestionVM vm;
        // Checked in both directions: from the type's number to the chip's title, and from the
        // title's position back to the type.
        QCOMPARE(vm.types().at(int(type)), chip);
        vm.selectType(int(vm.types().indexOf(chip)));
        QCOMPARE(vm.questionType(), type);
    }

    // Each row gives a type, a question, its options and the exact prompt expected. The options
    // are lettered and joined by commas after " - Choices are ".
    void composedPrompt_data()
    {
        QTest::addColumn<ManualQuestionVM::QuestionType>("type");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ask anything")
            << ManualQuestionVM::AskAnything << "What is 2+2?" << QStringList() << "What is 2+2?";
        QTest::newRow("multiple choice")
            << ManualQuestionVM::MultipleChoice << "Capital of France?"
            << QStringList({"Paris", "Rome"})
            << "Answer this multiple choice question: Capital of France? - Choices are a: Paris, "
               "b: Rome";
        QTest::newRow("short answer") << ManualQuestionVM::ShortAnswer << "Why?" << QStringList()
                                      << "Write a short answer for this question: Why?";
        QTest::newRow("essay") << ManualQuestionVM::Essay << "War" << QStringList()
                               << "Write an essay for this question: War";
        QTest::newRow("true/false") << ManualQuestionVM::TrueFalse << "Sky is blue" << QStringList()
                                    << "Answer this true or false question: Sky is blue";
        QTest::newRow("matching") << ManualQuestionVM::Matching << "Pairs" << QStringList({"1-x"})
                                  << "Answer this matching question: Pairs - Choices are a: 1-x";
        QTest::newRow("fill in the blank")
            << ManualQuestionVM::FillInTheBlank << "A __ day" << QStringList()
            << "Fill in the blank for this question: A __ day";
        // The types run from 0 to 6, so 9 has no sentence of its own and falls back to the general
        // one.
        QTest::newRow("index outside the table") << ManualQuestionVM::QuestionType(9) << "Q"
                                                 << QStringList() << "Answer this question: Q";
        // Three spaces count as a question. The test body also expects Submit to be enabled for
        // this row.
        QTest::newRow("blanks are kept")
            << ManualQuestionVM::AskAnything << "   " << QStringList() << "   ";
        QTest::newRow("no trimming, no case change")
            << ManualQuestionVM::ShortAnswer << "  MiXed  " << QStringList()
            << "Write a short answer for this question:   MiXed  ";
    }
    void composedPrompt()
    {
        QFETCH(ManualQuestionVM::QuestionType, type);
        QFETCH(QString, question);
        QFETCH(QStringList, options);
        QFETCH(QString, expected);
        ManualQuestionVM vm;
        // The type has to be set before the options are added, because a change of type empties
        // them.
        vm.setQuestionType(type);
        vm.setQuestion(question);
        for (const QString &option : options)
            addChoice(vm, option);
        QCOMPARE(vm.composedPrompt(), expected);
        QVERIFY(!vm.isSubmitDisabled());

        // Adding options has already played ticks in some rows. They are cleared so that the
        // comparison at the end sees the one from submit() alone.
        m_haptics->played.clear();
        QSignalSpy finished(&vm, &ManualQuestionVM::finished);
        vm.submit();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toString(), expected);
        // The prompt is handed over twice, as the signal's argument and as a property, and both
        // must hold the same text.
        QCOMPARE(vm.manualQuestionPrompt(), expected);
        QCOMPARE(m_haptics->played, QList<Haptics::Kind>() << Haptics::Kind::Selection);
    }

    void submitNeedsQuestionAndOptions()
    {
        ManualQuestionVM vm;
        QSignalSpy finished(&vm, &ManualQuestionVM::finished);
        // Calling submit() directly does not get past the disabled state: it returns without
        // emitting the signal.
        vm.submit();
        QCOMPARE(finished.size(), 0); // disabled: no question

        vm.selectType(5); // Matching
        vm.setQuestion(QStringLiteral("Match them"));
        QVERIFY(vm.showsChoices());
        QVERIFY(vm.isSubmitDisabled());
        // One option is enough to enable Submit, even for a matching question.
        addChoice(vm, QStringLiteral("one"));
        QVERIFY(!vm.isSubmitDisabled());
    }

    void changingTheTypeEmptiesTheOptions()
    {
        ManualQuestionVM vm;
        vm.selectType(1);
        addChoice(vm, QStringLiteral("x"));
        addChoice(vm, QStringLiteral("y"));
        // This tap keeps the options but still ticks. It is one of the four chip taps that, with
        // two add requests, make up the six haptics counted at the end.
        vm.selectType(1); // the selected chip again changes nothing
        QCOMPARE(vm.choices().size(), 2);
        vm.selectType(3); // Essay
        QVERIFY(vm.choices().isEmpty());
        QVERIFY(!vm.showsChoices());
        // Going back to the earlier type does not bring its options back.
        vm.selectType(1);
        QVERIFY(vm.choices().isEmpty());
        QVERIFY(vm.showsChoices());
        // A tick for every chip tap, plus the two add-row taps.
        QCOMPARE(m_haptics->played.size(), 6);
    }

    void optionsAreLetteredInOrder()
    {
        ManualQuestionVM vm;
        vm.selectType(1);
        for (const char *text : {"a", "b", "c"})
            addChoice(vm, QString::fromLatin1(text));
        QCOMPARE(prefixes(vm), QStringList({"a:a", "b:b", "c:c"}));
        // Removes "b". The option "c" moves up and takes the letter b, so the letters follow the
        // position and leave no gap.
        vm.removeChoice(1);
        QCOMPARE(prefixes(vm), QStringList({"a:a", "b:c"}));
        // The first argument is the present index and the second the one it moves to: the option
        // at 1 goes to the top and both are relabelled.
        vm.moveChoice(1, 0);
        QCOMPARE(prefixes(vm), QStringList({"a:c", "b:a"}));
        vm.removeChoice(7); // out of range: nothing
        // Only the target is out of range here, as there are two options left. The move is ignored
        // and not cut down to the last position.
        vm.moveChoice(0, 5);
        QCOMPARE(prefixes(vm), QStringList({"a:c", "b:a"}));
        // Every option keeps its identity through relabelling.
        const QUuid id = vm.choices().at(0).id;
        // The id was read while the option stood at 0. Finding it at 1 shows that a move carries
        // the option along and does not build a new one.
        vm.moveChoice(0, 1);
        QCOMPARE(vm.choices().at(1).id, id);
    }

    void tenOptionsAtMost()
    {
        ManualQuestionVM vm;
        vm.selectType(1);
        for (int i = 0; i < 10; ++i)
            addChoice(vm, QStringLiteral("option %1").arg(i));
        QCOMPARE(vm.choices().size(), 10);
        QCOMPARE(vm.choices().first().prefix, QStringLiteral("a:"));
        QCOMPARE(vm.choices().last().prefix, QStringLiteral("j:"));
        QVERIFY(!vm.canAddChoice());

        // Emptied so that the check below speaks of the refused request only: with ten options it
        // neither opens the alert nor ticks.
        m_haptics->played.clear();
        vm.requestAddChoice();
        QVERIFY(!vm.addChoiceAlertPresented());
        QVERIFY(m_haptics->played.isEmpty());
        // Even a confirmation that slipped through adds nothing.
        vm.setChoiceText(QStringLiteral("eleventh"));
        vm.confirmAddChoice();
        QCOMPARE(vm.choices().size(), 10);
    }

    // Covers the three ways out of the alert: confirmed while empty, cancelled with text, and
    // confirmed with text. Each closes it, and the typed text must not linger for the next option.
    void addOptionAlert()
    {
        ManualQuestionVM vm;
        vm.selectType(1);
        vm.requestAddChoice();
        QVERIFY(vm.addChoiceAlertPresented());
        vm.confirmAddChoice(); // empty text: nothing added, the alert closes
        QVERIFY(vm.choices().isEmpty());
        QVERIFY(!vm.addChoiceAlertPresented());

        vm.requestAddChoice();
        vm.setChoiceText(QStringLiteral("typed"));
        vm.cancelAddChoice();
        QVERIFY(vm.choices().isEmpty());
        QCOMPARE(vm.choiceText(), QString());
        QVERIFY(!vm.addChoiceAlertPresented());

        vm.requestAddChoice();
        // Spaces around the text are kept, since options are not trimmed.
        vm.setChoiceText(QStringLiteral(" spaced "));
        vm.confirmAddChoice();
        QCOMPARE(vm.choices().size(), 1);
        QCOMPARE(vm.choices().first().text, QStringLiteral(" spaced "));
        QCOMPARE(vm.choiceText(), QString());
    }

    void counter()
    {
        ManualQuestionVM vm;
        vm.setQuestion(QString(7501, QLatin1Char('x')));
        QCOMPARE(vm.counterText(), QStringLiteral("7501/7500"));
        QVERIFY(vm.isOverLimit());
        // The limit is a warning: a question of 7501 characters can still be submitted.
        QVERIFY(!vm.isSubmitDisabled());
        // Exactly 7500 characters are still within the limit.
        vm.setQuestion(QString(7500, QLatin1Char('x')));
        QVERIFY(!vm.isOverLimit());
        // User-perceived characters: a combining accent and a flag count once each.
        vm.setQuestion(QStringLiteral("e\u0301 🇫🇷"));
        // The string holds e with an accent, a space and a flag, which makes three. In UTF-16
        // units it would be 2 + 1 + 4 = 7, so size() would be the wrong measure.
        QCOMPARE(vm.characterCount(), 3);
    }

    // Closing emits the same signal as submitting, but with an empty string. A receiver can tell
    // the two apart by that alone, whatever was typed.
    void closeHandsOverNothing()
    {
        ManualQuestionVM vm;
        vm.setQuestion(QStringLiteral("typed"));
        QSignalSpy finished(&vm, &ManualQuestionVM::finished);
        vm.close();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toString(), QString());
        QCOMPARE(m_haptics->played.size(), 1);
    }

    void hapticsFollowThePreference()
    {
        // Switched off before the view model exists, so the test holds whether the preference is
        // read at construction or at each tick.
        m_preferences->setValue(QStringLiteral("hapticFeedback"), false);
        ManualQuestionVM vm;
        vm.selectType(2);
        vm.close();
        QVERIFY(m_haptics->played.isEmpty());
    }

    void paste()
    {
        ManualQuestionVM vm;
        vm.setQuestion(QStringLiteral("old"));
        vm.pasteText(); // nothing on the pasteboard (an image, say)
        // Gives a deferred change the chance to arrive. Without this turn of the loop the next
        // check would pass even if an empty pasteboard did wipe the question.
        QCoreApplication::processEvents();
        QCOMPARE(vm.question(), QStringLiteral("old"));
        // The pasteboard is read once for each paste, also when there is nothing on it.
        QCOMPARE(m_pasteboard->reads, 1);

        m_pasteboard->contents = QStringLiteral("pasted **text**");
        vm.pasteText();
        QCOMPARE(vm.question(), QStringLiteral("old")); // on the next turn of the main loop
        // The text goes in as it is: the asterisks stay, whereas an imported Markdown file loses
        // them.
        QTRY_COMPARE(vm.question(), QStringLiteral("pasted **text**"));
    }

    void importingDocuments()
    {
        QTemporaryDir dir;
        // A two-page PDF with the texts A and B.
        const QString pdfPath = dir.filePath(QStringLiteral("two.pdf"));
        {
            // The inner block matters: the painter and then the writer are destroyed at its end,
            // which finishes the PDF before it is imported.
            QPdfWriter writer(pdfPath);
            QPainter painter(&writer);
            painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
            painter.drawText(QPointF(300, 600), QStringLiteral("A"));
            writer.newPage();
            painter.drawText(QPointF(300, 600), QStringLiteral("B"));
        }
        ManualQuestionVM vm;
        vm.requestUpload();
        QVERIFY(vm.fileImporterPresented());
        QSignalSpy importing(&vm, &ManualQuestionVM::importingChanged);
        vm.importDocument(QUrl::fromLocalFile(pdfPath));
        // Starting the import also takes down the file picker's flag, so the view does not have to
        // reset it.
        QVERIFY(!vm.fileImporterPresented());
        // Read off the main thread: the composer stays usable and shows that it is busy.
        QVERIFY(vm.importing());
        // The pages are joined by a line break. The wait is longer than the usual five seconds, to
        // leave room for reading the PDF off the main thread.
        QTRY_COMPARE_WITH_TIMEOUT(vm.question(), QStringLiteral("A\nB"), 15000);
        QVERIFY(!vm.importing());
        // Two changes for one import: busy on and busy off.
        QCOMPARE(importing.size(), 2);
        QCOMPARE(vm.importMessage(), QString());

        // Markdown in a text file comes in as plain text.
        const QString mdPath = dir.filePath(QStringLiteral("q.md"));
        QFile md(mdPath);
        QVERIFY(md.open(QIODevice::WriteOnly));
        md.write("# Algebra\n\nSolve **x**.\n");
        md.close();
        vm.importDocument(QUrl::fromLocalFile(mdPath));
        // The heading mark and the asterisks are gone, the blank line between the paragraphs
        // stays, and the final line break is dropped.
        QTRY_COMPARE(vm.question(), QStringLiteral("Algebra\n\nSolve x."));

        // An XML file is offered but has no text rule: the question empties.
        const QString xmlPath = dir.filePath(QStringLiteral("data.xml"));
        QFile xml(xmlPath);
        QVERIFY(xml.open(QIODevice::WriteOnly));
        xml.write("<?xml version=\"1.0\"?><q>text</q>");
        xml.close();
        vm.importDocument(QUrl::fromLocalFile(xmlPath));
        QTRY_VERIFY(!vm.importing());
        QCOMPARE(vm.question(), QString());

        // An address that cannot be opened is skipped; the question stays.
        vm.setQuestion(QStringLiteral("kept"));
        vm.importDocument(QUrl(QStringLiteral("https://example.com/q.pdf")));
        // Checked without waiting, because a web address never starts an import. Unlike the XML
        // file above, it leaves the question alone.
        QVERIFY(!vm.importing());
        QCOMPARE(vm.question(), QStringLiteral("kept"));
    }

    void cancelledImportLeavesTheQuestion()
    {
        // A PDF that never finishes loading: the student cancels long before the deadline.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("loop.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(HostileDocuments::selfReferencingPageTree());
        file.close();
        ManualQuestionVM vm;
        vm.setQuestion(QStringLiteral("kept"));
        vm.importDocument(QUrl::fromLocalFile(path));
        QVERIFY(vm.importing());
        // Takes effect within the call: importing() is false on the next line, with no turn of the
        // event loop in between.
        vm.cancelImport();
        QVERIFY(!vm.importing());
        QCOMPARE(vm.question(), QStringLiteral("kept"));
        QCOMPARE(vm.importMessage(), QString());
        // Nothing arrives later either.
        QTest::qWait(300);
        // The wait before this lets a late result come in, which must not overwrite the question
        // after the cancel.
        QCOMPARE(vm.question(), QStringLiteral("kept"));
    }

    // Unlike a cancel, a missed deadline empties the question and leaves a message. The same
    // endless document is used for both.
    void importAtItsDeadlineEmptiesTheQuestionAndSaysSo()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("loop.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(HostileDocuments::selfReferencingPageTree()); // never finishes loading
        file.close();
        ManualQuestionVM vm;
        DocumentTextLimits limits;
        limits.deadlineMs = 2000;
        // The limits belong to this view model's import and have to be set before it starts. Two
        // seconds keep the test short.
        vm.documentImport().setLimits(limits);
        vm.setQuestion(QStringLiteral("old"));
        vm.importDocument(QUrl::fromLocalFile(path));
        // Waits well beyond the deadline of two seconds, so a slow machine does not fail the test.
        QTRY_VERIFY_WITH_TIMEOUT(!vm.importing(), 10000);
        QCOMPARE(vm.question(), QString());
        QCOMPARE(vm.importMessage(), DocumentText::tooSlowMessage(2000));
        // Compared with the written-out sentence too, since a check against the function's own
        // result would not notice a change in its wording. 2000 ms has to read as 2 seconds.
        QCOMPARE(
            vm.importMessage(),
            QStringLiteral("Importing this document took longer than 2 seconds and was stopped."));
    }

    void importOverALimitSaysWhichLimit()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("What is the question?\n");
        QVERIFY(file.resize(100 * DocumentTextLimits::MiB)); // 100 MB, never read
        file.close();
        ManualQuestionVM vm;
        vm.setQuestion(QStringLiteral("old"));
        vm.importDocument(QUrl::fromLocalFile(path));
        QTRY_VERIFY(!vm.importing());
        // A refused document replaces the question with nothing, just as one stopped at its
        // deadline does.
        QCOMPARE(vm.question(), QString());
        QCOMPARE(vm.importMessage(),
                 QStringLiteral("This document is too large to import. Text documents can be at "
                                "most 2 MB."));
        // The next import starts without the old message.
        QFile small(dir.filePath(QStringLiteral("q.txt")));
        QVERIFY(small.open(QIODevice::WriteOnly));
        small.write("2 + 2?");
        small.close();
        vm.importDocument(QUrl::fromLocalFile(small.fileName()));
        // Checked straight after the call: the old message goes when the next import starts, not
        // when it ends.
        QCOMPARE(vm.importMessage(), QString());
        QTRY_COMPARE(vm.question(), QStringLiteral("2 + 2?"));
    }

    void pickerFailureIsOnlyLogged()
    {
        QStringList lines;
        // The sink keeps a reference to the local list, so it must not stay installed longer than
        // this function runs.
        ConsoleLog::setSink([&](const QString &line) { lines.append(line); });
        ManualQuestionVM vm;
        vm.setQuestion(QStringLiteral("kept"));
        vm.requestUpload();
        vm.importFailed(QStringLiteral("The file could not be opened."));
        // Taken out before the first comparison, because a failing QCOMPARE returns at once and
        // would leave the sink pointing at a list that is gone.
        ConsoleLog::setSink({});
        QCOMPARE(lines, QStringList({"The file could not be opened."}));
        QCOMPARE(vm.question(), QStringLiteral("kept"));
        // A failure closes the picker just as a chosen file does, so it can be requested again.
        QVERIFY(!vm.fileImporterPresented());
    }

    void iconNames()
    {
        ManualQuestionVM vm;
        const QStringList expected = {"brain",      "list.bullet",      "note.text",
                                      "doc.text",   "checkmark.circle", "link",
                                      "text.insert"};
        // The expected names stand in the order of types(), so the index pairs each title with its
        // icon: 3 is "Essay" and "doc.text".
        for (int i = 0; i < vm.types().size(); ++i)
            QCOMPARE(vm.iconName(vm.types().at(i)), expected.at(i));
        // The titles are matched with their case: "essay" is not "Essay" and gets the fallback
        // icon, as the empty name does.
        QCOMPARE(vm.iconName(QStringLiteral("essay")), QStringLiteral("questionmark"));
        QCOMPARE(vm.iconName(QString()), QStringLiteral("questionmark"));
    }
};

// Provides main() with the application object that the event loop, the fonts and the PDF writer
// need.
QTEST_MAIN(tst_ManualQuestionVM)
#include "tst_manualquestionvm.moc"
