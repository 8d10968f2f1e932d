/*
 * Checks that Markdown cut into blocks says the same as the whole text converted at once, that a
 * block's HTML is adapted to Qt's rich text, and that a list model keeps its rows in step as the
 * text grows. The model tests take their expected rows from a fresh conversion that involves no
 * model, made with the same shared colours. A slot ending in _data fills a table, which Qt Test
 * feeds row by row to the slot of the same name without that ending. The pacing tests run in real
 * time, so their waits are chosen against the model's update interval.
 */
#include "conversation/BubbleFonts.h"
#include "conversation/BubbleMarkdown.h"
#include "output/MarkdownConversions.h"

#include <QSignalSpy>
#include <QtTest>

// A bubble's Markdown as blocks: the blocks say what the whole text says, and while an
// answer grows only the blocks that changed are redone.
class TestBubbleMarkdown : public QObject {
    Q_OBJECT

    static const BubbleMarkdown::Colors &colors()
    {
        // Built on the first call and shared by reference afterwards. The values return as text in
        // the expected HTML: the second as bgcolor "#eeeeee", the third as the table border and
        // quote bar "#c6c6c8", so a change here must be repeated in those strings.
        static const BubbleMarkdown::Colors c{QColor(0x5b4bdb), QColor(0xeeeeee), QColor(0xc6c6c8)};
        return c;
    }

    static void setColors(BubbleBlockModel &model, const BubbleMarkdown::Colors &c)
    {
        // The model takes its colours one by one, while blockHtml takes them as one struct. Both
        // must carry the same values, or rows() could never equal fresh().
        model.setLinkColor(c.link);
        model.setCodeBackground(c.codeBackground);
        model.setRuleColor(c.rule);
    }

    static QStringList rows(const BubbleBlockModel &model)
    {
        QStringList html;
        for (int row = 0; row < model.count(); ++row)
            html.append(model.htmlAt(row));
        return html;
    }

