#include "fakes/TestEnvironment.h"
#include "history/HistoryListModel.h"
#include "history/PersistenceController.h"
#include "platform/ConsoleLog.h"

#include <QSignalSpy>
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
