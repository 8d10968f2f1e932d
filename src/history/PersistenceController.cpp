/*
 * Keeps the question history in a SQLite file and refuses to alter a file whose layout it does not
 * recognise. Opening classifies the tables, then either prepares the file for writing or reopens
 * it read-only, so reads can go on working when saves cannot. Reads share one column list and one
 * row converter, which also cover files without the conversation column. Writes run between
 * beginWrite() and endWrite(), so a record and its PendingChange entry are committed or undone
 * together, and signals about stored records go out only after the commit. Changes that come from
 * the mirror take the same path but are not queued.
 */
#include "history/PersistenceController.h"

#include "platform/ConsoleLog.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

namespace {

// Each statement is IF NOT EXISTS, so the whole list can run over a file that already has some of
// it. The column order must stay equal to kTables, because layoutOf() compares the names as
// ordered lists. The index on id is not unique, so code that looks up by id has to allow for
// several rows. createdAt holds milliseconds since the epoch.
const char *const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS OVQuestion ("
    " objectId INTEGER PRIMARY KEY AUTOINCREMENT,"
    " createdAt INTEGER,"
    " id TEXT,"
    " prompt TEXT,"
    " response TEXT,"
    " conversationId TEXT)",
    "CREATE INDEX IF NOT EXISTS OVQuestion_createdAt ON OVQuestion(createdAt)",
    "CREATE INDEX IF NOT EXISTS OVQuestion_id ON OVQuestion(id)",
    "CREATE INDEX IF NOT EXISTS OVQuestion_conversationId ON OVQuestion(conversationId)",
    "CREATE TABLE IF NOT EXISTS PendingChange ("
    " sequence INTEGER PRIMARY KEY AUTOINCREMENT,"
    " kind TEXT NOT NULL,"
    " recordId TEXT NOT NULL)",
};

// What the student reads when answers cannot be saved, with the reason.
const QString kCannotSave = QStringLiteral("Answers can't be saved: %1");
// These reasons are put in place of %1 in kCannotSave, which is why they start in lower case and
// carry the full stop.
const QString kReadOnlyFile = QStringLiteral("the history file is read-only.");
const QString kLockedFile = QStringLiteral("another program is using the history file.");
const QString kNotWritable = QStringLiteral("the history file cannot be written.");
const QString kNewerLayout = QStringLiteral("the history was saved by a newer version of Owlvana.");
const QString kUnknownLayout =
    QStringLiteral("the history file has a layout this version does not know.");
const QString kNotOpened = QStringLiteral("the history file could not be opened.");

// These three go to the log only, with SQLite's own words or the journal mode as the argument.
const QString kOpenedReadOnly = QStringLiteral("The store is opened read-only: %1");
const QString kWalRefused =
    QStringLiteral("The store's file system refused write-ahead logging; the journal mode is %1.");
const QString kWriteRefused = QStringLiteral("A save failed: %1");

// The conversation column, added to the records' table in layout 2.
const QString kConversationColumn = QStringLiteral("conversationId");
// ALTER TABLE puts a new column last, so an upgraded table lists its columns in the same order as
// a newly created one and passes the comparison with kTables at the next start.
const QString kAddConversationColumn =
    QStringLiteral("ALTER TABLE OVQuestion ADD COLUMN conversationId TEXT");
// The records' columns up to layout 1.
const QStringList kOlderQuestionColumns = {QStringLiteral("objectId"), QStringLiteral("createdAt"),
                                           QStringLiteral("id"), QStringLiteral("prompt"),
                                           QStringLiteral("response")};

// The tables of this layout and their columns, in order.
const QList<QPair<QString, QStringList>> kTables = {
    {QStringLiteral("OVQuestion"), kOlderQuestionColumns + QStringList{kConversationColumn}},
    {QStringLiteral("PendingChange"),
     {QStringLiteral("sequence"), QStringLiteral("kind"), QStringLiteral("recordId")}},
};

// At open, a lock held by another writer is waited for only briefly.
constexpr int kOpenLockWaitMs = 500;

// SQLite's primary result codes that mean "this file cannot be written now".
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteReadOnly = 8;

// SQLite may report an extended code whose low byte is the primary one: 517 (busy, stale snapshot)
// & 0xff gives 5, and 1032 (read-only, file moved) gives 8. Without the mask neither would match
// the constants above. An error without a numeric code gives -1, which matches none of them.
int sqliteCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

// The student's reason for a failed write, or nothing when the failure is something else.
std::optional<QString> writeProblemOf(const QSqlError &error)
{
    switch (sqliteCode(error)) {
    case kSqliteReadOnly:
        return kReadOnlyFile;
    case kSqliteBusy:
    case kSqliteLocked:
        return kLockedFile;
    default:
        // A full disk (code 13), for example, ends here: the caller still gets its error, but the
        // file is not declared unwritable.
        return std::nullopt;
    }
}

// Numbers the connection names, since Qt keeps connections in one process-wide registry and adding
// a name twice replaces the first connection. It is a plain int, so constructing controllers on
// several threads at once would race on it.
int connectionCounter = 0;

// A missing text is bound as a typed null and stored as SQL NULL, which keeps it distinct from an
// empty string when rowToQuestion() reads it back.
QVariant optionalString(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<QString>());
}

