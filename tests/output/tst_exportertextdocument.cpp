/*
 * Exports markdown as plain text, markdown, RTF and PDF, and checks the bytes by reading them
 * back. Most tests get their bytes through contentsOf(); RTF then goes through RtfReader, and PDF
 * through Qt's PDF module and, for the order of the text, the external program pdftotext, which
 * has to be installed. The plain-text conversion of the same markdown serves as the expected
 * wording of a PDF. The last tests cover the way back, decoding bytes into a document, and writing
 * to disk. No test depends on another having run.
 */
#include "output/ExporterTextDocument.h"
#include "output/HtmlImport.h"
#include "output/MarkdownConversions.h"
#include "output/RtfReader.h"

#include <QDir>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextTable>

namespace {

// One answer with every structure the RTF and PDF tests look for: two heading levels, emphasis, a
// bare link, numbered and check lists, a table, and code. The symbols include one beyond 16 bits
// (🌱), and the code holds braces and a backslash, which RTF gives a meaning of their own. It has
// to stay short enough for one page, as pdfPagesAndText() expects.
const QString richAnswer = QStringLiteral(
    "# Photosynthesis\n\n"
    "Plants make **sugar** from *light*; ~~never~~ at night. See https://example.com/leaf\n\n"
    "## Steps\n\n"
    "1. Light is absorbed\n"
    "2. Water is split\n\n"
    "- [ ] check the leaf\n"
    "- [x] read the chapter\n\n"
    "| Input | Output |\n"
    "|---|---|\n"
    "| CO₂ | O₂ |\n\n"
    "Café, naïve, ∑ xᵢ ≤ √2 · π, ∫ f(x) dx, 漢字 and 🌱.\n\n"
    "```\nprint(\"{braces} \\ back\")\n```\n");

// A failed export is only logged here and does not fail the test by itself. The callers' checks on
// the returned bytes have to catch it, and the logged name tells why.
QByteArray contentsOf(const QString &text, const QString &type)
{
    const ExporterTextDocument::WriteResult result =
        ExporterTextDocument(text, type).fileContents();
    if (!result.ok())
        qWarning() << "export failed" << ExporterTextDocument::errorName(*result.error);
    return result.contents;
}

// The raw bytes are kept beside the loaded document because some checks search the file itself.
// Members are destroyed in reverse order, so the document lets go of its file before the folder is
// deleted. The struct cannot be copied, which is why loadPdf() fills one that the caller owns.
struct LoadedPdf {
    QByteArray bytes;
    QTemporaryDir dir;
    QPdfDocument document;
};

// QPdfDocument reads from a file or a device that stays alive: the bytes go to a file.
void loadPdf(LoadedPdf &pdf, const QByteArray &bytes)
{
    pdf.bytes = bytes;
    const QString path = pdf.dir.filePath(QStringLiteral("export.pdf"));
    QFile file(path);
    // QVERIFY can only be used in a function returning void. When it fails here only this helper
    // ends and the document stays unloaded, which the callers' checks on status or text then show.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closed before loading, so that everything written has reached the file.
    file.close();
    pdf.document.load(path);
    // OWLVANA_KEEP_EXPORTS=<folder> keeps the exports made, for people to look at.
    if (qEnvironmentVariableIsSet("OWLVANA_KEEP_EXPORTS")) {
        // The number runs on over all the PDFs of a run: export-1.pdf, export-2.pdf and so on.
        // QFile::copy does not replace an existing file, so give each run an empty folder.
        static int count = 0;
        QFile::copy(path, QDir(qEnvironmentVariable("OWLVANA_KEEP_EXPORTS"))
                              .filePath(QStringLiteral("export-%1.pdf").arg(++count)));
    }
}

// The text layer as poppler reads it (what copy, search and screen readers get), in the
// order it was drawn, or in reading order (as a document viewer copies a selection).
enum class TextOrder { Drawn, Reading };
// Writes the bytes to a temporary file, runs pdftotext on it and returns what the program prints.
// When the program is missing, fails or takes over 30 seconds, a warning is logged and whatever
// was printed is returned, so the caller's comparison fails.
QString pdftotext(const QByteArray &pdf, TextOrder order = TextOrder::Drawn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layer.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(pdf);
    file.close();
    QProcess process;
    // The final "-" sends the text to standard output in place of a file.
    QStringList arguments{QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                          QStringLiteral("-")};
    // With -raw the text comes in the order of the page's drawing commands; without it pdftotext
    // works out the reading order from the positions. Options go before the file name, hence
    // prepend.
    if (order == TextOrder::Drawn)
        arguments.prepend(QStringLiteral("-raw"));
    process.start(QStringLiteral("pdftotext"), arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        qWarning() << "pdftotext failed" << process.readAllStandardError();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The words of a text; table rules and cell separators are not words, and the marks that
// tell a right-to-left word's direction are not part of it.
QStringList words(QString text)
{
    // These are the left-to-right and right-to-left marks, the embeddings and overrides, and the
    // isolates. They are not white space, so they would stick to a word and make two equal words
    // differ.
    static const QRegularExpression directionMarks(
        QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
    text.remove(directionMarks);
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Matches a piece made of nothing but bars, colons and hyphens. "|---|---|" and a list's lone
    // "-" are dropped while "well-known" stays. Both sides of a comparison pass through here, so
    // both lose the same pieces.
    static const QRegularExpression rule(QStringLiteral("^[|:-]+$"));
    QStringList result;
    // For example "| carbon dioxide | mol |" becomes carbon, dioxide, mol. Splitting on any white
    // space also makes line breaks irrelevant, so text wrapped by the page equals text that is
    // not.
    for (const QString &word : text.split(space, Qt::SkipEmptyParts)) {
        if (!rule.match(word).hasMatch())
            result.append(word);
    }
    return result;
}

// All pages in order. The line break after each keeps the last word of a page apart from the first
// word of the next, and makes the result for a blank page a line break, not an empty string.
QString pdfText(QPdfDocument &document)
{
    QString text;
    for (int page = 0; page < document.pageCount(); ++page)
        text += document.getAllText(page).text() + QLatin1Char('\n');
    return text;
}

} // namespace

// Makes the enum usable as a column of test data. The macro has to stand outside the unnamed
// namespace.
Q_DECLARE_METATYPE(TextOrder)

class tst_ExporterTextDocument : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The order of the list is part of the check. It holds only the declared types: textFormats()
    // shows that text/x-markdown is accepted as well without being listed.
    void declaresItsContentTypes()
    {
        QCOMPARE(ExporterTextDocument::contentTypes(),
                 QStringList({QStringLiteral("text/plain"), QStringLiteral("application/rtf"),
                              QStringLiteral("application/pdf"), QStringLiteral("text/*"),
                              QStringLiteral("text/markdown")}));
    }

    void textFormats_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QByteArray>("expected");
        // Emphasis marks vanish, the list item is indented by two spaces, and the line break at
        // the end of the input is not carried over.
        QTest::newRow("plain text") << "text/plain"
                                    << "**Café** ∑\n\n- a\n"
                                    << QByteArray("Café ∑\n\n  - a");
        QTest::newRow("any text is plain text") << "text/*"
                                                << "# Title\n"
                                                << QByteArray("Title");
        // A type the exporter does not know is no error; the answer comes out as plain text.
        QTest::newRow("unknown type is plain text") << "application/json"
                                                    << "*x*" << QByteArray("x");
        // Equivalent spellings come out in one form: the "*" bullets turn into "-" and "__b__"
        // into "**b**".
        QTest::newRow("markdown is normalised") << "text/markdown"
                                                << "* one\n* two\n\n__b__\n"
                                                << QByteArray("  - one\n  - two\n\n**b**");
        QTest::newRow("markdown alias") << "text/x-markdown"
                                        << "* one" << QByteArray("  - one");
        // Empty text exports as zero bytes, without even a line break, and still counts as a
        // success.
        QTest::newRow("empty plain text") << "text/plain"
                                          << "" << QByteArray();
        QTest::newRow("empty markdown") << "text/markdown"
                                        << "" << QByteArray();
    }
    void textFormats()
    {
        QFETCH(QString, type);
        QFETCH(QString, markdown);
        QFETCH(QByteArray, expected);
        const ExporterTextDocument::WriteResult result =
            ExporterTextDocument(markdown, type).fileContents();
        QVERIFY(result.ok());
        QCOMPARE(result.contents, expected);
        // The UTF-8 text must not begin with a byte order mark, the three bytes EF BB BF.
        QVERIFY(!result.contents.startsWith("\xEF\xBB\xBF"));
    }

    // First looks for the control words that carry the structure, then reads the RTF back and
    // looks for the text. The first part alone would not notice lost characters, and the second
    // would not notice lost formatting.
    void richTextKeepsTheStructure()
    {
        const QByteArray rtf = contentsOf(richAnswer, ExporterTextDocument::rtfType);
        if (qEnvironmentVariableIsSet("OWLVANA_KEEP_EXPORTS")) {
            QFile keep(QDir(qEnvironmentVariable("OWLVANA_KEEP_EXPORTS"))
                           .filePath(QStringLiteral("export.rtf")));
            // When exports are to be kept, a folder that cannot be written to fails the test
            // instead of being passed over.
            QVERIFY(keep.open(QIODevice::WriteOnly));
            keep.write(rtf);
        }
        // An RTF file is one group in braces, so it opens with this header and its last character,
        // line breaks aside, is the closing brace.
        QVERIFY(rtf.startsWith("{\\rtf1"));
        QVERIFY(rtf.trimmed().endsWith('}'));
        // Headings as styles with outline levels, emphasis, strike-through.
        QVERIFY(rtf.contains("\\s1\\outlinelevel0"));
        // The style prefix's font family.
        QVERIFY(rtf.contains("{\\f0\\fswiss\\fcharset0 Helvetica Neue;}"));
        QVERIFY(rtf.contains("\\s2\\outlinelevel1"));
        QVERIFY(rtf.contains("\\b"));
        QVERIFY(rtf.contains("\\i"));
        QVERIFY(rtf.contains("\\strike"));
        // A list table with a numbered and a bulleted list.
        QVERIFY(rtf.contains("{\\*\\listtable"));
        // Number format 0 stands for decimal numbers (1, 2, 3) in RTF, so this belongs to the
        // numbered list.
        QVERIFY(rtf.contains("\\levelnfc0"));
        QVERIFY(rtf.contains("\\ls1"));
        // The table, the link, the check boxes.
        QVERIFY(rtf.contains("\\trowd"));
        // One \row ends each table row: the header and the single body row make two.
        QCOMPARE(rtf.count("\\row\n"), 2);
        QVERIFY(rtf.contains("HYPERLINK \"https://example.com/leaf\""));
        // RTF writes a character beyond ASCII as its decimal code followed by a substitute for old
        // readers: ☐ is U+2610, which is 9744, with "?" as the substitute.
        QVERIFY(rtf.contains("\\u9744?")); // ☐
        QVERIFY(rtf.contains("\\u9745?")); // ☑
        // Code in a monospaced font, its braces and backslashes escaped.
        QVERIFY(rtf.contains("\\fmodern"));
        QVERIFY(rtf.contains("print(\"\\{braces\\} \\\\ back\")"));
        // Everything outside ASCII is escaped.
        for (char c : rtf)
            QVERIFY(uchar(c) < 0x80);

        // Read back, every character is there.
        const std::optional<QString> text = RtfReader::plainText(rtf);
        // An RTF that cannot be read gives an empty optional, so this has to hold before the text
        // is used below. In the text read back, a tab separates table cells, and a list number
        // from its item.
        QVERIFY(text);
        for (const QString &part :
             {QStringLiteral("Photosynthesis"), QStringLiteral("Plants make sugar from light"),
              QStringLiteral("never"), QStringLiteral("1.\tLight is absorbed"),
              QStringLiteral("CO₂\tO₂"), QStringLiteral("☐ check the leaf"),
              QStringLiteral("☑ read the chapter"),
              QStringLiteral("Café, naïve, ∑ xᵢ ≤ √2 · π, ∫ f(x) dx, 漢字 and 🌱."),
              QStringLiteral("print(\"{braces} \\ back\")")})
            QVERIFY2(text->contains(part), qPrintable(part + QStringLiteral(" in ") + *text));
    }

    void pdfPagesAndText()
    {
        LoadedPdf pdf;
        loadPdf(pdf, contentsOf(richAnswer, ExporterTextDocument::pdfType));
        // Shows that the bytes form a PDF that opens; page count, size and text mean nothing
        // before that.
        QCOMPARE(pdf.document.status(), QPdfDocument::Status::Ready);
        QCOMPARE(pdf.document.pageCount(), 1);
        // Sizes are in points, 72 to the inch: 612 by 792 is 8.5 by 11 inches, US Letter.
        QCOMPARE(pdf.document.pagePointSize(0), QSizeF(612, 792));
        const QString text = pdfText(pdf.document);
        for (const QString &part :
             {QStringLiteral("Photosynthesis"), QStringLiteral("Café"), QStringLiteral("naïve"),
              QStringLiteral("∑"), QStringLiteral("≤"), QStringLiteral("√2"), QStringLiteral("∫"),
              QStringLiteral("CO₂"), QStringLiteral("☐ check the leaf"),
              QStringLiteral("☑ read the chapter"), QStringLiteral("never")})
            QVERIFY2(text.contains(part), qPrintable(part));
        // Fonts are embedded, and there is no page number.
        QVERIFY(pdf.bytes.contains("/FontFile2"));
        // A page number would be a digit alone on its line. The list's "1." does not match,
        // because a full stop follows the digit.
        QVERIFY(!text.contains(QLatin1String("\n1\n")));
    }

    void longAnswerFillsSeveralPages()
    {
        QString markdown;
        // Each paragraph carries its number followed by " of", so the count at the end tells them
        // apart: "Paragraph 4 of" does not occur within "Paragraph 40 of".
        for (int i = 1; i <= 400; ++i)
            markdown += QStringLiteral("Paragraph %1 of a long answer with enough words to fill "
                                       "a line or two on the page.\n\n")
                            .arg(i);
        LoadedPdf pdf;
        loadPdf(pdf, contentsOf(markdown, ExporterTextDocument::pdfType));
        QCOMPARE(pdf.document.status(), QPdfDocument::Status::Ready);
        QVERIFY2(pdf.document.pageCount() > 5,
                 qPrintable(QString::number(pdf.document.pageCount())));
        for (int page = 0; page < pdf.document.pageCount(); ++page) {
            QCOMPARE(pdf.document.pagePointSize(page), QSizeF(612, 792));
            const QRectF box = pdf.document.getAllText(page).boundingRectangle();
            // The text has to keep 39 points clear on every side: 612 - 39 = 573 on the right and
            // 792 - 39 = 753 at the bottom. A line running into the margin or off the page breaks
            // one of the four bounds.
            QVERIFY2(box.left() >= 39 && box.top() >= 39 && box.right() <= 573 &&
                         box.bottom() <= 753,
                     qPrintable(QStringLiteral("page %1: %2,%3 %4x%5")
                                    .arg(page)
                                    .arg(box.left())
                                    .arg(box.top())
                                    .arg(box.width())
                                    .arg(box.height())));
        }
        const QString text = pdfText(pdf.document);
        // Every paragraph once, none lost between pages, no page numbers.
        for (int i = 1; i <= 400; ++i)
            QCOMPARE(text.count(QStringLiteral("Paragraph %1 of").arg(i)), 1);
    }

    // Nothing to show still has to give a PDF that opens, with one page of the usual size, not an
    // empty file.
    void emptyAnswerGivesOneBlankPage()
    {
        LoadedPdf pdf;
        loadPdf(pdf, contentsOf(QString(), ExporterTextDocument::pdfType));
        QVERIFY(pdf.bytes.startsWith("%PDF-"));
        QCOMPARE(pdf.document.status(), QPdfDocument::Status::Ready);
        QCOMPARE(pdf.document.pageCount(), 1);
        QCOMPARE(pdf.document.pagePointSize(0), QSizeF(612, 792));
        // Trimmed because pdfText() adds a line break for the page even when it holds no text.
        QCOMPARE(pdfText(pdf.document).trimmed(), QString());
        // Raw HTML alone also shows nothing.
        LoadedPdf raw;
        loadPdf(raw, contentsOf(QStringLiteral("<div>x</div>"), ExporterTextDocument::pdfType));
        QCOMPARE(raw.document.pageCount(), 1);
        QCOMPARE(pdfText(raw.document).trimmed(), QString());
    }

    // What a reader copies, searches or hears from the PDF is the answer's plain text, word
    // for word, in order, each line once.
    void pdfTextLayerIsThePlainText_data()
    {
        QTest::addColumn<QString>("markdown");
        // Right-to-left lines are drawn in logical order, as Qt lays glyphs out; readers
        // put them in reading order by position.
        QTest::addColumn<TextOrder>("order");
        // The flags are two code points each, and the thumb carries a skin tone as a second one.
        // Each shows as one picture, but reading it back has to give every code point.
        QTest::newRow("emoji") << QStringLiteral("Well done 🎉 all checks ✅ passed in the 🇺🇸 and 🇫🇷 "
                                                 "labs 🌱 👍🏽.")
                               << TextOrder::Drawn;
        QTest::newRow("cjk")
            << QStringLiteral(
                   "光合作用 是 植物 利用 光能 的 过程。\n\n日本語 の 文章 と 한국어 문장.")
            << TextOrder::Drawn;
        QTest::newRow("arabic")
            << QStringLiteral(
                   "التمثيل الضوئي عملية تحول الطاقة الضوئية إلى طاقة كيميائية ولا يحدث في الظلام")
            << TextOrder::Reading;
        QTest::newRow("hebrew") << QStringLiteral("פוטוסינתזה היא תהליך ביולוגי")
                                << TextOrder::Reading;
        // Devanagari joins and reorders letters, so glyphs and characters do not match one to one.
        // The text has to come back as characters all the same.
        QTest::newRow("devanagari")
            << QStringLiteral("प्रकाश संश्लेषण क्षमता और शक्ति") << TextOrder::Drawn;
        // Full of ff, fi, fl and ffi, which a font may draw as one joined glyph; the letters have
        // to come back separately. The plain, italic, bold and code words bring in different
        // fonts.
        QTest::newRow("ligatures")
            << QStringLiteral("The office offers fluffy waffles *first*, **finally** `fifty`.")
            << TextOrder::Drawn;
        QString code = QStringLiteral("result = compute_total(first_value, second_value)");
        // The line grows from 49 characters through 73, 97, 121, 147, 173 and 199 to 225, the
        // first length not below 200. The length at each step numbers the added term, so every
        // term is different and a piece lost or repeated where the line wraps shows up.
        while (code.size() < 200)
            code += QStringLiteral(" + weight_%1 * factor_%1").arg(code.size());
        QTest::newRow("long code line") << QStringLiteral("Code:\n\n```python\n") + code +
                                               QStringLiteral("\nprint(result)\n```\n\nDone.")
                                        << TextOrder::Drawn;
        // The table's rule row contains no words and is filtered out by words(), so the header and
        // the cells, read row by row, are what is compared.
        QTest::newRow("table")
            << QStringLiteral(
                   "| Input | Output | Unit |\n|---|---|---|\n| carbon dioxide | oxygen | mol |\n"
                   "| water | glucose | g |\n\nAfter the table.")
            << TextOrder::Drawn;
    }
    void pdfTextLayerIsThePlainText()
    {
        QFETCH(QString, markdown);
        QFETCH(TextOrder, order);
        const QByteArray bytes = contentsOf(markdown, ExporterTextDocument::pdfType);
        const QString plain = plainTextFromMarkdown(markdown);
        // Compares the lists word by word, so a missing, doubled or misplaced word fails, while
        // the spacing and the line breaks do not matter.
        QCOMPARE(words(pdftotext(bytes, order)), words(plain));
        // The engine of Qt's PDF module (a browser's reader) reads the same characters in
        // the same order. (It puts a space after a run marked with its actual text when
        // plain glyphs follow it directly, as in "first,": words may split there.)
        LoadedPdf pdf;
        loadPdf(pdf, bytes);
        // Joining the words without spaces leaves only the characters to compare: "first ," and
        // "first," both become "first,".
        QCOMPARE(words(pdfText(pdf.document)).join(QString()), words(plain).join(QString()));
    }

    // A long answer with code and tables across many pages: every line once, no line
    // wider than the frame.
    void longAnswerEveryLineOnce()
    {
        QString markdown;
        // Every section has a heading, a paragraph that wraps, a table and a code line wider than
        // the page. Over 60 sections the page breaks fall in different places among them, and the
        // section number in each part makes the lines distinguishable.
        for (int i = 1; i <= 60; ++i)
            markdown += QStringLiteral("## Step %1\n\nParagraph %1 explains the step in a sentence "
                                       "or two, long enough to wrap once on the page.\n\n"
                                       "| quantity %1 | value %1 |\n|---|---|\n| mass %1 | "
                                       "%1 kg |\n\n```\nline_%1 = step(%1)  # "
                                       "a comment that runs on and on past the right edge of "
                                       "the page for step %1\n```\n\n")
                            .arg(i);
        const QByteArray bytes = contentsOf(markdown, ExporterTextDocument::pdfType);
        // Because the lists have to match exactly, a line drawn on both sides of a page break
        // fails just like one left out.
        QCOMPARE(words(pdftotext(bytes)), words(plainTextFromMarkdown(markdown)));
        LoadedPdf pdf;
        loadPdf(pdf, bytes);
        QVERIFY(pdf.document.pageCount() > 3);
        for (int page = 0; page < pdf.document.pageCount(); ++page) {
            const QRectF box = pdf.document.getAllText(page).boundingRectangle();
            QVERIFY2(
                box.left() >= 39 && box.right() <= 573 && box.bottom() <= 753,
                qPrintable(
                    QStringLiteral("page %1: %2..%3").arg(page).arg(box.left()).arg(box.right())));
        }
    }

    // The table's borders are drawn: the rendered page has a horizontal rule across the
    // table (text alone never makes an unbroken line that long).
    void tableBordersHaveInk()
    {
        LoadedPdf pdf;
        loadPdf(pdf, contentsOf(QStringLiteral("| Input | Output |\n|---|---|\n| a | b |\n"),
                                ExporterTextDocument::pdfType));
        // Two pixels per point, so the image is 1224 by 1584 pixels and positions in points are
        // doubled below.
        const QImage page = pdf.document.render(0, QSize(612 * 2, 792 * 2));
        QVERIFY(!page.isNull());
        const QRectF text = pdf.document.getAllText(0).boundingRectangle();
        int longest = 0;
        // Scans from the top of the page down to 40 pixels, or 20 points, below the text, so that
        // the table's bottom border is included.
        for (int y = 0; y < int(text.bottom() * 2) + 40; ++y) {
            int run = 0;
            for (int x = 0; x < page.width(); ++x) {
                // Counts neighbouring pixels with a grey value below 200 and starts again from 0
                // at a lighter one: dark, dark, light, dark counts 1, 2, 0, 1, and the longest run
                // is 2.
                run = qGray(page.pixel(x, y)) < 200 ? run + 1 : 0;
                longest = qMax(longest, run);
            }
        }
        // The width of the text is in points, hence the factor 2. With text 100 points wide, the
        // rule has to be longer than 200 pixels.
        QVERIFY2(longest > text.width() * 2, qPrintable(QString::number(longest)));
    }

    // Emoji are drawn (the outline emoji font), not left as blank gaps.
    void emojiHaveInk()
    {
        LoadedPdf pdf;
        loadPdf(pdf, contentsOf(QStringLiteral("🎉 ✅ 🇺🇸"), ExporterTextDocument::pdfType));
        const QImage page = pdf.document.render(0, QSize(612, 792));
        QVERIFY(!page.isNull());
        int ink = 0;
        // At one pixel per point this strip covers the start of the first line, 170 by 50 pixels.
        // More than 60 of its 8500 pixels have to be darker than mid-grey.
        for (int y = 30; y < 80; ++y) {
            for (int x = 30; x < 200; ++x)
                ink += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
        }
        QVERIFY2(ink > 60, qPrintable(QString::number(ink)));
    }

    void pdfTitleAndLinks()
    {
        // Both kinds of link: a bare address in the text, and one behind a label that appears
        // nowhere among the visible words.
        ExporterTextDocument document(QStringLiteral("See https://example.com/leaf and "
                                                     "[the book](https://example.org/b)."),
                                      ExporterTextDocument::pdfType);
        // The title starts with an empty line, has spaces around its text and runs on to a second
        // line. Only its first line with text, trimmed, may end up in the PDF's metadata.
        document.setTitle(QStringLiteral("\n  Why are leaves green?  \nAsked on Monday"));
        LoadedPdf pdf;
        loadPdf(pdf, document.fileContents().contents);
        QCOMPARE(pdf.document.metaData(QPdfDocument::MetaDataField::Title).toString(),
                 QStringLiteral("Why are leaves green?"));
        // The links are searched for in the file's raw bytes, since the address behind "the book"
        // is not page text. This works only as long as the exporter writes them uncompressed.
        QVERIFY(pdf.bytes.contains("/Subtype /Link"));
        QVERIFY(pdf.bytes.contains("https://example.com/leaf"));
        QVERIFY(pdf.bytes.contains("https://example.org/b"));
    }

    void readingDecodesUtf8()
    {
        const auto good =
            ExporterTextDocument::read(QByteArray("Ça ∑"), QStringLiteral("text/plain"));
        QVERIFY(good.document);
        QCOMPARE(good.document->text(), QStringLiteral("Ça ∑"));
        QCOMPARE(good.document->contentType(), QStringLiteral("text/plain"));

        // In UTF-8 the byte E9 begins a sequence of three bytes, and here nothing follows it. The
        // text is refused, not loaded with a replacement character in its place.
        const auto bad =
            ExporterTextDocument::read(QByteArray("caf\xE9"), QStringLiteral("text/plain"));
        QVERIFY(!bad.document);
        QCOMPARE(bad.error, ExporterTextDocument::Error::FileReadCorruptFile);

        // Having no data at all is reported the same way as data that cannot be decoded.
        const auto none = ExporterTextDocument::read(std::nullopt, QStringLiteral("text/plain"));
        QCOMPARE(none.error, ExporterTextDocument::Error::FileReadCorruptFile);

        QTemporaryDir dir;
        // A folder exists but cannot be read like a file, so readFile() has to give an error here
        // and not an empty document.
        const auto folder =
            ExporterTextDocument::readFile(dir.path(), QStringLiteral("text/plain"));
        QCOMPARE(folder.error, ExporterTextDocument::Error::FileReadCorruptFile);
    }

    void writingAFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("answer.md"));
        const ExporterTextDocument document(QStringLiteral("* a"),
                                            ExporterTextDocument::markdownType);
        QCOMPARE(document.fileExtension(), QStringLiteral("md"));
        // writeFile() returns the error, if there is one, so an empty result means success.
        QVERIFY(!document.writeFile(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file holds the normalised markdown, just as fileContents() would return it, and not
        // the text "* a" that was passed in.
        QCOMPARE(file.readAll(), QByteArray("  - a"));

        // A place that cannot be written is an error, not an empty file claimed as success.
        const QString blocked = dir.filePath(QStringLiteral("missing/folder/answer.md"));
        // The parent folders do not exist, and writing does not create them.
        QCOMPARE(document.writeFile(blocked), ExporterTextDocument::Error::FileWriteUnknown);
        QVERIFY(!QFile::exists(blocked));
    }
};

QTEST_MAIN(tst_ExporterTextDocument)
#include "tst_exportertextdocument.moc"
