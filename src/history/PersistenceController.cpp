#include "history/PersistenceController.h"

#include "platform/ConsoleLog.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

namespace {

const char *const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS OVQuestion ("
    " objectId INTEGER PRIMARY KEY AUTOINCREMENT,"
    " createdAt INTEGER,"
    " id TEXT,"
    " prompt TEXT,"
    " response TEXT)",
    "CREATE INDEX IF NOT EXISTS OVQuestion_createdAt ON OVQuestion(createdAt)",
    "CREATE INDEX IF NOT EXISTS OVQuestion_id ON OVQuestion(id)",
    "CREATE TABLE IF NOT EXISTS PendingChange ("
    " sequence INTEGER PRIMARY KEY AUTOINCREMENT,"
    " kind TEXT NOT NULL,"
    " recordId TEXT NOT NULL)",
};

int connectionCounter = 0;

QVariant optionalString(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<QString>());
}

OVQuestion rowToQuestion(const QSqlQuery &query)
{
    OVQuestion question;
    question.objectId = query.value(0).toLongLong();
    if (!query.value(1).isNull())
        question.createdAt = QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong(), Qt::UTC);
    if (!query.value(2).isNull()) {
        const QUuid id = QUuid::fromString(query.value(2).toString());
        if (!id.isNull())
            question.id = id;
    }
    if (!query.value(3).isNull())
        question.prompt = query.value(3).toString();
    if (!query.value(4).isNull())
        question.response = query.value(4).toString();
    return question;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

} // namespace

PersistenceController::PersistenceController(const QString &databasePath, QObject *parent)
    : QObject(parent), m_path(databasePath),
      m_connectionName(QStringLiteral("owlvana-store-%1").arg(++connectionCounter))
{
    m_loaded = load();
}

PersistenceController::~PersistenceController()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

PersistenceController &PersistenceController::shared()
{
    // A function-local static: the first caller builds it once, concurrent callers wait.
    static PersistenceController controller(defaultDatabasePath());
    return controller;
}

QString PersistenceController::defaultDatabasePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/Owlvana.sqlite");
}

QSqlDatabase PersistenceController::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

bool PersistenceController::load()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(m_path);
    QString failure;
    QString reason;
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath())) {
        failure = QStringLiteral("The store's folder could not be created.");
        reason = QStringLiteral("mkpath failed");
    } else if (!db.open()) {
        failure = QStringLiteral("The store could not be opened.");
        reason = db.lastError().text();
    } else {
        QSqlQuery query(db);
        for (const char *statement : {"PRAGMA journal_mode=WAL", "PRAGMA foreign_keys=ON"}) {
            if (!query.exec(QLatin1String(statement))) {
                failure = QStringLiteral("The store could not be opened.");
                reason = query.lastError().text();
                break;
            }
        }
        for (const char *statement : kSchema) {
            if (!failure.isEmpty())
                break;
            if (!query.exec(QLatin1String(statement))) {
                failure = QStringLiteral("The store's tables could not be created.");
                reason = query.lastError().text();
            }
        }
    }
    if (failure.isEmpty())
        return true;
    ConsoleLog::line(QStringLiteral("Unresolved error ") + failure +
                     QStringLiteral(", {path = \"") + m_path + QStringLiteral("\"; reason = \"") +
                     reason + QStringLiteral("\"}"));
    db.close();
    return false;
}

QList<OVQuestion> PersistenceController::fetchNewestFirst() const
{
    QList<OVQuestion> questions;
    if (!m_loaded)
        return questions;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // Records without a date sort last, as the oldest.
    if (!query.exec(
            QStringLiteral("SELECT objectId, createdAt, id, prompt, response FROM OVQuestion "
                           "ORDER BY createdAt IS NULL, createdAt DESC, objectId DESC")))
        return questions;
    while (query.next())
        questions.append(rowToQuestion(query));
    return questions;
}

std::optional<OVQuestion> PersistenceController::fetch(qint64 objectId) const
{
    if (!m_loaded)
        return std::nullopt;
    QSqlQuery query(database());
    query.prepare(QStringLiteral(
        "SELECT objectId, createdAt, id, prompt, response FROM OVQuestion WHERE objectId = ?"));
    query.addBindValue(objectId);
    if (!query.exec() || !query.next())
        return std::nullopt;
    return rowToQuestion(query);
}

int PersistenceController::count() const
{
    if (!m_loaded)
        return 0;
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM OVQuestion")) || !query.next())
        return 0;
    return query.value(0).toInt();
}

bool PersistenceController::insert(OVQuestion &question, QString *error)
{
    return insertRow(question, true, error);
}

bool PersistenceController::mergeFromMirror(OVQuestion &question, QString *error)
{
    if (question.id && containsRecord(*question.id))
        return true;
    return insertRow(question, false, error);
}

