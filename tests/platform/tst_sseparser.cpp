#include "platform/SseParser.h"

#include <QTest>

namespace {
// Feeds `stream` cut at every position in `cuts` and returns all events, with finish().
QList<SseParser::Event> parseInPieces(const QByteArray &stream, const QList<int> &cuts)
{
    SseParser parser;
    QList<SseParser::Event> events;
    int from = 0;
    for (int cut : cuts) {
        events += parser.feed(stream.mid(from, cut - from));
        from = cut;
    }
    events += parser.feed(stream.mid(from));
    events += parser.finish();
    return events;
}
} // namespace

class TestSseParser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eventsComeOutWholeWhereverTheStreamIsCut()
    {
        // "é" is two bytes and "🦉" four: a cut may fall inside either.
        const QByteArray stream =
            QByteArray("event: response.output_text.delta\r\n"
                       "data: {\"delta\":\"caf\xC3\xA9 \xF0\x9F\xA6\x89\"}\r\n"
                       "\r\n"
                       ": keep-alive comment\n"
                       "data: line one\n"
                       "data: line two\n"
                       "\n"
                       "data:[DONE]\r\r");
        const QList<SseParser::Event> whole = parseInPieces(stream, {});
        QCOMPARE(whole.size(), 3);
        QCOMPARE(whole[0].type, QStringLiteral("response.output_text.delta"));
        QCOMPARE(whole[0].data, QString::fromUtf8("{\"delta\":\"caf\xC3\xA9 \xF0\x9F\xA6\x89\"}"));
        QCOMPARE(whole[1].type, QString());
        QCOMPARE(whole[1].data, QStringLiteral("line one\nline two"));
        QCOMPARE(whole[2].data, QStringLiteral("[DONE]"));

        for (int cut = 1; cut < stream.size(); ++cut) {
            const auto pieces = parseInPieces(stream, {cut});
            QCOMPARE(pieces.size(), whole.size());
            for (int i = 0; i < whole.size(); ++i) {
                QCOMPARE(pieces[i].type, whole[i].type);
                QCOMPARE(pieces[i].data, whole[i].data);
            }
        }
        // One byte at a time.
        QList<int> everyByte;
        for (int i = 1; i < stream.size(); ++i)
            everyByte.append(i);
        const auto bytewise = parseInPieces(stream, everyByte);
        QCOMPARE(bytewise.size(), whole.size());
        QCOMPARE(bytewise[0].data, whole[0].data);
    }

    void malformedLinesAreIgnored_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("data");
        QTest::newRow("no colon") << QByteArray("garbage line\n\ndata: ok\n\n")
                                  << QStringList{"ok"};
        QTest::newRow("unknown field") << QByteArray("foo: bar\ndata: x\n\n") << QStringList{"x"};
        QTest::newRow("blank lines only") << QByteArray("\n\n\r\n\r\n") << QStringList{};
        QTest::newRow("id and retry")
            << QByteArray("id: 7\nretry: 10\ndata: y\n\n") << QStringList{"y"};
        QTest::newRow("empty data field") << QByteArray("data\n\n") << QStringList{""};
        QTest::newRow("no space after colon") << QByteArray("data:z\n\n") << QStringList{"z"};
        QTest::newRow("two spaces keep one") << QByteArray("data:  z\n\n") << QStringList{" z"};
        QTest::newRow("invalid utf8")
            << QByteArray("data: \xFF\xFE\n\n") << QStringList{"\uFFFD\uFFFD"};
        QTest::newRow("unterminated at end") << QByteArray("data: tail") << QStringList{"tail"};
    }

    void malformedLinesAreIgnored()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, data);
        QStringList got;
        for (const auto &event : parseInPieces(stream, {}))
            got.append(event.data);
        QCOMPARE(got, data);
    }

    void anEndlessLineDoesNotGrowWithoutBound()
    {
        SseParser parser;
        const QByteArray megabyte(1024 * 1024, 'a');
        parser.feed("data: ");
        for (int i = 0; i < 20; ++i)
            QVERIFY(parser.feed(megabyte).isEmpty());
        // The oversized event is dropped; the stream goes on afterwards.
        const auto events = parser.feed("\n\ndata: next\n\n");
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].data, QStringLiteral("next"));
    }
};

QTEST_GUILESS_MAIN(TestSseParser)
#include "tst_sseparser.moc"