// Newest first; records without a date sort last, as the oldest.
const QString kOrder = QStringLiteral("ORDER BY createdAt IS NULL, createdAt DESC, objectId DESC");

// The result has six columns in a fixed order, which rowToQuestion() reads by position. For a
// table without conversationId a literal NULL takes the sixth place, so the indices hold and the
// field reads as absent.
QString columnsToSelect(bool withConversation)
{
    return QStringLiteral("objectId, createdAt, id, prompt, response, ") +
           (withConversation ? kConversationColumn : QStringLiteral("NULL"));
}

// Every record, newest first.
QString newestFirst(bool withConversation)
{
    return QStringLiteral("SELECT ") + columnsToSelect(withConversation) +
           QStringLiteral(" FROM OVQuestion ") + kOrder;
}

// Asks the file itself and not its version number, because an older file that could only be opened
// read-only never gains the column. A failed query counts as no column, which leads to a SELECT
// that works on either layout.
bool hasConversationColumn(const QSqlDatabase &db)
{
    QSqlQuery columns(db);
    if (!columns.exec(QStringLiteral("PRAGMA table_info(OVQuestion)")))
        return false;
    while (columns.next()) {
        if (columns.value(1).toString() == kConversationColumn)
            return true;
    }
    return false;
}

// NULL, text that is no UUID and the all-zero UUID all become "no id", so a malformed cell does
// not make its row unreadable.
std::optional<QUuid> optionalUuid(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    const QUuid id = QUuid::fromString(value.toString());
    return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}

// Expects the query to stand on a row selected with columnsToSelect(); a change of order there has
// to be matched by the indices here.
OVQuestion rowToQuestion(const QSqlQuery &query)
{
    OVQuestion question;
    question.objectId = query.value(0).toLongLong();
    if (!query.value(1).isNull())
        question.createdAt = QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong(), Qt::UTC);
    question.id = optionalUuid(query.value(2));
    if (!query.value(3).isNull())
        question.prompt = query.value(3).toString();
    if (!query.value(4).isNull())
        question.response = query.value(4).toString();
    question.conversationId = optionalUuid(query.value(5));
    return question;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The one text form in which ids are stored and searched: lower case, no braces. SQL compares
// these texts exactly, so an id written in another form would not be found by containsRecord() or
// fetchConversation().
QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

} // namespace

PersistenceController::PersistenceController(const QString &databasePath, QObject *parent)
    : QObject(parent), m_path(databasePath),
      m_connectionName(QStringLiteral("owlvana-store-%1").arg(++connectionCounter))
{
    // load() runs inside the constructor, before anyone can connect to the signals. A problem
    // found at open therefore has to be read from the stored state; its signal reaches nobody.
    m_loaded = load();
}

