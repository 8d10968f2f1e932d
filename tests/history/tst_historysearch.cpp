/*
 * Tests HistorySearchIndex by running the same searches through it and through a slow model. The
 * model is a vector of Record whose positions equal the index's slot numbers; reference() decides
 * one record and expected() lists the live matches. Hand-written tables pin Unicode and border
 * cases, while seeded random runs compare find(), with and without earlier results, to the model
 * across removals and compaction. The remaining tests mostly take a search in its separate steps:
 * candidates() picks slots, snapshot() copies the texts still to be read, and Check::run() reads
 * them, possibly after the index has changed or gone.
 */
#include "history/HistorySearch.h"

#include <QRandomGenerator>
#include <QTest>
#include <memory>

// The search index against the plain rule it stands for: lower-case both texts with
// QString::toLower and look for a substring, in the prompt or else in the response.
class TestHistorySearch : public QObject {
    Q_OBJECT

    using Field = std::optional<QString>;
    // The model's copy of one stored record. After a removal it stays in the vector with live set
    // to false, because erasing it would shift the later positions away from the slot numbers they
    // stand for.
    struct Record {
        Field prompt;
        Field response;
        bool live = true;
    };

    // Prompt and response are searched apart, so a hit can never run from the end of one into the
    // start of the other. A field without a value matches nothing.
    static bool reference(const Record &record, const QString &search)
    {
        const QString needle = search.toLower();
        return (record.prompt && record.prompt->toLower().contains(needle)) ||
               (record.response && record.response->toLower().contains(needle));
    }

    // Keeps the order in which forEach visits the slots. expected() lists them ascending and the
    // lists are compared element by element, so the tests also hold forEach to ascending order.
    static QList<quint32> slotsOf(const SlotSet &set)
    {
        QList<quint32> found;
        set.forEach([&found](quint32 slot) { found.append(slot); });
        return found;
    }

    static QList<quint32> expected(const std::vector<Record> &records, const QString &search)
    {
        QList<quint32> found;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].live && reference(records[i], search))
                found.append(quint32(i));
        }
        return found;
    }

    // Texts made of pieces whose lower-casing is interesting: it changes the length (İ, ẞ),
    // is not folded further (ß, é against e + combining acute), needs four bytes (emoji
    // sharing their first three bytes), or is Markdown syntax and spaces.
    static const QStringList &pieces()
    {
        static const QStringList list = {
            QStringLiteral("a"),          QStringLiteral("b"),          QStringLiteral("A"),
            QStringLiteral("ab"),         QStringLiteral("ss"),         QStringLiteral("SS"),
            QStringLiteral("i"),          QStringLiteral("I"),          QStringLiteral(" "),
            QStringLiteral("##"),         QStringLiteral("e"),          QStringLiteral("\u0301"),
            QStringLiteral("\u00e9"),     QStringLiteral("\u00c9"),     QStringLiteral("\u00df"),
            QStringLiteral("\u1e9e"),     QStringLiteral("\u0130"),     QStringLiteral("\u0307"),
            QStringLiteral("\u03a3"),     QStringLiteral("\u03c3"),     QStringLiteral("\u03c2"),
            QStringLiteral("\U0001F600"), QStringLiteral("\U0001F603"), QStringLiteral("*"),
        };
        return list;
    }

    // bounded() leaves out its upper limit, so n runs from 1 to maxPieces and the text is never
    // empty.
    static QString randomText(QRandomGenerator &random, int maxPieces)
    {
        QString text;
        const int n = random.bounded(1, maxPieces + 1);
        for (int i = 0; i < n; ++i)
            text += pieces().at(random.bounded(int(pieces().size())));
        return text;
    }

    // One field in eight on average has no value. The rest hold at least one piece, so a random
    // record never carries an empty string.
    static Field randomField(QRandomGenerator &random)
    {
        if (random.bounded(8) == 0)
            return std::nullopt;
        return randomText(random, 12);
    }

