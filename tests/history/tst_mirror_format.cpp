/*
 * Table-driven Qt tests for the code that reads and writes the mirror's data: WebDavListing turns
 * multistatus XML into member names, MirrorRecord converts between record files and OVQuestion,
 * and WebDavClient fetches under a size limit. Many tests come in pairs, where a _data function
 * fills a table and the function of the same name runs once per row, fetching its columns by name.
 * The parsing tests hand bytes directly to static functions, while the last test sends real
 * requests to a fake server. The environment is reset before each run, so no row relies on
 * another.
 */
#include "fakes/FakeModelServer.h"
#include "fakes/TestEnvironment.h"
#include "history/MirrorRecord.h"
#include "history/WebDavClient.h"
#include "history/WebDavListing.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// What the mirroring engine accepts from a server: member names from listings, record
// files, and answers of bounded size.
class TestMirrorFormat : public QObject {
    Q_OBJECT
private:
    // By URL rules a relative href replaces what follows the base's last slash, so without the
    // trailing slash here "a.json" would resolve to /dav/Owlvana/a.json. The port is spelled out
    // because some rows differ from this URL in nothing but the port.
    const QUrl collection{QStringLiteral("http://127.0.0.1:8080/dav/Owlvana/records/")};

    // QJsonObject keeps its keys sorted and the compact form adds no whitespace, so two rows built
    // from the same object differ only in the field that was altered.
    static QByteArray recordJson(const QJsonObject &object)
    {
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

private Q_SLOTS:
    void init() { TestEnvironment::reset(); }

    void memberName_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("expected"); // empty: rejected
        QTest::newRow("absolute path") << "/dav/Owlvana/records/a.json"
                                       << "a.json";
        QTest::newRow("relative") << "a.json"
                                  << "a.json";
        QTest::newRow("full URL") << "http://127.0.0.1:8080/dav/Owlvana/records/a.json"
                                  << "a.json";
        // Percent-encoding is undone in the result: %20 comes back as a space, so the name is a
        // plain file name and not a piece of a URL.
        QTest::newRow("encoded space") << "/dav/Owlvana/records/with%20space.json"
                                       << "with space.json";
        // A WebDAV server lists the collection along with its members. Once the collection's own
        // path is taken off, nothing is left to serve as a name.
        QTest::newRow("the collection itself") << "/dav/Owlvana/records/"
                                               << "";
        QTest::newRow("sub-collection") << "/dav/Owlvana/records/sub/"
                                        << "";
        // What remains after the collection path is sub/a.json. A member name is a single segment,
        // so anything that still holds a slash is refused.
        QTest::newRow("deeper member") << "/dav/Owlvana/records/sub/a.json"
                                       << "";
        // Resolved against the collection this is /dav/Owlvana/x, one level above the records.
        QTest::newRow("parent, relative") << "../x"
                                          << "";
        // As plain text this starts with the collection path, yet with the dots resolved it is
        // /dav/Owlvana/deleted/x. A prefix test on the raw text does not settle where an href
        // points.
        QTest::newRow("parent inside the path") << "/dav/Owlvana/records/../deleted/x"
                                                << "";
        // %2e is an encoded dot, so this is ../x in another spelling and must get the same answer.
        QTest::newRow("encoded dots") << "%2e%2e/x"
                                      << "";
        // There is no literal slash here, so before decoding it looks like one harmless-looking
        // segment; decoded, it is ../x.
        QTest::newRow("encoded dots and slash") << "..%2fx"
                                                << "";
        QTest::newRow("dot dot alone") << ".."
                                       << "";
        // The slash appears only after decoding. The name would then be a/b.json, which a file
        // system takes as a folder and a file.
        QTest::newRow("encoded slash in name") << "/dav/Owlvana/records/a%2Fb.json"
                                               << "";
        QTest::newRow("backslash in name") << "/dav/Owlvana/records/a%5Cb.json"
                                           << "";
        // In this row and the next three the path is right and only the origin differs, so host,
        // port and scheme each have to match those of the collection.
        QTest::newRow("other host") << "http://evil.example/dav/Owlvana/records/a.json"
                                    << "";
        // Two leading slashes keep the scheme of the base but name a new host, so this resembles
        // an absolute path while it points to another server.
        QTest::newRow("network-path reference") << "//evil.example/dav/Owlvana/records/a.json"
                                                << "";
        QTest::newRow("other port") << "http://127.0.0.1:9090/dav/Owlvana/records/a.json"
                                    << "";
        QTest::newRow("other scheme") << "https://127.0.0.1:8080/dav/Owlvana/records/a.json"
                                      << "";
        // "recordsX" begins with the text "records", so the match has to run up to and include the
        // slash after the collection's name.
        QTest::newRow("sibling with the same prefix") << "/dav/Owlvana/recordsX/a.json"
                                                      << "";
        QTest::newRow("query") << "/dav/Owlvana/records/a.json?x=1"
                               << "";
        // An empty reference resolves to the base URL, which is the collection and not a member of
        // it.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("file URL") << "file:///etc/passwd"
                                  << "";
    }

