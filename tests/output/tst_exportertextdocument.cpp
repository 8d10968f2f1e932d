#include "output/DocumentExport.h"
#include "output/ExporterTextDocument.h"
#include "output/HtmlImport.h"
#include "output/RtfReader.h"
#include "platform/ConsoleLog.h"

#include <QDir>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextTable>

namespace {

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

QByteArray contentsOf(const QString &text, const QString &type)
{
    const ExporterTextDocument::WriteResult result =
        ExporterTextDocument(text, type).fileContents();
    if (!result.ok())
        qWarning() << "export failed" << ExporterTextDocument::errorName(*result.error);
    return result.contents;
}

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
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    pdf.document.load(path);
    // OWLVANA_KEEP_EXPORTS=<folder> keeps the exports made, for people to look at.
    if (qEnvironmentVariableIsSet("OWLVANA_KEEP_EXPORTS")) {
        static int count = 0;
        QFile::copy(path, QDir(qEnvironmentVariable("OWLVANA_KEEP_EXPORTS"))
                              .filePath(QStringLiteral("export-%1.pdf").arg(++count)));
    }
}

QString pdfText(QPdfDocument &document)
{
    QString text;
    for (int page = 0; page < document.pageCount(); ++page)
        text += document.getAllText(page).text() + QLatin1Char('\n');
    return text;
}

} // namespace

class tst_ExporterTextDocument : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
        QTest::newRow("plain text") << "text/plain"
                                    << "**Café** ∑\n\n- a\n"
                                    << QByteArray("Café ∑\n\n  - a");
        QTest::newRow("any text is plain text") << "text/*"
                                                << "# Title\n"
                                                << QByteArray("Title");
        QTest::newRow("unknown type is plain text") << "application/json"
                                                    << "*x*" << QByteArray("x");
        QTest::newRow("markdown is normalised") << "text/markdown"
                                                << "* one\n* two\n\n__b__\n"
                                                << QByteArray("  - one\n  - two\n\n**b**");
        QTest::newRow("markdown alias") << "text/x-markdown"
                                        << "* one" << QByteArray("  - one");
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
        QVERIFY(!result.contents.startsWith("\xEF\xBB\xBF"));
    }

    void richTextKeepsTheStructure()
    {
        const QByteArray rtf = contentsOf(richAnswer, ExporterTextDocument::rtfType);
        if (qEnvironmentVariableIsSet("OWLVANA_KEEP_EXPORTS")) {
            QFile keep(QDir(qEnvironmentVariable("OWLVANA_KEEP_EXPORTS"))
                           .filePath(QStringLiteral("export.rtf")));
            QVERIFY(keep.open(QIODevice::WriteOnly));
            keep.write(rtf);
        }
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
        QVERIFY(rtf.contains("\\levelnfc0"));
        QVERIFY(rtf.contains("\\ls1"));
        // The table, the link, the check boxes.
        QVERIFY(rtf.contains("\\trowd"));
        QCOMPARE(rtf.count("\\row\n"), 2);
        QVERIFY(rtf.contains("HYPERLINK \"https://example.com/leaf\""));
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
        QCOMPARE(pdf.document.status(), QPdfDocument::Status::Ready);
        QCOMPARE(pdf.document.pageCount(), 1);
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
        QVERIFY(!text.contains(QLatin1String("\n1\n")));
    }

    void longAnswerFillsSeveralPages()
    {
        QString markdown;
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

    void emptyAnswerGivesAPdfWithoutPages()
    {
        LoadedPdf pdf;
        loadPdf(pdf, contentsOf(QString(), ExporterTextDocument::pdfType));
        QVERIFY(pdf.bytes.startsWith("%PDF-"));
        QCOMPARE(pdf.document.pageCount(), 0);
        // Raw HTML alone also shows nothing.
        QVERIFY(contentsOf(QStringLiteral("<div>x</div>"), ExporterTextDocument::pdfType) ==
                pdf.bytes);
    }

    void readingDecodesUtf8()
    {
        const auto good =
            ExporterTextDocument::read(QByteArray("Ça ∑"), QStringLiteral("text/plain"));
        QVERIFY(good.document);
        QCOMPARE(good.document->text(), QStringLiteral("Ça ∑"));
        QCOMPARE(good.document->contentType(), QStringLiteral("text/plain"));

        const auto bad =
            ExporterTextDocument::read(QByteArray("caf\xE9"), QStringLiteral("text/plain"));
        QVERIFY(!bad.document);
        QCOMPARE(bad.error, ExporterTextDocument::Error::FileReadCorruptFile);

        const auto none = ExporterTextDocument::read(std::nullopt, QStringLiteral("text/plain"));
        QCOMPARE(none.error, ExporterTextDocument::Error::FileReadCorruptFile);

        QTemporaryDir dir;
        const auto folder =
            ExporterTextDocument::readFile(dir.path(), QStringLiteral("text/plain"));
        QCOMPARE(folder.error, ExporterTextDocument::Error::FileReadCorruptFile);
    }

    void exportFromQml()
    {
        QTemporaryDir dir;
        DocumentExport exporter;
        QCOMPARE(exporter.suggestedFileName(QStringLiteral("Answer"), exporter.pdfType()),
                 QStringLiteral("Answer.pdf"));
        QCOMPARE(exporter.suggestedFileName(QStringLiteral("Answer"), exporter.rtfType()),
                 QStringLiteral("Answer.rtf"));
        const QUrl url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("a.txt")));
        QVERIFY(exporter.write(QStringLiteral("**hi**"), exporter.plainTextType(), url));
        QFile file(url.toLocalFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("hi"));

        QStringList lines;
        ConsoleLog::setSink([&](const QString &line) { lines.append(line); });
        const QUrl blocked = QUrl::fromLocalFile(dir.filePath(QStringLiteral("no/such/a.txt")));
        QVERIFY(!exporter.write(QStringLiteral("x"), exporter.plainTextType(), blocked));
        ConsoleLog::setSink({});
        QCOMPARE(lines, QStringList({QStringLiteral("Export failed: fileWriteUnknown")}));
    }

    void writingAFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("answer.md"));
        const ExporterTextDocument document(QStringLiteral("* a"),
                                            ExporterTextDocument::markdownType);
        QCOMPARE(document.fileExtension(), QStringLiteral("md"));
        QVERIFY(!document.writeFile(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("  - a"));

        // A place that cannot be written is an error, not an empty file claimed as success.
        const QString blocked = dir.filePath(QStringLiteral("missing/folder/answer.md"));
        QCOMPARE(document.writeFile(blocked), ExporterTextDocument::Error::FileWriteUnknown);
        QVERIFY(!QFile::exists(blocked));
    }
};

QTEST_MAIN(tst_ExporterTextDocument)
#include "tst_exportertextdocument.moc"
