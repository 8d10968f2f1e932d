/*
 * Checks the symbol table, the SVG icons behind it and the two ways of drawing them: straight
 * through `SymbolTable::render` and through image URLs served to QML. Rendered images are judged
 * by sampled pixels or by `coverageOf`, which boils an image down to a pixel count and one colour.
 * The table is checked in both directions, so that entries have their icon file and icon files
 * have an entry. Lastly, the QML sources are scanned as text for symbol names, each of which must
 * be in the table. That scan needs `OWLVANA_SOURCE_DIR` in the environment.
 */
#include "shared/SymbolImageProvider.h"
#include "shared/SymbolTable.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

namespace {

// Opaque pixels of an image and the colour of the most opaque one.
struct Coverage {
    // Counts pixels with alpha above 128, so a shape drawn at half opacity (0x80 = 128) counts as
    // 0 here.
    int opaquePixels = 0;
    // Stays invalid when the image has no pixels.
    QColor strongest;
};

Coverage coverageOf(const QImage &image)
{
    Coverage coverage;
    // Starting below the lowest alpha makes the first pixel count even when it is fully
    // transparent. On a tie the earlier pixel is kept.
    int bestAlpha = -1;
    // This format isn't premultiplied, so a translucent pixel still gives its full colour and can
    // be compared with the tint.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            if (qAlpha(pixel) > 128)
                ++coverage.opaquePixels;
            if (qAlpha(pixel) > bestAlpha) {
                bestAlpha = qAlpha(pixel);
                coverage.strongest = QColor::fromRgba(pixel);
            }
        }
    }
    return coverage;
}

// Symbol names used by the QML files under `root`: the values given to a symbol-valued
// property (`symbol:`, `image:`, `icon:`, `symbolName:`, `systemImage:`), to `name:` inside
// a SymbolImage, and the first argument of `Symbols.url(…)`. Every string literal on such a
// line counts, so both branches of a conditional are checked.
QMap<QString, QString> symbolNamesUsedIn(const QString &root)
{
    // The pattern is anchored, so a property counts only where it begins its line. The capture
    // takes the rest of the line, and `literal` then picks the names out of it.
    static const QRegularExpression symbolProperty(
        QStringLiteral(R"(^\s*(?:symbol|image|icon|iconName|symbolName|systemImage)\s*:\s*(.*)$)"));
    static const QRegularExpression nameProperty(QStringLiteral(R"(^\s*name\s*:\s*(.*)$)"));
    // The backslash before the last quote is for C++, not for the pattern: a bare quote after the
    // bracket would end the raw string early.
    static const QRegularExpression urlCall(QStringLiteral(R"(Symbols\.url\(\s*"([^"]+)\")"));
    // Takes only lower-case words and digits joined by dots, such as "square.and.pencil". Texts
    // with capitals or spaces, such as "No Q&As", are passed over.
    static const QRegularExpression literal(QStringLiteral(R"("([a-z0-9]+(?:\.[a-z0-9]+)*)\")"));
    static const QRegularExpression symbolImageOpen(QStringLiteral(R"(\bSymbolImage\s*\{)"));

    // The map is ordered by name, so a list of missing symbols comes out sorted.
    QMap<QString, QString> used; // name -> first place it is used
    QDirIterator files(root, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // Brace depth, and the depths at which SymbolImage blocks were opened.
        int depth = 0;
        QList<int> symbolBlocks;
        for (int index = 0; index < lines.size(); ++index) {
            const QString &line = lines.at(index);
            // Gives a place such as "shared/Some.qml:12", relative to `root` and counted from 1 as
            // editors do.
            const QString where =
                QStringLiteral("%1:%2").arg(QDir(root).relativeFilePath(path)).arg(index + 1);
            auto addLiterals = [&](const QString &text) {
                auto matches = literal.globalMatch(text);
                while (matches.hasNext()) {
                    const QString name = matches.next().captured(1);
                    if (!used.contains(name))
                        used.insert(name, where);
                }
            };
            if (auto match = symbolProperty.match(line); match.hasMatch())
                addLiterals(match.captured(1));
            // `name:` is a common property, so it counts only directly inside a SymbolImage block.
            // In an item nested there, depth is one higher than the last recorded block and the
            // line is skipped. The braces of this line haven't been counted yet, so depth is the
            // one at its start.
            if (!symbolBlocks.isEmpty() && symbolBlocks.last() == depth) {
                if (auto match = nameProperty.match(line); match.hasMatch())
                    addLiterals(match.captured(1));
            }
            // A line may hold several calls, for instance in the two branches of a conditional, so
            // all matches are taken.
            auto calls = urlCall.globalMatch(line);
            while (calls.hasNext()) {
                const QString name = calls.next().captured(1);
                if (!used.contains(name))
                    used.insert(name, where);
            }
            const bool opensSymbolImage = symbolImageOpen.match(line).hasMatch();
            for (const QChar c : line) {
                if (c == QLatin1Char('{')) {
                    ++depth;
                    // The depth is recorded after the increment: a SymbolImage opened at depth 1
                    // is stored as 2, which is the depth its own properties have on the following
                    // lines.
                    if (opensSymbolImage &&
                        (symbolBlocks.isEmpty() || symbolBlocks.last() != depth))
                        symbolBlocks.append(depth);
                } else if (c == QLatin1Char('}')) {
                    // Must come before the decrement, because the stored value is the depth inside
                    // the block. In the other order the block would stay on the list after its
                    // closing brace.
                    if (!symbolBlocks.isEmpty() && symbolBlocks.last() == depth)
                        symbolBlocks.removeLast();
                    --depth;
                }
            }
        }
    }
    return used;
}

} // namespace

class TestSymbols : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyEntryRendersInItsColour_data();
    void everyEntryRendersInItsColour();
    void tableIsSortedAndUnique();
    void everyVendoredIconIsUsedAndLicensed();
    void knockoutCutsTheIconOutOfTheDisc();
    void filledStyleFillsTheShape();
    void heavierWeightDrawsMore();
    void unknownNameDrawsNothing();
    void providerServesSymbolsUrls();
    void qmlSymbolImageLoads();
    void tableCoversEverySymbolTheScreensUse();
};

