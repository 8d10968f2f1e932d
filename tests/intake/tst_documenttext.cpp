#include "intake/DocumentText.h"
#include "output/MarkdownConversions.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <unistd.h>

namespace {

QByteArray pdfWithPages(const QStringList &pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        painter.drawText(QPointF(50, 80), pages.at(i));
    }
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
    document.documentLayout()->setPaintDevice(&writer);
    document.setDefaultFont(QFont(QStringLiteral("DejaVu Serif"), 12));
    document.setPageSize(QSizeF(writer.width(), writer.height()));
    document.setHtml(html);
    QPainter painter(&writer);
    document.drawContents(&painter);
    painter.end();
    return bytes;
}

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

private Q_SLOTS:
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
        QTest::newRow("empty text") << "empty.txt" << QByteArray() << "";
        QTest::newRow("rtf") << "q.rtf"
                             << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 Caf\\'e9 "
                                           "\\u8721?\\par second}")
                             << "Café ∑\nsecond";
        QTest::newRow("html") << "q.html"
                              << QByteArray("<html><head><meta charset=\"utf-8\"><title>t</title>"
                                            "<style>p{color:red}</style></head><body><h1>Title</h1>"
                                            "<p>Caf\xC3\xA9 <b>bold</b></p><ul><li>one</li></ul>"
                                            "<img src=\"file:///etc/passwd\"></body></html>")
                              << "Title\nCafé bold\none";
        QTest::newRow("html, latin-1 meta")
            << "l.htm"
            << QByteArray("<html><head><meta http-equiv=\"Content-Type\" "
                          "content=\"text/html; charset=iso-8859-1\"></head>"
                          "<body>Caf\xE9</body></html>")
            << "Café";
        QTest::newRow("two-page pdf")
            << "two.pdf" << pdfWithPages({QStringLiteral("A"), QStringLiteral("B")}) << "A\nB\n";
    }
    void documents()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const std::optional<QString> text = extractText(write(name, bytes));
        QVERIFY(text);
        QCOMPARE(*text, expected);
    }

    void noValue_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("invalid UTF-8") << "bad.txt" << QByteArray("caf\xE9 au lait");
        QTest::newRow("overlong UTF-8") << "overlong.txt" << QByteArray("a\xC0\xAF");
        QTest::newRow("encoded surrogate") << "surrogate.txt" << QByteArray("a\xED\xA0\x80");
        QTest::newRow("markdown, invalid UTF-8") << "bad.md" << QByteArray("# \xFF\xFE");
        QTest::newRow("xml") << "data.xml" << QByteArray("<?xml version=\"1.0\"?><a>text</a>");
        QTest::newRow("json") << "data.json" << QByteArray("{\"a\": 1}");
        QTest::newRow("png") << "image.png" << pngBytes();
        QTest::newRow("0-byte pdf") << "empty.pdf" << QByteArray();
        QTest::newRow("png named pdf") << "fake.pdf" << pngBytes();
        QTest::newRow("garbage pdf")
            << "garbage.pdf" << QByteArray("%PDF-1.7\n\x01\x02 obj <<<< >> stream");
        QTest::newRow("rtf without header") << "plain.rtf" << QByteArray("{\\fonttbl hello}");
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
        QCOMPARE(extractText(QUrl(QStringLiteral("https://example.com/q.txt"))), std::nullopt);
        QCOMPARE(extractText(QUrl::fromLocalFile(m_dir.path())), std::nullopt);
        if (getuid() != 0) {
            const QUrl url = write(QStringLiteral("locked.txt"), "secret");
            QFile::setPermissions(url.toLocalFile(), QFileDevice::Permissions());
            QCOMPARE(extractText(url), std::nullopt);
        }
    }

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
        QVERIFY(text->contains(QLatin1String("boils.\nSecond paragraph.")));
        QVERIFY(!text->contains(QLatin1Char('\r')));
    }

    void truncatedPdfNeverCrashes()
    {
        const QByteArray whole = pdfWithPages({QStringLiteral("Alpha"), QStringLiteral("Beta")});
        for (qsizetype cut :
             {qsizetype(10), whole.size() / 3, whole.size() / 2, whole.size() - 40}) {
            const std::optional<QString> text =
                extractText(write(QStringLiteral("cut%1.pdf").arg(cut), whole.left(cut)));
            // PDFium rebuilds what it can; whatever it rebuilds is real page text.
            if (text)
                QVERIFY(text->isEmpty() || text->contains(QLatin1String("Alpha")));
        }
    }

    void hostileHtml_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QString>("contains");
        QTest::newRow("unclosed tags")
            << QByteArray("<html><body><p>one<b>two<i>three<table><tr><td>cell") << "three";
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

    // A 30 MB text file, made here: read whole, and converted as the composer converts it.
    void hugeTextFile()
    {
        const QByteArray line = "A line of a very long question document, repeated many times.\n";
        QByteArray bytes;
        bytes.reserve(30 * 1024 * 1024 + line.size());
        while (bytes.size() < 30 * 1024 * 1024)
            bytes += line;
        const QUrl url = write(QStringLiteral("huge.txt"), bytes);
        bytes.clear();
        bytes.squeeze();
        const std::optional<QString> text = extractText(url);
        QVERIFY(text);
        QCOMPARE(text->size(), QFileInfo(url.toLocalFile()).size());
        const QString plain = plainTextFromMarkdown(*text);
        QVERIFY(plain.startsWith(QLatin1String("A line of a very long question document")));
        QFile::remove(url.toLocalFile());
    }
};

QTEST_MAIN(tst_DocumentText)
#include "tst_documenttext.moc"
