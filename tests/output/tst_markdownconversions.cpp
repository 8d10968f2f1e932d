/*
 * Checks the Markdown conversions in two ways. The plain-text, normalized and HTML functions are
 * compared with fixed expectations, and then fed extreme inputs where only a usable result is
 * asked for. GrowingMarkdownBlocks, which keeps state between updates, is compared with
 * htmlBlocksFromMarkdown() on the same text, so the one-shot parse serves as the reference and no
 * block list is written out by hand. Its texts come either from random joins of fixed fragments or
 * from short hand-made sequences, and both sides are flattened to strings before they are
 * compared.
 */
#include "output/MarkdownConversions.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

namespace {

// Turns a block list into one string, so that a single comparison covers the number, order, kind
// and HTML of the blocks. Other members of a block would not be noticed. Both values go in through
// one arg() call, which does not look for place markers in the text it has just inserted.
QString describe(const QList<MarkdownBlock> &blocks)
{
    QString text;
    for (const MarkdownBlock &block : blocks)
        text += QStringLiteral("[%1] %2").arg(block.kind, block.html);
    return text;
}

// Pieces of answers where a later line changes how earlier ones read: setext underlines,
// table delimiter rows under a paragraph, lazy continuations, loose lists, unclosed fences,
// HTML blocks, references, line ends of every kind, characters outside the BMP.
const QStringList &fragments()
{
    // Built once, on the first call. randomDocument() picks by index, so adding, removing or
    // reordering pieces changes which documents a given seed produces.
    static const QStringList pieces = {
        QStringLiteral("# Heading"),
        QStringLiteral("Plain words and **bold** and *it"),
        QStringLiteral("Title\n====="),
        QStringLiteral("Second line\n---"),
        QStringLiteral("---"),
        QStringLiteral("| a | b |\n|---|:-:|\n| 1 | 2 |"),
        QStringLiteral("text before\n| h |\n| - |\n| c |"),
        QStringLiteral("two lines\nabove\n| h |\n| - |"),
        QStringLiteral("- one\n- two\n\n- three, loose"),
        QStringLiteral("1. first\n   continued\nlazy line"),
        QStringLiteral("2) second\n    - nested\n      - deeper"),
        QStringLiteral("- [ ] task\n- [x] done"),
        QStringLiteral("> quote\nlazy\n> > nested"),
        QStringLiteral("```python\ndef f():\n    return [1]:\n"),
        QStringLiteral("```\nclosed\n```"),
        QStringLiteral("~~~\nunclosed tilde"),
        QStringLiteral("    indented code"),
        QStringLiteral("<div>\nhtml block"),
        QStringLiteral("<!-- comment"),
        QStringLiteral("See [ref] and [x][r]."),
        QStringLiteral("[r]: https://example.org \"T\""),
        QStringLiteral("> [q]: /quoted-definition"),
        QStringLiteral("www.example.com and https://example.org/a_b"),
        QStringLiteral("~~struck~~ and `code`"),
        QStringLiteral("emoji \U0001F600\U0001F1EB\U0001F1F7 and \u00e9"),
        QStringLiteral("tab\tseparated\t| not | a table"),
        QStringLiteral("\uFEFFafter a BOM"),
        QStringLiteral("  * star item\n  + plus item"),
        QStringLiteral("line with trailing spaces  \nhard break"),
        QStringLiteral("-"),
        QStringLiteral("10. ten\n11) eleven"),
        QStringLiteral("<pre>\nkept\n\nstill</pre>"),
        QStringLiteral("***"),
        QStringLiteral("  \n      indented after a blank"),
        QStringLiteral("| lone | header |"),
        QStringLiteral("> | a |\n> |---|\n> | 1 |"),
    };
    return pieces;
}

// Joins random fragments, each followed by a random separator, and advances the caller's
// generator. The same fragment may come up more than once.
QString randomDocument(QRandomGenerator &random)
{
    // A single line end lets the next fragment continue or reinterpret the one before it, while a
    // blank line usually ends it. The last entry has a blank line made of spaces.
    static const QStringList separators = {QStringLiteral("\n"),     QStringLiteral("\n\n"),
                                           QStringLiteral("\r\n"),   QStringLiteral("\r\n\r\n"),
                                           QStringLiteral("\r"),     QStringLiteral("\n\n\n"),
                                           QStringLiteral("\n   \n")};
    QString text;
    // bounded(8) gives 0 to 7, so a document has 2 to 9 fragments.
    const int count = 2 + int(random.bounded(8));
    for (int i = 0; i < count; ++i) {
        text += fragments().at(random.bounded(int(fragments().size())));
        text += separators.at(random.bounded(int(separators.size())));
    }
    return text;
}

} // namespace

