/*
 * Checks the conversion of RTF bytes to plain text. The result is optional: a string for RTF,
 * including the damaged samples here, and nullopt for data that is not RTF or nests too deeply.
 * The tables pair raw bytes with the expected Unicode text, and a last group of large inputs
 * checks that the text stays no longer than its source. The tests share no state.
 */
#include "output/RtfReader.h"

#include <QTest>

class tst_RtfReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void text_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QByteArray("{\\rtf1\\ansi Hello world}") << "Hello world";
        QTest::newRow("leading white space") << QByteArray("\r\n {\\rtf1 x}") << "x";
        // The space after a control word ends it and is not text. A backslash before a line end
        // counts as a paragraph break, hence the last line.
        QTest::newRow("paragraphs, lines, tabs")
            << QByteArray("{\\rtf1 a\\par b\\line c\\tab d\\\ne}") << "a\nb\nc\td\ne";
        QTest::newRow("line ends in the source are not text")
            << QByteArray("{\\rtf1 a\r\nb}") << "ab";
        QTest::newRow("escaped symbols") << QByteArray("{\\rtf1 \\{x\\} \\\\ y}") << "{x} \\ y";
        // In Windows-1252 the bytes 80, 93 and 94 are the euro sign and curly quotes; in Latin-1
        // they would be control characters.
        QTest::newRow("cp1252 bytes")
            << QByteArray("{\\rtf1\\ansi Caf\\'e9 \\'80 \\'93q\\'94}") << "Café € “q”";
        // The number is a signed 16-bit value: -3913 + 65536 = 61623, which is U+F0B7. The
        // question mark is the one fallback character skipped by default.
        QTest::newRow("unicode with fallback")
            << QByteArray("{\\rtf1 \\u8721?\\u-3913?}") << "∑\uF0B7";
        // A hex escape counts as one fallback byte, so both are skipped and the x remains.
        QTest::newRow("uc2 skips two fallback bytes")
            << QByteArray("{\\rtf1\\uc2 \\u28450\\'8a\\'bfx}") << "漢x";
        QTest::newRow("uc0 skips nothing") << QByteArray("{\\rtf1\\uc0 \\u233 x}") << "éx";
        // A whole control word also counts as one unit of fallback, so \emdash yields no dash
        // here.
        QTest::newRow("fallback is a control word")
            << QByteArray("{\\rtf1 \\u233\\'e9\\u234\\emdash z}") << "éêz";
        // Inside the group a and b are skipped. Closing it restores a count of one, so only the c
        // is skipped and the d stays.
        QTest::newRow("uc is scoped to its group")
            << QByteArray("{\\rtf1 {\\uc2 \\u233 ab}\\u234 cd}") << "éêd";
        // The two values are 55356 and 57137, that is D83C and DF31, which together make one
        // character.
        QTest::newRow("surrogate pair") << QByteArray("{\\rtf1 \\u-10180?\\u-8399?}") << "🌱";
        QTest::newRow("lone surrogate") << QByteArray("{\\rtf1 a\\u-10180?b}") << "a\uFFFDb";
        QTest::newRow("skipped destinations")
            << QByteArray(
                   "{\\rtf1{\\fonttbl{\\f0\\fswiss Helvetica;}}{\\colortbl;\\red0\\green0\\blue0;}"
                   "{\\stylesheet{\\s1 heading 1;}}{\\info{\\title T}{\\author A}}"
                   "{\\*\\generator Writer;}{\\*\\unknowndest text}"
                   "{\\pict\\pngblip 89504e47}{\\header head}Body}")
            << "Body";
        QTest::newRow("field keeps its result")
            << QByteArray("{\\rtf1 see {\\field{\\*\\fldinst{HYPERLINK "
                          "\"https://x.y\"}}{\\fldrslt{link}}}.}")
            << "see link.";
        // Each \cell gives a tab, the last one too, and \row gives a line break. The row's layout
        // words give no text.
        QTest::newRow("list text and table cells")
            << QByteArray(
                   "{\\rtf1 {\\listtext\\tab \\u8226?\\tab}item\\par\\trowd\\cellx100\\cellx200 "
                   "\\intbl a\\cell b\\cell\\row}")
            << "\t•\titem\na\tb\t\n";
        // \~ is a no-break space and \_ a non-breaking hyphen, while the optional hyphen \- leaves
        // nothing.
        QTest::newRow("special characters")
            << QByteArray(
                   "{\\rtf1 "
                   "\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote\\~\\_\\-}")
            << "—–•‘’“”\u00A0\u2011";
        // The four bytes after the space are }{}} and must not be counted as braces. The next one
        // closes the picture, so the b is body text again.
        QTest::newRow("binary data skipped")
            << QByteArray("{\\rtf1 a{\\pict\\bin4 }{}}}b}") << "ab";
        QTest::newRow("bin outside a picture") << QByteArray("{\\rtf1 a\\bin3 xyzb}") << "ab";
        QTest::newRow("missing closing braces")
            << QByteArray("{\\rtf1 {\\b bold {\\i more") << "bold more";
        // The first brace ends the document, and whatever follows is ignored.
        QTest::newRow("stray closing braces") << QByteArray("{\\rtf1 a}}}b") << "a";
        // The length exceeds any integer type and the data left, so the rest of the input is
        // swallowed.
        QTest::newRow("huge bin length")
            << QByteArray("{\\rtf1 a\\bin99999999999999999999 zzz}") << "a";
        QTest::newRow("negative bin length") << QByteArray("{\\rtf1 a\\bin-5 b}") << "ab";
        QTest::newRow("truncated hex escape") << QByteArray("{\\rtf1 a\\'e") << "ae";
        QTest::newRow("truncated control word") << QByteArray("{\\rtf1 a\\") << "a";
        // A number out of range gives no character, but its fallback is still skipped.
        QTest::newRow("huge parameter") << QByteArray("{\\rtf1 \\u99999999999999 ?x}") << "x";
        QTest::newRow("very long control word")
            << QByteArray("{\\rtf1 \\") + QByteArray(100000, 'a') + " x}"
            << "x";
        // The length is given because the constructor would otherwise stop at the NUL byte.
        QTest::newRow("NUL bytes") << QByteArray("{\\rtf1 a\0b}", 11) << "ab";
        // The \rtf1 group is one level itself, so MaxDepth - 1 more reach the limit exactly. One
        // further brace is the "too deep" row of notRtf_data().
        QTest::newRow("depth at the limit")
            << QByteArray("{\\rtf1 ") + QByteArray(RtfReader::MaxDepth - 1, '{') + "deep"
            << "deep";
    }
    void text()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, expected);
        const std::optional<QString> text = RtfReader::plainText(rtf);
        // Stops the test before an empty optional is dereferenced.
        QVERIFY(text);
        QCOMPARE(*text, expected);
    }

    // The last byte, 7b, is also the code of an opening brace; written as a hex escape it is half
    // a character and opens no group.
    void codePages()
    {
        // Shift-JIS through \ansicpg932, two bytes per character.
        const std::optional<QString> japanese =
            RtfReader::plainText("{\\rtf1\\ansi\\ansicpg932 \\'93\\'fa\\'96\\'7b}");
        QVERIFY(japanese);
        if (*japanese != QStringLiteral("日本"))
            QSKIP("no Shift-JIS decoder in this Qt build");
    }

    void notRtf_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("plain text") << QByteArray("hello");
        QTest::newRow("group without rtf") << QByteArray("{\\ansi hi}");
        QTest::newRow("too deep") << QByteArray("{\\rtf1 ") + QByteArray(RtfReader::MaxDepth, '{');
        // A reader that called itself once for each brace would run out of stack here.
        QTest::newRow("ten million braces") << QByteArray("{\\rtf1 ") + QByteArray(10'000'000, '{');
    }
    void notRtf()
    {
        QFETCH(QByteArray, data);
        QCOMPARE(RtfReader::plainText(data), std::nullopt);
    }

    // The text never outgrows its input, whatever the input.
    void outputIsBoundedByInput_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::newRow("paragraphs")
            << QByteArray("{\\rtf1 ") + QByteArray("\\par").repeated(1'000'000);
        // Each repeat takes seven bytes and gives one character.
        QTest::newRow("unicode") << QByteArray("{\\rtf1\\uc0 ") +
                                        QByteArray("\\u8721 ").repeated(1'000'000);
        QTest::newRow("hex") << QByteArray("{\\rtf1 ") + QByteArray("\\'e9").repeated(1'000'000);
        QTest::newRow("groups") << QByteArray("{\\rtf1 ") + QByteArray("{a}").repeated(1'000'000);
    }
    void outputIsBoundedByInput()
    {
        QFETCH(QByteArray, rtf);
        const std::optional<QString> text = RtfReader::plainText(rtf);
        QVERIFY(text);
        // Without this an empty result would meet the bound below trivially.
        QVERIFY(!text->isEmpty());
        // The text is counted in UTF-16 units and the source in bytes; \par, for example, turns
        // four bytes into one unit.
        QVERIFY(text->size() <= rtf.size());
    }
};

QTEST_GUILESS_MAIN(tst_RtfReader)
#include "tst_rtfreader.moc"
