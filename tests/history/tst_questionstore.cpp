/*
 * Runs PersistenceController against real SQLite files, each in a temporary directory that lasts
 * for one test. Tests open, close and reopen the store to check what is saved, in what order it
 * reads back, which changes are logged for upload and which signals are sent. RawConnection plays
 * the other program: it builds files of older, newer or unknown layouts, holds write locks and
 * reads back what the store left on disk. WithoutWriteOverride makes file modes count even when
 * the tests run as root. Log lines are captured through the ConsoleLog sink, which is global and
 * so has to be cleared after each test.
 */
#include "fakes/TestEnvironment.h"
#include "history/PersistenceController.h"
#include "history/StoreNotice.h"
#include "platform/ConsoleLog.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Root writes any file whatever its mode; while this lives, the process does not (it
// drops CAP_DAC_OVERRIDE from its effective set and takes it back when done).
class WithoutWriteOverride {
public:
    // A process that is not root is already bound by file modes, so there is nothing to drop and
    // the object counts as effective at once. For root, the result is whether the kernel accepted
    // the smaller set.
    WithoutWriteOverride()
    {
        if (geteuid() != 0) {
            m_effective = true;
            return;
        }
        m_effective = setOverride(false);
    }
    // Both conditions are needed: m_effective is also true for a process that is not root, which
    // gave nothing up, and a failed drop leaves nothing to take back. Taking it back works because
    // the drop changed the effective set and left the capability in the permitted one.
    ~WithoutWriteOverride()
    {
        if (geteuid() == 0 && m_effective)
            setOverride(true);
    }
    // False when the process, as root, could not give up the override.
    bool isEffective() const { return m_effective; }

private:
    static bool setOverride(bool on)
    {
        // Pid 0 means the calling thread. Version 3 of this interface passes 64 capability bits as
        // two 32-bit structures, so the array must have two elements even though just the first is
        // edited.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        // Capset replaces the effective, permitted and inheritable sets together, so the current
        // ones are read first and written back with one bit changed.
        if (syscall(SYS_capget, &header, data) != 0)
            return false;
        // CAP_DAC_OVERRIDE is capability number 1, so its mask is 1u << 1 = 2 and it lies in the
        // first structure, which holds numbers 0 to 31.
        if (on)
            data[0].effective |= 1u << CAP_DAC_OVERRIDE;
        else
            data[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        return syscall(SYS_capset, &header, data) == 0;
    }
    bool m_effective = false;
};

// A connection of "another program" to a store file, for fixtures and locks.
class RawConnection {
public:
    // Qt keeps connections in a registry by name, and adding a name twice replaces the earlier
    // connection. The counter gives each object its own name (raw-1, raw-2 and so on), so several
    // can be open on one file.
    explicit RawConnection(const QString &path) : m_name(QStringLiteral("raw-%1").arg(++s_counter))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // Options take effect when the connection opens, so they are set before open(). The short
        // timeout, in milliseconds, makes a statement that meets a lock fail soon instead of
        // stalling the test.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
        db.open();
    }
    ~RawConnection()
    {
        // The false argument looks the connection up without opening it. The temporary handle is
        // gone by the end of this statement, which matters because removeDatabase() expects no
        // handle to the connection to be left. Closing also ends a transaction that is still open,
        // and its lock with it.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // Logs the statement with the driver's message on failure, so that a failed QVERIFY around the
    // call can be traced to the SQL behind it.
    bool exec(const QString &statement)
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.exec(statement)) {
            qWarning() << statement << query.lastError().text();
            return false;
        }
        return true;
    }
    // Returns the first column of each row as text. A NULL becomes an empty string, and a query
    // that fails gives an empty list, just like one without rows.
    QStringList column(const QString &statement)
    {
        QStringList values;
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (query.exec(statement)) {
            while (query.next())
                values.append(query.value(0).toString());
        }
        return values;
    }

private:
    QString m_name;
    static inline int s_counter = 0;
};

// Covers the main database file alone. Pages still waiting in a write-ahead log are in a separate
// file and do not alter this hash. A file that cannot be opened gives an empty array.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