    void memberName()
    {
        QFETCH(QString, href);
        QFETCH(QString, expected);
        const auto name = WebDavListing::memberName(collection, href);
        // value_or turns a rejected href into the empty string that the table uses for "rejected",
        // so one expected column serves both outcomes.
        QCOMPARE(name.value_or(QString()), expected);
    }

    void parseMultistatus()
    {
        // Five responses, of which two name members. The collection, the sub-collection and
        // ../escape.json drop out. The a.json entry also holds an href from the namespace
        // urn:other, which must not replace the real one, and the b.json entry makes DAV: the
        // default namespace, so elements have to be matched by namespace and not by the prefix D.
        const QByteArray xml = R"(<?xml version="1.0" encoding="utf-8"?>
<D:multistatus xmlns:D="DAV:" xmlns:x="urn:other">
 <D:response>
  <D:href>/dav/Owlvana/records/</D:href>
  <D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop>
   <D:status>HTTP/1.1 200 OK</D:status></D:propstat>
 </D:response>
 <D:response>
  <D:href>/dav/Owlvana/records/sub/</D:href>
  <D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop></D:propstat>
 </D:response>
 <D:response>
  <D:href>/dav/Owlvana/records/a.json</D:href>
  <D:propstat><D:prop><D:resourcetype/><D:getcontentlength>120</D:getcontentlength>
  <D:getlastmodified>Mon, 14 Dec 2026 05:00:00 GMT</D:getlastmodified>
  <x:href>/elsewhere/ignored</x:href></D:prop></D:propstat>
 </D:response>
 <response xmlns="DAV:"><href>b.json</href><propstat><prop><resourcetype/></prop></propstat></response>
 <D:response><D:href>../escape.json</D:href></D:response>
</D:multistatus>)";
        const auto members = WebDavListing::parse(xml, collection);
        QVERIFY(members.has_value());
        // An entry that is no member is passed over without failing the listing, and the two that
        // remain keep their document order.
        QCOMPARE(members->size(), 2);
        QCOMPARE(members->at(0).name, QStringLiteral("a.json"));
        QCOMPARE(members->at(0).contentLength, 120);
        QCOMPARE(members->at(0).lastModified, QDateTime(QDate(2026, 12, 14), QTime(5, 0), Qt::UTC));
        QCOMPARE(members->at(1).name, QStringLiteral("b.json"));
        // The b.json entry gives no length. It stays unset instead of becoming 0, so an unknown
        // size is distinct from an empty file.
        QCOMPARE(members->at(1).contentLength, std::nullopt);

