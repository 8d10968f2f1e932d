#include "conversation/BubbleMarkdown.h"
#include "output/MathEngine.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

// Formulas in a bubble: source until closed, then a picture from the math engine.
class TestBubbleMath : public QObject {
    Q_OBJECT

    static QString shown(const BubbleBlockModel &model)
    {
        QString html;
        for (int row = 0; row < model.count(); ++row)
            html += model.htmlAt(row);
        return html;
    }

    static void style(BubbleBlockModel &model)
    {
        QFont font;
        font.setPixelSize(17);
        model.setTextFont(font);
        model.setTextColor(QColor(0x5b4bdb));
        model.setMathSourceColor(QColor(0x99, 0x3c, 0x3c, 0x43));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
             QStringLiteral("/math"))
            .removeRecursively();
    }

    // An answer fed piece by piece: no formula is drawn, or even asked for, before its
    // closing delimiter arrives; an open one shows its source, backslashes and all; prices
    // stay text; once the answer is complete both pictures replace their sources.
    void streamingDrawsOnlyClosedFormulas()
    {
        const QString answer =
            QStringLiteral("The roots are \\(x = \\frac{-b \\pm \\sqrt{b^2-4ac}}{2a}\\) here.\n\n"
                           "$$\n\\int_0^1 x^2\\,dx = \\frac{1}{3}\n$$\n\nIt costs $2 to $4.");
        const QStringList closedTex = {
            QStringLiteral("x = \\frac{-b \\pm \\sqrt{b^2-4ac}}{2a}"),
            QStringLiteral("\n\\int_0^1 x^2\\,dx = \\frac{1}{3}\n"),
        };
        const qsizetype firstClosed = answer.indexOf(QStringLiteral("\\) here")) + 2;
        const qsizetype secondClosed = answer.lastIndexOf(QStringLiteral("$$")) + 2;

        BubbleBlockModel model;
        style(model);
        QSignalSpy requested(&MathEngine::shared(), &MathEngine::requested);
        for (qsizetype n = 1; n <= answer.size(); ++n) {
            model.setMarkdown(answer.left(n));
            const qsizetype closed = (n >= firstClosed) + (n >= secondClosed);
            QCOMPARE(requested.size(), closed);
            for (const QList<QVariant> &asked : requested)
                QVERIFY(closedTex.contains(asked.at(0).toString()));
            if (n == firstClosed - 1)
                QVERIFY(shown(model).contains(QStringLiteral("\\(x = \\frac{-b \\pm")));
            QVERIFY(shown(model).count(QStringLiteral("image://math/")) <= closed);
        }
        QTRY_COMPARE_WITH_TIMEOUT(shown(model).count(QStringLiteral("image://math/")), 2, 15000);
        const QString html = shown(model);
        QVERIFY(html.contains(QStringLiteral("$2 to $4")));
        QVERIFY(!html.contains(QStringLiteral("\\frac")));
        // The display formula is a centred paragraph of its own.
        QVERIFY(html.contains(QStringLiteral("<p align=\"center\"")));
        // Assistive technology hears words, not TeX.
        QVERIFY(!model.plainText().contains(u'\\'));
    }

    // A formula that fails keeps showing its source; a stored answer whose pictures are
    // known shows them at once.
    void failedAndKnownFormulas()
    {
        BubbleBlockModel model;
        style(model);
        QSignalSpy finished(&MathEngine::shared(), &MathEngine::finished);
        model.setMarkdown(QStringLiteral("Broken \\(\\frac{1}{\\) and fine $y^3$."));
        QTRY_COMPARE_WITH_TIMEOUT(shown(model).count(QStringLiteral("image://math/")), 1, 15000);
        QVERIFY(shown(model).contains(QStringLiteral("\\(\\frac{1}{\\)")));

        BubbleBlockModel stored;
        style(stored);
        stored.setMarkdown(QStringLiteral("Fine $y^3$."));
        QCOMPARE(shown(stored).count(QStringLiteral("image://math/")), 1);
    }
};

QTEST_MAIN(TestBubbleMath)
#include "tst_bubblemath.moc"