PersistenceController::~PersistenceController()
{
    {
        // The handle lives in a block of its own because removeDatabase() must run when no
        // QSqlDatabase copy is left; otherwise Qt warns that the connection is still in use. The
        // argument false looks the connection up without opening it.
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
    // The connection is made in the first caller's thread, and Qt allows a connection to be used
    // only in the thread it belongs to, so the place of the first call matters.
    return controller;
}

QString PersistenceController::defaultDatabasePath()
{
    // AppDataLocation is built from the application's and organisation's names, so these must be
    // set before the first call of shared(), which fixes the path for good.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/Owlvana.sqlite");
}

QSqlDatabase PersistenceController::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

// Returns true whenever the history can be read, even if it cannot be written; m_writable tells
// the two apart. It returns false only when no usable connection remains.
bool PersistenceController::load()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(m_path);
    // Connect options take effect only at open(), so they come first here and again in
    // reopenReadOnly().
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kOpenLockWaitMs));
    QString failure;
    QString reason;
    const QFileInfo info(m_path);
    // SQLite creates a missing file but not its folder.
    if (!QDir().mkpath(info.absolutePath())) {
        failure = QStringLiteral("The store's folder could not be created.");
        reason = QStringLiteral("mkpath failed");
    } else if (!db.open()) {
        failure = QStringLiteral("The store could not be opened.");
        reason = db.lastError().text();
    } else {
        int version = 0;
        // An Unknown layout has two meanings, told apart by `reason`: with text in it, a query
        // failed and the file counts as unopenable; without, the file was read but its tables are
        // not ours, and it is opened read-only.
        const Layout layout = layoutOf(db, &version, &reason);
        if (!reason.isEmpty()) {
            failure = QStringLiteral("The store could not be opened.");
        } else if (layout == Layout::Newer || layout == Layout::Unknown) {
            // Somebody else's file: read what can be read, change nothing.
            if (reopenReadOnly(&reason))
                setSaveProblem(layout == Layout::Newer ? kNewerLayout : kUnknownLayout);
            else
                failure = QStringLiteral("The store could not be opened.");
        } else {
            QString problem;
            if (prepareForWriting(db, layout, version, &problem)) {
                m_writable = true;
                // Only a file that is open for writing gets the normal lock wait. The short one
                // keeps a start from hanging on another program's lock.
                setLockWait(defaultLockWaitMs);
            } else if (reopenReadOnly(&reason)) {
                setSaveProblem(problem);
            } else {
                failure = QStringLiteral("The store could not be opened.");
            }
        }
    }
    if (failure.isEmpty()) {
        // Asked after all the opening steps, because prepareForWriting() may just have added the
        // column, or the file may have been reopened read-only without it.
        m_hasConversationColumn = hasConversationColumn(database());
        return true;
    }
    ConsoleLog::line(QStringLiteral("Unresolved error ") + failure +
                     QStringLiteral(", {path = \"") + m_path + QStringLiteral("\"; reason = \"") +
                     reason + QStringLiteral("\"}"));
    database().close();
    m_writable = false;
    // Stored directly, without setSaveProblem(), as the line above already logs the failure with
    // its path and reason.
    m_saveProblem = kCannotSave.arg(kNotOpened);
    return false;
}

// Decides from the version number and the table columns whether the file is new, ours, ours from
// before the conversation column, or not ours. It reads only, so it is fit to run on a file that
// must not be changed.
PersistenceController::Layout PersistenceController::layoutOf(QSqlDatabase &db, int *version,
                                                              QString *reason) const
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        *reason = query.lastError().text();
        return Layout::Unknown;
    }
    *version = query.value(0).toInt();
    // Checked before the tables: a higher number is enough to keep the file read-only, whatever it
    // contains.
    if (*version > schemaVersion)
        return Layout::Newer;
    if (*version < 0)
        return Layout::Unknown;
    // SQLite's own tables are left out, among them sqlite_sequence, which AUTOINCREMENT creates
    // and which would otherwise make each of our files look unknown. The underscore is escaped
    // because LIKE treats a bare one as any character.
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                   "name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"))) {
        *reason = query.lastError().text();
        return Layout::Unknown;
    }
    QStringList tables;
    while (query.next())
        tables.append(query.value(0).toString());
    // A file just created by open() has no tables and version 0, and ends here.
    if (tables.isEmpty())
        return Layout::Empty;
    bool older = false;
    // A file without a version number is this app's only when its tables are exactly ours
    // (the layout before the number was written); with the number, they must be too.
    for (const QString &table : std::as_const(tables)) {
        const auto known =
            std::find_if(kTables.begin(), kTables.end(),
                         [&table](const auto &entry) { return entry.first == table; });
        if (known == kTables.end())
            return Layout::Unknown;
        QSqlQuery columns(db);
        if (!columns.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table))) {
            *reason = columns.lastError().text();
            return Layout::Unknown;
        }
        QStringList names;
        while (columns.next())
            names.append(columns.value(1).toString());
        // Compares names and order together, so an extra, missing or moved column makes the file
        // unknown. Column types are not looked at.
        if (names == known->second)
            continue;
        // The five-column table is accepted only below the current version; a file that claims the
        // current number but lacks the column is treated as unknown.
        if (table == QLatin1String("OVQuestion") && names == kOlderQuestionColumns &&
            *version < schemaVersion)
            older = true;
        else
            return Layout::Unknown;
    }
    return older ? Layout::Older : Layout::Known;
}

