/*
 * Checks that SseParser turns a byte stream into the same events however the stream is split into
 * reads, how it treats odd lines, and how it limits the size of an event. parseInPieces() drives
 * most of the tests: it makes a new parser, feeds the slices in order and ends with finish(), so
 * no state passes from one parse to the next. The functions ending in _data fill rows that Qt Test
 * hands one by one to the function of the same name. The endless-line test instead keeps one
 * parser across many feeds to watch its buffer.
 */
#include "platform/SseParser.h"

#include <QTest>

namespace {
// Feeds `stream` cut at every position in `cuts` and returns all events, with finish().
QList<SseParser::Event> parseInPieces(const QByteArray &stream, const QList<int> &cuts,
                                      qsizetype limit = SseParser::DefaultMaxEventBytes)
{
    SseParser parser(limit);
    QList<SseParser::Event> events;
    int from = 0;
    // Cuts are offsets into the whole stream and must ascend: {3, 5} on 8 bytes feeds bytes 0-2,
    // 3-4 and 5-7. A cut below the previous one would give mid() a negative length.
    for (int cut : cuts) {
        events += parser.feed(stream.mid(from, cut - from));
        from = cut;
    }
    events += parser.feed(stream.mid(from));
    // Called once, after the last byte: it delivers an event that the stream ends without closing.
    events += parser.finish();
    return events;
}
// Events as "type|data", or "type|TOO LARGE", for comparing whole lists.
QStringList described(const QList<SseParser::Event> &events)
{
    QStringList result;
    // The data of an event marked too large is not compared, but its type still is, as in "big|TOO
    // LARGE".
    for (const SseParser::Event &event : events)
        result.append(event.type + QLatin1Char('|') +
                      (event.tooLarge ? QStringLiteral("TOO LARGE") : event.data));
    return result;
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
        // The uncut parse is the reference for every cut below, so its content is checked against
        // literals first. The size check also keeps the indexing in range.
        const QList<SseParser::Event> whole = parseInPieces(stream, {});
        QCOMPARE(whole.size(), 3);
        QCOMPARE(whole[0].type, QStringLiteral("response.output_text.delta"));
        QCOMPARE(whole[0].data, QString::fromUtf8("{\"delta\":\"caf\xC3\xA9 \xF0\x9F\xA6\x89\"}"));
        // The type of the first event must not carry over to the second, and the comment line
        // between them makes no event.
        QCOMPARE(whole[1].type, QString());
        QCOMPARE(whole[1].data, QStringLiteral("line one\nline two"));
        QCOMPARE(whole[2].data, QStringLiteral("[DONE]"));

        // Running from 1 to size() - 1 leaves at least one byte in both pieces. Some cuts fall
        // between CR and LF, where the LF at the start of the next read must not count as a
        // further, blank line.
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
        // Blank lines with no field before them must not produce an event with empty data.
        QTest::newRow("blank lines only") << QByteArray("\n\n\r\n\r\n") << QStringList{};
        QTest::newRow("id and retry")
            << QByteArray("id: 7\nretry: 10\ndata: y\n\n") << QStringList{"y"};
        // A field name without a colon counts as a field with an empty value, so one event with
        // empty data comes out, unlike the row with only blank lines.
        QTest::newRow("empty data field") << QByteArray("data\n\n") << QStringList{""};
        QTest::newRow("no space after colon") << QByteArray("data:z\n\n") << QStringList{"z"};
        QTest::newRow("two spaces keep one") << QByteArray("data:  z\n\n") << QStringList{" z"};
        // Neither byte can occur in UTF-8, so each becomes a replacement character of its own.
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
        // Comparing whole lists also checks the number of events, so an extra empty event would
        // fail here.
        QCOMPARE(got, data);
    }

