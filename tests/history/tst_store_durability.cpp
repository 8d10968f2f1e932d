#include "history/PersistenceController.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// The store is killed (SIGKILL) many times in the middle of a burst of saves: every save
// it reported as committed is there afterwards, and the file is intact.
//
// The saving process is this same program started with `--save-burst <path>`: it saves
// records as fast as it can and writes each committed record's id on its own line.

namespace {

constexpr const char *kSaveBurst = "--save-burst";

int saveBurst(const QString &path)
{
    PersistenceController store(path);
    if (!store.isWritable())
        return 2;
    // Answers of a realistic size, so that a kill often lands inside a write.
    const QString answer = QString(1'500, QLatin1Char('x'));
    for (int i = 0;; ++i) {
        OVQuestion question = OVQuestion::make(QStringLiteral("burst %1").arg(i), answer);
        if (!store.insert(question))
            return 3;
        // One write per line, after the commit: a line on the pipe is a committed record.
        const QByteArray line = question.id->toByteArray(QUuid::WithoutBraces) + '\n';
        if (::write(STDOUT_FILENO, line.constData(), size_t(line.size())) != line.size())
            return 4;
    }
}

struct Contents {
    QString integrity;
    QSet<QString> ids;
    int rows = 0;
    int pendingInserts = 0;
};

Contents read(const QString &path)
{
    Contents contents;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                    QStringLiteral("durability-check"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next())
                contents.integrity = query.value(0).toString();
            if (query.exec(QStringLiteral("SELECT id FROM OVQuestion"))) {
                while (query.next()) {
                    contents.ids.insert(query.value(0).toString());
                    ++contents.rows;
                }
            }
            if (query.exec(
                    QStringLiteral("SELECT COUNT(*) FROM PendingChange WHERE kind = 'insert'")) &&
                query.next())
                contents.pendingInserts = query.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("durability-check"));
    return contents;
}

} // namespace

class TestStoreDurability : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyCommittedSaveSurvivesAKill()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Owlvana.sqlite"));
        QRandomGenerator random(20261214);
        QSet<QString> committed;
        const int kills = 20;
        for (int round = 0; round < kills; ++round) {
            QProcess saver;
            saver.setProgram(QCoreApplication::applicationFilePath());
            saver.setArguments({QLatin1String(kSaveBurst), path});
            saver.setProcessChannelMode(QProcess::SeparateChannels);
            saver.start();
            QVERIFY2(saver.waitForStarted(5'000), qPrintable(saver.errorString()));
            // Let it get into its stride, then kill it at a moment that varies.
            QVERIFY2(saver.waitForReadyRead(10'000),
                     qPrintable(QStringLiteral("round %1: nothing saved (%2)")
                                    .arg(round)
                                    .arg(saver.exitCode())));
            QTest::qWait(int(random.bounded(5, 60)));
            saver.kill(); // SIGKILL
            QVERIFY(saver.waitForFinished(5'000));
            QCOMPARE(saver.exitStatus(), QProcess::CrashExit);

            const QList<QByteArray> lines = saver.readAllStandardOutput().split('\n');
            for (const QByteArray &line : lines) {
                if (!QUuid::fromString(QLatin1String(line)).isNull())
                    committed.insert(QString::fromLatin1(line));
            }

            const Contents contents = read(path);
            QCOMPARE(contents.integrity, QStringLiteral("ok"));
            // A record and its change-log entry are one commit: never one without the other.
            QCOMPARE(contents.rows, contents.pendingInserts);
            QCOMPARE(contents.ids.size(), contents.rows);
            for (const QString &id : std::as_const(committed)) {
                if (!contents.ids.contains(id))
                    QFAIL(qPrintable(QStringLiteral("round %1: committed record %2 is missing")
                                         .arg(round)
                                         .arg(id)));
            }
        }
        QVERIFY(committed.size() > kills);

        // And the app opens it as usual.
        PersistenceController store(path);
        QVERIFY(store.isWritable());
        QVERIFY(store.count() >= committed.size());
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], kSaveBurst) == 0)
        return saveBurst(QString::fromLocal8Bit(argv[2]));
    TestStoreDurability test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_store_durability.moc"