// Turns an open connection into a writable one, or fills `problem` with the student's reason and
// returns false, upon which load() reopens the file read-only.
bool PersistenceController::prepareForWriting(QSqlDatabase &db, Layout layout, int version,
                                              QString *problem)
{
    QSqlQuery query(db);
    // A file system without shared memory or locking support keeps the rollback journal:
    // still safe, but worth a line in the log.
    if (query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) && query.next())
        m_journalMode = query.value(0).toString().toLower();
    else
        m_journalMode = QStringLiteral("unknown (") + query.lastError().text() + QLatin1Char(')');
    if (m_journalMode != QLatin1String("wal"))
        ConsoleLog::line(kWalRefused.arg(m_journalMode));
    query.exec(QStringLiteral("PRAGMA foreign_keys=ON"));

    // Creating the tables and writing the version number is also the proof that this
    // file can be written: a read-only or locked file fails here, before any save. A file
    // that is already ours at this version has its version written and the change undone,
    // so that a start writes nothing to the disk (a commit waits for it).
    const bool upToDate = layout == Layout::Known && version == schemaVersion;
    // IMMEDIATE takes the write lock at once, so another writer shows up at this statement and not
    // halfway through the changes.
    QStringList statements{QStringLiteral("BEGIN IMMEDIATE")};
    if (upToDate) {
        // The write lock alone does not tell a read-only file; a change does, and is undone.
        statements.append(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
        statements.append(QStringLiteral("ROLLBACK"));
    } else {
        // An older file gains the conversation column (empty on its records) in place.
        if (layout == Layout::Older)
            statements.append(kAddConversationColumn);
        // The added column must come before kSchema: CREATE TABLE IF NOT EXISTS leaves an existing
        // table as it is, and the index on conversationId would fail without the column.
        if (layout == Layout::Empty || layout == Layout::Known || layout == Layout::Older) {
            for (const char *statement : kSchema)
                statements.append(QLatin1String(statement));
        }
        // The version is written in the same transaction as the tables, so an interrupted upgrade
        // leaves the old number with the old layout and is done again at the next start.
        statements.append(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
        statements.append(QStringLiteral("COMMIT"));
    }
    for (const QString &statement : std::as_const(statements)) {
        if (query.exec(statement))
            continue;
        // The error is copied before the rollback. The rollback runs on a query of its own and its
        // result is ignored, since there is nothing to undo when BEGIN itself failed.
        const QSqlError error = query.lastError();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        *problem = writeProblemOf(error).value_or(kNotWritable);
        ConsoleLog::line(kOpenedReadOnly.arg(error.text()));
        return false;
    }
    return true;
}

// Closes and opens the same named connection, so later calls of database() get the read-only one.
// Queries on the old connection have to be gone by then; layoutOf() and prepareForWriting() keep
// theirs local.
bool PersistenceController::reopenReadOnly(QString *reason)
{
    QSqlDatabase db = database();
    db.close();
    db.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(kOpenLockWaitMs));
    if (!db.open()) {
        *reason = db.lastError().text();
        return false;
    }
    m_writable = false;
    return true;
}

void PersistenceController::setLockWait(int milliseconds)
{
    if (database().isOpen())
        QSqlQuery(database()).exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(milliseconds));
}

// The first reason stays: later failures neither replace it nor raise the signal again, so
// repeated failed saves do not repeat the message.
void PersistenceController::setSaveProblem(const QString &reason)
{
    if (!m_saveProblem.isEmpty())
        return; // said once
    m_saveProblem = kCannotSave.arg(reason);
    ConsoleLog::line(m_saveProblem);
    Q_EMIT saveProblemChanged(m_saveProblem);
}

