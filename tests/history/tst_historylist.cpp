#include "fakes/TestEnvironment.h"
#include "history/HistoryListModel.h"
#include "history/PersistenceController.h"
#include "platform/ConsoleLog.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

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
    void followsEditsAndStoreChangesLikeThePlainRule()
    {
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
        QString search;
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
            const QStringList expected = expectedTitles(search);
            QVERIFY2(
                titles(model) == expected,
                qPrintable(
                    QStringLiteral("step %1 (%2), search \"%3\"").arg(step).arg(what, search)));
            QCOMPARE(model.count(), int(expected.size()));
            QCOMPARE(model.totalCount(), int(stored.size()));
        }
    }

    // So many deletes that the search index renumbers its records (more than a thousand,
    // and more dead than alive) while a search is showing; the search goes on working.
    void manyDeletesWhileSearching()
    {
        const QString connection = QStringLiteral("bulk-fill");
        {
            // One transaction for the records: the store commits each insert on its own.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(store->databasePath());
            QVERIFY(db.open());
            QVERIFY(db.transaction());
            QSqlQuery query(db);
            QVERIFY(query.prepare(QStringLiteral(
                "INSERT INTO OVQuestion (createdAt, id, prompt, response) VALUES (?, ?, ?, ?)")));
            for (int i = 0; i < 1600; ++i) {
                query.addBindValue(qint64(i) * 1000);
                query.addBindValue(QUuid::createUuid().toString(QUuid::WithoutBraces));
                query.addBindValue(QStringLiteral("Record %1").arg(i));
                query.addBindValue(i % 4 == 0 ? QStringLiteral("keep it") : QStringLiteral("drop"));
                QVERIFY(query.exec());
            }
            QVERIFY(db.commit());
        }
        QSqlDatabase::removeDatabase(connection);

        HistoryListModel model(store.get());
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
