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

        // Read aloud once the formulas are in words, each said once.
        QSignalSpy ready(&model, &BubbleBlockModel::spokenTextReady);
        model.prepareSpokenText();
        model.prepareSpokenText(); // pressed again while the words come: still one reading
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 30000);
        const QString spoken = ready.first().first().toString();
        QVERIFY2(spoken.contains(QStringLiteral("x equals the fraction with numerator negative b "
                                                "plus or minus the square root of b squared "
                                                "minus 4 a c and denominator 2 a")),
                 qPrintable(spoken));
        QVERIFY(spoken.contains(QStringLiteral("the integral from 0 to 1 of x squared d x "
                                               "equals one third")));
        QVERIFY(spoken.contains(QStringLiteral("It costs $2 to $4.")));
        // Known now: a second reading starts at once.
        model.prepareSpokenText();
        QCOMPARE(ready.size(), 2);
        QCOMPARE(ready.last().first().toString(), spoken);
    }

    // Once formulas have been read out (the speech rules are loaded), a bubble's
    // accessible text comes to say its formulas in words too (spelled out until then).
    void accessibleTextSaysFormulasInWords()
    {
        BubbleBlockModel first;
        style(first);
        first.setMarkdown(QStringLiteral("Then \\(a^2\\)."));
        QSignalSpy ready(&first, &BubbleBlockModel::spokenTextReady);
        first.prepareSpokenText();
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 30000);
        QCOMPARE(ready.first().first().toString(), QStringLiteral("Then a squared."));

        BubbleBlockModel model;
        style(model);
        model.setMarkdown(QStringLiteral("So \\(\\sqrt{y^3}\\) grows."));
        QCOMPARE(model.plainText(), QStringLiteral("So square root of y to the power 3 grows."));
        QTRY_COMPARE_WITH_TIMEOUT(model.plainText(),
                                  QStringLiteral("So the square root of y cubed grows."), 30000);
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