// Logs each failure, but tells the student only about those writeProblemOf() can name. Clearing
// m_writable makes refuseWrite() turn away later saves without trying the file.
void PersistenceController::noteWriteFailure(const QSqlError &error)
{
    ConsoleLog::line(kWriteRefused.arg(error.text()));
    const std::optional<QString> problem = writeProblemOf(error);
    if (!problem)
        return;
    // A file that turned read-only stays so; a lock may be gone by the next save.
    if (sqliteCode(error) == kSqliteReadOnly)
        m_writable = false;
    setSaveProblem(*problem);
}

// Returns true when the write must not go on. "Not loaded" is tested first, as m_writable is false
// in that case too and would hide the difference.
bool PersistenceController::refuseWrite(QString *error) const
{
    if (!m_loaded) {
        setError(error, QStringLiteral("The store is not loaded."));
        return true;
    }
    if (!m_writable) {
        setError(error, m_saveProblem);
        return true;
    }
    return false;
}

// A negative limit reads everything. A failed query and an empty store both give an empty list.
QList<OVQuestion> PersistenceController::fetchNewestFirst(int limit) const
{
    QList<OVQuestion> questions;
    if (!m_loaded)
        return questions;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (limit < 0) {
        query.prepare(newestFirst(m_hasConversationColumn));
    } else {
        // The newest records are found on the date index alone, so that nothing but `limit`
        // index entries is read: the newest dated ones and, for a history with fewer, the
        // undated ones with the highest numbers (which sort last). An ORDER BY on
        // "createdAt IS NULL" cannot use the index and read every record (19 ms at
        // 100,000). Only the chosen records are then read whole.
        query.prepare(
            QStringLiteral("SELECT ") + selectedColumns() +
            QStringLiteral(" FROM OVQuestion WHERE objectId IN ("
                           "SELECT objectId FROM (SELECT objectId FROM OVQuestion"
                           " WHERE createdAt IS NOT NULL ORDER BY createdAt DESC, objectId DESC"
                           " LIMIT ?) UNION ALL "
                           "SELECT objectId FROM (SELECT objectId FROM OVQuestion"
                           " WHERE createdAt IS NULL ORDER BY objectId DESC LIMIT ?)) ") +
            kOrder + QStringLiteral(" LIMIT ?"));
        // The limit is bound three times, once for each half and once for the whole. With a limit
        // of 50, 30 dated and 100 undated records, the halves give 30 and 50 ids; the outer limit
        // then keeps the 30 dated ones and the 20 newest undated ones.
        query.addBindValue(limit);
        query.addBindValue(limit);
        query.addBindValue(limit);
    }
    if (!query.exec())
        return questions;
    while (query.next())
        questions.append(rowToQuestion(query));
    return questions;
}

// Streams the history through a connection of its own, opened, used and removed within the call,
// so it touches no member state and can run in another thread than the controller. Returns false
// when the file cannot be opened or queried, or when `each` stops it; records handed over before a
// stop have already been consumed.
bool PersistenceController::readNewestFirst(const QString &path,
                                            const std::function<bool(OVQuestion &&)> &each)
{
    // A random name needs no shared counter, so parallel readers do not collide.
    const QString name = QStringLiteral("owlvana-reader-") + QUuid::createUuid().toString();
    bool read = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        if (db.open()) {
            QSqlQuery query(db);
            query.setForwardOnly(true);
            if (query.exec(newestFirst(hasConversationColumn(db)))) {
                read = true;
                while (query.next()) {
                    if (!each(rowToQuestion(query))) {
                        read = false;
                        break;
                    }
                }
            }
            // The query is finished before the close, and both objects leave this block before
            // removeDatabase(), which needs the connection to be unused.
            query.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return read;
}

std::optional<OVQuestion> PersistenceController::fetch(qint64 objectId) const
{
    if (!m_loaded)
        return std::nullopt;
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT ") + selectedColumns() +
                  QStringLiteral(" FROM OVQuestion WHERE objectId = ?"));
    query.addBindValue(objectId);
    if (!query.exec() || !query.next())
        return std::nullopt;
    return rowToQuestion(query);
}

