/*
 * Checks where math is found in Markdown text and what the Markdown conversions do with it. Most
 * tests are table driven: a slot ending in _data fills rows, and Qt Test runs the slot of the same
 * name once for each row. The spans found are folded into one short string, so a single comparison
 * covers kind, TeX, order and whether a formula is still open. The conversion tests then compare
 * whole plain, normalized, HTML and spoken strings. No state passes from one test to the next.
 */
#include "output/MarkdownConversions.h"
#include "output/MathFinder.h"

#include "fakes/FakeModelServer.h"

#include <QTest>

namespace {

// The formulas found, as "I[tex]" (inline) or "D[tex]" (display), with "…" after an open
// one, separated by spaces.
QString describe(const QList<MathSpan> &spans, QStringView text)
{
    // With no spans the join gives an empty string, so a row that expects no formula expects "".
    QStringList parts;
    // The text must be the same one that was searched, because sliced() requires start plus length
    // to lie inside it.
    for (const MathSpan &span : spans) {
        // The span covers its delimiters, and the TeX lies inside it.
        const QStringView whole = text.sliced(span.start, span.length);
        // The mismatch is returned as text, which equals no expected value, so the caller's
        // QCOMPARE fails and prints it.
        if (!whole.contains(span.tex))
            return QStringLiteral("TeX outside its span");
        // The TeX and the ellipsis go in through one arg() call, which replaces both in a single
        // pass. With chained calls, TeX that holds a percent sign and a digit could be taken for
        // the next placeholder.
        parts << QStringLiteral("%1[%2]%3")
                     .arg(QChar(span.display ? u'D' : u'I'))
                     .arg(span.tex, span.closed ? QString() : QStringLiteral("…"));
    }
    return parts.join(u' ');
}

} // namespace