void TestSymbols::everyEntryRendersInItsColour_data()
{
    QTest::addColumn<QString>("name");
    // One row for each table entry, named after it, so a failure points straight to the symbol.
    for (const SymbolEntry &entry : SymbolTable::entries())
        QTest::newRow(entry.name) << QString::fromLatin1(entry.name);
}

void TestSymbols::everyEntryRendersInItsColour()
{
    QFETCH(QString, name);
    // Looks the entry up again by name, which also puts `find` to the test for the whole table.
    const SymbolEntry *entry = SymbolTable::find(name);
    QVERIFY(entry);
    const QString path = SymbolTable::iconPath(QString::fromLatin1(entry->iconFile));
    QVERIFY2(QFile::exists(path), qPrintable(path));

    const QByteArray svg =
        SymbolTable::tintedSvg(*entry, QColor(0x12, 0x34, 0x56), SymbolTable::Weight::Regular);
    // Icons take their colour through `currentColor`; none may be left once the tint is written
    // in. The tinted text must also still parse as SVG.
    QVERIFY(!svg.contains("currentColor"));
    QVERIFY(QSvgRenderer(svg).isValid());

    const QColor tint(0xC0, 0x30, 0x90);
    const QImage image = SymbolTable::render(name, tint, QSize(48, 48));
    QCOMPARE(image.size(), QSize(48, 48));
    const Coverage coverage = coverageOf(image);
    // A 48-pixel icon covers a fair part of its square, and never all of it.
    QVERIFY2(coverage.opaquePixels > 40, qPrintable(QString::number(coverage.opaquePixels)));
    // The square has 2304 pixels; reaching that number would mean a solid block in place of an
    // icon.
    QVERIFY(coverage.opaquePixels < 48 * 48);
    // The most opaque pixel shows the tint (edge pixels may differ by rounding).
    const QColor strongest = coverage.strongest;
    QVERIFY2(qAbs(strongest.red() - tint.red()) <= 8 &&
                 qAbs(strongest.green() - tint.green()) <= 8 &&
                 qAbs(strongest.blue() - tint.blue()) <= 8,
             qPrintable(strongest.name()));
}