// The first record has no conversationId, so it is found by its own id and the later ones by their
// reference to it. The order is oldest first, the reverse of the list, with undated records still
// last.
QList<OVQuestion> PersistenceController::fetchConversation(const QUuid &firstId) const
{
    QList<OVQuestion> questions;
    if (!m_loaded)
        return questions;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    const QString where = m_hasConversationColumn
                              ? QStringLiteral(" WHERE id = ? OR conversationId = ?")
                              : QStringLiteral(" WHERE id = ?");
    query.prepare(QStringLiteral("SELECT ") + selectedColumns() +
                  QStringLiteral(" FROM OVQuestion") + where +
                  QStringLiteral(" ORDER BY createdAt IS NULL, createdAt, objectId"));
    // The number of bound values has to follow the WHERE text chosen above: two placeholders with
    // the column, one without.
    query.addBindValue(idText(firstId));
    if (m_hasConversationColumn)
        query.addBindValue(idText(firstId));
    if (!query.exec())
        return questions;
    while (query.next())
        questions.append(rowToQuestion(query));
    return questions;
}

QString PersistenceController::selectedColumns() const
{
    return columnsToSelect(m_hasConversationColumn);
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

// A record already here counts as success and is left untouched, without a signal and without
// filling in question.objectId. A new one is stored without a PendingChange entry, so what came
// from the mirror is not queued to go back to it.
bool PersistenceController::mergeFromMirror(OVQuestion &question, QString *error)
{
    if (question.id && containsRecord(*question.id))
        return true;
    return insertRow(question, false, error);
}

// Opens the transaction and hands its connection out through `db`. After true the caller must
// reach endWrite() exactly once, on success and failure alike, or the transaction stays open and
// the next write cannot begin.
bool PersistenceController::beginWrite(QSqlDatabase &db, QString *error)
{
    if (refuseWrite(error))
        return false;
    db = database();
    if (db.transaction())
        return true;
    noteWriteFailure(db.lastError());
    setError(error, db.lastError().text());
    return false;
}

// `ok` tells whether the statements succeeded; if one did not, `failed` must be the query that
// carries its error.
bool PersistenceController::endWrite(QSqlDatabase &db, bool ok, const QSqlQuery &failed,
                                     QString *error)
{
    if (ok && db.commit())
        return true;
    // With `ok` true it was the commit that failed, so the error is the connection's; otherwise it
    // is the query's. It is copied before the rollback can replace it, and the rollback is needed
    // after a failed commit too, as that can leave the transaction open.
    const QSqlError failure = ok ? db.lastError() : failed.lastError();
    db.rollback();
    noteWriteFailure(failure);
    setError(error, failure.text());
    return false;
}

bool PersistenceController::insertRow(OVQuestion &question, bool logChange, QString *error)
{
    QSqlDatabase db;
    if (!beginWrite(db, error))
        return false;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO OVQuestion (createdAt, id, prompt, response, "
                                 "conversationId) VALUES (?, ?, ?, ?, ?)"));
    query.addBindValue(question.createdAt ? QVariant(question.createdAt->toMSecsSinceEpoch())
                                          : QVariant(QMetaType::fromType<qlonglong>()));
    query.addBindValue(question.id ? QVariant(idText(*question.id))
                                   : QVariant(QMetaType::fromType<QString>()));
    query.addBindValue(optionalString(question.prompt));
    query.addBindValue(optionalString(question.response));
    query.addBindValue(question.conversationId ? QVariant(idText(*question.conversationId))
                                               : QVariant(QMetaType::fromType<QString>()));
    bool ok = query.exec();
    // Read before the log entry is inserted, since that insert would make lastInsertId() a
    // PendingChange number.
    const qint64 objectId = ok ? query.lastInsertId().toLongLong() : 0;
    if (ok && logChange && question.id) {
        QSqlQuery log(db);
        log.prepare(
            QStringLiteral("INSERT INTO PendingChange (kind, recordId) VALUES ('insert', ?)"));
        log.addBindValue(idText(*question.id));
        ok = log.exec();
        // endWrite() reports the error of the query it is given, so the failed log query takes the
        // place of the successful insert.
        if (!ok)
            query = log;
    }
    if (!endWrite(db, ok, query, error))
        return false;
    // The caller's object gets its number only after the commit; after a failure it is unchanged
    // and can be inserted again.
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
    // deleteRows() treats "nothing matched" as success, but here the user picked a particular row,
    // so its absence is reported as an error.
    if (deleted.isEmpty()) {
        setError(error, QStringLiteral("The question is no longer in the store."));
        return false;
    }
    Q_EMIT localChangeSaved();
    return true;
}

