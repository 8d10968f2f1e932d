#include "fakes/TestEnvironment.h"
#include "history/HistoryListModel.h"
#include "history/PersistenceController.h"
#include "platform/ConsoleLog.h"
#include "platform/FreedMemory.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <utility>

class TestHistoryList : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<PersistenceController> store;
    int fileCounter = 0;

    OVQuestion add(const std::optional<QString> &prompt, const std::optional<QString> &response,
                   qint64 msecs)
    {
        OVQuestion question;
        question.id = QUuid::createUuid();
        question.createdAt = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
        question.prompt = prompt;
        question.response = response;
        if (!store->insert(question))
            qFatal("insert failed");
        return question;
    }

    // What the list must show: the store's records, newest first, whose lower-cased prompt
    // or else lower-cased response contains the lower-cased search text.
    QStringList expectedTitles(const QString &search) const
    {
        const QString needle = search.toLower();
        QStringList result;
        for (const OVQuestion &q : store->fetchNewestFirst()) {
            if (search.isEmpty() || (q.prompt && q.prompt->toLower().contains(needle)) ||
                (q.response && q.response->toLower().contains(needle)))
                result.append(q.prompt.value_or(QStringLiteral("...")));
        }
        return result;
    }

    // Stores `count` records in one transaction (the store commits each insert on its own),
    // one a second from the epoch on; `texts(i)` gives the prompt and response of the i-th.
    void bulkFill(int count, const std::function<std::pair<QString, QString>(int)> &texts)
    {
        const QString connection = QStringLiteral("bulk-fill");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(store->databasePath());
            QVERIFY(db.open());
            QVERIFY(db.transaction());
            QSqlQuery query(db);
            QVERIFY(query.prepare(QStringLiteral(
                "INSERT INTO OVQuestion (createdAt, id, prompt, response) VALUES (?, ?, ?, ?)")));
            for (int i = 0; i < count; ++i) {
                const auto [prompt, response] = texts(i);
                query.addBindValue(qint64(i) * 1000);
                query.addBindValue(QUuid::createUuid().toString(QUuid::WithoutBraces));
                query.addBindValue(prompt);
                query.addBindValue(response);
                QVERIFY(query.exec());
            }
            QVERIFY(db.commit());
        }
        QSqlDatabase::removeDatabase(connection);
    }

    // Records whose answers share most of their letter sequences, so that searches need the
    // text check: "The worked summary", "A summary of work", "A summary written for every one".
    void fillSummaries(int count)
    {
        bulkFill(count, [](int i) {
            static const QString answers[] = {QStringLiteral("The worked summary "),
                                              QStringLiteral("A summary of work"),
                                              QStringLiteral("A summary written for every one")};
            return std::pair<QString, QString>(QStringLiteral("Record %1").arg(i),
                                               i % 3 == 0 ? answers[0] + QString::number(i)
                                                          : answers[i % 3]);
        });
    }

    static QStringList titles(const HistoryListModel &model)
    {
        QStringList result;
        for (int row = 0; row < model.rowCount(); ++row)
            result.append(model.data(model.index(row), HistoryListModel::TitleRole).toString());
        return result;
    }

