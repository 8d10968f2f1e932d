/*
 * Feeds documents of many formats, sound and damaged, to the text extraction and checks what comes
 * out. Helpers build PDF, PNG and oversized files in a temporary directory; the tests pass their
 * URLs either straight to extractText or, through importToTheEnd, to the asynchronous
 * DocumentTextImport with its limits and messages. An extraction without a value means that the
 * document is not readable as text, which is different from an empty text. PDF tests need the
 * helper program whose path initTestCase sets, so that slot has to succeed first. The last test
 * checks the HTML nesting limiter by itself.
 */
#include "intake/DocumentText.h"
#include "intake/DocumentTextImport.h"
#include "intake/DocumentTextPdf.h"
#include "intake/HostileDocuments.h"
#include "output/HtmlImport.h"
#include "output/MarkdownConversions.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes a PDF with one line of text on each page, so page order and page count can be read off the
// extracted text.
QByteArray pdfWithPages(const QStringList &pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch a painter unit is one point, so the text position is the same whatever
    // the default resolution of the writer.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    for (int i = 0; i < pages.size(); ++i) {
        // The writer already starts on a first page; a new page before index 0 would leave an
        // empty page in front and upset the page counts.
        if (i > 0)
            writer.newPage();
        painter.drawText(QPointF(50, 80), pages.at(i));
    }
    // Finishes the PDF. Until the painter ends, the bytes lack the closing tables that make the
    // document readable.
    painter.end();
    return bytes;
}

// A PDF whose text runs through a paragraph with superscripts, subscripts and wrapped lines,
// as a word processor lays it out.
QByteArray pdfOfHtml(const QString &html)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    QTextDocument document;
    // Makes the layout measure its fonts for the PDF page and not for the screen, so that line
    // breaks and glyph positions fit the page size set below.
    document.documentLayout()->setPaintDevice(&writer);
    document.setDefaultFont(QFont(QStringLiteral("DejaVu Serif"), 12));
    document.setPageSize(QSizeF(writer.width(), writer.height()));
    document.setHtml(html);
    QPainter painter(&writer);
    document.drawContents(&painter);
    painter.end();
    return bytes;
}