bool PersistenceController::insertRow(OVQuestion &question, bool logChange, QString *error)
{
    if (!m_loaded) {
        setError(error, QStringLiteral("The store is not loaded."));
        return false;
    }
    QSqlDatabase db = database();
    if (!db.transaction()) {
        setError(error, db.lastError().text());
        return false;
    }
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "INSERT INTO OVQuestion (createdAt, id, prompt, response) VALUES (?, ?, ?, ?)"));
    query.addBindValue(question.createdAt ? QVariant(question.createdAt->toMSecsSinceEpoch())
                                          : QVariant(QMetaType::fromType<qlonglong>()));
    query.addBindValue(question.id ? QVariant(idText(*question.id))
                                   : QVariant(QMetaType::fromType<QString>()));
    query.addBindValue(optionalString(question.prompt));
    query.addBindValue(optionalString(question.response));
    bool ok = query.exec();
    const qint64 objectId = ok ? query.lastInsertId().toLongLong() : 0;
    if (ok && logChange && question.id) {
        QSqlQuery log(db);
        log.prepare(
            QStringLiteral("INSERT INTO PendingChange (kind, recordId) VALUES ('insert', ?)"));
        log.addBindValue(idText(*question.id));
        ok = log.exec();
        if (!ok)
            query = log;
    }
    if (!ok || !db.commit()) {
        setError(error, ok ? db.lastError().text() : query.lastError().text());
        db.rollback();
        return false;
    }
    question.objectId = objectId;
    Q_EMIT questionInserted(question);
    Q_EMIT questionsChanged();
    if (logChange)
        Q_EMIT localChangeSaved();
    return true;
}

bool PersistenceController::deleteQuestion(const OVQuestion &question, QString *error)
{
    QList<qint64> deleted;
    if (!deleteRows(QStringLiteral("objectId = ?"), question.objectId, question.id, &deleted,
                    error))
        return false;
    if (deleted.isEmpty()) {
        setError(error, QStringLiteral("The question is no longer in the store."));
        return false;
    }
    Q_EMIT localChangeSaved();
    return true;
}

bool PersistenceController::deleteFromMirror(const QUuid &id, QString *error)
{
    QList<qint64> deleted;
    return deleteRows(QStringLiteral("id = ?"), idText(id), std::nullopt, &deleted, error);
}

bool PersistenceController::deleteRows(const QString &where, const QVariant &bound,
                                       const std::optional<QUuid> &logId, QList<qint64> *deleted,
                                       QString *error)
{
    if (!m_loaded) {
        setError(error, QStringLiteral("The store is not loaded."));
        return false;
    }
    QSqlDatabase db = database();
    if (!db.transaction()) {
        setError(error, db.lastError().text());
        return false;
    }
    QSqlQuery select(db);
    select.prepare(QStringLiteral("SELECT objectId FROM OVQuestion WHERE ") + where);
    select.addBindValue(bound);
    bool ok = select.exec();
    while (ok && select.next())
        deleted->append(select.value(0).toLongLong());
    QSqlQuery failed = select;
    if (ok) {
        QSqlQuery remove(db);
        remove.prepare(QStringLiteral("DELETE FROM OVQuestion WHERE ") + where);
        remove.addBindValue(bound);
        ok = remove.exec();
        failed = remove;
    }
    if (ok && logId && !deleted->isEmpty()) {
        QSqlQuery log(db);
        log.prepare(
            QStringLiteral("INSERT INTO PendingChange (kind, recordId) VALUES ('delete', ?)"));
        log.addBindValue(idText(*logId));
        ok = log.exec();
        failed = log;
    }
    if (!ok || !db.commit()) {
        setError(error, ok ? db.lastError().text() : failed.lastError().text());
        db.rollback();
        deleted->clear();
        return false;
    }
    for (qint64 objectId : std::as_const(*deleted))
        Q_EMIT questionDeleted(objectId);
    if (!deleted->isEmpty())
        Q_EMIT questionsChanged();
    return true;
}

bool PersistenceController::containsRecord(const QUuid &id) const
{
    if (!m_loaded)
        return false;
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT 1 FROM OVQuestion WHERE id = ? LIMIT 1"));
    query.addBindValue(idText(id));
    return query.exec() && query.next();
}

QList<PersistenceController::Change> PersistenceController::pendingChanges() const
{
    QList<Change> changes;
    if (!m_loaded)
        return changes;
    QSqlQuery query(database());
    if (!query.exec(
            QStringLiteral("SELECT sequence, kind, recordId FROM PendingChange ORDER BY sequence")))
        return changes;
    while (query.next()) {
        Change change;
        change.sequence = query.value(0).toLongLong();
        change.kind = query.value(1).toString() == QLatin1String("delete") ? Change::Kind::Delete
                                                                           : Change::Kind::Insert;
        change.recordId = QUuid::fromString(query.value(2).toString());
        changes.append(change);
    }
    return changes;
}

bool PersistenceController::removePendingChange(qint64 sequence, QString *error)
{
    if (!m_loaded) {
        setError(error, QStringLiteral("The store is not loaded."));
        return false;
    }
    QSqlQuery query(database());
    query.prepare(QStringLiteral("DELETE FROM PendingChange WHERE sequence = ?"));
    query.addBindValue(sequence);
    if (!query.exec()) {
        setError(error, query.lastError().text());
        return false;
    }
    return true;
}
