#include "output/ExporterTextDocument.h"
#include "output/MathEngine.h"
#include "output/MathTextObject.h"

#include <QDir>
#include <QPdfDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

// Formulas in exports: a PDF draws them as vector paths on the baseline (no TeX in its
// text layer, no images); Markdown and plain text keep the TeX with its delimiters.
class tst_MathExport : public QObject {
    Q_OBJECT

    static QByteArray exported(const QString &markdown, const QString &type)
    {
        return ExporterTextDocument(markdown, type).fileContents().contents;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
             QStringLiteral("/math"))
            .removeRecursively();
    }

    void pdfDrawsFormulas()
    {
        const QString markdown =
            QStringLiteral("Roots: \\(x = \\frac{-b \\pm \\sqrt{b^2-4ac}}{2a}\\) always.\n\n"
                           "$$\\int_0^1 x^2\\,dx = \\frac{1}{3}$$\n\n"
                           "Code keeps `$\\frac{a}{b}$` and it costs $2 to $4.\n\n"
                           "Broken \\(\\frac{1}{\\) stays.");
        const QByteArray pdf = exported(markdown, QStringLiteral("application/pdf"));
        QVERIFY(pdf.startsWith("%PDF"));
        QVERIFY(!pdf.contains("/Subtype /Image"));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("math.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pdf);
        file.close();
        QPdfDocument document;
        document.load(path);
        QCOMPARE(document.status(), QPdfDocument::Status::Ready);
        const QString text = document.getAllText(0).text();
        QVERIFY2(text.contains(QStringLiteral("Roots:")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("always.")), qPrintable(text));
        // The drawn formulas left no TeX behind; code, prices and the broken formula did.
        QVERIFY2(!text.contains(QStringLiteral("sqrt")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("int_0")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("$\\frac{a}{b}$")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("$2 to $4")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\\(\\frac{1}{\\)")), qPrintable(text));

        // The formula is drawn between "Roots:" and "always." on their line.
        const QImage page = document.render(0, QSize(612, 792));
        const QPdfSelection before = document.getSelectionAtIndex(0, 0, 6);
        const QRectF left = before.boundingRectangle();
        const QPdfSelection after =
            document.getSelectionAtIndex(0, text.indexOf(QStringLiteral("always")), 6);
        const QRectF right = after.boundingRectangle();
        QVERIFY(right.left() > left.right() + 40);
        int ink = 0;
        for (int x = int(left.right()) + 4; x < int(right.left()) - 4; ++x)
            for (int y = int(left.top()) - 10; y < int(left.bottom()) + 10; ++y)
                ink += qGray(page.pixel(x, y)) < 128;
        QVERIFY2(ink > 50, qPrintable(QString::number(ink)));
    }

    // Rich text holds each formula as a PNG picture with its TeX as the description; a
    // formula TeX cannot read stays text.
    void rtfHasPictures()
    {
        const QByteArray rtf = exported(QStringLiteral("So $x^2$ and \\(\\frac{1}{\\) done."),
                                        QStringLiteral("application/rtf"));
        QCOMPARE(rtf.count("\\pngblip"), 1);
        QVERIFY(rtf.contains("{\\sn wzDescription}{\\sv $x^2$}"));
        QVERIFY(rtf.contains("89504e470d0a1a0a")); // the PNG signature, in hex
        QVERIFY(rtf.contains("\\\\(\\\\frac\\{1\\}\\{\\\\)"));
        QVERIFY(rtf.contains("So "));
    }

    void textFormatsKeepTheTex()
    {
        const QString markdown = QStringLiteral("So $a*b*c$ and \\[x\\\\y\\] *done*");
        QCOMPARE(QString::fromUtf8(exported(markdown, QStringLiteral("text/markdown"))),
                 QStringLiteral("So $a*b*c$ and \\[x\\\\y\\] *done*"));
        QCOMPARE(QString::fromUtf8(exported(markdown, QStringLiteral("text/plain"))),
                 QStringLiteral("So $a*b*c$ and \\[x\\\\y\\] done"));
    }

    // Text without formulas gets no formula objects and never starts an engine.
    void noFormulasNoObjects()
    {
        QTextDocument document;
        document.setPlainText(QStringLiteral("It costs $2 to $4; see `$x$`."));
        MathEngine engine(QStringLiteral("/nonexistent.js"), QString());
        QCOMPARE(MathTextObject::replaceFormulas(document, &engine), 0);
        QVERIFY(!engine.isLoaded());
    }
};

QTEST_MAIN(tst_MathExport)
#include "tst_mathexport.moc"