// Real PNG data, used both under its own extension and under a PDF name.
QByteArray pngBytes()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class tst_DocumentText : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Creates missing folders too, so a name such as "notes.rtfd/TXT.rtf" makes a whole package.
    // An existing file of the same name is overwritten. A failure aborts the run, because later
    // results would mean nothing without the file.
    QUrl write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        file.write(bytes);
        return QUrl::fromLocalFile(path);
    }

    QUrl writeSized(const QString &name, const QByteArray &head, qint64 size)
    {
        const QUrl url = write(name, head);
        // The rest is a hole in the file: made at once, read as zeros.
        QFile file(url.toLocalFile());
        // Growing the file keeps the head at the start, so the type can still be recognised while
        // the size alone goes over a limit. A 100 MB case costs neither time nor memory to
        // prepare.
        if (!file.resize(size))
            qFatal("cannot resize %s", qPrintable(name));
        return url;
    }

    // Runs one import to its end on the worker, as the composer does.
    static std::pair<QString, QString> importToTheEnd(const QUrl &url,
                                                      const DocumentTextLimits &limits)
    {
        DocumentTextImport import;
        import.setLimits(limits);
        // The spy is attached before start(), so that an end reported at once is not missed.
        QSignalSpy finished(&import, &DocumentTextImport::finished);
        import.start(url);
        // Waits 10 s longer than the deadline, to tell a late end from none. A second finished
        // signal counts as a failure as well. The marker text equals no expected question, so the
        // caller's comparison fails even in rows that expect an empty message.
        if (!finished.wait(limits.deadlineMs + 10000) || finished.size() != 1)
            return {QStringLiteral("<no end>"), QString()};
        return {finished.first().at(0).toString(), finished.first().at(1).toString()};
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString helper = qEnvironmentVariable("OWLVANA_PDF_HELPER");
        // A failure in initTestCase makes Qt Test skip the remaining tests, so a missing helper is
        // reported once and not as a series of PDF failures.
        QVERIFY2(!helper.isEmpty(), "OWLVANA_PDF_HELPER names the PDF reader the build made");
        DocumentTextPdf::setHelperPath(helper);
    }

    // Documents that must give a value, with the exact text. Plain text, Markdown and source code
    // come back as they are; RTF, HTML and PDF are reduced to their visible text.
    void documents_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain text")
            << "q.txt" << QByteArray("Solve x² = 4\nquickly") << "Solve x² = 4\nquickly";
        QTest::newRow("plain text, no extension")
            << "question" << QByteArray("What is 2+2?") << "What is 2+2?";
        QTest::newRow("markdown") << "q.md" << QByteArray("# Title\n**b**") << "# Title\n**b**";
        QTest::newRow("source code is plain text")
            << "q.c" << QByteArray("int main(void);") << "int main(void);";
        // An empty text file is a valid document with an empty text. An empty PDF, in the table of
        // documents without a value, is not.
        QTest::newRow("empty text") << "empty.txt" << QByteArray() << "";
        QTest::newRow("rtf") << "q.rtf"
                             << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 Caf\\'e9 "
                                           "\\u8721?\\par second}")
                             << "Café ∑\nsecond";
        // The title, the style sheet and the image must leave no trace in the text, and the two
        // UTF-8 bytes of é must be read as one character.
        QTest::newRow("html") << "q.html"
                              << QByteArray("<html><head><meta charset=\"utf-8\"><title>t</title>"
                                            "<style>p{color:red}</style></head><body><h1>Title</h1>"
                                            "<p>Caf\xC3\xA9 <b>bold</b></p><ul><li>one</li></ul>"
                                            "<img src=\"file:///etc/passwd\"></body></html>")
                              << "Title\nCafé bold\none";
        // A lone E9 byte is not valid UTF-8, so the text can come out right only if the charset in
        // the meta element is followed.
        QTest::newRow("html, latin-1 meta")
            << "l.htm"
            << QByteArray("<html><head><meta http-equiv=\"Content-Type\" "
                          "content=\"text/html; charset=iso-8859-1\"></head>"
                          "<body>Caf\xE9</body></html>")
            << "Café";
        // Each page ends with a line break, the last one included.
        QTest::newRow("two-page pdf")
            << "two.pdf" << pdfWithPages({QStringLiteral("A"), QStringLiteral("B")}) << "A\nB\n";
    }
    void documents()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const std::optional<QString> text = extractText(write(name, bytes));
        // Checked before the dereference below, so a refused document fails here instead of
        // reading an empty optional.
        QVERIFY(text);
        QCOMPARE(*text, expected);
    }

    void noValue_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        // E9 announces a three-byte sequence, but a space follows. The whole file is refused
        // rather than given replacement characters.
        QTest::newRow("invalid UTF-8") << "bad.txt" << QByteArray("caf\xE9 au lait");
        // C0 AF is an overlong form of "/", which strict UTF-8 forbids.
        QTest::newRow("overlong UTF-8") << "overlong.txt" << QByteArray("a\xC0\xAF");
        // ED A0 80 would decode to U+D800, half of a surrogate pair and no character of its own.
        QTest::newRow("encoded surrogate") << "surrogate.txt" << QByteArray("a\xED\xA0\x80");
        QTest::newRow("markdown, invalid UTF-8") << "bad.md" << QByteArray("# \xFF\xFE");
        // XML and JSON would decode as text without trouble; they are refused because of their
        // type.
        QTest::newRow("xml") << "data.xml" << QByteArray("<?xml version=\"1.0\"?><a>text</a>");
        QTest::newRow("json") << "data.json" << QByteArray("{\"a\": 1}");
        QTest::newRow("png") << "image.png" << pngBytes();
        QTest::newRow("0-byte pdf") << "empty.pdf" << QByteArray();
        // The extension alone is not enough: the contents have to be a PDF too.
        QTest::newRow("png named pdf") << "fake.pdf" << pngBytes();
        QTest::newRow("garbage pdf")
            << "garbage.pdf" << QByteArray("%PDF-1.7\n\x01\x02 obj <<<< >> stream");
        QTest::newRow("rtf without header") << "plain.rtf" << QByteArray("{\\fonttbl hello}");
        // 100,000 open groups must end in a refusal and not in exhausted stack space.
        QTest::newRow("rtf nested too deep")
            << "deep.rtf" << QByteArray("{\\rtf1 ") + QByteArray(100000, '{');
    }
    void noValue()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QCOMPARE(extractText(write(name, bytes)), std::nullopt);
    }

    void missingAndUnreadable()
    {
        QCOMPARE(extractText(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("none.txt")))),
                 std::nullopt);
        // Only local files are read, so a web address gives no value.
        QCOMPARE(extractText(QUrl(QStringLiteral("https://example.com/q.txt"))), std::nullopt);
        // A folder that is not a package has no text either.
        QCOMPARE(extractText(QUrl::fromLocalFile(m_dir.path())), std::nullopt);
        // Root may read a file whatever its permission bits say, so this case can be checked only
        // as an ordinary user.
        if (getuid() != 0) {
            const QUrl url = write(QStringLiteral("locked.txt"), "secret");
            QFile::setPermissions(url.toLocalFile(), QFileDevice::Permissions());
            QCOMPARE(extractText(url), std::nullopt);
        }
    }

    // An RTFD document may be a folder with its text in TXT.rtf or a single flat file. Both have
    // to work under the same extension.
    void rtfdPackage()
    {
        write(QStringLiteral("notes.rtfd/TXT.rtf"), "{\\rtf1 Inside the package}");
        QCOMPARE(extractText(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("notes.rtfd")))),
                 QStringLiteral("Inside the package"));
        QCOMPARE(extractText(write(QStringLiteral("flat.rtfd"), "{\\rtf1 Flat}")),
                 QStringLiteral("Flat"));
    }

    // Superscripts and subscripts move the baseline; the extracted text keeps the words whole.
    void pdfKeepsWordsWhole()
    {
        const QByteArray pdf = pdfOfHtml(
            QStringLiteral("<p>Solve x<sup>2</sup> + 3x = 10 where H<sub>2</sub>O boils.</p>"
                           "<p>Second paragraph.</p>"));
        const std::optional<QString> text = extractText(write(QStringLiteral("sup.pdf"), pdf));
        QVERIFY(text);
        QVERIFY2(text->contains(QLatin1String("Solve x2 + 3x = 10 where H2O boils.")),
                 qPrintable(*text));
        // Paragraphs are parted by a single line feed, with no carriage return left over.
        QVERIFY(text->contains(QLatin1String("boils.\nSecond paragraph.")));
        QVERIFY(!text->contains(QLatin1Char('\r')));
    }

    void truncatedPdfNeverCrashes()
    {
        const QByteArray whole = pdfWithPages({QStringLiteral("Alpha"), QStringLiteral("Beta")});
        // The cuts leave a bare header, a part of the objects, and nearly everything but the tail,
        // where a PDF says how to find its cross-reference table. No value, an empty text and real
        // page text are all accepted.
        for (qsizetype cut :
             {qsizetype(10), whole.size() / 3, whole.size() / 2, whole.size() - 40}) {
            const std::optional<QString> text =
                extractText(write(QStringLiteral("cut%1.pdf").arg(cut), whole.left(cut)));
            // PDFium rebuilds what it can; whatever it rebuilds is real page text.
            if (text)
                QVERIFY(text->isEmpty() || text->contains(QLatin1String("Alpha")));
        }
    }

    // Broken markup has no single right layout, so the rows name just the innermost or last text
    // that has to survive.
    void hostileHtml_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QString>("contains");
        QTest::newRow("unclosed tags")
            << QByteArray("<html><body><p>one<b>two<i>three<table><tr><td>cell") << "three";
        // A parser or layout that recursed once per level could run out of stack at such depths.
        QTest::newRow("deeply nested divs") << QByteArray("<div>").repeated(20000) + "deep"
                                            << "deep";
        QTest::newRow("deeply nested tables")
            << QByteArray("<table><tr><td>").repeated(300) + "cell"
            << "cell";
        QTest::newRow("deeply nested lists") << QByteArray("<ul><li>").repeated(3000) + "item"
                                             << "item";
        QTest::newRow("binary noise") << QByteArray("<p>\x01\x02\x03</p><\xff\xfe>text") << "text";
    }
    void hostileHtml()
    {
        QFETCH(QByteArray, html);
        QFETCH(QString, contains);
        const std::optional<QString> text =
            extractText(write(QStringLiteral("hostile.html"), html));
        QVERIFY(text);
        QVERIFY(text->contains(contains));
    }

    // Documents over a limit, or hostile ones, each end cleanly with the message that names
    // the limit: refused (no question) or cut (the text that fits).
    void limitsHold_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<int>("pdfPages");
        // Empty: the question is empty; else the question starts with it.
        QTest::addColumn<QString>("question");
        // The message said, or one of them where the machine decides which limit comes first.
        QTest::addColumn<QStringList>("messages");
        // Sizes and messages are derived from the default limits, so the rows stay right when a
        // default changes.
        const DocumentTextLimits limits;
        const int deadline = limits.deadlineMs;
        const int pages = limits.pdfPages;
        const qint64 mib = DocumentTextLimits::MiB;

        QTest::newRow("40,000 nested divs")
            << write(QStringLiteral("nested.html"), HostileDocuments::nestedDivs(40000)) << deadline
            << pages << QStringLiteral("deep")
            << QStringList{DocumentText::flattenedMessage(limits.htmlDepth)};
        // Unlike the row above, this file is already over the byte limit, so it is refused for its
        // size and not flattened: the question stays empty.
        QTest::newRow("4.8 MB of nested divs")
            << write(QStringLiteral("nested-large.html"), HostileDocuments::nestedDivs(440000))
            << deadline << pages << QString()
            << QStringList{DocumentText::tooLargeMessage(QStringLiteral("HTML"), limits.htmlBytes)};
        QTest::newRow("100 MB of text")
            << writeSized(QStringLiteral("huge.txt"), "What is 2 + 2?\n", 100 * mib) << deadline
            << pages << QString()
            << QStringList{DocumentText::tooLargeMessage(QStringLiteral("Text"), limits.textBytes)};
        // The smallest file that must be refused. Together with the 100 MB row it shows that the
        // limit is compared exactly.
        QTest::newRow("text one byte over")
            << writeSized(QStringLiteral("over.txt"), "What is 2 + 2?\n", limits.textBytes + 1)
            << deadline << pages << QString()
            << QStringList{DocumentText::tooLargeMessage(QStringLiteral("Text"), limits.textBytes)};
        QTest::newRow("100 MB of Markdown")
            << writeSized(QStringLiteral("huge.md"), "# Question\n", 100 * mib) << deadline << pages
            << QString()
            << QStringList{
                   DocumentText::tooLargeMessage(QStringLiteral("Markdown"), limits.textBytes)};
        QTest::newRow("100 MB of HTML")
            << writeSized(QStringLiteral("huge.html"), "<html><body><p>Question", 100 * mib)
            << deadline << pages << QString()
            << QStringList{DocumentText::tooLargeMessage(QStringLiteral("HTML"), limits.htmlBytes)};
        QTest::newRow("RTF over its limit")
            << writeSized(QStringLiteral("huge.rtf"), "{\\rtf1 Question", limits.rtfBytes + 1)
            << deadline << pages << QString()
            << QStringList{DocumentText::tooLargeMessage(QStringLiteral("RTF"), limits.rtfBytes)};
        QTest::newRow("RTFD over its limit")
            << writeSized(QStringLiteral("huge.rtfd"), "{\\rtf1 Question", limits.rtfBytes + 1)
            << deadline << pages << QString()
            << QStringList{DocumentText::tooLargeMessage(QStringLiteral("RTF"), limits.rtfBytes)};
        QTest::newRow("PDF over its limit")
            << writeSized(QStringLiteral("huge.pdf"), "%PDF-1.7\n", limits.pdfBytes + 1) << deadline
            << pages << QString()
            << QStringList{DocumentText::tooLargeMessage(QStringLiteral("PDF"), limits.pdfBytes)};
        QTest::newRow("PDF over the page limit")
            << write(QStringLiteral("pages.pdf"),
                     pdfWithPages({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                   QStringLiteral("4")}))
            << deadline << 3 << QString() << QStringList{DocumentText::tooManyPagesMessage(3)};
        // Three pages with a limit of three are read in full, and the expected message is empty.
        // With the row above, this fixes the limit as inclusive.
        QTest::newRow("PDF at the page limit")
            << write(QStringLiteral("three.pdf"),
                     pdfWithPages({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}))
            << deadline << 3 << QStringLiteral("1\n2\n3") << QStringList{QString()};
        // Whichever comes first on this machine: the reader's memory cap or the deadline.
        DocumentTextLimits bombLimits;
        // The shortened deadline is carried in the row as well, because limitsHold builds its own
        // limits and the messages must name the same numbers.
        bombLimits.deadlineMs = 8000;
        QTest::newRow("compressed-stream bomb")
            << write(QStringLiteral("bomb.pdf"), HostileDocuments::compressedStreamBomb())
            << bombLimits.deadlineMs << pages << QString()
            << QStringList{DocumentText::overLimitsMessage(bombLimits),
                           DocumentText::tooSlowMessage(bombLimits.deadlineMs)};
        QString longText;
        // Five characters at a time up to exactly 40,000, well over the length of a question but
        // far below the byte limit for text. The document is therefore cut, not refused.
        while (longText.size() < 40000)
            longText += QStringLiteral("word ");
        QTest::newRow("text longer than a question")
            << write(QStringLiteral("long.txt"), longText.toUtf8()) << deadline << pages
            << QStringLiteral("word word") << QStringList{DocumentText::questionCutMessage(30000)};
    }
    void limitsHold()
    {
        QFETCH(QUrl, url);
        QFETCH(int, deadlineMs);
        QFETCH(int, pdfPages);
        QFETCH(QString, question);
        QFETCH(QStringList, messages);
        // Starts from the defaults and changes just the two values that differ between rows.
        DocumentTextLimits limits;
        limits.deadlineMs = deadlineMs;
        limits.pdfPages = pdfPages;
        const auto [text, said] = importToTheEnd(url, limits);
        // Checked before the text, since the message tells which limit took effect and makes a
        // failure easiest to understand.
        QVERIFY2(messages.contains(said), qPrintable(said));
        if (question.isEmpty()) {
            QCOMPARE(text, QString());
        } else {
            QVERIFY2(text.startsWith(question), qPrintable(text.left(200)));
            // A cut question may be shorter than the limit, but never longer.
            QVERIFY(text.size() <= limits.questionCharacters);
        }
    }

    // A page tree that contains itself never finishes loading: the deadline ends it.
    void selfReferencingPdfEndsAtTheDeadline()
    {
        DocumentTextLimits limits;
        // Two seconds keep the test short. The expected message must be given the same number.
        limits.deadlineMs = 2000;
        const auto [text, said] = importToTheEnd(
            write(QStringLiteral("loop.pdf"), HostileDocuments::selfReferencingPageTree()), limits);
        QCOMPARE(text, QString());
        QCOMPARE(said, DocumentText::tooSlowMessage(2000));
    }

    // Pipes and devices named like documents are never read: nothing blocks, nothing is said.
    void pipesAreNeverRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("x.rtfd") << "x.rtfd";
        QTest::newRow("x.txt") << "x.txt";
        QTest::newRow("x.md") << "x.md";
        QTest::newRow("x.html") << "x.html";
        QTest::newRow("x.rtf") << "x.rtf";
        QTest::newRow("x.pdf") << "x.pdf";
        QTest::newRow("TXT.rtf in a package") << "p.rtfd/TXT.rtf";
    }
    void pipesAreNeverRead()
    {
        QFETCH(QString, name);
        const QString path = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // mkfifo fails if the path already exists, so anything left there is removed first.
        QFile::remove(path);
        // Opening a pipe for reading normally blocks until someone writes to it, and here nobody
        // does. An import that opened it would hang until the deadline and then report an error,
        // while the test expects silence.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // For the package row the user picks the folder, and the pipe is found inside it.
        const QString picked = name.contains(u'/') ? QFileInfo(path).absolutePath() : path;
        const auto [text, said] = importToTheEnd(QUrl::fromLocalFile(picked), DocumentTextLimits());
        QCOMPARE(text, QString());
        QCOMPARE(said, QString());
        // A symbolic link to a device is no document either.
        const QString link = m_dir.filePath(QStringLiteral("zero-") + QFileInfo(name).fileName());
        QFile::remove(link);
        // Reading /dev/zero never comes to an end, so the link has to be recognised by what it
        // points to and not by its name.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), link));
        QCOMPARE(extractText(QUrl::fromLocalFile(link)), std::nullopt);
    }

    // Flattening keeps every text and the elements above the limit as they were.
    void nestingIsFlattenedBeyondTheLimit()
    {
        // Starts as true, so the check below proves that the function itself clears the flag.
        bool flattened = true;
        // The elements here are left unclosed: a new <li>, <p>, <td> or <tr> ends the open one
        // before it. Counted that way the nesting stays within 4; a limiter that merely counted
        // open tags would reach 8 at the last cell and change the text.
        const QString shallow = QStringLiteral("<ul><li>one<li>two</ul><p>a<p>b<table><tr><td>c"
                                               "<td>d<tr><td>e</table>");
        QCOMPARE(HtmlImport::limitNesting(shallow, 4, &flattened), shallow);
        QVERIFY(!flattened);

        const QString deep =
            QStringLiteral("<div><div><div><b>x</b><div>y</div></div></div></div>");
        // With a limit of 2 the two outer divs stay. The third div and the one around y each
        // become a line break, the <b> disappears without one, and the matching end tags go too,
        // so x and y remain on lines of their own.
        const QString limited = HtmlImport::limitNesting(deep, 2, &flattened);
        QVERIFY(flattened);
        QCOMPARE(limited, QStringLiteral("<div><div><br>x<br>y</div></div>"));

        // Quoted ">" in attributes, comments and script text are no tags.
        const QString tricky = QStringLiteral(
            "<div title=\"a>b\"><!-- <div><div> --><script>if (a<b) x='<div>';</script>t</div>");
        QCOMPARE(HtmlImport::limitNesting(tricky, 2, &flattened), tricky);
        QVERIFY(!flattened);
    }
};

QTEST_MAIN(tst_DocumentText)
#include "tst_documenttext.moc"