private Q_SLOTS:
    void singleRecord_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("response");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("found");
        const QString istanbul = QStringLiteral("\u0130stanbul trip");
        QTest::newRow("dotted capital I lowers to i and a combining dot")
            << istanbul << "" << QStringLiteral("i\u0307stanbul") << true;
        QTest::newRow("the combining dot sits between i and s") << istanbul << ""
                                                                << "istanbul" << false;
        QTest::newRow("a plain i finds the dotted capital I")
            << QStringLiteral("\u0130STANBUL") << ""
            << "i" << true;
        QTest::newRow("dotted capital I searched against a plain i")
            << "istanbul"
            << "" << QStringLiteral("\u0130stanbul") << false;
        QTest::newRow("dotted capital I searched as itself")
            << istanbul << "" << QStringLiteral("\u0130STANBUL") << true;
        const QString strasse = QStringLiteral("Stra\u00dfe");
        QTest::newRow("sharp s is not ss") << strasse << ""
                                           << "STRASSE" << false;
        QTest::newRow("capital sharp s lowers to sharp s")
            << strasse << "" << QStringLiteral("STRA\u1e9eE") << true;
        QTest::newRow("precomposed e acute is not e and a combining accent")
            << QStringLiteral("caf\u00e9") << "" << QStringLiteral("cafe\u0301") << false;
        QTest::newRow("decomposed e acute contains the plain e")
            << QStringLiteral("cafe\u0301") << ""
            << "CAFE" << true;
        QTest::newRow("the combining accent alone")
            << QStringLiteral("cafe\u0301") << "" << QStringLiteral("\u0301") << true;
        QTest::newRow("emoji") << "" << QStringLiteral("I \U0001F600 maths")
                               << QStringLiteral("\U0001F600 M") << true;
        // U+1F600 is the unit pair D83D DE00. QString::contains compares units, so the first half
        // alone is a hit, and fold() has to keep a lone half searchable for the index to agree.
        QTest::newRow("half of an emoji")
            << "" << QStringLiteral("I \U0001F600 maths") << QString(QChar(0xd83d)) << true;
        QTest::newRow("the other half of another emoji")
            << "" << QStringLiteral("I \U0001F600 maths") << QString(QChar(0xde03)) << false;
        QTest::newRow("emoji sharing three bytes with the stored one")
            << "" << QStringLiteral("I \U0001F600 maths") << QStringLiteral("\U0001F603") << false;
        // Written one after the other the fields would read alphabeta, which holds both ab and
        // hab. The two border rows fail if the index takes letter sequences across the join.
        QTest::newRow("two bytes across the prompt and response border") << "alpha"
                                                                         << "beta"
                                                                         << "ab" << false;
        QTest::newRow("three bytes across the border") << "alpha"
                                                       << "beta"
                                                       << "hab" << false;
        QTest::newRow("two bytes of one character")
            << QStringLiteral("\u00c9t\u00e9") << "" << QStringLiteral("\u00e9") << true;
        QTest::newRow("longer than the record") << "ab"
                                                << "cd"
                                                << "abcde" << false;
        QTest::newRow("spaces count") << "two  spaces"
                                      << ""
                                      << "o  s" << true;
        QTest::newRow("one space too many") << "two spaces"
                                            << ""
                                            << "o  s" << false;
    }

    void singleRecord()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, response);
        QFETCH(QString, search);
        QFETCH(bool, found);
        // An empty text in the table stands for a field with no value, so that case reaches add()
        // as an empty optional and not as an empty string.
        const Record record{prompt.isEmpty() ? Field() : prompt,
                            response.isEmpty() ? Field() : response};
        // The table states the rule; it must also be what the plain rule says.
        QCOMPARE(reference(record, search), found);
        HistorySearchIndex index;
        // This record takes slot 0, so the one under test gets slot 1 and a result that named the
        // wrong slot would show.
        index.add(QStringLiteral("qqq"), QStringLiteral("xxx")); // matches none of the searches
        const auto slot = index.add(record.prompt, record.response);
        const QByteArray needle = HistorySearchIndex::fold(search);
        QCOMPARE(index.matches(slot, needle), found);
        QCOMPARE(slotsOf(index.find(needle)), found ? QList<quint32>{slot} : QList<quint32>{});
    }

    void missingFieldsNeverMatch()
    {
        // Records without searchable text still use up a slot each, so answerOnly is slot 2. One
        // byte and three bytes are both tried because the index settles short searches from its
        // lists alone but reads the texts for three, as candidatesToCheck() shows.
        HistorySearchIndex index;
        const auto none = index.add(std::nullopt, std::nullopt);
        const auto empty = index.add(QString(), QString());
        const auto answerOnly = index.add(std::nullopt, QStringLiteral("..."));
        QCOMPARE(slotsOf(index.find(".")), QList<quint32>{answerOnly});
        QCOMPARE(slotsOf(index.find("...")), QList<quint32>{answerOnly});
        QVERIFY(!index.matches(none, "."));
        QVERIFY(!index.matches(empty, "."));
    }

    // Random records and searches over the pieces above, with removals, later additions,
    // renumbering, and the narrowed and widened searches the list model runs while typing.
    void agreesWithThePlainRule()
    {
        // A fixed seed gives the same texts and searches on each run, so a failure can be
        // repeated. Adding or removing a draw changes what comes after it.
        QRandomGenerator random(20240611);
        HistorySearchIndex index;
        std::vector<Record> records;
        // add() must hand out the next slot in order, equal to the vector's size before the push.
        // expected() relies on this, and it is verified after removals and after compaction too.
        const auto addRecords = [&](int n) {
            for (int i = 0; i < n; ++i) {
                Record record{randomField(random), randomField(random)};
                QCOMPARE(index.add(record.prompt, record.response), quint32(records.size()));
                records.push_back(record);
            }
        };
        // Runs one search in several ways and holds them to the same answer. The set found first
        // feeds the later calls, so it is compared with the model before it is used.
        const auto check = [&](const QString &search) {
            const QByteArray needle = HistorySearchIndex::fold(search);
            const SlotSet found = index.find(needle);
            QCOMPARE(slotsOf(found), expected(records, search));
            // A longer text searched within what the shorter one found, and the shorter one
            // again with the longer one's results taken as known.
            const QString longer = search + randomText(random, 2);
            const QByteArray longerNeedle = HistorySearchIndex::fold(longer);
            // The second argument limits the search to slots that matched the shorter text. That
            // loses nothing, since a text holding the longer search also holds its beginning.
            const SlotSet narrowed = index.find(longerNeedle, &found, nullptr);
            QCOMPARE(slotsOf(narrowed), expected(records, longer));
            // The third argument names slots taken as matches already. They must appear in the
            // result along with those found by reading, not be left out of it.
            QCOMPARE(slotsOf(index.find(needle, nullptr, &narrowed)), slotsOf(found));
            // The same searches in two halves, the second one on its own copy of the texts.
            const std::optional<SlotSet> checked =
                index.snapshot(index.candidates(longerNeedle, &found, nullptr), longerNeedle).run();
            QVERIFY(checked);
            QCOMPARE(slotsOf(*checked), slotsOf(narrowed));
            QCOMPARE(slotsOf(index.check(index.candidates(needle, nullptr, &narrowed), needle)),
                     slotsOf(found));
        };

        addRecords(400);
        for (int i = 0; i < 150; ++i)
            check(randomText(random, 4));
        // Searches cut out of stored texts, so that most of them find something.
        for (int i = 0; i < 150; ++i) {
            const Record &record = records[std::size_t(random.bounded(int(records.size())))];
            // Both fields can be without a value, and then "a" is used. Since random fields are
            // never empty, text has at least one unit and bounded() below gets a positive limit.
            const QString text = record.response.value_or(record.prompt.value_or("a"));
            const int from = random.bounded(int(text.size()));
            check(text.mid(from, random.bounded(1, 6)));
        }

        // The 300 draws can hit the same slot more than once, so removing a dead slot again is
        // covered as well.
        for (int i = 0; i < 300; ++i) {
            const auto slot = quint32(random.bounded(int(records.size())));
            index.remove(slot);
            records[slot].live = false;
        }
        // New records go behind the dead ones: add() must return records.size(), so a removed slot
        // is not reused before compaction.
        addRecords(100);
        for (int i = 0; i < 100; ++i)
            check(randomText(random, 3));

        QVERIFY(!index.wantsCompaction()); // far fewer than a thousand dead
        const qsizetype live = index.liveCount();
        // compact() returns a table from old slot to new. With slots 0 and 2 live and 1 removed it
        // would read 0, kNoSlot, 1: the live records close up and keep their order.
        const std::vector<quint32> renumbered = index.compact();
        std::vector<Record> kept;
        for (std::size_t old = 0; old < records.size(); ++old) {
            if (!records[old].live) {
                QCOMPARE(renumbered[old], HistorySearchIndex::kNoSlot);
                continue;
            }
            QCOMPARE(renumbered[old], quint32(kept.size()));
            kept.push_back(records[old]);
        }
        // The model has to be renumbered before addRecords() runs again, because that compares
        // each new slot with records.size().
        records = std::move(kept);
        QCOMPARE(index.slotCount(), live);
        QCOMPARE(index.liveCount(), live);
        addRecords(50);
        for (int i = 0; i < 100; ++i)
            check(randomText(random, 3));
    }

    // Texts over a wide alphabet give tens of thousands of letter pairs and triples, so the
    // index's key table grows many times; every search still agrees with the plain rule.
    void agreesWithThePlainRuleOverManyKeys()
    {
        QRandomGenerator random(7031);
        // Draws a character of one, two or three UTF-8 bytes with equal chance. The middle range
        // includes U+0130, whose lower case is two units long.
        const auto randomLetter = [&random] {
            switch (random.bounded(3)) {
            case 0:
                return QChar(char16_t(random.bounded(0x20, 0x7f)));
            case 1:
                return QChar(char16_t(random.bounded(0xc0, 0x250)));
            default:
                return QChar(char16_t(random.bounded(0x4e00, 0x4e00 + 400)));
            }
        };
        HistorySearchIndex index;
        std::vector<Record> records;
        for (int i = 0; i < 300; ++i) {
            QString prompt, response;
            for (int c = 0; c < 40; ++c)
                prompt += randomLetter();
            for (int c = 0; c < 300; ++c)
                response += randomLetter();
            index.add(prompt, response);
            records.push_back({prompt, response});
        }
        for (int i = 0; i < 400; ++i) {
            const Record &record = records[std::size_t(random.bounded(int(records.size())))];
            const QString &text = i % 2 == 0 ? *record.prompt : *record.response;
            // Every fifth search is two fresh random letters, which may occur nowhere. The others
            // are cut from a stored text; with 40 units the start is at most 34, so even 5 units
            // fit before the end.
            const QString search =
                i % 5 == 0 ? QString(randomLetter()) + randomLetter()
                           : text.mid(random.bounded(int(text.size()) - 5), random.bounded(1, 6));
            QCOMPARE(slotsOf(index.find(HistorySearchIndex::fold(search))),
                     expected(records, search));
        }
    }

    // fold() read back: the lower-cased text, unit for unit, as far as asked.
    void unfoldGivesTheLowerCasedUnits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "Linear Algebra";
        QTest::newRow("two-byte letters") << QStringLiteral("ÉTÉ ЖИВ");
        QTest::newRow("three-byte letters") << QStringLiteral("中文 € 5");
        QTest::newRow("two units a character") << QStringLiteral("a😀b😃");
        QTest::newRow("a lone half of a pair") << QString(QChar(0xd83d)) + "x";
        QTest::newRow("lower case longer than the text") << QStringLiteral("İSTANBUL");
        QTest::newRow("empty") << "";
    }

    // Asking for 0 units must give an empty text, and asking for up to two more than there are
    // must give the whole text. The chopped case runs where the last byte belongs to a longer
    // sequence, here "ÉTÉ ЖИВ" and "a😀b😃"; for the closing emoji just the second half of the pair
    // is lost.
    void unfoldGivesTheLowerCasedUnits()
    {
        QFETCH(QString, text);
        const QByteArray folded = HistorySearchIndex::fold(text);
        const QString lower = text.toLower();
        for (qsizetype units = 0; units <= lower.size() + 2; ++units)
            QCOMPARE(HistorySearchIndex::unfold(folded, units), lower.left(units));
        // Cut inside a unit's bytes: the whole units before it.
        if (folded.size() > 1 && uchar(folded.back()) >= 0x80)
            QCOMPARE(HistorySearchIndex::unfold(folded.chopped(1), lower.size()), lower.chopped(1));
    }

    // The folded prompt of a slot, which the rows read their titles with, follows removals
    // and renumbering.
    void foldedPromptFollowsTheSlot()
    {
        HistorySearchIndex index;
        const auto first = index.add(QStringLiteral("First Question"), QStringLiteral("A"));
        const auto none = index.add(std::nullopt, QStringLiteral("Only An Answer"));
        const auto third = index.add(QStringLiteral("Third 😀"), std::nullopt);
        QCOMPARE(index.foldedPrompt(first),
                 HistorySearchIndex::fold(QStringLiteral("first question")));
        QVERIFY(index.foldedPrompt(none).isEmpty());
        QVERIFY(index.foldedPrompt(99).isEmpty());
        index.remove(first);
        QVERIFY(index.foldedPrompt(first).isEmpty());
        const std::vector<quint32> renumbered = index.compact();
        // Slot 0 is gone, so the record without a prompt moves to 0 and the third one from 2 to 1.
        QCOMPARE(renumbered[third], 1u);
        QCOMPARE(index.foldedPrompt(1), HistorySearchIndex::fold(QStringLiteral("Third 😀")));
    }

    // What the lists leave to be read: the candidates not known to match, and their bytes.
    void candidatesToCheck_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("knownFirst");
        QTest::addColumn<QList<quint32>>("mayMatch");
        QTest::addColumn<QList<quint32>>("unchecked");
        // Slot 0 "abc" + "x", slot 1 "zabcz" + "", slot 2 "ab" + "c", slot 3 none + "q".
        QTest::newRow("one byte: the list is exact")
            << "a" << false << QList<quint32>{0, 1, 2} << QList<quint32>{};
        QTest::newRow("two bytes: the list is exact")
            << "ab" << false << QList<quint32>{0, 1, 2} << QList<quint32>{};
        // Slot 2 has ab and c on either side of the border, so abc does not even make it a
        // candidate.
        QTest::newRow("three bytes: both holders are read")
            << "abc" << false << QList<quint32>{0, 1} << QList<quint32>{0, 1};
        // Slot 0 stays in mayMatch though it is known, since it belongs to the result; just the
        // reading is saved.
        QTest::newRow("a slot known to match is not read")
            << "abc" << true << QList<quint32>{0, 1} << QList<quint32>{1};
        QTest::newRow("no list, nothing to read")
            << "qqq" << false << QList<quint32>{} << QList<quint32>{};
    }

    void candidatesToCheck()
    {
        QFETCH(QString, search);
        QFETCH(bool, knownFirst);
        QFETCH(QList<quint32>, mayMatch);
        QFETCH(QList<quint32>, unchecked);
        HistorySearchIndex index;
        index.add(QStringLiteral("ABC"), QStringLiteral("x"));
        index.add(QStringLiteral("zabcz"), QString());
        index.add(QStringLiteral("ab"), QStringLiteral("c"));
        index.add(std::nullopt, QStringLiteral("q"));
        // Folded bytes of prompt and response together, by slot: abc and x make 4, zabcz 5, ab and
        // c 3, q 1. For abc with nothing known the sum is 4 + 5 = 9; with slot 0 known it is 5.
        const qsizetype sizes[] = {4, 5, 3, 1};
        SlotSet known;
        if (knownFirst)
            known.set(0);
        const QByteArray needle = HistorySearchIndex::fold(search);
        const auto candidates = index.candidates(needle, nullptr, knownFirst ? &known : nullptr);
        QCOMPARE(slotsOf(candidates.mayMatch), mayMatch);
        QCOMPARE(slotsOf(candidates.unchecked), unchecked);
        qsizetype bytes = 0;
        for (quint32 slot : unchecked)
            bytes += sizes[slot];
        QCOMPARE(candidates.uncheckedBytes, bytes);
        const HistorySearchIndex::Check check = index.snapshot(candidates, needle);
        QCOMPARE(check.bytes(), bytes);
    }

    // A snapshot keeps answering for the records as they were when it was taken, whatever
    // happens to the index afterwards (removals, renumbering, the index gone).
    void snapshotOutlivesTheIndex()
    {
        auto index = std::make_unique<HistorySearchIndex>();
        // Slots 0, 3, 6 up to 297 hold the needle, 100 in all; the others have "work", which stops
        // short of it.
        for (int i = 0; i < 300; ++i)
            index->add(QStringLiteral("Question %1").arg(i),
                       i % 3 == 0 ? QStringLiteral("The worked example") : QStringLiteral("work"));
        const QByteArray needle = HistorySearchIndex::fold(QStringLiteral("WORKED"));
        const HistorySearchIndex::Check check = index->snapshot(index->candidates(needle), needle);
        QList<quint32> every3rd;
        for (quint32 slot = 0; slot < 300; slot += 3)
            every3rd.append(slot);
        for (quint32 slot = 0; slot < 300; ++slot)
            index->remove(slot);
        // The newcomer gets slot 300 and compaction moves it to 0. The live index now finds slot 0
        // alone, while the check must still report the old numbers.
        index->add(QStringLiteral("worked"), std::nullopt);
        index->compact();
        QCOMPARE(slotsOf(index->find(needle)), QList<quint32>{0});
        index.reset();
        const std::optional<SlotSet> found = check.run();
        QVERIFY(found);
        QCOMPARE(slotsOf(*found), every3rd);
    }

    // A check told to stop gives no result rather than a partial one.
    void stoppedCheckGivesNothing_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("running") << false;
        QTest::newRow("stopped") << true;
    }

    void stoppedCheckGivesNothing()
    {
        QFETCH(bool, stopped);
        HistorySearchIndex index;
        for (int i = 0; i < 500; ++i)
            index.add(QStringLiteral("summary %1").arg(i), QStringLiteral("worked"));
        const QByteArray needle = HistorySearchIndex::fold(QStringLiteral("summary 4"));
        const HistorySearchIndex::Check check = index.snapshot(index.candidates(needle), needle);
        const std::atomic<bool> stop(stopped);
        const std::optional<SlotSet> found = check.run(&stop);
        // An empty optional is how a caller tells a stopped check from one that found nothing,
        // which would give an empty set.
        QCOMPARE(found.has_value(), !stopped);
        if (found)
            QCOMPARE(found->count(), 111); // 4, 40-49, 400-499
    }

    // A check of more text than one part is read by several threads: the same result as
    // reading it in one go, every part's misses taken out, and a stop still gives nothing.
    void largeCheckIsSharedOutAndAgrees_data() { stoppedCheckGivesNothing_data(); }

    // The filler has "worked sum" followed by a comma, and "summary" elsewhere, so the needle's
    // letter pairs and triples are all there but never in one run. Such a record has to be read to
    // be ruled out. Each one holds at least 36 x 300 = 10800 bytes, about 13 million over 1200
    // records.
    void largeCheckIsSharedOutAndAgrees()
    {
        QFETCH(bool, stopped);
        HistorySearchIndex index;
        // Every record holds every letter sequence of the needle, only every 7th the needle.
        const QString filler = QStringLiteral("worked sum, a summary of the steps. ").repeated(300);
        QList<quint32> expected;
        for (int i = 0; i < 1200; ++i) {
            const bool hit = i % 7 == 3;
            index.add(QStringLiteral("question %1").arg(i),
                      filler + (hit ? QStringLiteral("worked summary") : QString()));
            if (hit)
                expected.append(quint32(i));
        }
        const QByteArray needle = HistorySearchIndex::fold(QStringLiteral("worked summary"));
        const HistorySearchIndex::Check check = index.snapshot(index.candidates(needle), needle);
        // Guards the test itself: with less text the check could be read in one part, and the
        // sharing out would go untried.
        QVERIFY(check.bytes() > 2 * HistorySearchIndex::Check::kPartBytes);
        const std::atomic<bool> stop(stopped);
        const std::optional<SlotSet> found = check.run(&stop);
        QCOMPARE(found.has_value(), !stopped);
        if (!found)
            return;
        QCOMPARE(slotsOf(*found), expected);
        QCOMPARE(slotsOf(index.find(needle)), expected);
    }

    // Compaction is wanted here once dead slots outnumber live ones. Removing 2099 makes 1050
    // against 1050, not yet enough; counting its second removal would make 1051 and fail the test.
    // Slot 2098 then tips it to 1051 dead and 1049 live.
    void compactionIsWantedOnceMostSlotsAreDead()
    {
        HistorySearchIndex index;
        for (int i = 0; i < 2100; ++i)
            index.add(QStringLiteral("prompt %1").arg(i), QStringLiteral("answer %1").arg(i));
        for (quint32 slot = 0; slot < 1049; ++slot)
            index.remove(slot);
        QVERIFY(!index.wantsCompaction()); // 1049 dead, 1051 live
        index.remove(2099);
        index.remove(2099); // twice: counted once
        QVERIFY(!index.wantsCompaction());
        index.remove(2098);
        QVERIFY(index.wantsCompaction());
        index.compact();
        // Old slots 1049 to 2097 survive and become 0 to 1048.
        QCOMPARE(index.slotCount(), 1049);
        QCOMPARE(slotsOf(index.find("prompt 1049")), QList<quint32>{0});
        QCOMPARE(index.find("answer 2098").count(), 0);
        QCOMPARE(index.find("prompt 2").count(), 98); // 2000 to 2097
    }
};

// Supplies main() without creating an application object. The .moc file is included below it
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_APPLESS_MAIN(TestHistorySearch)
#include "tst_historysearch.moc"