// No row with this id is success, so the same deletion can be applied repeatedly. Passing no log
// id keeps it out of PendingChange.
bool PersistenceController::deleteFromMirror(const QUuid &id, QString *error)
{
    QList<qint64> deleted;
    return deleteRows(QStringLiteral("id = ?"), idText(id), std::nullopt, &deleted, error);
}

// `where` is pasted into the SQL, so it must be a fixed text with exactly one placeholder; the
// value goes in through `bound`. Results are appended to `deleted`, which callers pass in empty.
bool PersistenceController::deleteRows(const QString &where, const QVariant &bound,
                                       const std::optional<QUuid> &logId, QList<qint64> *deleted,
                                       QString *error)
{
    QSqlDatabase db;
    if (!beginWrite(db, error))
        return false;
    // The numbers are collected before the delete because DELETE does not return them, and
    // questionDeleted needs one for each row. Several rows can match when the condition is on id.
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
    // One entry is written however many rows went, and none when nothing was deleted or the record
    // has no id.
    if (ok && logId && !deleted->isEmpty()) {
        QSqlQuery log(db);
        log.prepare(
            QStringLiteral("INSERT INTO PendingChange (kind, recordId) VALUES ('delete', ?)"));
        log.addBindValue(idText(*logId));
        ok = log.exec();
        failed = log;
    }
    if (!endWrite(db, ok, failed, error)) {
        // The rows are back after the rollback, so the list must not name them as deleted.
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

// Returns the queue in the order the changes were made, so an insert comes before a later delete
// of the same record. A kind other than "delete" is read as an insert.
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

// All or nothing: one failed delete restores the entries removed before it. A number that is no
// longer in the queue deletes no row and is not an error.
bool PersistenceController::removePendingChanges(const QList<qint64> &sequences, QString *error)
{
    if (sequences.isEmpty())
        return true;
    QSqlDatabase db;
    if (!beginWrite(db, error))
        return false;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("DELETE FROM PendingChange WHERE sequence = ?"));
    bool ok = true;
    for (qsizetype i = 0; ok && i < sequences.size(); ++i) {
        // exec() resets the bind position, so the next addBindValue() fills the same single
        // placeholder again.
        query.addBindValue(sequences.at(i));
        ok = query.exec();
    }
    return endWrite(db, ok, query, error);
}

QSet<QUuid> PersistenceController::recordIds() const
{
    QSet<QUuid> ids;
    if (!m_loaded)
        return ids;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT id FROM OVQuestion WHERE id IS NOT NULL")))
        return ids;
    while (query.next()) {
        const QUuid id = QUuid::fromString(query.value(0).toString());
        // Ids that cannot be parsed are skipped, so the set may be smaller than count().
        if (!id.isNull())
            ids.insert(id);
    }
    return ids;
}

// Returns how many entries were added, or -1 on failure; 0 means that nothing needed queuing. With
// A already waiting and the ids A, B, B, only the first B is added and the result is 1.
int PersistenceController::queueUploads(const QList<QUuid> &ids, QString *error)
{
    if (ids.isEmpty())
        return 0;
    // beginWrite() asks this again, but pendingChanges() comes first and would give an empty list
    // for a store that is not loaded.
    if (refuseWrite(error))
        return -1;
    QSet<QUuid> waiting;
    for (const Change &change : pendingChanges()) {
        // A waiting delete does not count, so its id can still get an insert entry, placed after
        // the delete.
        if (change.kind == Change::Kind::Insert)
            waiting.insert(change.recordId);
    }
    QSqlDatabase db;
    if (!beginWrite(db, error))
        return -1;
    QSqlQuery log(db);
    log.prepare(QStringLiteral("INSERT INTO PendingChange (kind, recordId) VALUES ('insert', ?)"));
    int added = 0;
    bool ok = true;
    for (qsizetype i = 0; ok && i < ids.size(); ++i) {
        if (waiting.contains(ids.at(i)))
            continue;
        // Marked at once, so a second occurrence in `ids` is skipped as well.
        waiting.insert(ids.at(i));
        log.addBindValue(idText(ids.at(i)));
        ok = log.exec();
        added += ok;
    }
    return endWrite(db, ok, log, error) ? added : -1;
}