    // What a fresh model shows for `markdown`.
    static QStringList fresh(const QString &markdown)
    {
        // The yardstick for the model: each block is converted and styled in one pass, with no
        // earlier state to reuse, so a stale or misplaced row in a model shows up as a difference.
        QStringList html;
        for (const MarkdownBlock &block : htmlBlocksFromMarkdown(markdown))
            html.append(BubbleMarkdown::blockHtml(block.html, colors()));
        return html;
    }

private Q_SLOTS:
    void blocksJoinedAreTheWholeText_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("kinds");
        QTest::newRow("heading, paragraph, list")
            << QStringLiteral("# Title\n\nSome *text*.\n\n- one\n- two\n")
            << QStringList{"heading", "paragraph", "list"};
        QTest::newRow("table and code")
            << QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n\n```\ncode\n```\n")
            << QStringList{"table", "code_block"};
        QTest::newRow("setext heading and quote")
            << QStringLiteral("Title\n=====\n\n> quoted\n> text\n\n---\n")
            << QStringList{"heading", "block_quote", "thematic_break"};
        // The definition line yields no block of its own, hence a single kind. The link in the
        // paragraph must still resolve, because the joined blocks are compared with the conversion
        // of the whole text.
        QTest::newRow("reference defined at the end")
            << QStringLiteral("See [the page][p].\n\n[p]: https://example.org\n")
            << QStringList{"paragraph"};
        // No text means no blocks at all, not one empty block. The joined string then stays null,
        // which QString compares as equal to an empty one.
        QTest::newRow("empty") << QString() << QStringList();
    }

    void blocksJoinedAreTheWholeText()
    {
        QFETCH(QString, markdown);
        QFETCH(QStringList, kinds);
        const QList<MarkdownBlock> blocks = htmlBlocksFromMarkdown(markdown);
        QString joined;
        QStringList found;
        for (const MarkdownBlock &block : blocks) {
            joined += block.html;
            found.append(block.kind);
        }
        // The kinds are compared first: QCOMPARE leaves the slot when it fails, so a wrong split
        // is reported by block names before the long HTML strings are compared.
        QCOMPARE(found, kinds);
        QCOMPARE(joined, htmlFromMarkdown(markdown));
    }

    void blockStartsAndEndsFlush_data()
    {
        // Each expected tag carries both the top and the bottom margin, so one comparison of the
        // opening tag covers both edges of the block. The text must match exactly, including
        // attribute order and the spaces inside style.
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("firstTag");
        QTest::newRow("paragraph")
            << QStringLiteral("Text")
            << QStringLiteral("<p style=\"margin-top:0px; margin-bottom:0px\">");
        QTest::newRow("heading") << QStringLiteral("## Title")
                                 << QStringLiteral(
                                        "<h2 style=\"margin-top:0px; margin-bottom:0px\">");
        QTest::newRow("code block keeps its tint")
            << QStringLiteral("```\nx\n```")
            << QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"16\" "
                              "bgcolor=\"#eeeeee\" style=\"margin-top:0px; margin-bottom:0px; \">");
        QTest::newRow("table keeps its rules")
            << QStringLiteral("| a |\n|---|\n| 1 |")
            << QStringLiteral(
                   "<table border=\"1\" cellspacing=\"0\" cellpadding=\"7\" "
                   "style=\"margin-top:0px; margin-bottom:0px; border-collapse:collapse; "
                   "border-color:#c6c6c8\">");
        QTest::newRow("rule") << QStringLiteral("***")
                              << QStringLiteral(
                                     "<hr style=\"margin-top:0px; margin-bottom:0px\" />");
    }

    void blockStartsAndEndsFlush()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, firstTag);
        const QList<MarkdownBlock> blocks = htmlBlocksFromMarkdown(markdown);
        // Besides checking the split, this guards the first() below, which must not be called on
        // an empty list.
        QCOMPARE(blocks.size(), 1);
        const QString html = BubbleMarkdown::blockHtml(blocks.first().html, colors());
        // "</style>" is 8 characters long, so the body begins right behind the style sheet that
        // precedes the block's own markup.
        const QString body = html.mid(html.indexOf(QStringLiteral("</style>")) + 8);
        QVERIFY2(body.startsWith(firstTag), qPrintable(body));
    }

    // What Qt's rich text would otherwise drop or misdraw: struck-out text, a quote's bar,
    // header cells aligned with their column, code lines that are never wrapped.
    void readingDecorations_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("strikethrough") << QStringLiteral("It is ~~wrong~~ right.")
                                       << QStringList{"<s>wrong</s>"} << QStringList{"<del>"};
        // The quote is expected as a table whose 3 pixel wide cell, filled with the rule colour,
        // draws the bar; no blockquote element may remain.
        QTest::newRow("block quote")
            << QStringLiteral("> quoted\n> text")
            << QStringList{"<td width=\"3\" bgcolor=\"#c6c6c8\"></td>", "quoted"}
            << QStringList{"<blockquote"};
        // A column without alignment gets an explicit left on its header cell. The next row is the
        // counterpart: ":-:" must give center, with no left added anywhere beside it.
        QTest::newRow("header without alignment")
            << QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |")
            << QStringList{"<th bgcolor=\"#eeeeee\" align=\"left\">a</th>"} << QStringList{};
        QTest::newRow("header with alignment")
            << QStringLiteral("| a |\n|:-:|\n| 1 |")
            << QStringList{"<th bgcolor=\"#eeeeee\" align=\"center\">a</th>"}
            << QStringList{"align=\"left\""};
        // The semicolon is part of the check: "white-space:pre-wrap;" does not contain
        // "white-space:pre;". The four leading spaces of the second code line must survive too.
        QTest::newRow("code keeps its lines")
            << QStringLiteral("```python\ndef f(x):\n    return x\n```")
            << QStringList{"white-space:pre;", "    return x"} << QStringList{"pre-wrap"};
        QTest::newRow("task boxes") << QStringLiteral("- [x] done\n- [ ] open")
                                    << QStringList{"\u2611", "\u2610"} << QStringList{"<input"};
    }

    void readingDecorations()
    {
        QFETCH(QString, markdown);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const QList<MarkdownBlock> blocks = htmlBlocksFromMarkdown(markdown);
        QCOMPARE(blocks.size(), 1);
        // The whole result is searched here, style sheet included, so an absent string may not
        // occur in the styles either.
        const QString html = BubbleMarkdown::blockHtml(blocks.first().html, colors());
        for (const QString &part : present)
            QVERIFY2(html.contains(part), qPrintable(part + QStringLiteral(" missing in ") + html));
        for (const QString &part : absent)
            QVERIFY2(!html.contains(part), qPrintable(part + QStringLiteral(" found in ") + html));
    }

    void growingTextRedoesOnlyTheTail()
    {
        const QString answer = QStringLiteral(
            "## Solving it\n\nFirst **subtract** 3.\n\n1. one\n2. two\n\n"
            "| a | b |\n|---|---|\n| 1 | 2 |\n\n```python\nx = 4\n```\n\nDone, see [link][r].\n");
        BubbleBlockModel model;
        setColors(model, colors());
        QList<int> touchedRows;
        // dataChanged reports an inclusive range, which is spread into single rows. Newly inserted
        // rows are not recorded, since they are announced by another signal.
        connect(&model, &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex &from, const QModelIndex &to) {
                    for (int row = from.row(); row <= to.row(); ++row)
                        touchedRows.append(row);
                });
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // Running to size + 4 makes sure the last step holds the full answer: with 10 characters
        // the ends are 4, 8 and 12, and left(12) returns all 10. Cuts of four characters also land
        // inside markers such as "**", table rules and code fences.
        for (qsizetype end = 4; end < answer.size() + 4; end += 4) {
            touchedRows.clear();
            // Taken before the update, since the allowed rows depend on the old count. With 3 rows
            // before, only row 2 or later may change; with none, the limit is -1 and any row
            // passes.
            const int before = model.count();
            model.setMarkdown(answer.left(end));
            QCOMPARE(rows(model), fresh(answer.left(end)));
            // Only the block that was last, or a new one behind it, changes.
            for (int row : std::as_const(touchedRows))
                QVERIFY2(row >= before - 1, qPrintable(answer.left(end)));
        }
        // Heading, paragraph, list, table, code and closing paragraph: six rows, with the table at
        // index 3 and the paragraph holding the link at index 5.
        QCOMPARE(model.count(), 6);
        QCOMPARE(model.kindAt(3), QStringLiteral("table"));

        // A reference defined at the end reaches back into an earlier block.
        touchedRows.clear();
        // The answer already ends in a line break, so the added one makes a blank line; without it
        // the definition would be read as more paragraph text. It adds no row, and row 5 must be
        // reported exactly once.
        model.setMarkdown(answer + QStringLiteral("\n[r]: https://example.org\n"));
        QCOMPARE(touchedRows, QList<int>{5});
        QVERIFY(model.htmlAt(5).contains(QStringLiteral("href=\"https://example.org\"")));

        // Shorter again (a retry reuses nothing): rows go away.
        model.setMarkdown(QStringLiteral("Short"));
        QCOMPARE(rows(model), fresh(QStringLiteral("Short")));
    }

    void changesWithinTheIntervalAreGathered()
    {
        BubbleBlockModel model;
        setColors(model, colors());
        model.setUpdateInterval(200);
        // Longer than the 200 ms interval, so the next change finds the model idle and is shown at
        // once instead of being held back.
        QTest::qWait(250); // quiet since the colours were set
        QSignalSpy plain(&model, &BubbleBlockModel::plainTextChanged);
        model.setMarkdown(QStringLiteral("**One**"));
        QCOMPARE(rows(model), fresh(QStringLiteral("**One**"))); // after a quiet spell: at once
        model.setMarkdown(QStringLiteral("**One** two"));
        model.setMarkdown(QStringLiteral("**One** two\n\n- three"));
        // Checked without returning to the event loop: both later texts have been set, yet the row
        // still shows the first. The QTRY_COMPARE that follows runs the loop until the newest text
        // appears.
        QCOMPARE(rows(model), fresh(QStringLiteral("**One**"))); // gathered
        QTRY_COMPARE(rows(model), fresh(QStringLiteral("**One** two\n\n- three")));
        // The plain text follows once the text is still.
        QTRY_COMPARE(model.plainText(), QStringLiteral("One two\n\n  - three"));
        // Three texts were set but the plain text was announced once, so the intermediate versions
        // never reach its listeners.
        QCOMPARE(plain.count(), 1);
    }

    void aBurstOfBlocksShowsOverAFewUpdates()
    {
        QString burst;
        for (int i = 1; i <= 20; ++i)
            burst += QStringLiteral("Paragraph %1.\n\n").arg(i);

        // A stored answer, the text the model is made with: a screenful (at most 24 rows)
        // at once, the rest in the next updates, up to 24 rows each.
        const QString longAnswer = burst + burst + burst;
        // Text set between classBegin and componentComplete counts as stored. The 60 paragraphs
        // need at least three updates at 24 rows each, for example 24, 24 and 12.
        BubbleBlockModel stored;
        stored.classBegin();
        setColors(stored, colors());
        stored.setUpdateInterval(16);
        stored.setMarkdown(longAnswer);
        QList<int> storedCounts;
        // Connected before componentComplete so that the first batch is recorded as well; the
        // check below therefore starts counting from 0.
        connect(&stored, &BubbleBlockModel::countChanged, this,
                [&] { storedCounts.append(stored.count()); });
        stored.componentComplete();
        QVERIFY2(stored.count() >= 1 && stored.count() <= 24,
                 qPrintable(QString::number(stored.count())));
        QVERIFY(stored.catchingUp());
        QTRY_COMPARE(rows(stored), fresh(longAnswer));
        QVERIFY(!stored.catchingUp());
        int storedBefore = 0;
        for (int count : std::as_const(storedCounts)) {
            QVERIFY2(count > storedBefore && count - storedBefore <= 24,
                     qPrintable(QString::number(count)));
            storedBefore = count;
        }

        // A streaming answer that suddenly brings many blocks grows a few rows per update.
        BubbleBlockModel streaming;
        setColors(streaming, colors());
        streaming.setUpdateInterval(16);
        QTest::qWait(20);
        streaming.setMarkdown(QStringLiteral("Start."));
        QCOMPARE(streaming.count(), 1);
        // Even the first text of an answer that begins with a burst is paced.
        BubbleBlockModel fromEmpty;
        fromEmpty.classBegin();
        setColors(fromEmpty, colors());
        fromEmpty.setUpdateInterval(16);
        fromEmpty.componentComplete();
        QTest::qWait(20);
        fromEmpty.setMarkdown(burst);
        QVERIFY2(fromEmpty.count() >= 1 && fromEmpty.count() <= 4,
                 qPrintable(QString::number(fromEmpty.count())));
        QTRY_COMPARE(rows(fromEmpty), fresh(burst));
        QList<int> counts;
        // Connected only once "Start." is shown, so the counts begin from 1 row. The 20 further
        // paragraphs at up to 4 per update take at least five updates.
        connect(&streaming, &BubbleBlockModel::countChanged, this,
                [&] { counts.append(streaming.count()); });
        QTest::qWait(20);
        streaming.setMarkdown(QStringLiteral("Start.\n\n") + burst);
        QTRY_COMPARE(rows(streaming), fresh(QStringLiteral("Start.\n\n") + burst));
        QVERIFY2(counts.size() > 1, qPrintable(QString::number(counts.size())));
        int before = 1;
        for (int count : std::as_const(counts)) {
            QVERIFY2(count > before && count - before <= 4, qPrintable(QString::number(count)));
            before = count;
        }
    }

    // The fonts loaded before an answer's first text are those its rich text asks for: an
    // answer of any make-up needs no font the sample has not loaded.
    void preparedFontsCoverWhatAnswersUse_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::newRow("worked example")
            << QStringLiteral("## Step 1: rearranging\n\nWe start from **3x + 4 = 10** and want "
                              "*x* alone. See [balancing](https://example.org).\n\n"
                              "1. Subtract: `3x = 6`\n2. Divide\n\n| Step | Left |\n|---|---|\n"
                              "| start | 3x + 4 |\n\n```python\nprint(2)\n```\n\n"
                              "> Tip: say each step out loud.\n");
        // Covers all six heading levels, some with styled words inside, as each level and style
        // may ask for a font of its own.
        QTest::newRow("every heading level, styled")
            << QStringLiteral("# One *a*\n\n## Two **b**\n\n### Three `c`\n\n#### Four\n\n"
                              "##### Five *e*\n\n###### Six\n\nSetext\n======\n");
        QTest::newRow("styles nested in blocks") << QStringLiteral(
            "> **bold** and *italic* and `code` in a ***quote***\n\n"
            "- [x] ~~done~~ **now**\n- *nested*\n  1. `deep`\n\n"
            "| *h* | **h** | `h` |\n|---|---|---|\n| ***c*** | ~~c~~ | [l](x) |\n");
    }

    void preparedFontsCoverWhatAnswersUse()
    {
        QFETCH(QString, markdown);
        QStringList answerBlocks;
        for (const MarkdownBlock &block : htmlBlocksFromMarkdown(markdown))
            answerBlocks.append(block.html);
        // The raw block HTML is collected on both sides, without blockHtml, because fontsUsedBy is
        // given the colours itself.
        QStringList sampleBlocks;
        for (const MarkdownBlock &block : htmlBlocksFromMarkdown(BubbleFonts::sampleMarkdown()))
            sampleBlocks.append(block.html);
        // Both weights are tried because bold, headings and code are derived from the body font,
        // so the set of fonts asked for can differ with it.
        for (const QFont::Weight weight : {QFont::Normal, QFont::Medium}) {
            QFont font;
            font.setPixelSize(17);
            font.setWeight(weight);
            const QStringList used = BubbleFonts::fontsUsedBy(font, answerBlocks, colors());
            const QStringList prepared = BubbleFonts::fontsUsedBy(font, sampleBlocks, colors());
            // The body font and at least a heading's, bold's or code's beside it.
            QVERIFY2(used.size() >= 2, qPrintable(used.join(QLatin1String(" | "))));
            // Only one direction is required: the sample may load fonts this answer does not use,
            // but not the reverse.
            for (const QString &key : used)
                QVERIFY2(prepared.contains(key), qPrintable(key));
        }
    }

    void newColorsRedoEveryBlock()
    {
        BubbleBlockModel model;
        setColors(model, colors());
        model.setMarkdown(QStringLiteral("[a](https://a.example)\n\n```\nx\n```\n"));
        // Created after the text is set, so only the colour changes are counted. Two rows and two
        // new colours must give two signals, one per setter; a signal for each row would give
        // four.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setLinkColor(QColor(0x8b7cff));
        model.setCodeBackground(QColor(0x1a1a1a));
        QCOMPARE(changed.count(), 2);
        QVERIFY(model.htmlAt(0).contains(QStringLiteral("#8b7cff")));
        QVERIFY(model.htmlAt(1).contains(QStringLiteral("bgcolor=\"#1a1a1a\"")));
    }
};

// Supplies main() and the application object, which the font tests need before they create a
// QFont. The moc output is included below because the Q_OBJECT class is declared in a source file,
// not a header.
QTEST_MAIN(TestBubbleMarkdown)
#include "tst_bubblemarkdown.moc"