class tst_MathFinder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // These rows use findMath() with its default second argument, so a formula without its closer
    // counts as none and no expected value carries the ellipsis.
    void findsFormulas_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        // Delimiters.
        QTest::newRow("dollar") << "so $x^2$ grows"
                                << "I[x^2]";
        QTest::newRow("paren") << "so \\(x_1 + x_2\\) sums"
                               << "I[x_1 + x_2]";
        // The line breaks next to the delimiters belong to the TeX; nothing is trimmed.
        QTest::newRow("bracket") << "\\[\n\\frac{a}{b}\n\\]"
                                 << "D[\n\\frac{a}{b}\n]";
        QTest::newRow("double dollar") << "$$a*b*c$$"
                                       << "D[a*b*c]";
        QTest::newRow("double dollar lines") << "Then\n$$\nx = 1\n$$\nso"
                                             << "D[\nx = 1\n]";
        QTest::newRow("two inline") << "$a$ and $b$"
                                    << "I[a] I[b]";
        // An environment keeps its \begin and \end in the TeX, while dollars, parentheses and
        // brackets are left out of it.
        QTest::newRow("environment")
            << "Solve:\n\\begin{align}\nx &= 1 \\\\\ny &= 2\n\\end{align}\ndone"
            << "D[\\begin{align}\nx &= 1 \\\\\ny &= 2\n\\end{align}]";
        // The first \end{pmatrix} closes only the inner matrix. A search that stopped there would
        // leave the second \end outside the span.
        QTest::newRow("nested environment")
            << "\\begin{pmatrix}\\begin{pmatrix}1\\end{pmatrix}\\end{pmatrix} after"
            << "D[\\begin{pmatrix}\\begin{pmatrix}1\\end{pmatrix}\\end{pmatrix}]";
        QTest::newRow("environment not at line start") << "see \\begin{align}x\\end{align}"
                                                       << "";
        QTest::newRow("no math environment") << "\\begin{itemize}\\end{itemize}"
                                             << "";
        // Two spaces of indentation continue the list item and are too few for indented code.
        QTest::newRow("display inside list") << "- item\n\n  $$y=mx+b$$"
                                             << "D[y=mx+b]";
        // The bars between the dollars are TeX, although a bar also separates table cells.
        QTest::newRow("in a table cell") << "| a | b |\n|---|---|\n| $|x|$ | 2 |"
                                         << "I[|x|]";

        // Escapes.
        QTest::newRow("escaped dollar") << "costs \\$5 and \\$6"
                                        << "";
        // The second dollar is escaped and stays in the TeX, so the third one closes the formula.
        QTest::newRow("escaped dollar inside") << "$\\$ x$ and"
                                               << "I[\\$ x]";
        // In the text each parenthesis follows two backslashes. They form an escaped backslash,
        // which leaves an ordinary parenthesis.
        QTest::newRow("escaped paren") << "a \\\\(b\\\\) c"
                                       << "";
        // Three backslashes precede the closing parenthesis: the first two are a TeX row break,
        // and the third forms the closer. Looking back one character only would not tell this from
        // the row above.
        QTest::newRow("paren closer after escaped backslash") << "\\(a \\\\\\) b"
                                                              << "I[a \\\\]";
        // Inside brackets a lone dollar neither opens a formula nor disturbs the one around it.
        QTest::newRow("dollar in a bracket") << "\\[ \\text{$5} \\]"
                                             << "D[ \\text{$5} ]";
        // The two dollars in the middle are a closer followed by an opener, not a display
        // delimiter.
        QTest::newRow("double dollar inside inline") << "$a$$b$"
                                                     << "I[a] I[b]";

        // Currency.
        QTest::newRow("price range") << "It costs $2 to $4."
                                     << "";
        QTest::newRow("price alone") << "costs $5"
                                     << "";
        // The later dollars follow a space and precede a digit, so they cannot close what the
        // first one opened.
        QTest::newRow("prices listed") << "$5, $10, and $15"
                                       << "";
        // The dollar before the 5 finds no valid closer, since the next dollar follows a space.
        // The search must then go on right behind it, or the real formula would be lost.
        QTest::newRow("price then math") << "pay $5 for $x$"
                                         << "I[x]";
        QTest::newRow("space inside") << "$ x $"
                                      << "";
        QTest::newRow("space before closer") << "$x $"
                                             << "";
        // The closer touches the x here, so it is the digit behind it alone that rules the formula
        // out.
        QTest::newRow("digit after closer") << "$x$5"
                                            << "";
        // Digits alone do not make a price: this closer follows a non-space and has no digit
        // behind it.
        QTest::newRow("digit formula") << "$5$ is odd"
                                       << "I[5]";
        // Display delimiters with nothing but white space between them are no formula.
        QTest::newRow("empty display") << "$$ $$"
                                       << "";

        // Code.
        QTest::newRow("code span") << "use `$x$` here"
                                   << "";
        // A run of two ticks is closed only by another run of two, so the single tick leaves $x$
        // inside the code.
        QTest::newRow("code span with double ticks") << "``a ` $x$`` $y$"
                                                     << "I[y]";
        // A tick without a partner opens no code span and hides nothing behind it.
        QTest::newRow("unclosed code span") << "a ` b $x$"
                                            << "I[x]";
        // What opens first wins. If code spans were taken out beforehand, the first two ticks
        // would pair up and swallow the closing dollar.
        QTest::newRow("math before code") << "$a`b$ `c`"
                                          << "I[a`b]";
        QTest::newRow("fenced") << "```\n$x$\n```\n$y$"
                                << "I[y]";
        QTest::newRow("tilde fence") << "~~~tex\n\\[x\\]\n~~~"
                                     << "";
        // A fence without a closing line runs to the end of the text, so both formulas are code.
        QTest::newRow("unclosed fence") << "```\n$x$\n$y$"
                                        << "";
        // Four spaces after a blank line make code, and the unindented line ends it.
        QTest::newRow("indented code") << "text\n\n    $x$\n\n$y$"
                                       << "I[y]";
        // The item's content starts at column three, after "1. ", so of the four spaces only one
        // is left as indentation, too few for code.
        QTest::newRow("indented in a list is no code") << "1. one\n\n    $x$"
                                                       << "I[x]";
        // The second pair of dollars lies inside the fence, so it cannot close a formula opened
        // before it.
        QTest::newRow("formula stops at a fence") << "$$ a\n```\n$$\n```"
                                                  << "";

        // Paragraphs and the end of the text.
        QTest::newRow("blank line ends") << "$a\n\nb$"
                                         << "";
        // A single line break stays within the paragraph, so the formula may run across it.
        QTest::newRow("line break inside") << "$a\nb$"
                                           << "I[a\nb]";
        QTest::newRow("unclosed dollar") << "$x + 1"
                                         << "";
        QTest::newRow("unclosed paren") << "so \\(x + 1"
                                        << "";
        QTest::newRow("unclosed bracket") << "\\[x +"
                                          << "";
        // An opener that is never closed does not cost the formulas found before it.
        QTest::newRow("unclosed after closed") << "$a$ then $$b"
                                               << "I[a]";
    }

    void findsFormulas()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(describe(findMath(text), text), expected);
    }

    // The fake model's answer as models write maths: every kind of formula is found, the
    // code and the prices are left alone, and the plain text keeps every formula.
    void modelAnswer()
    {
        const QString answer = FakeModelServer::mathAnswer();
        const QList<MathSpan> spans = findMath(answer);
        // The answer holds three inline formulas followed by three display ones. The count comes
        // first because a failed QCOMPARE leaves the test before the parts are looked at.
        QCOMPARE(spans.size(), 6);
        QCOMPARE(describe(spans.mid(0, 3), answer),
                 QStringLiteral("I[ax^2 + bx + c = 0] I[x = \\frac{-b \\pm \\sqrt{b^2-4ac}}{2a}] "
                                "I[b^2 \\ge 4ac]"));
        for (const MathSpan &span : spans.mid(3))
            QVERIFY(span.display);
        const QString plain = plainTextFromMarkdown(answer);
        // Start and length take in the delimiters, so plain text that kept the TeX but dropped a
        // dollar would fail.
        for (const MathSpan &span : spans)
            QVERIFY(plain.contains(answer.mid(span.start, span.length)));
        QVERIFY(plain.contains(QStringLiteral("costs $12 to $15, and $3 buys")));
    }

    // A streaming answer: formulas that open unambiguously and are still open at the end
    // are found as open ones; a lone dollar is never taken for an open formula.
    void findsOpenFormulasAtTheEnd_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The same text yields nothing in findsFormulas(); only OpenMath::AtEnd makes the open
        // formula count.
        QTest::newRow("paren") << "so \\(x + 1"
                               << "I[x + 1]…";
        // The last bracket in the expected string comes from describe(); the TeX itself ends after
        // the 2, with its brace still open.
        QTest::newRow("bracket") << "\\[\n\\frac{1}{2"
                                 << "D[\n\\frac{1}{2]…";
        QTest::newRow("double dollar") << "a $$x"
                                       << "D[x]…";
        QTest::newRow("environment") << "\\begin{align}\nx &="
                                     << "D[\\begin{align}\nx &=]…";
        QTest::newRow("dollar") << "costs $5 and"
                                << "";
        QTest::newRow("closed stays closed") << "\\(a\\) and \\(b"
                                             << "I[a] I[b]…";
        // The blank line ends the paragraph and with it the formula, so nothing is open at the end
        // of the text.
        QTest::newRow("paragraph ended") << "\\(a\n\nb"
                                         << "";
        // One line end is not a blank line yet. The next characters may still continue the
        // formula, so it stays open.
        QTest::newRow("line not yet blank") << "$$a\n"
                                            << "D[a\n]…";
    }

    void findsOpenFormulasAtTheEnd()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(describe(findMath(text, OpenMath::AtEnd), text), expected);
    }

    // Markdown changes nothing inside a formula, and the conversions give it back with its
    // delimiters: copy, share and the Markdown and plain-text exports keep the TeX.
    void conversionsKeepTheTex_data()
    {
        // The first column is the input; the others are the results of plainTextFromMarkdown(),
        // normalizedMarkdown() and htmlFromMarkdown().
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<QString>("html");

        QTest::newRow("emphasis inside") << "Take $a*b*c$ and *x*"
                                         << "Take $a*b*c$ and x"
                                         << "Take $a*b*c$ and *x*"
                                         << "<p>Take $a*b*c$ and <em>x</em></p>\n";
        // Markdown drops a backslash before punctuation as an escape, so this formula would lose
        // its braces and delimiters if it were parsed as ordinary text.
        QTest::newRow("backslashes") << "\\(\\{x\\,\\%\\}\\)"
                                     << "\\(\\{x\\,\\%\\}\\)"
                                     << "\\(\\{x\\,\\%\\}\\)"
                                     << "<p>\\(\\{x\\,\\%\\}\\)</p>\n";
        // Read as Markdown, the double backslash would shrink to a single one and the matrix would
        // lose its row break.
        QTest::newRow("matrix rows") << "$$\\begin{matrix}1\\\\2\\end{matrix}$$"
                                     << "$$\\begin{matrix}1\\\\2\\end{matrix}$$"
                                     << "$$\\begin{matrix}1\\\\2\\end{matrix}$$"
                                     << "<p>$$\\begin{matrix}1\\\\2\\end{matrix}$$</p>\n";
        // Keeping the TeX does not exempt it from HTML escaping: the less-than sign inside the
        // formula becomes an entity as well.
        QTest::newRow("html escaped") << "$a<b$ & **c**"
                                      << "$a<b$ & c"
                                      << "$a<b$ & **c**"
                                      << "<p>$a&lt;b$ &amp; <strong>c</strong></p>\n";
        QTest::newRow("heading") << "# Area $\\pi r^2$"
                                 << "Area $\\pi r^2$"
                                 << "# Area $\\pi r^2$"
                                 << "<h1>Area $\\pi r^2$</h1>\n";
        // There is no formula here, so the stars around the second price are ordinary emphasis.
        QTest::newRow("currency untouched") << "From $2 to *$4*"
                                            << "From $2 to $4"
                                            << "From $2 to *$4*"
                                            << "<p>From $2 to <em>$4</em></p>\n";
    }

    void conversionsKeepTheTex()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, plain);
        QFETCH(QString, normalized);
        QFETCH(QString, html);
        QCOMPARE(plainTextFromMarkdown(markdown), plain);
        QCOMPARE(normalizedMarkdown(markdown), normalized);
        QCOMPARE(htmlFromMarkdown(markdown), html);
    }

    // Text that already holds the token characters is converted as it is.
    void tokenCharactersInTheText()
    {
        const QString text = QStringLiteral("\uE0000\uE001 and $x$");
        // The $x$ would count as a formula in other text. Here protection is declined, since a
        // token could not be told from the characters already there.
        QCOMPARE(protectMath(text).hasMath(), false);
        QCOMPARE(plainTextFromMarkdown(text), text);
    }

    // Read aloud, a formula never says a backslash or a brace.
    void spokenText_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("fraction") << "So \\(\\frac{1}{2}\\)."
                                  << "So fraction 1 2.";
        // Braces that only group an exponent vanish; the next row has an exponent without them and
        // is worded the same way.
        QTest::newRow("power") << "$x^{2} + 1$"
                               << "x to the power 2 + 1";
        QTest::newRow("root") << "$$\\sqrt{b^2-4ac}$$"
                              << "square root of b to the power 2-4ac";
        // A row break is spoken as a comma, and the space before it is dropped.
        QTest::newRow("rows") << "\\[a \\\\ b\\]"
                              << "a, b";
        // \mid is spoken by its name, \, becomes a space, and the escaped braces of the set are
        // silent.
        QTest::newRow("spacing and sets") << "$\\{x \\mid x\\,>\\,0\\}$"
                                          << "x mid x > 0";
        // \left and \right disappear, while the parentheses they size remain.
        QTest::newRow("text") << "$\\text{speed} = \\left(\\frac{d}{t}\\right)$"
                              << "speed = ( fraction d t )";
        QTest::newRow("no math") << "**Bold** costs $5"
                                 << "Bold costs $5";
    }

    void spokenText()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, spoken);
        const QString said = spokenTextFromMarkdown(markdown);
        QCOMPARE(said, spoken);
        // These two checks hold the rule for rows added later: a row whose expected text itself
        // had a backslash or an opening brace would still fail.
        QVERIFY(!said.contains(u'\\'));
        QVERIFY(!said.contains(u'{'));
    }
};

// No application object is created, as nothing tested here needs an event loop.
QTEST_APPLESS_MAIN(tst_MathFinder)
#include "tst_mathfinder.moc"