        // A real listing is six elements deep; one just inside the cap still reads.
        QByteArray deep = "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>c.json</D:href>";
        // multistatus and response already make two levels, so counting from 2 adds maxDepth - 2
        // wrappers and the innermost sits exactly at maxDepth. With a cap of 10, for instance, the
        // loop would add eight.
        for (int i = 2; i < WebDavListing::maxDepth; ++i)
            deep += "<x:a xmlns:x=\"urn:x\">";
        // The bounds must equal those of the loop above, because an element left open would make
        // the XML malformed and the test would fail for another reason.
        for (int i = 2; i < WebDavListing::maxDepth; ++i)
            deep += "</x:a>";
        deep += "</D:response></D:multistatus>";
        const auto nested = WebDavListing::parse(deep, collection);
        QVERIFY(nested.has_value());
        QCOMPARE(nested->size(), 1);
    }

    // A collection's version: its ETag and date from a depth-0 answer, joined; none when
    // the server names neither or the answer is not a listing.
    void collectionVersion_data()
    {
        QTest::addColumn<QByteArray>("body");
        // The column is optional so that a row can expect "no version", which differs from a
        // version that is empty.
        QTest::addColumn<std::optional<QByteArray>>("version");
        // This stops inside the open prop element. A row puts its properties between head and
        // tail, and the three pieces together form a complete document.
        const QByteArray head = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">"
                                "<D:response><D:href>/dav/Owlvana/records/</D:href><D:propstat>"
                                "<D:prop><D:resourcetype><D:collection/></D:resourcetype>";
        const QByteArray tail = "</D:prop></D:propstat></D:response></D:multistatus>";
        QTest::newRow("tag and date")
            << head +
                   "<D:getetag>\"1000-5f2a\"</D:getetag><D:getlastmodified>Mon, 14 Dec "
                   "2026 05:00:00 GMT</D:getlastmodified>" +
                   tail
            << std::optional<QByteArray>("\"1000-5f2a\"\nMon, 14 Dec 2026 05:00:00 GMT");
        // The newline stays although there is no tag before it, so the date keeps its place as the
        // second part. The spaces around the date are trimmed, as layout in the XML must not
        // change the version.
        QTest::newRow("date only")
            << head + "<D:getlastmodified> Mon, 14 Dec 2026 05:00:00 GMT </D:getlastmodified>" +
                   tail
            << std::optional<QByteArray>("\nMon, 14 Dec 2026 05:00:00 GMT");
        QTest::newRow("neither") << head + tail << std::optional<QByteArray>();
        // The entry has an ETag, but its empty resourcetype marks a plain file, and only a
        // collection yields a version.
        QTest::newRow("a file, not a collection")
            << QByteArray("<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>a.json</D:href>"
                          "<D:propstat><D:prop><D:resourcetype/><D:getetag>\"1\"</D:getetag>"
                          "</D:prop></D:propstat></D:response></D:multistatus>")
            << std::optional<QByteArray>();
        QTest::newRow("not XML") << QByteArray("<html>Moved</html") << std::optional<QByteArray>();
    }

    void collectionVersion()
    {
        QFETCH(QByteArray, body);
        QFETCH(std::optional<QByteArray>, version);
        QCOMPARE(WebDavListing::collectionVersion(body), version);
    }

    void parseRejectsWhatIsNotAListing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not XML") << QByteArray("{\"records\": []}");
        QTest::newRow("empty") << QByteArray();
        // The text ends inside an href. Were a cut listing accepted, the members after the cut
        // would seem to be absent from the server.
        QTest::newRow("cut off") << QByteArray(
            "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>a");
        // This is well-formed XML, as a login page may be, so parsing without an error is not
        // enough: the root element has to be checked too.
        QTest::newRow("other root") << QByteArray("<html><body>Login</body></html>");
        // The element names are right but no namespace is declared, so none of them is a DAV:
        // element.
        QTest::newRow("multistatus outside the DAV namespace")
            << QByteArray("<multistatus><response><href>a.json</href></response></multistatus>");
        // A hostile server's listing: nested past any real one, or longer than the cap.
        QByteArray deep = "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>a.json";
        // multistatus, response and href are three levels already, so maxDepth more goes past the
        // cap by three. The extra elements lie inside the href, where the cap has to hold as well.
        for (int i = 0; i < WebDavListing::maxDepth; ++i)
            deep += "<x>";
        for (int i = 0; i < WebDavListing::maxDepth; ++i)
            deep += "</x>";
        deep += "</D:href></D:response></D:multistatus>";
        QTest::newRow("nested too deeply inside an href") << deep;
        QByteArray nested = "<D:multistatus xmlns:D=\"DAV:\">";
        // The nesting is balanced, so the depth is what gets this refused. Code that called itself
        // once per level would need 100,000 stack frames to read it.
        for (int i = 0; i < 100'000; ++i)
            nested += "<D:response>";
        for (int i = 0; i < 100'000; ++i)
            nested += "</D:response>";
        nested += "</D:multistatus>";
        QTest::newRow("100,000 nested responses") << nested;
        QByteArray longListing = "<D:multistatus xmlns:D=\"DAV:\">";
        const QByteArray member =
            "<D:response><D:href>0b7e6c1a-3f2d-4c59-9a8e-5d1f2e3c4b6a.json</D:href></D:response>";
        // Whole members are added until the size has passed the cap, so the listing is well-formed
        // and its length is the only reason to refuse it.
        while (longListing.size() <= WebDavListing::maxListingBytes)
            longListing += member;
        longListing += "</D:multistatus>";
        QTest::newRow("longer than the cap") << longListing;
    }

    void parseRejectsWhatIsNotAListing()
    {
        QFETCH(QByteArray, body);
        QString error;
        QVERIFY(!WebDavListing::parse(body, collection, &error).has_value());
        // A refusal has two parts: no value, and a reason in the caller's string.
        QVERIFY(!error.isEmpty());
    }

    void names_data()
    {
        // A record is named by its id plus .json and a tombstone by the bare id. Both columns are
        // checked for every name, so a name taken as one kind must be refused as the other.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isRecord");
        QTest::addColumn<bool>("isTombstone");
        const QString id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
        QTest::newRow("record") << id + ".json" << true << false;
        QTest::newRow("tombstone") << id << false << true;
        // QUuid::fromString accepts upper case, and braces as in the next row, so parsing alone
        // would let both through. With one accepted spelling, an id has one file name.
        QTest::newRow("upper case") << id.toUpper() + ".json" << false << false;
        QTest::newRow("braces") << "{" + id + "}.json" << false << false;
        QTest::newRow("double suffix") << id + ".json.json" << false << false;
        // The text starts with a complete record name, so the match has to cover the name to its
        // end.
        QTest::newRow("part upload") << id + ".json.1234.part" << false << false;
        // This has the right shape, but a null QUuid is also what Qt returns for a failed parse,
        // so it cannot serve as an id.
        QTest::newRow("nil uuid") << "00000000-0000-0000-0000-000000000000.json" << false << false;
        QTest::newRow("no dashes") << "0f8fad5bd9cb469fa16570867728950e.json" << false << false;
        QTest::newRow("path") << "../" + id + ".json" << false << false;
    }

    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, isRecord);
        QFETCH(bool, isTombstone);
        QCOMPARE(MirrorRecord::idFromRecordName(name).has_value(), isRecord);
        QCOMPARE(MirrorRecord::idFromTombstoneName(name).has_value(), isTombstone);
    }

    void encodeWritesTheFourFields()
    {
        OVQuestion question;
        // The 123 milliseconds are there to show that encoding keeps fractions of a second.
        question.createdAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0, 0, 123), Qt::UTC);
        question.id = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
        question.prompt = QStringLiteral("Why is the sky blue? ✨");
        question.response = QStringLiteral("**Rayleigh** scattering.");
        const QJsonObject object = QJsonDocument::fromJson(MirrorRecord::encode(question)).object();
        // QJsonObject lists its keys in sorted order, and the comparison is exact: a question
        // without a conversation writes no fifth key, not even a null one.
        QCOMPARE(object.keys(), (QStringList{"createdAt", "id", "prompt", "response"}));
        QCOMPARE(object.value("createdAt").toString(), QStringLiteral("2026-03-01T09:00:00.123Z"));
        QCOMPARE(object.value("id").toString(),
                 QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));

        // The second argument is the id that the file has to contain; decodeRejects has a row in
        // which the two differ.
        const auto decoded = MirrorRecord::decode(MirrorRecord::encode(question), *question.id);
        QVERIFY(decoded.has_value());
        QCOMPARE(decoded->createdAt, question.createdAt);
        QCOMPARE(decoded->prompt, question.prompt);
        QCOMPARE(decoded->response, question.response);
    }

    // A record file from before conversations (four fields) reads as ever and is written
    // back byte for byte; a later record of a conversation carries a fifth field, and
    // without it the file is exactly the four-field file of that record, so a reader
    // that ignores unknown fields reads it as before.
    void recordFilesWithAndWithoutAConversation()
    {
        // The fixture is read from the source tree, so OWLVANA_SOURCE_DIR must be set for the run.
        // When it is unset the path starts at /tests, and the check below fails with the path it
        // tried.
        const QString source = qEnvironmentVariable("OWLVANA_SOURCE_DIR");
        QFile file(source +
                   QStringLiteral("/tests/history/fixtures/record_before_conversations.json"));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        // A newline at the end of the fixture file is not part of the record, and encode writes
        // none, so it has to go before the bytes are compared.
        const QByteArray old = file.readAll().trimmed();
        const QUuid id = QUuid::fromString(QStringLiteral("5d1f2e3c-4b6a-4c59-9a8e-0b7e6c1a3f2d"));
        const auto record = MirrorRecord::decode(old, id);
        QVERIFY(record.has_value());
        QCOMPARE(record->conversationId, std::nullopt);
        QCOMPARE(record->prompt, std::optional<QString>(QStringLiteral("What is 7 × 8?")));
        // Comparing bytes is stricter than comparing fields: it also pins the key order, the date
        // format, the spacing and the way × is written.
        QCOMPARE(MirrorRecord::encode(*record), old);

        OVQuestion later = *record;
        later.conversationId =
            QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
        const QByteArray bytes = MirrorRecord::encode(later);
        QJsonObject object = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(object.keys(),
                 (QStringList{"conversationId", "createdAt", "id", "prompt", "response"}));
        QCOMPARE(object.value("conversationId").toString(),
                 QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
        const auto again = MirrorRecord::decode(bytes, id);
        QVERIFY(again.has_value());
        QCOMPARE(again->conversationId, later.conversationId);
        QCOMPARE(again->createdAt, record->createdAt);
        QCOMPARE(again->response, record->response);
        // With the fifth key taken out, the same bytes as the old file must appear, which shows
        // that adding a conversation altered none of the other four fields.
        object.remove("conversationId");
        QCOMPARE(QJsonDocument(object).toJson(QJsonDocument::Compact), old);
    }

    // A conversationId that is no record id is left out; the record itself is kept.
    void aConversationIdThatIsNoIdIsLeftOut_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("a number") << QJsonValue(42);
        QTest::newRow("not a UUID") << QJsonValue(QStringLiteral("first"));
        // Qt reads the braced form as a valid UUID, so this row needs a check that is stricter
        // than parsing.
        QTest::newRow("braces") << QJsonValue(
            QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
    }

    void aConversationIdThatIsNoIdIsLeftOut()
    {
        QFETCH(QJsonValue, value);
        const QString id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
        const QJsonObject object{{"createdAt", "2026-03-01T09:00:00.123Z"},
                                 {"id", id},
                                 {"prompt", "p"},
                                 {"response", "r"},
                                 {"conversationId", value}};
        const auto record = MirrorRecord::decode(recordJson(object), QUuid::fromString(id));
        // A wrong type in one of the four required fields refuses the whole record, as
        // decodeRejects shows. This field is optional, so a bad value costs only the link.
        QVERIFY(record.has_value());
        QCOMPARE(record->conversationId, std::nullopt);
    }

    void decodeRejects_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
        const QJsonObject good{{"createdAt", "2026-03-01T09:00:00.123Z"},
                               {"id", id},
                               {"prompt", "p"},
                               {"response", "r"}};
        QTest::newRow("broken JSON") << QByteArray("{\"createdAt\": ");
        QTest::newRow("array") << QByteArray("[1, 2]");
        // Each required field gives two rows, one with the key absent and one with the number 42
        // in place of a string, which makes eight.
        for (const char *field : {"createdAt", "id", "prompt", "response"}) {
            QJsonObject missing = good;
            missing.remove(QLatin1String(field));
            QTest::addRow("missing %s", field) << recordJson(missing);
            QJsonObject wrongType = good;
            wrongType.insert(QLatin1String(field), 42);
            QTest::addRow("%s not a string", field) << recordJson(wrongType);
        }
        QJsonObject badDate = good;
        badDate.insert("createdAt", "yesterday");
        QTest::newRow("not a date") << recordJson(badDate);
        QJsonObject otherId = good;
        // A fresh id is valid in form, so only the mismatch with the expected id can refuse it.
        otherId.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces));
        QTest::newRow("id of another record") << recordJson(otherId);
        QJsonObject huge = good;
        // The response alone is maxRecordBytes characters long, so the quotes, keys and other
        // fields around it take the file over the limit while the JSON stays valid.
        huge.insert("response", QString(MirrorRecord::maxRecordBytes, QLatin1Char('x')));
        QTest::newRow("over 1 MB") << recordJson(huge);
    }

    void decodeRejects()
    {
        QFETCH(QByteArray, bytes);
        // This must be the id of the good object in the table; with another id every row would be
        // refused for the mismatch and the table would prove nothing.
        const QUuid id = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
        QString problem;
        QVERIFY(!MirrorRecord::decode(bytes, id, &problem).has_value());
        QVERIFY(!problem.isEmpty());
    }

    void answersOverTheLimitAreCutOff()
    {
        FakeModelServer server;
        QVERIFY(server.listen());
        FakeModelServer::Reply big;
        big.status = 200;
        big.contentType = "application/json";
        // 2 MiB in pieces of 64 KiB makes 32 chunks, so the size is exceeded while the answer is
        // still arriving.
        big.chunks = FakeModelServer::split(QByteArray(2 * 1024 * 1024, 'a'), 64 * 1024);
        server.enqueue(big);
        // This waits behind the large reply and answers the second request, which shows that the
        // client still works after an answer was cut off.
        server.enqueue(FakeModelServer::status(200, QByteArray(1000, 'b')));

        WebDavClient client;
        client.setConnection({server.baseUrl(), QStringLiteral("u"), QStringLiteral("p")});
        std::optional<WebDavClient::Response> first;
        client.send("GET", server.baseUrl().resolved(QUrl("a.json")), {}, {},
                    MirrorRecord::maxRecordBytes, this,
                    [&](const WebDavClient::Response &response) { first = response; });
        // The callback writes to a local variable through a reference, so the test has to stay
        // here until it has run. QTRY_VERIFY keeps the event loop going meanwhile.
        QTRY_VERIFY(first.has_value());
        // The server said 200, but size outranks status: the response is no success, and the part
        // already received is dropped so that nobody parses half a record.
        QVERIFY(first->tooLarge);
        QVERIFY(!first->isSuccess());
        QVERIFY(first->body.isEmpty());

        std::optional<WebDavClient::Response> second;
        client.send("GET", server.baseUrl().resolved(QUrl("b.json")), {}, {},
                    MirrorRecord::maxRecordBytes, this,
                    [&](const WebDavClient::Response &response) { second = response; });
        QTRY_VERIFY(second.has_value());
        QVERIFY(second->isSuccess());
        QCOMPARE(second->body.size(), 1000);
        // Credentials go as Basic authorization on every request.
        QCOMPARE(server.requests().constLast().headers.value("authorization"),
                 QByteArray("Basic ") + QByteArray("u:p").toBase64());
    }
};

QTEST_GUILESS_MAIN(TestMirrorFormat)
#include "tst_mirror_format.moc"
