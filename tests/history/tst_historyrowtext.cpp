/*
 * Checks that a history row's title and preview survive storage when the title may be tied to the
 * prompt it was cut from. Table rows supply the prompt, the two texts and whether the title is
 * expected to come out of the prompt. The prompt is folded with HistorySearchIndex::fold, a
 * HistoryRowText is built with those bytes, and the same bytes are handed back to title() for
 * reading. A row that reports titleFromPrompt() therefore relies on its caller still having the
 * folded prompt. Two further tests cover a default row and a title over the length limit.
 */
#include "history/HistoryRowText.h"
#include "history/HistorySearch.h"

#include <QTest>

// A row's two texts come back exactly as they went in, whichever way the title is kept.
class TestHistoryRowText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // fromPrompt is part of the expectation because both ways must give the same title back:
    // without it, a row that never made use of the prompt would pass unnoticed.
    void textsComeBack_data()
    {
        QTest::addColumn<QString>("prompt"); // what the title was cut from, folded for it
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<bool>("fromPrompt");
        const QString typed = QStringLiteral("How do I solve 2x + 3 = 11 in algebra?");
        QTest::newRow("a typed question") << typed << typed << "Subtract 3 first." << true;
        QTest::newRow("all lower case") << "why is the sky blue"
                                        << "why is the sky blue"
                                        << "" << true;
        const QString shouted = QStringLiteral("WHAT IS THE DERIVATIVE OF X SQUARED");
        QTest::newRow("capitals throughout are kept as they are")
            << shouted << shouted << "2x" << false;
        const QString accents = QStringLiteral("\u00c9cole: pourquoi \u00e9crire \u00c0 la main?");
        QTest::newRow("accented capitals")
            << accents << accents << QStringLiteral("Parce que\u2026") << true;
        // Lower-casing the dotted capital I gives two units: every unit after it moves.
        const QString izmir = QStringLiteral("\u0130zmir is a city in T\u00fcrkiye, where is it?");
        QTest::newRow("a lower case that changes the length") << izmir << izmir << "" << false;
        const QString emoji = QStringLiteral("\U0001F600 Why do we smile? \U0001F603");
        QTest::newRow("characters of two units")
            << emoji << emoji << QStringLiteral("\U0001F600") << true;
        const QString greek = QStringLiteral("\u03a3\u03b9\u03b3\u03bc\u03b1 and the final "
                                             "\u03c3\u03c2, \u03a3");
        QTest::newRow("a capital sigma lowers by its place") << greek << greek << "" << true;
        // 10 + 32 x 12 = 394 units, so left(300) drops the last 94 and the title is a true prefix
        // of the prompt.
        const QString longPrompt = QStringLiteral("Question: ") +
                                   QStringLiteral("Why does the Moon change shape? ").repeated(12);
        QTest::newRow("a title cut from a longer prompt")
            << longPrompt << longPrompt.left(300) << "Light." << true;
        // Cut between the two units of a character: the first unit stays on its own.
        const QString cutPair = QStringLiteral("ab\U0001F600cd");
        QTest::newRow("cut inside a character of two units")
            << cutPair << cutPair.left(3) << "" << true;
        QTest::newRow("the dots of a missing prompt") << ""
                                                      << "..."
                                                      << "..." << false;
        QTest::newRow("nothing at all") << ""
                                        << ""
                                        << "" << false;
        QTest::newRow("a title longer than the prompt given") << "short"
                                                              << "short title"
                                                              << "" << false;
        // The first 12 units agree once lower-cased and the thirteenth is z against s, so a
        // comparison that stopped early would give back the wrong title.
        QTest::newRow("a title that is not the prompt's start") << "something else entirely"
                                                                << "Something Elze"
                                                                << "" << false;
        QTest::newRow("a preview in several scripts")
            << "q"
            << "Q" << QStringLiteral("\u00e9t\u00e9 \u0416 \u4e2d\u6587 \U0001F600") << false;
    }

    void textsComeBack()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, title);
        QFETCH(QString, preview);
        QFETCH(bool, fromPrompt);
        const QByteArray folded = HistorySearchIndex::fold(prompt);
        const HistoryRowText row(title, folded, preview);
        // title() gets the same folded bytes the constructor saw. QString compares a null and an
        // empty text as equal, so the empty rows do not tell the two apart.
        QCOMPARE(row.title(folded), title);
        QCOMPARE(row.preview(), preview);
        QCOMPARE(row.titleFromPrompt(), fromPrompt);
    }

    void anEmptyRowHasNoTexts()
    {
        const HistoryRowText row;
        QCOMPARE(row.title(HistorySearchIndex::fold(QStringLiteral("anything"))), QString());
        QCOMPARE(row.preview(), QString());
        QVERIFY(!row.titleFromPrompt());
    }

    void aVeryLongTitleIsCut()
    {
        // Three units a repeat make the prompt three times the limit. The title must end at
        // exactly kMaxTitleUnits, and the preview is compared as well to show that the cut leaves
        // it whole.
        const QString prompt = QStringLiteral("Abc").repeated(HistoryRowText::kMaxTitleUnits);
        const QByteArray folded = HistorySearchIndex::fold(prompt);
        const HistoryRowText row(prompt, folded, QStringLiteral("p"));
        QCOMPARE(row.title(folded), prompt.left(HistoryRowText::kMaxTitleUnits));
        QCOMPARE(row.preview(), QStringLiteral("p"));
    }
};

QTEST_APPLESS_MAIN(TestHistoryRowText)
#include "tst_historyrowtext.moc"
