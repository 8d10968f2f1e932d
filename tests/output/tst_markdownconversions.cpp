#include "output/MarkdownConversions.h"

#include <QElapsedTimer>
#include <QTest>

class tst_MarkdownConversions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyTextGivesEmptyStrings()
    {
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
        QVERIFY(html.contains(QLatin1String("<td>1</td>")));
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
        QVERIFY2(html.contains(QLatin1String("<!-- raw HTML omitted -->")), qPrintable(html));
        QVERIFY(!html.contains(QLatin1String("<script")));
        QVERIFY(!html.contains(QLatin1String("<div")));
        QVERIFY(!html.contains(QLatin1String("<iframe")));
    }

    // Malformed, deeply nested and huge inputs all come back as text, without a crash.
    void hostileInputs_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::newRow("nested quotes")
            << QString(20000, QLatin1Char('>')) + QStringLiteral(" deep");
        QTest::newRow("nested lists") << [] {
            QString s;
            for (int i = 0; i < 2000; ++i)
                s += QString(i * 2, QLatin1Char(' ')) + QStringLiteral("- item\n");
            return s;
        }();
        QTest::newRow("open brackets") << QString(100000, QLatin1Char('['));
        QTest::newRow("open emphasis") << QStringLiteral("*a ").repeated(50000);
        QTest::newRow("backticks") << QStringLiteral("`a``").repeated(30000);
        QTest::newRow("table columns")
            << QStringLiteral("|a").repeated(5000) + QStringLiteral("|\n") +
                   QStringLiteral("|-").repeated(5000) + QStringLiteral("|\n") +
                   QStringLiteral("|x|\n").repeated(2000);
        QTest::newRow("NUL and lone surrogate")
            << QString(QChar(0)) + QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
        QTest::newRow("wide header, many short rows")
            << QStringLiteral("|a").repeated(4000) + QStringLiteral("|\n") +
                   QStringLiteral("|-").repeated(4000) + QStringLiteral("|\n") +
                   QStringLiteral("x\n").repeated(20000);
        QTest::newRow("autolinks") << QStringLiteral("www.a.b_ ").repeated(20000);
    }
    void hostileInputs()
    {
        QFETCH(QString, markdown);
        const QString plain = plainTextFromMarkdown(markdown);
        const QString normalized = normalizedMarkdown(markdown);
        const QString html = htmlFromMarkdown(markdown);
        QVERIFY(!plain.isNull() || markdown.isEmpty());
        QVERIFY(!normalized.isEmpty());
        QVERIFY(!html.isEmpty());
    }

    void ordinaryTablesKeepTheExtension()
    {
        // A table of a realistic size is still a table.
        QString markdown = QStringLiteral("|a|b|c|\n|---|---|---|\n");
        for (int i = 0; i < 3000; ++i)
            markdown += QStringLiteral("|1|2|3|\n");
        const QString html = htmlFromMarkdown(markdown);
        QVERIFY(html.startsWith(QLatin1String("<table>")));
        QCOMPARE(html.count(QLatin1String("<tr>")), 3001);
    }

    void hugeText()
    {
        // About 30 MB of Markdown, mostly prose.
        const QString paragraph = QStringLiteral(
            "Some **bold** text, then a long run of ordinary words that make up most of an "
            "answer, as students read them, with a [link](https://x.y) at the end.\n\n");
        const QString markdown = paragraph.repeated(30 * 1024 * 1024 / paragraph.size());
        const QString plain = plainTextFromMarkdown(markdown);
        QVERIFY(plain.startsWith(QLatin1String("Some bold text, then")));
        QCOMPARE(plain.count(QLatin1String("with a link at the end.")),
                 markdown.count(QLatin1String("[link]")));
    }
};

QTEST_GUILESS_MAIN(tst_MarkdownConversions)
#include "tst_markdownconversions.moc"
