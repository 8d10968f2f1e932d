#include "conversation/BubbleMath.h"
#include "output/MathEngine.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

// MathJax in the app's own QJSEngine: the pictures' sizes and baselines, failures, the lazy
// start and the caches.
class tst_MathEngine : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_cache;
    std::unique_ptr<MathEngine> m_engine;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_cache.isValid());
        m_engine = std::make_unique<MathEngine>(MathEngine::defaultScript(), m_cache.path());
    }

    // The engine is loaded at the first formula, not when it is made.
    void loadsAtTheFirstFormula()
    {
        QVERIFY(!m_engine->isLoaded());
        QVERIFY(m_engine->renderNow(QStringLiteral("x"), false).isValid());
        QVERIFY(m_engine->isLoaded());
    }

    // Sizes in ex as MathJax measures them (one ex is half an em here).
    void picturesHaveTheirSize_data()
    {
        QTest::addColumn<QString>("tex");
        QTest::addColumn<bool>("display");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("depth");
        QTest::newRow("power and fraction")
            << "x^2+\\frac{1}{2}" << false << 6.843 << 2.737 << 0.781;
        QTest::newRow("root") << "\\sqrt{b^2-4ac}" << false << 9.962 << 2.398 << 0.212;
        QTest::newRow("matrix") << "\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix}" << false << 7.966
                                << 5.430 << 2.149;
        QTest::newRow("display sum")
            << "\\sum_{n=1}^{\\infty} \\frac{1}{n^2}" << true << 6.985 << 6.354 << 2.819;
    }

    void picturesHaveTheirSize()
    {
        QFETCH(QString, tex);
        QFETCH(bool, display);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, depth);
        const MathPicture picture = m_engine->renderNow(tex, display);
        QVERIFY(picture.isValid());
        QVERIFY2(qAbs(picture.widthEx - width) < 0.01,
                 qPrintable(QString::number(picture.widthEx)));
        QVERIFY2(qAbs(picture.heightEx - height) < 0.01,
                 qPrintable(QString::number(picture.heightEx)));
        QVERIFY2(qAbs(picture.depthEx - depth) < 0.01,
                 qPrintable(QString::number(picture.depthEx)));
        // At a 17-pixel em the picture is 8.5 pixels to the ex, drawn in the colour given.
        const QImage image = picture.image(
            QSize(int(picture.width(17)) + 1, int(picture.height(17)) + 1), 17, QColor(Qt::red));
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > 128) {
                    QCOMPARE(image.pixelColor(x, y).red() > 200 &&
                                 image.pixelColor(x, y).green() < 60,
                             true);
                    ++red;
                }
        QVERIFY(red > 20);
    }

    // A formula that TeX cannot read has no picture (the bubble shows its source).
    void failingFormulas_data()
    {
        QTest::addColumn<QString>("tex");
        QTest::newRow("unbalanced") << "\\frac{1}{";
        QTest::newRow("unknown command") << "\\notacommand x";
        QTest::newRow("stray closer") << "x}";
    }

    void failingFormulas()
    {
        QFETCH(QString, tex);
        QVERIFY(!m_engine->renderNow(tex, false).isValid());
    }

    // picture() answers from memory or disk at once, otherwise asks the worker and says
    // when the picture is there; a second engine over the same folder finds it on disk.
    void asksTheWorkerThenCaches()
    {
        const QString tex = QStringLiteral("\\int_0^1 t\\,dt");
        QSignalSpy finished(m_engine.get(), &MathEngine::finished);
        QVERIFY(!m_engine->picture(tex, true));
        QVERIFY(!m_engine->picture(tex, true)); // asked once only
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toString(), MathEngine::keyOf(tex, true));
        const std::optional<MathPicture> known = m_engine->picture(tex, true);
        QVERIFY(known && known->isValid());

        MathEngine fromDisk(QStringLiteral("/nonexistent/owlvana-math.js"), m_cache.path());
        const std::optional<MathPicture> saved = fromDisk.picture(tex, true);
        QVERIFY(saved && saved->isValid());
        QCOMPARE(saved->widthEx, known->widthEx);
        QVERIFY(!fromDisk.isLoaded());
    }

    // Formulas in words, as the speech rule engine says them (read aloud and the formula's
    // accessible name); a formula TeX cannot read has none.
    void saysFormulasInWords_data()
    {
        QTest::addColumn<QString>("tex");
        QTest::addColumn<bool>("display");
        QTest::addColumn<QString>("words");
        QTest::newRow("power") << "x^2+1" << false << "x squared plus 1";
        QTest::newRow("fraction") << "\\frac{a+b}{2}" << false
                                  << "the fraction with numerator a plus b and denominator 2";
        QTest::newRow("root") << "\\sqrt{x}" << false << "the square root of x";
        QTest::newRow("integral") << "\\int_0^1 x\\,dx" << true
                                  << "the integral from 0 to 1 of x d x";
        QTest::newRow("greek") << "\\alpha+\\beta" << false << "alpha plus beta";
        QTest::newRow("unreadable") << "\\frac{1}{" << false << "";
    }

    void saysFormulasInWords()
    {
        QFETCH(QString, tex);
        QFETCH(bool, display);
        QFETCH(QString, words);
        QCOMPARE(m_engine->wordsNow(tex, display), words);
        // Known from then on, and for a later session from the cache folder, without
        // loading the engine there.
        QCOMPARE(m_engine->words(tex, display), std::optional<QString>(words));
        if (!words.isEmpty()) {
            MathEngine later(QStringLiteral("/nonexistent/owlvana-math.js"), m_cache.path());
            QCOMPARE(later.words(tex, display), std::optional<QString>(words));
            QVERIFY(!later.isLoaded());
        }
    }

    // Words asked for while the rules load are each answered once, when they are there.
    void wordsAskedWhileLoadingAreAnswered()
    {
        MathEngine engine(MathEngine::defaultScript(), QString());
        QSignalSpy spoken(&engine, &MathEngine::spoken);
        const QStringList formulas{QStringLiteral("a+b"), QStringLiteral("c-d"),
                                   QStringLiteral("e=f")};
        for (const QString &tex : formulas) {
            QVERIFY(!engine.words(tex, false));
            QVERIFY(!engine.words(tex, false)); // asked once only
        }
        QTRY_COMPARE_WITH_TIMEOUT(spoken.size(), 3, 30000);
        QCOMPARE(engine.words(QStringLiteral("a+b"), false),
                 std::optional<QString>(QStringLiteral("a plus b")));
        QCOMPARE(engine.words(QStringLiteral("e=f"), false),
                 std::optional<QString>(QStringLiteral("e equals f")));
    }

    // Without its script the engine draws nothing and every formula keeps its source.
    void missingScript()
    {
        MathEngine engine(QStringLiteral("/nonexistent/owlvana-math.js"), QString());
        QVERIFY(!engine.renderNow(QStringLiteral("x^2"), false).isValid());
        QCOMPARE(engine.wordsNow(QStringLiteral("x^2"), false), QString());
    }

    // In Qt's rich text, the picture's baseline sits on the text's baseline.
    void pictureSitsOnTheBaseline_data()
    {
        QTest::addColumn<QString>("tex");
        QTest::newRow("tall fraction") << "\\frac{\\frac{a}{b}}{\\frac{c}{d}}";
        QTest::newRow("deep") << "\\sum_{k=0}^{n} k";
        QTest::newRow("above only") << "x^{2^{2}}";
    }

    void pictureSitsOnTheBaseline()
    {
        QFETCH(QString, tex);
        const MathPicture picture = m_engine->renderNow(tex, false);
        QVERIFY(picture.isValid());
        QFont font;
        font.setPixelSize(17);
        const BubbleMath::Placement place = BubbleMath::placement(picture, font);

        // A stand-in picture with one red row just above the formula's baseline, laid out
        // between two letters and drawn: the red row ends where the letters stand.
        const double formulaAbove = picture.height(17) - picture.depth(17);
        const int baselineRow = int(std::lround(place.top + formulaAbove)) - 1;
        QImage stand(place.width, place.height, QImage::Format_ARGB32);
        stand.fill(Qt::transparent);
        for (int x = 0; x < stand.width(); ++x)
            stand.setPixelColor(x, baselineRow, Qt::red);
        QTextDocument document;
        document.setDefaultFont(font);
        document.setDocumentMargin(0);
        document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("m")), stand);
        document.setHtml(QStringLiteral("Ag<img src=\"m\" width=\"%1\" height=\"%2\" "
                                        "style=\"vertical-align: middle\" />gA")
                             .arg(place.width)
                             .arg(place.height));
        document.setTextWidth(1000);
        QImage drawn(1000, int(document.size().height()) + 1, QImage::Format_ARGB32);
        drawn.fill(Qt::white);
        {
            QPainter painter(&drawn);
            document.drawContents(&painter);
        }
        const QTextLine line = document.firstBlock().layout()->lineAt(0);
        const double baseline = line.y() + line.ascent();
        int redRow = -1;
        for (int y = 0; y < drawn.height() && redRow < 0; ++y) {
            const QColor c = drawn.pixelColor(
                place.width / 2 + QFontMetrics(font).horizontalAdvance(QStringLiteral("Ag")), y);
            if (c.red() > 200 && c.green() < 80)
                redRow = y;
        }
        QVERIFY(redRow >= 0);
        // The red row is the last one above the baseline.
        QVERIFY2(qAbs((redRow + 1) - baseline) <= 1.0,
                 qPrintable(QStringLiteral("row %1, baseline %2").arg(redRow + 1).arg(baseline)));
    }
};

QTEST_MAIN(tst_MathEngine)
#include "tst_mathengine.moc"