    void anEndlessLineDoesNotGrowWithoutBound()
    {
        SseParser parser;
        const QByteArray megabyte(1024 * 1024, 'a');
        parser.feed("data: ");
        // The pieces form one line of 20 MiB plus the "data: " prefix, with no line end, so no
        // feed may return an event.
        for (int i = 0; i < 20; ++i) {
            QVERIFY(parser.feed(megabyte).isEmpty());
            // Never more than the limit and the read that passed it.
            QVERIFY(parser.bufferedBytes() <= SseParser::DefaultMaxEventBytes + megabyte.size());
        }
        QCOMPARE(parser.bufferedBytes(), 0); // past the limit, the line is no longer kept
        // The event comes out marked, without its data; the stream goes on afterwards.
        const auto events = parser.feed("\n\ndata: next\n\n");
        QCOMPARE(described(events), (QStringList{"|TOO LARGE", "|next"}));
    }

    // One limit for a line and for an event's data, on the text itself: the events are
    // the same for every cut (and every pair of cuts) of the fixture.
    void limitGivesTheSameEventsWhereverReadsAreCut_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("events");
        const QByteArray fixture = "data: short\n\n"
                                   "data: 0123456789abcdef0\n\n"            // a 23-byte line
                                   "data: 0123456789\ndata: 012345\r\n\r\n" // 10+1+6 bytes
                                   "event: e\r\ndata: ok\r\rdata: 0123456789\n\n"
                                   ": a comment far longer than the limit\n"
                                   "data: after\n\n"
                                   "event: big\ndata: 0123456789abcdefghij"; // never ended
        // Events two and three hold 17 bytes of data each, one over the limit. The line "data:
        // 0123456789" is exactly 16 bytes and passes. The 37-byte comment line is also over the
        // limit, yet it marks nothing: "after" comes out as usual.
        QTest::newRow("limit 16") << fixture << 16
                                  << QStringList{"|short",       "|TOO LARGE",  "|TOO LARGE",
                                                 "e|ok",         "|0123456789", "|after",
                                                 "big|TOO LARGE"};
        // Event three now fits. Event two has 17 bytes of data as well, but its line is 23 bytes
        // with the "data: " prefix, and the limit holds for the line too.
        QTest::newRow("limit 17") << fixture << 17
                                  << QStringList{
                                         "|short",      "|TOO LARGE", "|0123456789\n012345", "e|ok",
                                         "|0123456789", "|after",     "big|TOO LARGE"};
        // The last line is 6 + 20 = 26 bytes and still too large, which must be reported although
        // no line end ever comes.
        QTest::newRow("limit 23: the longest line fits")
            << fixture << 23
            << QStringList{"|short",       "|0123456789abcdef0", "|0123456789\n012345",
                           "e|ok",         "|0123456789",        "|after",
                           "big|TOO LARGE"};
        // The column is declared as int and Qt Test wants the value's type to match it, hence the
        // cast.
        QTest::newRow("default limit") << fixture << int(SseParser::DefaultMaxEventBytes)
                                       << QStringList{"|short",
                                                      "|0123456789abcdef0",
                                                      "|0123456789\n012345",
                                                      "e|ok",
                                                      "|0123456789",
                                                      "|after",
                                                      "big|0123456789abcdefghij"};
    }

    void limitGivesTheSameEventsWhereverReadsAreCut()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, limit);
        QFETCH(QStringList, events);
        QCOMPARE(described(parseInPieces(stream, {}, limit)), events);
        // The fixture has 197 bytes, which makes 196 single cuts and 196 * 195 / 2 = 19110 pairs
        // for each row. The work grows with the square of its length, so keep additions short.
        for (int first = 1; first < stream.size(); ++first) {
            QCOMPARE(described(parseInPieces(stream, {first}, limit)), events);
            for (int second = first + 1; second < stream.size(); ++second) {
                const QStringList got = described(parseInPieces(stream, {first, second}, limit));
                // Compared by hand so that a failure names the two cuts, which QCOMPARE would not
                // show.
                if (got != events)
                    QFAIL(qPrintable(QStringLiteral("cut at %1 and %2: %3")
                                         .arg(first)
                                         .arg(second)
                                         .arg(got.join(QStringLiteral(", ")))));
            }
        }
        QList<int> everyByte;
        for (int i = 1; i < stream.size(); ++i)
            everyByte.append(i);
        QCOMPARE(described(parseInPieces(stream, everyByte, limit)), events);
    }
};

QTEST_GUILESS_MAIN(TestSseParser)
#include "tst_sseparser.moc"