// Comparing neighbours with a strict "less than" covers both rules at once: a duplicate compares
// as 0 and fails just like a wrong order. The order is by bytes, as `qstrcmp` sees it.
void TestSymbols::tableIsSortedAndUnique()
{
    const auto &entries = SymbolTable::entries();
    for (qsizetype i = 1; i < entries.size(); ++i)
        QVERIFY2(qstrcmp(entries[i - 1].name, entries[i].name) < 0, entries[i].name);
}

void TestSymbols::everyVendoredIconIsUsedAndLicensed()
{
    QSet<QString> referenced{QStringLiteral("circle")}; // the disc of knockout symbols
    for (const SymbolEntry &entry : SymbolTable::entries())
        referenced.insert(QString::fromLatin1(entry.iconFile));
    const QDir icons(QStringLiteral(":/Owlvana/shared/icons"));
    QVERIFY(icons.exists(QStringLiteral("LICENSE.txt")));
    const QStringList files = icons.entryList({QStringLiteral("*.svg")});
    // Without this, a wrong resource path would give an empty list and the loop below would pass
    // without checking anything.
    QVERIFY(!files.isEmpty());
    for (const QString &file : files)
        QVERIFY2(referenced.contains(QFileInfo(file).completeBaseName()), qPrintable(file));
}

void TestSymbols::knockoutCutsTheIconOutOfTheDisc()
{
    const QImage plus =
        SymbolTable::render(QStringLiteral("arrow.up.circle.fill"), Qt::blue, QSize(64, 64))
            .convertToFormat(QImage::Format_ARGB32);
    // The disc is solid near its rim, the arrow's shaft is cut out through the centre
    // column, and the corners outside the disc stay clear.
    QCOMPARE(qAlpha(plus.pixel(12, 32)), 255);
    QCOMPARE(qAlpha(plus.pixel(32, 40)), 0);
    QCOMPARE(qAlpha(plus.pixel(1, 1)), 0);
}

void TestSymbols::filledStyleFillsTheShape()
{
    const QImage filled = SymbolTable::render(QStringLiteral("stop.fill"), Qt::red, QSize(48, 48))
                              .convertToFormat(QImage::Format_ARGB32);
    const QImage outline = SymbolTable::render(QStringLiteral("lock"), Qt::red, QSize(48, 48))
                               .convertToFormat(QImage::Format_ARGB32);
    const QImage lockFill = SymbolTable::render(QStringLiteral("lock.fill"), Qt::red, QSize(48, 48))
                                .convertToFormat(QImage::Format_ARGB32);
    // The centre of a filled stop sign shape has to be fully opaque.
    QCOMPARE(qAlpha(filled.pixel(24, 24)), 255);
    // The lock's body is hollow in outline and solid when filled.
    QCOMPARE(qAlpha(outline.pixel(24, 33)), 0);
    QCOMPARE(qAlpha(lockFill.pixel(24, 33)), 255);
}

void TestSymbols::heavierWeightDrawsMore()
{
    const auto regular =
        coverageOf(SymbolTable::render(QStringLiteral("xmark"), Qt::black, QSize(48, 48)));
    const auto bold = coverageOf(SymbolTable::render(QStringLiteral("xmark"), Qt::black,
                                                     QSize(48, 48), SymbolTable::Weight::Bold));
    // Both images have the same symbol and size, so only the stroke weight can account for the
    // larger count.
    QVERIFY(bold.opaquePixels > regular.opaquePixels);
}

void TestSymbols::unknownNameDrawsNothing()
{
    QVERIFY(SymbolTable::find(QStringLiteral("no.such.symbol")) == nullptr);
    QVERIFY(
        SymbolTable::render(QStringLiteral("no.such.symbol"), Qt::black, QSize(24, 24)).isNull());
    SymbolImageProvider provider;
    QSize size;
    // Has to be set up before the request that logs the warning. QtTest also fails the test if the
    // expected message never arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Unknown symbol")));
    const QImage image =
        provider.requestImage(QStringLiteral("no.such.symbol?color=ff000000"), &size, {});
    // Unlike `render`, the provider answers an unknown name with a real image, fully transparent
    // and, with no size requested, 48x48.
    QCOMPARE(size, QSize(48, 48));
    QCOMPARE(coverageOf(image).opaquePixels, 0);
}

