/*
 * Measures whether pairs of theme colours are far enough apart to serve as text and background.
 * The data function lists the pairs by name for light and dark; for each row a small QML probe
 * switches `Theme` and hands back its colours. Colours that may be translucent are first flattened
 * over the opaque page, since the luminance formula takes no account of alpha. The two flattened
 * colours then give a single ratio, which has to reach 4.5.
 */
#include "fakes/QuickTestSupport.h"
#include "fakes/TestEnvironment.h"

#include <QQmlExtensionPlugin>
#include <QtTest>
#include <cmath>

Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

namespace {

// Relative luminance of an opaque colour (sRGB, as the contrast guidelines define it).
double luminance(const QColor &colour)
{
    // Undoes the sRGB encoding of one channel in 0..1: a straight line near black, a power curve
    // above it. An encoded 0.5 comes out at about 0.21.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// `top` drawn over the opaque `below`.
QColor over(const QColor &top, const QColor &below)
{
    // White at alpha 0.25 over black gives 0.25 in each channel. The result is opaque, so it can
    // be `below` for the next layer.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(a * top.redF() + (1 - a) * below.redF()),
                            float(a * top.greenF() + (1 - a) * below.greenF()),
                            float(a * top.blueF() + (1 - a) * below.blueF()));
}

double contrast(const QColor &a, const QColor &b)
{
    // The lighter colour becomes the numerator, so the order of the arguments doesn't matter. The
    // 0.05 keeps the divisor above zero: white with black gives 1.05 / 0.05 = 21, and two equal
    // colours give 1.
    const double x = luminance(a);
    const double y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The functions are untyped on the QML side, so C++ has to pass and receive their values as
// `QVariant`.
const QByteArray kThemeProbe = R"(
import QtQuick
import Owlvana
Item {
    function setDark(dark) { Theme.dark = dark }
    function colour(name) { return Theme[name] }
}
)";

} // namespace

// Text in the app's colours reads at 4.5:1 or better against every background it is drawn
// on, in light and dark. Backgrounds that are washes (bars, the answer bubble) are taken as
// drawn over the page.
class TestContrast : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TestEnvironment::reset(); }

    void textReadsOnItsBackground_data()
    {
        // Each mode gets 4 x 6 rows of body text on pages plus the 8 pairs listed below, so 32
        // rows, or 64 for both.
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("background");
        const QStringList bodyText{"label", "secondaryLabel", "accent", "destructive"};
        const QStringList pages{"systemBackground",  "secondarySystemBackground",
                                "groupedBackground", "secondaryGroupedBackground",
                                "alertBackground",   "barBackground"};
        for (const bool dark : {false, true}) {
            const char *mode = dark ? "dark" : "light";
            for (const QString &text : bodyText)
                for (const QString &page : pages)
                    QTest::addRow("%s %s on %s", mode, qPrintable(text), qPrintable(page))
                        << dark << text << page;
            // Bubbles: the answer's accent text, the question's label, notes under either,
            // and code on its tint.
            for (const auto &[text, background] :
                 QList<std::pair<QString, QString>>{{"accent", "answerBubble"},
                                                    {"secondaryLabel", "answerBubble"},
                                                    {"destructive", "answerBubble"},
                                                    {"label", "questionBubble"},
                                                    {"secondaryLabel", "questionBubble"},
                                                    {"accent", "codeBackground"},
                                                    {"label", "codeBackground"},
                                                    {"textOnAccent", "accent"}})
                QTest::addRow("%s %s on %s", mode, qPrintable(text), qPrintable(background))
                    << dark << text << background;
        }
    }

    void textReadsOnItsBackground()
    {
        QFETCH(bool, dark);
        QFETCH(QString, text);
        QFETCH(QString, background);

        QQmlEngine engine;
        QuickTestSupport::prepareEngine(engine);
        QQmlComponent component(&engine);
        component.setData(kThemeProbe, QUrl(QStringLiteral("qrc:/test/ThemeProbe.qml")));
        std::unique_ptr<QObject> probe(component.create());
        QVERIFY2(probe, qPrintable(component.errorString()));
        // The mode has to be set before the first colour is read, as the colours are fetched from
        // `Theme` by name at each call.
        QMetaObject::invokeMethod(probe.get(), "setDark", Q_ARG(QVariant, dark));

        const auto colour = [&](const QString &name) {
            QVariant value;
            QMetaObject::invokeMethod(probe.get(), "colour", Q_RETURN_ARG(QVariant, value),
                                      Q_ARG(QVariant, name));
            return value.value<QColor>();
        };
        const QColor page = colour(QStringLiteral("systemBackground"));
        QVERIFY2(page.isValid() && page.alpha() == 255, "the page colour is opaque");
        // The order of layers matters: the background is flattened over the page first, and the
        // text then over that result, so translucent text picks up the wash beneath it.
        const QColor drawnBackground = over(colour(background), page);
        const QColor drawnText = over(colour(text), drawnBackground);
        // A misspelt name yields an invalid `QColor`, whose channels read as black. Without this
        // check such a row could still reach a good ratio on a light background.
        QVERIFY2(colour(text).isValid() && colour(background).isValid(), "both are Theme colours");

        const double ratio = contrast(drawnText, drawnBackground);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on %2 reads at %3:1")
                                              .arg(drawnText.name(), drawnBackground.name())
                                              .arg(ratio, 0, 'f', 2)));
    }
};

QTEST_MAIN(TestContrast)
#include "tst_contrast.moc"