private Q_SLOTS:
    void init()
    {
        TestEnvironment::reset();
        store = std::make_unique<PersistenceController>(
            dir.filePath(QStringLiteral("store-%1.sqlite").arg(++fileCounter)));
    }

    void cleanup() { store.reset(); }

    void searchRule_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("empty shows all")
            << "" << QStringList{"Résumé tips", "...", "Linear algebra basics"};
        QTest::newRow("capitals find lower case")
            << "ALGEBRA" << QStringList{"Linear algebra basics"};
        QTest::newRow("accent does not find plain e")
            << QString::fromUtf8("é") << QStringList{"Résumé tips"};
        QTest::newRow("plain e does not find an accented e") << "resume" << QStringList{};
        QTest::newRow("markdown heading marker in the answer")
            << "##" << QStringList{"Linear algebra basics"};
        QTest::newRow("answer only match") << "matrices" << QStringList{"Linear algebra basics"};
        QTest::newRow("a space counts") << "a " << QStringList{"Linear algebra basics"};
        QTest::newRow("trailing space is not trimmed") << "tips " << QStringList{};
        QTest::newRow("missing prompt never matches dots") << "..." << QStringList{};
        QTest::newRow("missing prompt, answer still matches") << "orphan" << QStringList{"..."};
        QTest::newRow("no match") << "zebra" << QStringList{};
    }

    void searchRule()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, found);
        add(QStringLiteral("Linear algebra basics"),
            QStringLiteral("## Vectors\n\nSum of *matrices*"), 1000);
        add(std::nullopt, QStringLiteral("An orphan answer"), 2000);
        add(QString::fromUtf8("Résumé tips"), std::nullopt, 3000);
        HistoryListModel model(store.get());
        model.setSearchText(search);
        QCOMPARE(titles(model), found);
    }

    // Store changes (local, merged, deleted either way) and search edits (typing on,
    // deleting letters, replacing, clearing, retyping in capitals) in random order, over
    // texts whose lower-casing changes length or needs four bytes. After every step the rows
    // are exactly what the plain rule gives over the store.
    void followsEditsAndStoreChangesLikeThePlainRule_data()
    {
        QTest::addColumn<bool>("onWorker");
        QTest::newRow("searched at once") << false;
        QTest::newRow("searched on the worker") << true;
    }

    // With the worker on, a search that reads any text runs on it, and the test waits for
    // it only now and then: store changes and edits also happen while one is pending. Until
    // it is done the rows are those of the last finished search, under the same rule.
    void followsEditsAndStoreChangesLikeThePlainRule()
    {
        QFETCH(bool, onWorker);
        const QStringList words = {
            QStringLiteral("Algebra"),    QStringLiteral("algae"),
            QStringLiteral("ALGORITHM"),  QStringLiteral("Stra\u00dfe"),
            QStringLiteral("\u0130zmir"), QStringLiteral("caf\u00e9"),
            QStringLiteral("cafe\u0301"), QStringLiteral("\U0001F600 smile"),
            QStringLiteral("## Heading"), QStringLiteral("a  b"),
            QStringLiteral("STRASSE"),    QStringLiteral("izmir"),
        };
        // What gets typed: letters of the words above and a few others.
        const QStringList keys = {
            QStringLiteral("a"),          QStringLiteral("l"),      QStringLiteral("g"),
            QStringLiteral("e"),          QStringLiteral("b"),      QStringLiteral("r"),
            QStringLiteral("S"),          QStringLiteral("\u00df"), QStringLiteral("\u0130"),
            QStringLiteral("i"),          QStringLiteral("z"),      QStringLiteral("\u0301"),
            QStringLiteral("\u00e9"),     QStringLiteral(" "),      QStringLiteral("#"),
            QStringLiteral("\U0001F600"),
        };
        QRandomGenerator random(424242);
        const auto pick = [&random](const QStringList &list) {
            return list.at(random.bounded(int(list.size())));
        };
        int serial = 0;
        const auto makeRecord = [&] {
            OVQuestion q;
            q.id = QUuid::createUuid();
            q.createdAt = QDateTime::fromMSecsSinceEpoch(
                qint64(random.bounded(100000)) * 1000 + ++serial, Qt::UTC);
            q.prompt = pick(words) + QLatin1Char(' ') + pick(words) + QString::number(serial);
            if (random.bounded(6) != 0)
                q.response = pick(words) + QLatin1Char('\n') + pick(words);
            return q;
        };
        QList<OVQuestion> stored;
        for (int i = 0; i < 20; ++i) {
            OVQuestion q = makeRecord();
            QVERIFY(store->insert(q));
            stored.append(q);
        }
        HistoryListModel model(store.get());
        if (onWorker)
            model.setBackgroundSearchBytes(0);
        QString search;
        QString shown; // the text of the last finished search
        int pendingSteps = 0;
        for (int step = 0; step < 300; ++step) {
            const int action = random.bounded(12);
            QString what;
            if (action <= 1) {
                OVQuestion q = makeRecord();
                QVERIFY(store->insert(q));
                stored.append(q);
                what = QStringLiteral("insert");
            } else if (action == 2) {
                OVQuestion q = makeRecord();
                QVERIFY(store->mergeFromMirror(q));
                stored.append(q);
                what = QStringLiteral("merge");
            } else if (action == 3 && !stored.isEmpty()) {
                QVERIFY(store->deleteQuestion(stored.takeAt(random.bounded(int(stored.size())))));
                what = QStringLiteral("delete");
            } else if (action == 4 && !stored.isEmpty()) {
                const OVQuestion q = stored.takeAt(random.bounded(int(stored.size())));
                QVERIFY(store->deleteFromMirror(*q.id));
                what = QStringLiteral("delete from mirror");
            } else if (action <= 7) {
                search += pick(keys);
                what = QStringLiteral("type");
            } else if (action == 8 && !search.isEmpty()) {
                // Backspace removes a whole character, never half of a surrogate pair.
                search.chop(search.back().isLowSurrogate() ? 2 : 1);
                what = QStringLiteral("backspace");
            } else if (action == 9) {
                const QString word = pick(words);
                search = word.left(random.bounded(1, int(word.size()) + 1));
                what = QStringLiteral("replace");
            } else if (action == 10) {
                search = search.toUpper();
                what = QStringLiteral("capitals");
            } else {
                search.clear();
                what = QStringLiteral("clear");
            }
            model.setSearchText(search);
            if (onWorker && random.bounded(5) == 0)
                QTRY_VERIFY(!model.searching());
            if (model.searching())
                ++pendingSteps;
            else
                shown = search;
            const QStringList expected = expectedTitles(shown);
            QVERIFY2(titles(model) == expected,
                     qPrintable(QStringLiteral("step %1 (%2), search \"%3\", rows of \"%4\"")
                                    .arg(step)
                                    .arg(what, search, shown)));
            QCOMPARE(model.count(), int(expected.size()));
            QCOMPARE(model.totalCount(), int(stored.size()));
        }
        QTRY_VERIFY(!model.searching());
        QCOMPARE(titles(model), expectedTitles(search));
        // The mix did leave searches pending across later steps.
        QVERIFY2(onWorker ? pendingSteps > 20 : pendingSteps == 0,
                 qPrintable(QString::number(pendingSteps)));
    }

    // So many deletes that the search index renumbers its records (more than a thousand,
    // and more dead than alive) while a search is showing; the search goes on working.
    void manyDeletesWhileSearching()
    {
        bulkFill(1600, [](int i) {
            return std::pair<QString, QString>(QStringLiteral("Record %1").arg(i),
                                               i % 4 == 0 ? QStringLiteral("keep it")
                                                          : QStringLiteral("drop"));
        });
        HistoryListModel model(store.get());
        QTRY_VERIFY(!model.loading());
        QCOMPARE(model.totalCount(), 1600);
        model.setSearchText(QStringLiteral("record 1"));
        QCOMPARE(titles(model), expectedTitles(QStringLiteral("record 1")));
        const QList<OVQuestion> all = store->fetchNewestFirst();
        for (const OVQuestion &q : all) {
            if (q.response != QStringLiteral("keep it"))
                QVERIFY(store->deleteQuestion(q));
        }
        QCOMPARE(model.totalCount(), 400);
        for (const QString &search :
             {QStringLiteral("record 1"), QStringLiteral("record 11"), QStringLiteral("record 1"),
              QStringLiteral("keep"), QStringLiteral("d 99"), QString()}) {
            model.setSearchText(search);
            QCOMPARE(titles(model), expectedTitles(search));
        }
        // Records added after the renumbering are found too.
        model.setSearchText(QStringLiteral("record 1"));
        add(QStringLiteral("Record 1 again"), QStringLiteral("new"), 5'000'000);
        QCOMPARE(titles(model).first(), QStringLiteral("Record 1 again"));
        QCOMPARE(titles(model), expectedTitles(QStringLiteral("record 1")));
    }

    // A search on the worker: the previous rows stay, `searching` is on and nothing is
    // called empty until the result is in; then the rows are the search's.
    void workerSearchShowsItsResultWhenDone()
    {
        fillSummaries(30);
        add(QStringLiteral("xabcabx"), std::nullopt, 100'000);
        HistoryListModel model(store.get());
        model.setBackgroundSearchBytes(0);
        QSignalSpy searching(&model, &HistoryListModel::searchingChanged);
        QSignalSpy states(&model, &HistoryListModel::emptyStateChanged);
        model.setSearchText(QStringLiteral("Su")); // two bytes: the lists answer at once
        QVERIFY(!model.searching());
        QCOMPARE(titles(model), expectedTitles(QStringLiteral("su")));

        model.setSearchText(QStringLiteral("summary w"));
        QVERIFY(model.searching());
        QCOMPARE(searching.count(), 1);
        QCOMPARE(titles(model), expectedTitles(QStringLiteral("su")));
        QTRY_VERIFY(!model.searching());
        QCOMPARE(searching.count(), 2);
        QCOMPARE(titles(model), expectedTitles(QStringLiteral("summary w")));
        QCOMPARE(model.count(), 10);

        // Every letter sequence of "abcabc" is in "xabcabx", the text is not.
        model.setSearchText(QStringLiteral("ABCABC"));
        QVERIFY(model.searching());
        QTRY_COMPARE(model.emptyState(), HistoryListModel::EmptyState::NoResults);
        QCOMPARE(states.count(), 1);
        QCOMPARE(model.count(), 0);
        // No rows shown and another search pending: its result is not known to be empty.
        model.setSearchText(QStringLiteral("cabcab"));
        QVERIFY(model.searching());
        QCOMPARE(model.emptyState(), HistoryListModel::EmptyState::None);
        QTRY_COMPARE(model.emptyState(), HistoryListModel::EmptyState::NoResults);
        QCOMPARE(states.count(), 3);
        QCOMPARE(searching.count(), 6);
    }

    // Texts set one after the other without waiting: only the last one's rows ever show
    // (besides the rows the list started with).
    void newestSearchTextWins_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("two texts") << QStringList{"summary w", "summary of"};
        QTest::newRow("back to the first") << QStringList{"summary w", "summary of", "summary w"};
        QTest::newRow("then cleared") << QStringList{"summary w", ""};
        QTest::newRow("then two letters") << QStringList{"summary w", "of"};
        QTest::newRow("three texts") << QStringList{"worked", "summary of", "record 1"};
    }

    void newestSearchTextWins()
    {
        QFETCH(QStringList, texts);
        fillSummaries(60);
        HistoryListModel model(store.get());
        model.setBackgroundSearchBytes(0);
        model.setSearchText(QStringLiteral("work"));
        QTRY_VERIFY(!model.searching());
        QList<QStringList> shown;
        connect(&model, &HistoryListModel::searchApplied, this,
                [&] { shown.append(titles(model)); });
        for (const QString &text : std::as_const(texts))
            model.setSearchText(text);
        QTRY_VERIFY(!model.searching());
        const QStringList final = expectedTitles(texts.constLast());
        QCOMPARE(titles(model), final);
        QCOMPARE(model.count(), int(final.size()));
        QCoreApplication::processEvents(); // nothing late comes in
        QCOMPARE(titles(model), final);
        QVERIFY(!shown.isEmpty());
        for (const QStringList &rows : std::as_const(shown))
            QCOMPARE(rows, final);
    }

    // A search changes the rows by removing and inserting runs of them, so the view keeps
    // the rows that stay; a change of many scattered rows is one reset.
    void searchesChangeRowsByRuns_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("reset");
        QTest::newRow("narrowed") << QStringList{"record 1"} << false;
        QTest::newRow("narrowed further") << QStringList{"record 1", "record 11"} << false;
        QTest::newRow("widened") << QStringList{"record 11", "record 1"} << false;
        QTest::newRow("cleared") << QStringList{"record 11", ""} << false;
        QTest::newRow("to a disjoint set") << QStringList{"record 1", "record 2"} << false;
        QTest::newRow("to nothing and back") << QStringList{"record 1", "zzz", "record 1"} << false;
        QTest::newRow("every other row") << QStringList{"record", "odd"} << true;
    }

    void searchesChangeRowsByRuns()
    {
        QFETCH(QStringList, texts);
        QFETCH(bool, reset);
        fillSummaries(120);
        // Between every two records one that says "odd": going from the records to these
        // is 120 runs of rows.
        for (int i = 0; i < 120; ++i) {
            OVQuestion odd = OVQuestion::make(QStringLiteral("odd %1").arg(i), QStringLiteral("a"));
            odd.createdAt = QDateTime::fromMSecsSinceEpoch(qint64(i) * 1000 + 500, Qt::UTC);
            QVERIFY(store->insert(odd));
        }
        HistoryListModel model(store.get());
        model.setBackgroundSearchBytes(0);
        QTRY_VERIFY(!model.loading());
        model.setSearchText(texts.constFirst());
        QTRY_VERIFY(!model.searching());
        QCOMPARE(titles(model), expectedTitles(texts.constFirst()));

        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QStringList applied;
        connect(&model, &HistoryListModel::searchApplied, this, [&] { applied = titles(model); });
        for (const QString &text : texts.mid(1)) {
            model.setSearchText(text);
            QTRY_VERIFY(!model.searching());
            QCOMPARE(titles(model), expectedTitles(text));
            QCOMPARE(applied, expectedTitles(text));
        }
        QCOMPARE(!resets.isEmpty(), reset);
        if (!reset && texts.size() > 1)
            QVERIFY(!inserted.isEmpty() || !removed.isEmpty());
    }

    // Store changes while a search is pending: the rows follow the search they show at once,
    // and the result that arrives takes the changes in.
    void storeChangesWhileSearching_data()
    {
        QTest::addColumn<QString>("change");
        for (const char *change :
             {"insert matching", "insert matching the rows only", "insert matching nothing",
              "merge matching", "delete matching", "delete from mirror", "delete and insert",
              "delete until renumbered"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }

    void storeChangesWhileSearching()
    {
        QFETCH(QString, change);
        const int total = change == QStringLiteral("delete until renumbered") ? 1600 : 60;
        fillSummaries(total);
        HistoryListModel model(store.get());
        QTRY_VERIFY(!model.loading());
        const QString shownText = QStringLiteral("summ");
        const QString searchText = QStringLiteral("worked summ");
        model.setSearchText(shownText); // at once: the text check reads too little
        QVERIFY(!model.searching());
        model.setBackgroundSearchBytes(0);
        model.setSearchText(searchText);
        QVERIFY(model.searching());

        const auto record = [](const QString &prompt, const QString &response, qint64 msecs) {
            OVQuestion q;
            q.id = QUuid::createUuid();
            q.createdAt = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
            q.prompt = prompt;
            q.response = response;
            return q;
        };
        // The 60 records: every third one matches the search, the others match the rows.
        QList<OVQuestion> stored = store->fetchNewestFirst();
        if (change == QStringLiteral("insert matching")) {
            add(QStringLiteral("New"), QStringLiteral("A worked summary"), 500'500);
        } else if (change == QStringLiteral("insert matching the rows only")) {
            add(QStringLiteral("New"), QStringLiteral("A summary"), 500'500);
        } else if (change == QStringLiteral("insert matching nothing")) {
            add(QStringLiteral("New"), QStringLiteral("Nothing"), 500'500);
        } else if (change == QStringLiteral("merge matching")) {
            OVQuestion merged =
                record(QStringLiteral("Merged"), QStringLiteral("worked summary"), 10'500);
            QVERIFY(store->mergeFromMirror(merged));
        } else if (change == QStringLiteral("delete matching")) {
            QVERIFY(store->deleteQuestion(stored.at(2))); // record 57, "The worked summary 57"
        } else if (change == QStringLiteral("delete from mirror")) {
            QVERIFY(store->deleteFromMirror(*stored.at(5).id)); // record 54
        } else if (change == QStringLiteral("delete and insert")) {
            QVERIFY(store->deleteQuestion(stored.at(2)));
            add(QStringLiteral("New"), QStringLiteral("worked summary again"), 30'500);
            QVERIFY(store->deleteQuestion(stored.at(5)));
        } else {
            // More than a thousand dead and more dead than live: the index renumbers.
            for (int i = 0; i < 1100; ++i)
                QVERIFY(store->deleteQuestion(stored.at(i)));
            QVERIFY(model.searching()); // started again over the new numbers
        }
        QVERIFY(model.searching());
        QCOMPARE(titles(model), expectedTitles(shownText));
        QTRY_VERIFY(!model.searching());
        QCOMPARE(titles(model), expectedTitles(searchText));
        QCOMPARE(model.count(), int(expectedTitles(searchText).size()));
        QCOMPARE(model.totalCount(), store->count());
        // Narrowing from the result works on the current numbers.
        model.setSearchText(searchText + QStringLiteral("ary 5"));
        QTRY_VERIFY(!model.searching());
        QCOMPARE(titles(model), expectedTitles(searchText + QStringLiteral("ary 5")));
    }

    // Letters typed or deleted while a search is pending. The shortcuts start from the rows
    // shown, never from the pending text; after every step the rows are the last finished
    // search's, and in the end the last text's.
    void editsWhileSearching_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("edits");
        QTest::newRow("typing on") << "sum" << QStringList{"summ", "summa", "summar", "summary w"};
        QTest::newRow("deleting letters")
            << "worked summary" << QStringList{"worked summar", "worked summa", "worked"};
        QTest::newRow("back to the rows shown") << "work" << QStringList{"worke", "work"};
        QTest::newRow("typing on, then deleting")
            << "summ" << QStringList{"summa", "summary of", "summary o", "summ", "sum"};
        // The pending text contains the next one, the rows shown match more than it.
        QTest::newRow("deleting from a longer pending text")
            << "summary" << QStringList{"summary of", "summary o"};
        // The next text contains the pending one, the rows shown match less than it.
        QTest::newRow("typing on from a shorter pending text")
            << "summary of" << QStringList{"summary", "summary w"};
        QTest::newRow("down to two letters") << "worked" << QStringList{"worke", "wo"};
        QTest::newRow("cleared") << "summ" << QStringList{"summa", ""};
    }

    void editsWhileSearching()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, edits);
        fillSummaries(90);
        HistoryListModel model(store.get());
        // The records past the first rows arrive from the loader; the edits are about
        // searches alone, so they start once the whole history is in.
        QTRY_VERIFY(!model.loading());
        model.setBackgroundSearchBytes(0);
        model.setSearchText(start);
        QTRY_VERIFY(!model.searching());
        QCOMPARE(titles(model), expectedTitles(start));
        QString shown = start;
        for (const QString &text : std::as_const(edits)) {
            model.setSearchText(text);
            if (!model.searching())
                shown = text;
            QVERIFY2(titles(model) == expectedTitles(shown), qPrintable(text));
        }
        QTRY_VERIFY(!model.searching());
        QCOMPARE(titles(model), expectedTitles(edits.constLast()));
    }

    // The model goes while its worker is busy (and, with two texts, while an unwanted one
    // still runs): nothing is delivered to it, and the store and a new list go on working.
    void destroyedWhileSearching_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("one search") << QStringList{"summary w"};
        QTest::newRow("two searches") << QStringList{"summary w", "worked"};
    }

    void destroyedWhileSearching()
    {
        QFETCH(QStringList, texts);
        fillSummaries(3000);
        auto model = std::make_unique<HistoryListModel>(store.get());
        model->setBackgroundSearchBytes(0);
        for (const QString &text : std::as_const(texts))
            model->setSearchText(text);
        QVERIFY(model->searching());
        model.reset();
        QCoreApplication::processEvents();
        add(QStringLiteral("After"), QStringLiteral("worked summary"), 10'000'000);
        HistoryListModel again(store.get());
        again.setBackgroundSearchBytes(0);
        again.setSearchText(texts.constLast());
        QTRY_VERIFY(!again.loading());
        QTRY_VERIFY(!again.searching());
        QCOMPARE(titles(again), expectedTitles(texts.constLast()));
    }

    // A long history opens with its newest rows at once; the older ones are added below
    // them when the loader has read them, without rebuilding the rows already shown.
    void longHistoryOpensWithItsNewestRows()
    {
        fillSummaries(500);
        HistoryListModel model(store.get());
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy loading(&model, &HistoryListModel::loadingChanged);
        QVERIFY(model.loading());
        QCOMPARE(model.count(), HistoryListModel::kFirstRows);
        const QStringList all = expectedTitles(QString());
        QCOMPARE(titles(model), all.mid(0, HistoryListModel::kFirstRows));

        QTRY_VERIFY(!model.loading());
        QCOMPARE(titles(model), all);
        QCOMPARE(model.totalCount(), 500);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), HistoryListModel::kFirstRows);
        QCOMPARE(inserted.first().at(2).toInt(), 499);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(loading.size(), 1);
        // The loaded records are searchable like the first ones.
        model.setSearchText(QStringLiteral("record 12"));
        QCOMPARE(titles(model), expectedTitles(QStringLiteral("record 12")));
    }

    // What happens while the older records are read is not lost when they arrive: saves,
    // deletions of shown and of not yet shown records, and a search typed meanwhile.
    void changesWhileLoadingAreKept_data()
    {
        QTest::addColumn<bool>("insert");
        QTest::addColumn<bool>("deleteShown");
        QTest::addColumn<bool>("deleteOlder");
        QTest::addColumn<QString>("search");
        QTest::newRow("a new save") << true << false << false << QString();
        QTest::newRow("a shown record deleted") << false << true << false << QString();
        QTest::newRow("an older record deleted") << false << false << true << QString();
        QTest::newRow("a search typed") << false << false << false << QStringLiteral("worked");
        QTest::newRow("all at once") << true << true << true << QStringLiteral("summary 2");
    }

    void changesWhileLoadingAreKept()
    {
        QFETCH(bool, insert);
        QFETCH(bool, deleteShown);
        QFETCH(bool, deleteOlder);
        QFETCH(QString, search);
        fillSummaries(400);
        const QList<OVQuestion> stored = store->fetchNewestFirst();
        HistoryListModel model(store.get());
        QVERIFY(model.loading());
        if (insert)
            add(QStringLiteral("A worked summary 2, saved now"), QStringLiteral("new"), 10'000'000);
        if (deleteShown)
            QVERIFY(store->deleteQuestion(stored.at(3)));
        if (deleteOlder)
            QVERIFY(store->deleteQuestion(stored.at(300)));
        model.setSearchText(search);

        QTRY_VERIFY(!model.loading());
        QCOMPARE(titles(model), expectedTitles(search));
        QCOMPARE(model.totalCount(), 400 + int(insert) - int(deleteShown) - int(deleteOlder));
        // And the list goes on following the store.
        add(QStringLiteral("Later worked summary 2"), QStringLiteral("later"), 20'000'000);
        QCOMPARE(titles(model), expectedTitles(search));
    }

    // Ordinary searches stay on the GUI thread with the threshold the app uses.
    void smallSearchesAreAnsweredAtOnce()
    {
        fillSummaries(300);
        HistoryListModel model(store.get());
        QTRY_VERIFY(!model.loading());
        QCOMPARE(model.backgroundSearchBytes(), HistoryListModel::kBackgroundSearchBytes);
        QSignalSpy searching(&model, &HistoryListModel::searchingChanged);
        for (const QString &text : {QStringLiteral("summary w"), QStringLiteral("summary"),
                                    QStringLiteral("worked summary 29")}) {
            model.setSearchText(text);
            QCOMPARE(titles(model), expectedTitles(text));
        }
        QCOMPARE(searching.count(), 0);
    }

    void rowsShowPlainPreviewsAndDots()
    {
        add(QStringLiteral("Question"), QStringLiteral("**Bold** and `code`"), 1000);
        add(QStringLiteral("No answer"), std::nullopt, 2000);
        HistoryListModel model(store.get());
        QCOMPARE(model.data(model.index(0), HistoryListModel::PreviewRole).toString(),
                 QStringLiteral("..."));
        const QString preview =
            model.data(model.index(1), HistoryListModel::PreviewRole).toString();
        QVERIFY2(preview.startsWith(QStringLiteral("Bold and code")), qPrintable(preview));
    }

    // A row's title is its prompt cut to 300 units, kept as its differences from the folded
    // prompt where that is shorter: for the first rows, the rows the loader reads, records
    // saved later and the rows left after the index renumbered.
    void rowTitlesAreThePromptsCut()
    {
        const QStringList prompts = {
            QStringLiteral("How do I solve 2x + 3 = 11?"),
            QStringLiteral("WHY IS THE SKY BLUE"),
            QStringLiteral("\u0130zmir or \u00c9cole, \U0001F600 Which One?"),
            QStringLiteral("Why does the Moon change its shape? ").repeated(10),
            QStringLiteral("x").repeated(299) + QStringLiteral("\U0001F600 after the cut"),
        };
        const auto expectedTitle = [](const QString &prompt) { return prompt.left(300); };
        bulkFill(2400, [&prompts](int i) {
            return std::pair<QString, QString>(prompts.at(i % prompts.size()) + QString::number(i),
                                               i % 3 == 0 ? QStringLiteral("keep")
                                                          : QStringLiteral("drop"));
        });
        HistoryListModel model(store.get());
        QTRY_VERIFY(!model.loading());
        const auto checkTitles = [&] {
            const QList<OVQuestion> all = store->fetchNewestFirst();
            QCOMPARE(model.rowCount(), int(all.size()));
            for (int row = 0; row < all.size(); ++row) {
                QCOMPARE(model.data(model.index(row), HistoryListModel::TitleRole).toString(),
                         expectedTitle(all.at(row).prompt.value_or(QStringLiteral("..."))));
            }
        };
        checkTitles();
        add(QStringLiteral("Saved Later: ") + prompts.at(2), QStringLiteral("keep"), 9'000'000);
        add(std::nullopt, QStringLiteral("keep"), 9'000'001);
        checkTitles();
        // More than a thousand deleted and more dead than alive: the index renumbers.
        for (const OVQuestion &q : store->fetchNewestFirst()) {
            if (q.response == QStringLiteral("drop"))
                QVERIFY(store->deleteQuestion(q));
        }
        checkTitles();
        model.setSearchText(QStringLiteral("which one"));
        QCOMPARE(titles(model), expectedTitles(QStringLiteral("which one")));
    }

    // Closing the list lets its rows go on a thread of their own: the model's destructor
    // does not free a long history's blocks on the GUI thread.
    void rowsAreFreedInTheBackground()
    {
        fillSummaries(200);
        auto model = std::make_unique<HistoryListModel>(store.get());
        QTRY_VERIFY(!model->loading());
        const int before = FreedMemory::releasesRequested();
        model.reset();
        QCOMPARE(FreedMemory::releasesRequested(), before + 1);
        FreedMemory::waitForReleases();
        // The store and a new list are untouched by it.
        HistoryListModel again(store.get());
        QTRY_VERIFY(!again.loading());
        QCOMPARE(titles(again), expectedTitles(QString()));
    }

    void emptyStatesInTheRightOrder()
    {
        HistoryListModel model(store.get());
        QCOMPARE(model.emptyState(), HistoryListModel::EmptyState::NoQuestions);
        model.setSearchText(QStringLiteral("anything"));
        // No records at all: "No Q&As", not "No Results Found".
        QCOMPARE(model.emptyState(), HistoryListModel::EmptyState::NoQuestions);
        QSignalSpy stateSpy(&model, &HistoryListModel::emptyStateChanged);
        add(QStringLiteral("Other"), QStringLiteral("text"), 1000);
        QCOMPARE(model.emptyState(), HistoryListModel::EmptyState::NoResults);
        model.setSearchText(QString());
        QCOMPARE(model.emptyState(), HistoryListModel::EmptyState::None);
        QCOMPARE(stateSpy.count(), 2);
    }

    void followsTheStoreLive()
    {
        add(QStringLiteral("old"), QStringLiteral("a"), 1000);
        HistoryListModel model(store.get());
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        add(QStringLiteral("new"), QStringLiteral("b"), 5000);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(titles(model), (QStringList{"new", "old"}));

        // A record merged from another device with an older date lands in date order.
        OVQuestion remote;
        remote.id = QUuid::createUuid();
        remote.createdAt = QDateTime::fromMSecsSinceEpoch(3000, Qt::UTC);
        remote.prompt = QStringLiteral("merged");
        remote.response = QStringLiteral("c");
        QVERIFY(store->mergeFromMirror(remote));
        QCOMPARE(titles(model), (QStringList{"new", "merged", "old"}));

        // While searching, a new matching record appears and a new other one does not.
        model.setSearchText(QStringLiteral("e"));
        QCOMPARE(titles(model), (QStringList{"new", "merged"}));
        add(QStringLiteral("fresh"), QStringLiteral("d"), 9000);
        add(QStringLiteral("x"), QStringLiteral("y"), 9500);
        QCOMPARE(titles(model), (QStringList{"fresh", "new", "merged"}));
        QVERIFY(store->deleteFromMirror(*remote.id));
        QCOMPARE(titles(model), (QStringList{"fresh", "new"}));
        model.setSearchText(QString());
        QCOMPARE(titles(model), (QStringList{"x", "fresh", "new", "old"}));
    }

    void deleteWithCancelThenOnASecondRow()
    {
        add(QStringLiteral("first"), QStringLiteral("a"), 1000);
        add(QStringLiteral("second"), QStringLiteral("b"), 2000);
        HistoryListModel model(store.get());
        // "Cancel" deletes nothing: the model is simply not asked.
        QStringList log;
        ConsoleLog::setSink([&log](const QString &line) { log.append(line); });
        QVERIFY(model.deleteAt(1)); // row 1 is "first" (newest first)
        QTRY_COMPARE(log, QStringList{"✅ Deleted Q&A"});
        ConsoleLog::setSink({});
        QCOMPARE(titles(model), QStringList{"second"});
        QCOMPARE(store->count(), 1);
    }

    void deleteByHandleFollowsTheRecordWhenRowsMove()
    {
        const OVQuestion first = add(QStringLiteral("first"), QStringLiteral("a"), 1000);
        HistoryListModel model(store.get());
        // The confirmation is about "first" (row 0); a newer record arrives meanwhile.
        add(QStringLiteral("newer"), QStringLiteral("b"), 2000);
        QVERIFY(model.deleteObject(first.objectId));
        QCOMPARE(titles(model), QStringList{"newer"});
        QVERIFY(!model.deleteObject(first.objectId));
    }

    void deletingTheLastRecordShowsNoQuestions()
    {
        add(QStringLiteral("only"), QStringLiteral("a"), 1000);
        HistoryListModel model(store.get());
        QVERIFY(model.deleteAt(0));
        QCOMPARE(model.count(), 0);
        QCOMPARE(model.emptyState(), HistoryListModel::EmptyState::NoQuestions);
        QVERIFY(!model.deleteAt(0));
    }

    void recordAtGivesTheFullRecord()
    {
        const QString longAnswer = QStringLiteral("x").repeated(5000);
        const OVQuestion question = add(QStringLiteral("q"), longAnswer, 1000);
        HistoryListModel model(store.get());
        const QVariantMap record = model.recordAt(0);
        QCOMPARE(record.value("response").toString(), longAnswer);
        QCOMPARE(record.value("createdAt").toDateTime(), *question.createdAt);
        QVERIFY(model.recordAt(7).value("objectId").toLongLong() == 0);
    }
};

QTEST_GUILESS_MAIN(TestHistoryList)
#include "tst_historylist.moc"