void TestSymbols::providerServesSymbolsUrls()
{
    Symbols symbols(nullptr);
    // Rebuilds by hand the path a URL takes from `Symbols::url` to the provider. The colour is
    // translucent on purpose, to show that alpha survives the trip. Removing scheme and authority
    // leaves "/checkmark" and the query; `mid(1)` drops the slash.
    const QUrl url = symbols.url(QStringLiteral("checkmark"), QColor(0x20, 0x40, 0x60, 0x80),
                                 QStringLiteral("bold"));
    QCOMPARE(url.scheme(), QStringLiteral("image"));
    QCOMPARE(url.host(), QStringLiteral("symbol"));
    // The image engine hands the provider what follows "image://symbol/".
    const QString id = url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
    SymbolImageProvider provider;
    QSize size;
    // Only the width is given; the missing height has to follow it, which makes the result 30x30.
    const QImage image = provider.requestImage(id, &size, QSize(30, 0));
    QCOMPARE(size, QSize(30, 30));
    // The strongest pixel is the colour asked for, alpha included (within rounding).
    const QColor strongest = coverageOf(image).strongest;
    QVERIFY2(qAbs(strongest.red() - 0x20) <= 3 && qAbs(strongest.green() - 0x40) <= 3 &&
                 qAbs(strongest.blue() - 0x60) <= 3 && qAbs(strongest.alpha() - 0x80) <= 3,
             qPrintable(strongest.name(QColor::HexArgb)));
    QVERIFY(symbols.contains(QStringLiteral("checkmark")));
    // A known name at the front isn't enough: the lookup has to match the whole name.
    QVERIFY(!symbols.contains(QStringLiteral("checkmark.square.fill.unknown")));
}

void TestSymbols::qmlSymbolImageLoads()
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Owlvana
        SymbolImage { name: "gearshape"; color: "#00ff00"; size: 32 }
    )",
                      QUrl(QStringLiteral("qrc:/test/SymbolImageUse.qml")));
    std::unique_ptr<QObject> item(component.create());
    QVERIFY2(item, qPrintable(component.errorString()));
    // The test never adds the provider itself, so it must have been registered by loading the
    // module.
    QVERIFY(engine.imageProvider(QStringLiteral("symbol")));
    // The status is polled, since the image may not be ready as soon as the item is created.
    QTRY_COMPARE(item->property("status").toInt(), 1); // Image.Ready
    QCOMPARE(item->property("source").toUrl().host(), QStringLiteral("symbol"));
    // Drawn at its size in pixels, not scaled up from a default.
    QCOMPARE(item->property("implicitWidth").toReal(), 32.0);
}

void TestSymbols::tableCoversEverySymbolTheScreensUse()
{
    const QString sourceDir = qEnvironmentVariable("OWLVANA_SOURCE_DIR");
    QVERIFY2(!sourceDir.isEmpty(), "OWLVANA_SOURCE_DIR is not set");
    const auto used = symbolNamesUsedIn(sourceDir + QStringLiteral("/src"));
    // The shared components themselves use some, so the scan always finds names.
    QVERIFY(used.contains(QStringLiteral("xmark")));
    QVERIFY(used.contains(QStringLiteral("magnifyingglass")));
    QStringList missing;
    for (auto it = used.cbegin(); it != used.cend(); ++it) {
        // Misses are gathered rather than failed one by one, so a single run names all of them
        // with the first place each was found.
        if (!SymbolTable::find(it.key()))
            missing.append(it.key() + QStringLiteral(" (") + it.value() + QLatin1Char(')'));
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("Symbols missing from the table: ") +
                                           missing.join(QStringLiteral(", "))));
}

QTEST_MAIN(TestSymbols)
#include "tst_symbols.moc"
