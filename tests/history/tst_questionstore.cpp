#include "fakes/TestEnvironment.h"
#include "history/PersistenceController.h"
#include "platform/ConsoleLog.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestQuestionStore : public QObject {
    Q_OBJECT

    static OVQuestion questionAt(const QString &prompt, qint64 msecs)
    {
        OVQuestion question = OVQuestion::make(prompt, QStringLiteral("**answer** to ") + prompt);
        question.createdAt = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
        return question;
    }

private Q_SLOTS:
    void init() { TestEnvironment::reset(); }

    void freshStoreIsEmpty()
    {
        QTemporaryDir dir;
        PersistenceController store(dir.filePath(QStringLiteral("Owlvana.sqlite")));
        QVERIFY(store.isLoaded());
        QVERIFY(store.fetchNewestFirst().isEmpty());
        QVERIFY(store.pendingChanges().isEmpty());
    }

    void insertKeepsAllFourFieldsAndFetchesNewestFirst()
    {
        QTemporaryDir dir;
        PersistenceController store(dir.filePath(QStringLiteral("Owlvana.sqlite")));
        QSignalSpy inserted(&store, &PersistenceController::questionInserted);
        OVQuestion older = questionAt(QStringLiteral("first"), 1'000);
        OVQuestion newer = questionAt(QStringLiteral("follow-up"), 2'000);
        QString error;
        QVERIFY(store.insert(newer, &error));
        QVERIFY(store.insert(older, &error));
        QCOMPARE(inserted.count(), 2);
        QVERIFY(older.objectId > 0);

        const QList<OVQuestion> all = store.fetchNewestFirst();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0].prompt, std::optional<QString>(QStringLiteral("follow-up")));
        QCOMPARE(all[1].prompt, std::optional<QString>(QStringLiteral("first")));
        QCOMPARE(all[1].response, std::optional<QString>(QStringLiteral("**answer** to first")));
        QCOMPARE(all[1].id, older.id);
        QCOMPARE(all[1].createdAt, older.createdAt);
    }

    void recordsSurviveAReopen()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Owlvana.sqlite"));
        OVQuestion question =
            OVQuestion::make(QString::fromUtf8("Ünïcødé ∑ 🦉 'quote\" ; DROP TABLE x"),
                             QStringLiteral("answer"));
        {
            PersistenceController store(path);
            QVERIFY(store.insert(question));
        }
        PersistenceController reopened(path);
        const QList<OVQuestion> all = reopened.fetchNewestFirst();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all[0].prompt, question.prompt);
        QCOMPARE(all[0].id, question.id);
        QCOMPARE(all[0].createdAt->toMSecsSinceEpoch(), question.createdAt->toMSecsSinceEpoch());
    }

    void missingFieldsStayMissing()
    {
        QTemporaryDir dir;
        PersistenceController store(dir.filePath(QStringLiteral("Owlvana.sqlite")));
        OVQuestion bare;
        QVERIFY(store.insert(bare));
        const OVQuestion back = store.fetchNewestFirst().first();
        QVERIFY(!back.prompt && !back.response && !back.id && !back.createdAt);
        // An empty string is a value, not a missing field.
        OVQuestion empty = OVQuestion::make(QString(""), QString(""));
        QVERIFY(store.insert(empty));
        QCOMPARE(store.fetchNewestFirst().first().prompt, std::optional<QString>(QString()));
    }

    void deleteRemovesTheRecordAndLogsIt()
    {
        QTemporaryDir dir;
        PersistenceController store(dir.filePath(QStringLiteral("Owlvana.sqlite")));
        OVQuestion a = questionAt(QStringLiteral("a"), 1'000);
        OVQuestion b = questionAt(QStringLiteral("b"), 2'000);
        QVERIFY(store.insert(a));
        QVERIFY(store.insert(b));
        QSignalSpy deleted(&store, &PersistenceController::questionDeleted);
        QVERIFY(store.deleteQuestion(a));
        QCOMPARE(deleted.count(), 1);
        QCOMPARE(deleted.first().first().toLongLong(), a.objectId);
        QCOMPARE(store.fetchNewestFirst().size(), 1);

        // Deleting it again fails without touching anything else.
        QString error;
        QVERIFY(!store.deleteQuestion(a, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(store.deleteQuestion(b));
        QVERIFY(store.fetchNewestFirst().isEmpty());

        const auto changes = store.pendingChanges();
        QCOMPARE(changes.size(), 4);
        QCOMPARE(changes[0].kind, PersistenceController::Change::Kind::Insert);
        QCOMPARE(changes[2].kind, PersistenceController::Change::Kind::Delete);
        QCOMPARE(changes[2].recordId, *a.id);
        QVERIFY(changes[0].sequence < changes[1].sequence);
        QVERIFY(store.removePendingChange(changes[0].sequence));
        QCOMPARE(store.pendingChanges().size(), 3);
    }

    void mergedRecordsDoNotEnterTheChangeLogNorDouble()
    {
        QTemporaryDir dir;
        PersistenceController store(dir.filePath(QStringLiteral("Owlvana.sqlite")));
        QSignalSpy local(&store, &PersistenceController::localChangeSaved);
        QSignalSpy changed(&store, &PersistenceController::questionsChanged);
        OVQuestion remote = questionAt(QStringLiteral("from another device"), 5'000);
        QVERIFY(store.mergeFromMirror(remote));
        OVQuestion again = remote;
        QVERIFY(store.mergeFromMirror(again));
        QCOMPARE(store.count(), 1);
        QVERIFY(store.containsRecord(*remote.id));
        QVERIFY(store.pendingChanges().isEmpty());
        QCOMPARE(local.count(), 0);
        QCOMPARE(changed.count(), 1);
        QVERIFY(store.deleteFromMirror(*remote.id));
        QCOMPARE(store.count(), 0);
        QVERIFY(store.pendingChanges().isEmpty());
    }

    void aStoreThatCannotOpenLogsAndAnswersNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("path is a directory") << "directory";
        QTest::newRow("file is not a database") << "garbage";
        QTest::newRow("folder cannot be made") << "under-a-file";
    }

    void aStoreThatCannotOpenLogsAndAnswersNothing()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("Owlvana.sqlite"));
        if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("garbage")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(8192, '\x7f'));
        } else {
            QFile file(dir.filePath(QStringLiteral("plain-file")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            path = dir.filePath(QStringLiteral("plain-file/sub/Owlvana.sqlite"));
        }
        QStringList log;
        ConsoleLog::setSink([&log](const QString &line) { log.append(line); });
        PersistenceController store(path);
        ConsoleLog::setSink({});
        QVERIFY(!store.isLoaded());
        QCOMPARE(log.size(), 1);
        QVERIFY2(log.first().startsWith(QStringLiteral("Unresolved error ")),
                 qPrintable(log.first()));
        QVERIFY(log.first().contains(QStringLiteral(", {")));

        OVQuestion question = OVQuestion::make(QStringLiteral("q"), QStringLiteral("a"));
        QString error;
        QVERIFY(!store.insert(question, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(store.fetchNewestFirst().isEmpty());
        QVERIFY(!store.deleteQuestion(question));
    }

    void sharedStoreLivesInTheAppDataDirectory()
    {
        QVERIFY(PersistenceController::defaultDatabasePath().endsWith(
            QStringLiteral("/Owlvana.sqlite")));
        PersistenceController &first = PersistenceController::shared();
        QCOMPARE(&PersistenceController::shared(), &first);
        QVERIFY(first.isLoaded());
        QVERIFY(QFile::exists(first.databasePath()));
    }
};

QTEST_GUILESS_MAIN(TestQuestionStore)
#include "tst_questionstore.moc"