// Qt Test calls each private slot in turn. A slot with a partner ending in _data runs once for
// each row of that partner, and QFETCH finds a column by the exact name given to addColumn.
class tst_MarkdownConversions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyTextGivesEmptyStrings()
    {
        // QCOMPARE treats a null and an empty QString as equal, so either result passes here.
        QCOMPARE(plainTextFromMarkdown(QString()), QString());
        QCOMPARE(normalizedMarkdown(QString()), QString());
        QCOMPARE(htmlFromMarkdown(QString()), QString());
    }

    void plainText_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bold") << "**bold** text"
                              << "bold text";
        QTest::newRow("heading") << "# Title"
                                 << "Title";
        QTest::newRow("heading with trailing blank lines") << "# Title\n\n\n"
                                                           << "Title";
        QTest::newRow("two paragraphs") << "one\n\ntwo"
                                        << "one\n\ntwo";
        // The address is dropped and only the link's text remains.
        QTest::newRow("link keeps its text") << "[site](https://example.com)"
                                             << "site";
        QTest::newRow("inline code") << "use `x + 1`"
                                     << "use x + 1";
        QTest::newRow("non-ASCII") << "*Ça* ∑ √2 ≤ π"
                                   << "Ça ∑ √2 ≤ π";
        // cmark-gfm's plain-text renderer marks deleted text with one tilde.
        QTest::newRow("strike-through") << "~~gone~~ here"
                                        << "~gone~ here";
        // Only one trailing line feed of the rendering is removed: a hard line break at the
        // end of a code block keeps the second one.
        QTest::newRow("code block") << "```\ncode\n\n```"
                                    << "code\n";
    }
    void plainText()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, expected);
        QCOMPARE(plainTextFromMarkdown(markdown), expected);
    }

    // The text is parsed and written out again, so the marker the writer chose is not kept: a "*"
    // bullet comes back as an indented "-", and double underscores come back as double asterisks.
    // The final line feed is removed, unlike in the HTML.
    void normalizedMarkdownUsesTheRenderersOwnMarkers()
    {
        const QString normalized = normalizedMarkdown(QStringLiteral("* one\n* two\n"));
        QCOMPARE(normalized, QStringLiteral("  - one\n  - two"));
        QVERIFY(!normalized.endsWith(QLatin1Char('\n')));
        QCOMPARE(normalizedMarkdown(QStringLiteral("__strong__")), QStringLiteral("**strong**"));
    }

    void htmlKeepsEveryExtension()
    {
        const QString html = htmlFromMarkdown(
            QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n\n- [ ] open\n- [x] done\n\n"
                           "~~old~~ see https://example.com/page\n"));
        QVERIFY2(html.contains(QLatin1String("<table>")), qPrintable(html));
        // The cell has no align attribute because the delimiter row has no colons.
        QVERIFY(html.contains(QLatin1String("<td>1</td>")));
        // These are literal matches, so the order of the attributes counts: a ticked box has
        // checked before disabled.
        QVERIFY(html.contains(QLatin1String("<input type=\"checkbox\" disabled=\"\" />")));
        QVERIFY(
            html.contains(QLatin1String("<input type=\"checkbox\" checked=\"\" disabled=\"\" />")));
        QVERIFY(html.contains(QLatin1String("<del>old</del>")));
        QVERIFY(html.contains(
            QLatin1String("<a href=\"https://example.com/page\">https://example.com/page</a>")));
        // The HTML rendering is not trimmed.
        QVERIFY(html.endsWith(QLatin1Char('\n')));
    }

    void rawHtmlIsOmitted_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::newRow("block") << "<div onclick=\"x()\">hi</div>";
        QTest::newRow("inline") << "a <script>alert(1)</script> b";
        QTest::newRow("iframe") << "<iframe src=\"https://example.com\"></iframe>";
    }
    void rawHtmlIsOmitted()
    {
        QFETCH(QString, markdown);
        const QString html = htmlFromMarkdown(markdown);
        // The placeholder shows that the markup was recognised and replaced. The checks below look
        // for the start of a tag without its closing bracket, so a tag with attributes would be
        // found too.
        QVERIFY2(html.contains(QLatin1String("<!-- raw HTML omitted -->")), qPrintable(html));
        QVERIFY(!html.contains(QLatin1String("<script")));
        QVERIFY(!html.contains(QLatin1String("<div")));
        QVERIFY(!html.contains(QLatin1String("<iframe")));
    }

    // Malformed, deeply nested and huge inputs all come back as text, without a crash.
    void hostileInputs_data()
    {
        QTest::addColumn<QString>("markdown");
        // Each ">" opens one more quote inside the last, so this one line is 20000 levels deep.
        QTest::newRow("nested quotes")
            << QString(20000, QLatin1Char('>')) + QStringLiteral(" deep");
        // An item's content starts two columns after its bullet, so two more spaces on each line
        // nest it in the item above. The indents add up to about four million characters.
        QTest::newRow("nested lists") << [] {
            QString s;
            for (int i = 0; i < 2000; ++i)
                s += QString(i * 2, QLatin1Char(' ')) + QStringLiteral("- item\n");
            return s;
        }();
        QTest::newRow("open brackets") << QString(100000, QLatin1Char('['));
        // Each asterisk follows a space or the start and precedes a letter, so it can open
        // emphasis but not close it.
        QTest::newRow("open emphasis") << QStringLiteral("*a ").repeated(50000);
        // Neighbouring copies join: the first run has one backtick, the last has two and those
        // between have three. The parser therefore has to search for closing runs of differing
        // lengths.
        QTest::newRow("backticks") << QStringLiteral("`a``").repeated(30000);
        // The rows have one cell under 5000 columns. Filling them up to the header's width would
        // take 5000 * 2000 = 10 million cells from a small text.
        QTest::newRow("table columns")
            << QStringLiteral("|a").repeated(5000) + QStringLiteral("|\n") +
                   QStringLiteral("|-").repeated(5000) + QStringLiteral("|\n") +
                   QStringLiteral("|x|\n").repeated(2000);
        // QString(QChar(0)) is a string of one character, not an empty one. A lone surrogate has
        // no valid UTF-8 form.
        QTest::newRow("NUL and lone surrogate")
            << QString(QChar(0)) + QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
        // A line without any pipe still continues a table, so 20000 short lines under 4000 columns
        // would mean 80 million cells.
        QTest::newRow("wide header, many short rows")
            << QStringLiteral("|a").repeated(4000) + QStringLiteral("|\n") +
                   QStringLiteral("|-").repeated(4000) + QStringLiteral("|\n") +
                   QStringLiteral("x\n").repeated(20000);
        // The same with the line ends a parser also takes: a lone carriage return, CR LF.
        for (const char *end : {"\r", "\r\n"}) {
            const QString lineEnd = QString::fromLatin1(end);
            // end[1] is the terminating zero for a lone carriage return and a line feed for the
            // pair, which selects the row's name.
            QTest::addRow("wide header, many short rows, %s", end[1] ? "CR LF" : "CR")
                << QStringLiteral("|a").repeated(4000) + QStringLiteral("|") + lineEnd +
                       QStringLiteral("|-").repeated(4000) + QStringLiteral("|") + lineEnd +
                       (QStringLiteral("x") + lineEnd).repeated(20000);
        }
        QTest::newRow("autolinks") << QStringLiteral("www.a.b_ ").repeated(20000);
    }
    void hostileInputs()
    {
        QFETCH(QString, markdown);
        const QString plain = plainTextFromMarkdown(markdown);
        const QString normalized = normalizedMarkdown(markdown);
        const QString html = htmlFromMarkdown(markdown);
        // Plain text may be empty but not null, as some markup leaves no words. The other two
        // results must contain something.
        QVERIFY(!plain.isNull() || markdown.isEmpty());
        QVERIFY(!normalized.isEmpty());
        QVERIFY(!html.isEmpty());
    }

    void ordinaryTablesKeepTheExtension_data()
    {
        QTest::addColumn<QString>("lineEnd");
        QTest::newRow("LF") << QStringLiteral("\n");
        QTest::newRow("CR LF") << QStringLiteral("\r\n");
        QTest::newRow("CR") << QStringLiteral("\r");
    }
    void ordinaryTablesKeepTheExtension()
    {
        // A table of a realistic size is still a table, whatever its line ends.
        QFETCH(QString, lineEnd);
        QString markdown =
            QStringLiteral("|a|b|c|") + lineEnd + QStringLiteral("|---|---|---|") + lineEnd;
        for (int i = 0; i < 3000; ++i)
            markdown += QStringLiteral("|1|2|3|") + lineEnd;
        const QString html = htmlFromMarkdown(markdown);
        QVERIFY(html.startsWith(QLatin1String("<table>")));
        // 3000 body rows and the header; the delimiter row produces no row of its own.
        QCOMPARE(html.count(QLatin1String("<tr>")), 3001);
    }

    // A text that grows in pieces, as an answer streams in, gives at every step the blocks
    // of a fresh parse of the whole text so far.
    void growingBlocksMatchAFreshParse()
    {
        // The fixed seed gives the same documents and cuts on every run, so a failure can be
        // repeated.
        QRandomGenerator random(20261214);
        for (int document = 0; document < 300; ++document) {
            const QString text = randomDocument(random);
            // A new object for each document; within one document it carries its state from step
            // to step.
            GrowingMarkdownBlocks blocks;
            for (qsizetype end = 0; end < text.size();) {
                // Adds 1 to 6 characters, so the loop always ends. A cut can fall between CR and
                // LF or inside a surrogate pair, and the next step then changes how the last
                // character reads.
                end = std::min(text.size(), end + 1 + qsizetype(random.bounded(6)));
                const QString shown = text.left(end);
                // update() takes the whole text so far, not just the added piece.
                const QString grown = describe(blocks.update(shown));
                const QString fresh = describe(htmlBlocksFromMarkdown(shown));
                if (grown != fresh) {
                    // Percent-encoding makes line ends and other invisible characters readable,
                    // for example %0D%0A for CR LF; spaces are left as they are. The QCOMPARE that
                    // follows ends the test at the first mismatch.
                    qWarning().noquote() << "text:" << shown.toUtf8().toPercentEncoding(" ")
                                         << "\nGROWN" << grown << "\nFRESH" << fresh;
                    QCOMPARE(grown, fresh);
                }
            }
        }
    }

    void growingBlocksFollowOtherChanges_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("shorter, then longer again")
            << QStringList{QStringLiteral("# A\n\npara\n\n- x"), QStringLiteral("# A\n\npa"),
                           QStringLiteral("# A\n\npara\n\n| t |\n|---|")};
        // The second text shares no beginning with the first, so none of the earlier blocks may
        // survive, including the open code fence.
        QTest::newRow("a retry starts anew")
            << QStringList{QStringLiteral("First answer\n\n```\ncode"), QStringLiteral("Second"),
                           QStringLiteral("Second answer\n\n1. a")};
        // The added last line turns [p] in the first paragraph into a link, so a block that looked
        // finished still has to change.
        QTest::newRow("a reference defined late reaches back")
            << QStringList{QStringLiteral("See [p].\n\nMore text."),
                           QStringLiteral("See [p].\n\nMore text.\n\n[p]: https://example.org")};
        QTest::newRow("the same text again")
            << QStringList{QStringLiteral("- a\n- b"), QStringLiteral("- a\n- b")};
        QTest::newRow("empty in between")
            << QStringList{QStringLiteral("x\n\ny"), QString(), QStringLiteral("x\n\ny z")};
        // The table extension leaves the lines above a table's header as a paragraph
        // without a position; kept as a finished block, it came back from the parse of
        // the tail and showed twice.
        QTest::newRow("paragraph above a table, after blank lines")
            << QStringList{QStringLiteral("   \n\n\ntext before\n| h |\n| - |\n"),
                           QStringLiteral("   \n\n\ntext before\n| h |\n| - |\n|")};
        QTest::newRow("paragraph above a table, after a block")
            << QStringList{QStringLiteral("a\n\nb\nc\n| h |\n| - |\n"),
                           QStringLiteral("a\n\nb\nc\n| h |\n| - |\n| 1 |\n\nmore")};
        // The backslash before a pipe keeps it inside its cell, so the header has two cells,
        // matching the delimiter row.
        QTest::newRow("paragraph above a table, streamed answer")
            << QStringList{QStringLiteral("# Absolute value\n\nThe absolute value\nof each:\n"
                                          "| x | \\|x\\| |\n|---|---|"),
                           QStringLiteral("# Absolute value\n\nThe absolute value\nof each:\n"
                                          "| x | \\|x\\| |\n|---|---|\n| -2 | 2 |\n"),
                           QStringLiteral("# Absolute value\n\nThe absolute value\nof each:\n"
                                          "| x | \\|x\\| |\n|---|---|\n| -2 | 2 |\n\nSo")};
        // The body goes from no rows to 200 short ones under 4000 columns, 800,000 cells if filled
        // up, and then to a table with one column.
        QTest::newRow("a table grows past the cell bound and back")
            << QStringList{QStringLiteral("|a").repeated(4000) + QStringLiteral("|\n") +
                               QStringLiteral("|-").repeated(4000) + QStringLiteral("|\n"),
                           QStringLiteral("|a").repeated(4000) + QStringLiteral("|\n") +
                               QStringLiteral("|-").repeated(4000) + QStringLiteral("|\n") +
                               QStringLiteral("x\n").repeated(200),
                           QStringLiteral("|a|\n|-|\n|b|")};
    }
    void growingBlocksFollowOtherChanges()
    {
        QFETCH(QStringList, texts);
        GrowingMarkdownBlocks blocks;
        // One object goes through all the texts of a row, so what it kept from one text must not
        // show in the next.
        for (const QString &text : std::as_const(texts))
            QCOMPARE(describe(blocks.update(text)), describe(htmlBlocksFromMarkdown(text)));
        // After clear() the object must be usable again and give the result of a fresh parse.
        blocks.clear();
        QCOMPARE(describe(blocks.update(texts.last())),
                 describe(htmlBlocksFromMarkdown(texts.last())));
    }

    void hugeText()
    {
        // About 30 MB of Markdown, mostly prose.
        const QString paragraph = QStringLiteral(
            "Some **bold** text, then a long run of ordinary words that make up most of an "
            "answer, as students read them, with a [link](https://x.y) at the end.\n\n");
        // The division rounds down, so the text consists of whole paragraphs only.
        const QString markdown = paragraph.repeated(30 * 1024 * 1024 / paragraph.size());
        const QString plain = plainTextFromMarkdown(markdown);
        QVERIFY(plain.startsWith(QLatin1String("Some bold text, then")));
        // Each paragraph has one link, so equal counts show that no paragraph was lost or cut
        // short on the way.
        QCOMPARE(plain.count(QLatin1String("with a link at the end.")),
                 markdown.count(QLatin1String("[link]")));
    }
};

// The tests need no window system, so a main function without a GUI application is enough. The
// .moc file is included below because a class with Q_OBJECT is declared in this source file, not
// in a header.
QTEST_GUILESS_MAIN(tst_MarkdownConversions)
#include "tst_markdownconversions.moc"