// Qt Test calls the private slots in order of declaration. A slot ending in _data fills the table
// for the slot of the same name, which then runs once per row, with init() before and cleanup()
// after each run.
class TestQuestionStore : public QObject {
    Q_OBJECT

    static OVQuestion questionAt(const QString &prompt, qint64 msecs)
    {
        // The creation time is replaced by a fixed one so that the order of records depends on the
        // test's numbers and not on the clock: 1'000 is one second after the epoch, in UTC.
        OVQuestion question = OVQuestion::make(prompt, QStringLiteral("**answer** to ") + prompt);
        question.createdAt = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
        return question;
    }

private Q_SLOTS:
    void init() { TestEnvironment::reset(); }
    // Sinks set by the tests hold a reference to a local list. A failing QVERIFY returns early,
    // past the line that clears the sink, so it is cleared here too; otherwise the next log line
    // would write to a list that no longer exists.
    void cleanup() { ConsoleLog::setSink({}); }

    void freshStoreIsEmpty()
    {
        // Declared before the store and therefore destroyed after it, so the folder is still there
        // while the store shuts down. The other tests keep the same order.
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
        // The newer record goes in first, so insertion order and date order disagree. Sorting by
        // row key, newest key first, would return "first" ahead of "follow-up" and fail below.
        QVERIFY(store.insert(newer, &error));
        QVERIFY(store.insert(older, &error));
        QCOMPARE(inserted.count(), 2);
        // Insert fills in the row key on the caller's own object, which is why it takes a variable
        // and not a temporary. Deleting a record later relies on that key.
        QVERIFY(older.objectId > 0);

        const QList<OVQuestion> all = store.fetchNewestFirst();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0].prompt, std::optional<QString>(QStringLiteral("follow-up")));
        QCOMPARE(all[1].prompt, std::optional<QString>(QStringLiteral("first")));
        QCOMPARE(all[1].response, std::optional<QString>(QStringLiteral("**answer** to first")));
        QCOMPARE(all[1].id, older.id);
        QCOMPARE(all[1].createdAt, older.createdAt);
    }

    // The newest few (the history list's first rows) are the head of the whole history's
    // order: dated records newest first (ties by the later record), undated ones last.
    void newestFewAreTheHeadOfTheWholeOrder_data()
    {
        QTest::addColumn<QList<int>>("dates"); // seconds; -1 for no date
        QTest::newRow("dated only") << QList<int>{5, 1, 9, 3, 7};
        QTest::newRow("ties") << QList<int>{4, 4, 2, 4, 2};
        QTest::newRow("undated among dated") << QList<int>{3, -1, 8, -1, 1, -1};
        QTest::newRow("undated only") << QList<int>{-1, -1, -1};
        QTest::newRow("few dated, many undated") << QList<int>{-1, -1, 6, -1, -1, -1};
    }

    void newestFewAreTheHeadOfTheWholeOrder()
    {
        QFETCH(QList<int>, dates);
        QTemporaryDir dir;
        PersistenceController store(dir.filePath(QStringLiteral("Owlvana.sqlite")));
        for (qsizetype i = 0; i < dates.size(); ++i) {
            // A date of -1 becomes -1000 ms for a moment and is then removed below, so it stands
            // for a missing date and not for a time before the epoch.
            OVQuestion question = questionAt(QStringLiteral("q%1").arg(i), 1'000 * dates[i]);
            if (dates[i] < 0)
                question.createdAt.reset();
            QVERIFY(store.insert(question));
        }
        // The full fetch is the reference for the limited ones. For the "ties" row {4, 4, 2, 4, 2}
        // the order is q3, q1, q0, q4, q2, so a limit of 2 has to give q3, q1.
        QStringList whole;
        for (const OVQuestion &question : store.fetchNewestFirst())
            whole.append(question.prompt.value_or(QString()));
        QCOMPARE(whole.size(), dates.size());
        // Limit 0 must give no records, so it cannot double as "no limit", and a limit one past
        // the size must give them all, since mid() also stops at the end. The values between
        // include those where the head passes from dated into undated records.
        for (int limit = 0; limit <= dates.size() + 1; ++limit) {
            QStringList head;
            for (const OVQuestion &question : store.fetchNewestFirst(limit))
                head.append(question.prompt.value_or(QString()));
            QCOMPARE(head, whole.mid(0, limit));
        }
    }

    void recordsSurviveAReopen()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Owlvana.sqlite"));
        // Accents, a character outside the basic plane, both kinds of quote and a piece of SQL:
        // the prompt survives unchanged only if it is bound as a value and not pasted into the
        // statement.
        OVQuestion question =
            OVQuestion::make(QString::fromUtf8("Ünïcødé ∑ 🦉 'quote\" ; DROP TABLE x"),
                             QStringLiteral("answer"));
        {
            PersistenceController store(path);
            QVERIFY(store.insert(question));
        }
        // SQLite keeps recent writes in the -wal file beside the database. After the store has
        // closed, that file must be gone or empty, which shows that the record has moved into the
        // main file.
        const QString journal = path + QStringLiteral("-wal");
        QVERIFY(!QFileInfo::exists(journal) || QFileInfo(journal).size() == 0);
        PersistenceController reopened(path);
        // Opening a store that is already of this version writes nothing, yet can save.
        QCOMPARE(QFileInfo(journal).exists() ? QFileInfo(journal).size() : 0, 0);
        QVERIFY(reopened.saveProblem().isEmpty());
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
        // OVQuestion::make() dates its record, and dated records come before undated ones, so
        // first() is the empty one here and not the bare one. A null QString equals an empty
        // QString, while a missing field would be nullopt and fail the comparison.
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
        // The row is already gone, so the call must report failure and fill in the error. It must
        // not log a second delete either, which the count of four changes below confirms.
        QVERIFY(!store.deleteQuestion(a, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(store.deleteQuestion(b));
        QVERIFY(store.fetchNewestFirst().isEmpty());

        const auto changes = store.pendingChanges();
        // In order: insert a, insert b, delete a, delete b. Taking out entries 0 and 2 removes
        // both entries for a and leaves the insert and the delete of b.
        QCOMPARE(changes.size(), 4);
        QCOMPARE(changes[0].kind, PersistenceController::Change::Kind::Insert);
        QCOMPARE(changes[2].kind, PersistenceController::Change::Kind::Delete);
        // The log names a record by its UUID and not by its row key, so the entry still identifies
        // the record after the row has been deleted.
        QCOMPARE(changes[2].recordId, *a.id);
        QVERIFY(changes[0].sequence < changes[1].sequence);
        // Entries leave the log together, the others staying in their order.
        QVERIFY(store.removePendingChanges({changes[0].sequence, changes[2].sequence}));
        const auto left = store.pendingChanges();
        QCOMPARE(left.size(), 2);
        QCOMPARE(left[0].sequence, changes[1].sequence);
        QCOMPARE(left[1].sequence, changes[3].sequence);
        // An empty list counts as success and removes nothing; it must not be taken to mean the
        // whole log.
        QVERIFY(store.removePendingChanges({}));
        QCOMPARE(store.pendingChanges().size(), 2);
    }

    // Merged records come from the mirror, so logging them as local changes would send them
    // straight back. Merging the same id twice succeeds, but the second time adds no row and sends
    // no signal, hence one record and one questionsChanged.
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
            // The file object lives in this block so that its buffer is flushed and the file
            // closed before the store opens the path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // SQLite recognises a database by its header text. A file filled with one repeated
            // byte has size but no such header, so it is refused as not being a database; an empty
            // file would be accepted as a new one.
            file.write(QByteArray(8192, '\x7f'));
        } else {
            // A plain file stands where a folder is needed, so creating the path below it fails
            // for root as well, which a folder without write permission would not ensure.
            QFile file(dir.filePath(QStringLiteral("plain-file")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            path = dir.filePath(QStringLiteral("plain-file/sub/Owlvana.sqlite"));
        }
        QStringList log;
        // The sink is in place just while the store is constructed, so the single line expected
        // below must come from opening the file and not from the failed calls that follow.
        ConsoleLog::setSink([&log](const QString &line) { log.append(line); });
        PersistenceController store(path);
        ConsoleLog::setSink({});
        QVERIFY(!store.isLoaded());
        QVERIFY(!store.isWritable());
        QCOMPARE(store.saveProblem(),
                 QStringLiteral("Answers can't be saved: the history file could not be opened."));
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

    void recordsQueuedForUploadAgainAreQueuedOnce()
    {
        QTemporaryDir dir;
        PersistenceController store(dir.filePath(QStringLiteral("Owlvana.sqlite")));
        OVQuestion local = questionAt(QStringLiteral("local"), 1'000);
        OVQuestion merged = questionAt(QStringLiteral("merged"), 2'000);
        QVERIFY(store.insert(local));
        QVERIFY(store.mergeFromMirror(merged));
        QCOMPARE(store.recordIds(), (QSet<QUuid>{*local.id, *merged.id}));
        // The spy starts after the insert, which is a local change of its own. Queueing records
        // again is not a new local save, so the count must stay at zero.
        QSignalSpy saved(&store, &PersistenceController::localChangeSaved);
        // The local one is already waiting for upload.
        QCOMPARE(store.queueUploads({*local.id, *merged.id}), 1);
        QCOMPARE(store.queueUploads({*local.id, *merged.id}), 0);
        const auto changes = store.pendingChanges();
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.at(1).recordId, *merged.id);
        QCOMPARE(changes.at(1).kind, PersistenceController::Change::Kind::Insert);
        QCOMPARE(saved.count(), 0);
    }

    // A file the store cannot safely write is opened read-only: its records are shown,
    // the student hears why once, and nothing is ever written to it.
    void aStoreItCannotWriteIsReadOnlyAndLeftUnchanged_data()
    {
        QTest::addColumn<QString>("fixture");
        // The number of records that can still be read. It is 0 for the renamed table, because the
        // rows lie in "Question" while the store reads "OVQuestion".
        QTest::addColumn<int>("visible");
        QTest::addColumn<QString>("problem");
        QTest::newRow("read-only file")
            << "read-only" << 3 << "Answers can't be saved: the history file is read-only.";
        QTest::newRow("write lock held by another program")
            << "locked" << 3
            << "Answers can't be saved: another program is using the history file.";
        // This file and the "extra-column" one have the same columns and differ only in the
        // version number. The expected text shows that a newer version is reported ahead of an
        // unfamiliar layout.
        QTest::newRow("newer version with an extra required column")
            << "newer" << 2
            << "Answers can't be saved: the history was saved by a newer version of Owlvana.";
        QTest::newRow("no version and a renamed table")
            << "renamed" << 0
            << "Answers can't be saved: the history file has a layout this version does not "
               "know.";
        QTest::newRow("no version and an extra required column")
            << "extra-column" << 2
            << "Answers can't be saved: the history file has a layout this version does not "
               "know.";
    }

    void aStoreItCannotWriteIsReadOnlyAndLeftUnchanged()
    {
        QFETCH(QString, fixture);
        QFETCH(int, visible);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Owlvana.sqlite"));
        // Both are declared out here so that the lock and the dropped capability outlast the
        // branch that sets them up and stay in force until they are reset after the store has
        // closed.
        std::unique_ptr<RawConnection> other;
        std::unique_ptr<WithoutWriteOverride> noOverride;
        if (fixture == QLatin1String("read-only") || fixture == QLatin1String("locked")) {
            {
                // The inner block closes the writer before the file is made read-only or locked,
                // so the store under test is the one that meets the obstacle.
                PersistenceController writer(path);
                for (int i = 0; i < 3; ++i) {
                    OVQuestion question = questionAt(QStringLiteral("q%1").arg(i), 1'000 + i);
                    QVERIFY(writer.insert(question));
                }
            }
            if (fixture == QLatin1String("read-only")) {
                QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup |
                                                        QFile::ReadOther));
                noOverride = std::make_unique<WithoutWriteOverride>();
                if (!noOverride->isEffective())
                    QSKIP("root could not give up writing read-only files");
            } else {
                other = std::make_unique<RawConnection>(path);
                // BEGIN IMMEDIATE takes the write lock at once instead of at the first write.
                // Readers still see the last committed state, so three records stay visible, and
                // the delete that follows remains uncommitted until it is rolled back.
                QVERIFY(other->exec(QStringLiteral("BEGIN IMMEDIATE")));
                QVERIFY(other->exec(QStringLiteral("DELETE FROM PendingChange")));
            }
        } else {
            RawConnection maker(path);
            // The column is required and has no default, so an insert that does not name it would
            // be rejected by SQLite. The renamed table goes without it, to have a single
            // difference.
            const QString extra = fixture == QLatin1String("renamed")
                                      ? QString()
                                      : QStringLiteral(", topic TEXT NOT NULL");
            const QString table = fixture == QLatin1String("renamed")
                                      ? QStringLiteral("Question")
                                      : QStringLiteral("OVQuestion");
            QVERIFY(maker.exec(QStringLiteral("CREATE TABLE %1 (objectId INTEGER PRIMARY KEY "
                                              "AUTOINCREMENT, createdAt INTEGER, id TEXT, prompt "
                                              "TEXT, response TEXT%2)")
                                   .arg(table, extra)));
            const QString topic = extra.isEmpty() ? QString() : QStringLiteral(", 'maths'");
            const QString topicColumn = extra.isEmpty() ? QString() : QStringLiteral(", topic");
            // The placeholders are filled from the lowest up: table and column first, then the
            // date, then the id and value. With the extra column, the first row inserts createdAt
            // 1000, a fresh id, 'p', 'r' and 'maths'; without it, %2 and %5 become empty.
            for (int i = 0; i < 2; ++i)
                QVERIFY(maker.exec(
                    QStringLiteral("INSERT INTO %1 (createdAt, id, prompt, "
                                   "response%2) VALUES (%3, '%4', 'p', 'r'%5)")
                        .arg(table, topicColumn)
                        .arg(1'000 + i)
                        .arg(QUuid::createUuid().toString(QUuid::WithoutBraces), topic)));
            // Computed from the constant so that the file stays one version ahead when the schema
            // moves on. The other two hand-made files keep SQLite's default user_version of 0,
            // which stands for no version.
            if (fixture == QLatin1String("newer"))
                QVERIFY(maker.exec(QStringLiteral("PRAGMA user_version = %1")
                                       .arg(PersistenceController::schemaVersion + 1)));
        }
        // Taken after the last write of the setup and before the store opens the file, so a
        // difference at the end can come only from what happens in between.
        const QByteArray before = fileHash(path);
        QStringList tablesBefore;
        {
            RawConnection reader(path);
            // Compared along with the hash because a table created by the store could sit in the
            // write-ahead log, where the hash of the main file would miss it but a query would
            // find it.
            tablesBefore =
                reader.column(QStringLiteral("SELECT name FROM sqlite_master ORDER BY name"));
        }

        QStringList log;
        ConsoleLog::setSink([&log](const QString &line) { log.append(line); });
        {
            PersistenceController store(path);
            QVERIFY(store.isLoaded());
            QVERIFY(!store.isWritable());
            QCOMPARE(store.saveProblem(), problem);
            QCOMPARE(store.fetchNewestFirst().size(), visible);

            // The notice is created after the store has found its problem, so it has to pick up
            // the present state and cannot depend on a signal.
            StoreNotice notice(store);
            QVERIFY(notice.presented());
            QCOMPARE(notice.message(), problem);
            notice.dismiss();
            QVERIFY(!notice.presented());

            QSignalSpy problems(&store, &PersistenceController::saveProblemChanged);
            QSignalSpy inserted(&store, &PersistenceController::questionInserted);
            // Two attempts show that a repeated failure gives the same reason each time without
            // sending the signal again or bringing back the dismissed notice.
            for (int attempt = 0; attempt < 2; ++attempt) {
                OVQuestion question = OVQuestion::make(QStringLiteral("new"), QStringLiteral("a"));
                QString error;
                QVERIFY(!store.insert(question, &error));
                QCOMPARE(error, problem);
                QVERIFY(!store.mergeFromMirror(question));
            }
            // The renamed file shows no records, and constFirst() must not be called on an empty
            // list.
            if (visible > 0)
                QVERIFY(!store.deleteQuestion(store.fetchNewestFirst().constFirst()));
            QCOMPARE(store.fetchNewestFirst().size(), visible);
            QCOMPARE(inserted.count(), 0);
            QCOMPARE(problems.count(), 0); // said once, at open
            QVERIFY(!notice.presented());
            if (other) // the lock goes away: this store still does not write
                QVERIFY(other->exec(QStringLiteral("ROLLBACK")));
            // Whether the store may write was settled when it opened, so this insert fails even in
            // the "locked" case, where the lock has just been released.
            OVQuestion late = OVQuestion::make(QStringLiteral("late"), QStringLiteral("a"));
            QVERIFY(!store.insert(late));
        }
        ConsoleLog::setSink({});
        noOverride.reset();
        other.reset();
        // The reason is logged once for the open and all failed saves together. It is an expected
        // condition with its own message, so the general "Unresolved error" line must not appear.
        QCOMPARE(log.filter(QStringLiteral("Answers can't be saved")).size(), 1);
        QVERIFY(log.filter(QStringLiteral("Unresolved error")).isEmpty());

        QCOMPARE(fileHash(path), before);
        RawConnection reader(path);
        QCOMPARE(reader.column(QStringLiteral("SELECT name FROM sqlite_master ORDER BY name")),
                 tablesBefore);
    }

    void aLockTakenLaterFailsThatSaveAndIsSaidOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Owlvana.sqlite"));
        PersistenceController store(path);
        QVERIFY(store.isWritable());
        QVERIFY(store.saveProblem().isEmpty());
        // Shortens the wait for a lock, as two of the inserts below are meant to run into one.
        store.setLockWait(50);
        StoreNotice notice(store);
        QVERIFY(!notice.presented());
        QSignalSpy problems(&store, &PersistenceController::saveProblemChanged);

        // The lock comes after the store has opened as writable. That makes it a failure of single
        // saves and not a reason to turn read-only, unlike a lock already held at open.
        RawConnection other(path);
        QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(other.exec(QStringLiteral("DELETE FROM PendingChange")));
        OVQuestion first = OVQuestion::make(QStringLiteral("one"), QStringLiteral("a"));
        QVERIFY(!store.insert(first));
        QCOMPARE(problems.count(), 1);
        QCOMPARE(store.saveProblem(),
                 QStringLiteral("Answers can't be saved: another program is using the history "
                                "file."));
        QVERIFY(notice.presented());
        notice.dismiss();
        OVQuestion second = OVQuestion::make(QStringLiteral("two"), QStringLiteral("a"));
        QVERIFY(!store.insert(second));
        // Still one: the same problem is announced at its first occurrence, and the notice stays
        // dismissed although the second save failed too.
        QCOMPARE(problems.count(), 1);
        QVERIFY(!notice.presented());

        // A lock passes: the next save goes through.
        QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
        OVQuestion third = OVQuestion::make(QStringLiteral("three"), QStringLiteral("a"));
        QVERIFY(store.insert(third));
        // The two refused records are not kept for a later try, so only the third is in the store.
        QCOMPARE(store.count(), 1);
    }

    void theJournalModeIsCheckedAtOpen()
    {
        QTemporaryDir dir;
        QStringList log;
        ConsoleLog::setSink([&log](const QString &line) { log.append(line); });
        {
            PersistenceController store(dir.filePath(QStringLiteral("Owlvana.sqlite")));
            QCOMPARE(store.journalMode(), QStringLiteral("wal"));
            QVERIFY(store.isWritable());
        }
        QVERIFY(log.isEmpty());
        // A store that cannot keep a write-ahead log (here one in memory) says so.
        {
            // SQLite keeps the journal of an in-memory database in memory and does not switch it
            // to write-ahead logging. The store reports the mode it got and stays writable, so
            // this costs a log line and not the ability to save.
            PersistenceController store(QStringLiteral(":memory:"));
            QCOMPARE(store.journalMode(), QStringLiteral("memory"));
            QVERIFY(store.isWritable());
        }
        ConsoleLog::setSink({});
        QCOMPARE(log,
                 QStringList{QStringLiteral("The store's file system refused write-ahead logging; "
                                            "the journal mode is memory.")});
    }

    void aStoreOfThisLayoutWithoutAVersionNumberIsUpgradedInPlace()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Owlvana.sqlite"));
        {
            PersistenceController store(path);
            OVQuestion question = questionAt(QStringLiteral("kept"), 1'000);
            QVERIFY(store.insert(question));
        }
        {
            RawConnection older(path);
            // Version 0 is what a file has when no version was ever set. The tables are still
            // those the store made, so it must recognise the layout, keep the record and write the
            // current number, where an unknown layout would make it read-only.
            QVERIFY(older.exec(QStringLiteral("PRAGMA user_version = 0")));
        }
        PersistenceController store(path);
        QVERIFY(store.isWritable());
        QCOMPARE(store.count(), 1);
        RawConnection reader(path);
        QCOMPARE(reader.column(QStringLiteral("PRAGMA user_version")),
                 QStringList{QString::number(PersistenceController::schemaVersion)});
    }

    // Records of one conversation carry the id of its first record; a record without one
    // stays without. The conversation reads back oldest first, and no other record joins.
    void conversationIdIsKeptAndLinksTheRecords()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Owlvana.sqlite"));
        OVQuestion first = questionAt(QStringLiteral("first"), 1'000);
        OVQuestion other = questionAt(QStringLiteral("other"), 1'500);
        OVQuestion later = questionAt(QStringLiteral("later"), 3'000);
        OVQuestion second = questionAt(QStringLiteral("second"), 2'000);
        // The first record is not given a conversation id of its own; it belongs to the
        // conversation because its own id is the one the others carry.
        later.conversationId = first.id;
        second.conversationId = first.id;
        {
            PersistenceController store(path);
            // "later" is inserted before "second", so reading the conversation by row key would
            // give first, later, second. Only sorting by date gives the order expected below.
            for (OVQuestion *question : {&first, &other, &later, &second})
                QVERIFY(store.insert(*question));
        }
        PersistenceController store(path);
        const QList<OVQuestion> all = store.fetchNewestFirst();
        // Newest first, the positions are later (3000), second (2000), other (1500) and first
        // (1000), so 0 and 1 carry the link and 2 and 3 have none.
        QCOMPARE(all.size(), 4);
        QCOMPARE(all.at(0).conversationId, first.id);
        QCOMPARE(all.at(2).conversationId, std::nullopt);
        QCOMPARE(all.at(3).conversationId, std::nullopt);
        QCOMPARE(store.fetch(all.at(1).objectId)->conversationId, first.id);
        QStringList prompts;
        for (const OVQuestion &question : store.fetchConversation(*first.id))
            prompts.append(*question.prompt);
        QCOMPARE(prompts, (QStringList{"first", "second", "later"}));
        // A record without follow-ups is a conversation of one, found by its own id, while an id
        // that no record has gives an empty list.
        QCOMPARE(store.fetchConversation(*other.id).size(), 1);
        QVERIFY(store.fetchConversation(QUuid::createUuid()).isEmpty());
        // This reader takes a path and hands over one record at a time. The callback answers
        // whether the record has the conversation expected for its prompt: the first record's id
        // for "later" and "second", none for the other two.
        bool read = PersistenceController::readNewestFirst(path, [&](OVQuestion &&question) {
            return question.conversationId == (question.prompt == QStringLiteral("later") ||
                                                       question.prompt == QStringLiteral("second")
                                                   ? first.id
                                                   : std::nullopt);
        });
        QVERIFY(read);
    }

    // A file of the layout before conversations (version 1) gains the column in place, its
    // records unchanged and without a conversation; one that cannot be written is read
    // as it is.
    void aStoreFromBeforeConversationsIsUpgradedInPlace_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("writable") << false;
        QTest::newRow("locked by another program") << true;
    }

    void aStoreFromBeforeConversationsIsUpgradedInPlace()
    {
        QFETCH(bool, locked);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Owlvana.sqlite"));
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // This connection stays open for the whole test: it builds the file, then holds the lock
        // in the locked case, and finally reads what the store did to it.
        RawConnection older(path);
        for (const QString &statement : {
                 QStringLiteral("CREATE TABLE OVQuestion (objectId INTEGER PRIMARY KEY "
                                "AUTOINCREMENT, createdAt INTEGER, id TEXT, prompt TEXT, "
                                "response TEXT)"),
                 QStringLiteral("CREATE INDEX OVQuestion_createdAt ON OVQuestion(createdAt)"),
                 QStringLiteral("CREATE INDEX OVQuestion_id ON OVQuestion(id)"),
                 QStringLiteral("CREATE TABLE PendingChange (sequence INTEGER PRIMARY KEY "
                                "AUTOINCREMENT, kind TEXT NOT NULL, recordId TEXT NOT NULL)"),
                 QStringLiteral("PRAGMA user_version = 1"),
                 QStringLiteral("INSERT INTO OVQuestion (createdAt, id, prompt, response) "
                                "VALUES (1000, '%1', 'p', 'r')")
                     .arg(id),
             })
            QVERIFY(older.exec(statement));
        if (locked) {
            QVERIFY(older.exec(QStringLiteral("BEGIN IMMEDIATE")));
            QVERIFY(older.exec(QStringLiteral("DELETE FROM PendingChange")));
        }

        PersistenceController store(path);
        QVERIFY(store.isLoaded());
        // Adding the column needs the write lock. When another connection holds it, the store must
        // open all the same and give the same answers below from a table without that column.
        QCOMPARE(store.isWritable(), !locked);
        const QList<OVQuestion> records = store.fetchNewestFirst();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.at(0).id, QUuid::fromString(id));
        QCOMPARE(records.at(0).prompt, std::optional<QString>(QStringLiteral("p")));
        QCOMPARE(records.at(0).conversationId, std::nullopt);
        // The old record has no conversation id in either case, so it has to be found by its own
        // id.
        QCOMPARE(store.fetchConversation(QUuid::fromString(id)).size(), 1);
        QCOMPARE(store.fetch(records.at(0).objectId)->response,
                 std::optional<QString>(QStringLiteral("r")));
        QVERIFY(PersistenceController::readNewestFirst(
            path, [](OVQuestion &&question) { return question.prompt.has_value(); }));
        // The upgrade must not have begun: the version is still 1 once the lock is released. What
        // follows needs a writable store, so this case ends here.
        if (locked) {
            QVERIFY(older.exec(QStringLiteral("ROLLBACK")));
            QCOMPARE(older.column(QStringLiteral("PRAGMA user_version")), QStringList{"1"});
            return;
        }
        QCOMPARE(older.column(QStringLiteral("PRAGMA user_version")),
                 QStringList{QString::number(PersistenceController::schemaVersion)});
        OVQuestion followUp = questionAt(QStringLiteral("why?"), 2'000);
        followUp.conversationId = QUuid::fromString(id);
        QVERIFY(store.insert(followUp));
        QCOMPARE(store.fetchConversation(QUuid::fromString(id)).size(), 2);
        // The old row has NULL in the new column, which column() returns as an empty string. The
        // follow-up holds the id as text without braces, the same form in which the first row's id
        // was written.
        QCOMPARE(older.column(QStringLiteral("SELECT conversationId FROM OVQuestion ORDER BY "
                                             "objectId")),
                 (QStringList{QString(), id}));
    }

    void sharedStoreLivesInTheAppDataDirectory()
    {
        QVERIFY(PersistenceController::defaultDatabasePath().endsWith(
            QStringLiteral("/Owlvana.sqlite")));
        PersistenceController &first = PersistenceController::shared();
        // Comparing addresses shows that both calls give the same object and not two stores on one
        // file.
        QCOMPARE(&PersistenceController::shared(), &first);
        QVERIFY(first.isLoaded());
        QVERIFY(QFile::exists(first.databasePath()));
    }
};

// Starts a QCoreApplication without a graphical interface, so the tests need no display. The moc
// output is included below because a class with Q_OBJECT is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestQuestionStore)
#include "tst_questionstore.moc"
