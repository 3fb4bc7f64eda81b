#include "SQLiteEngineDialect.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sqlite3.h>
#include <thread>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>

#include "sql/Connection.h"
#include "sql/SQLiteDialect.h"
#include "sql/Values.h"
#include "SQLiteStatements.h"
#include "SqlLists.h"

namespace sql {
namespace {

[[noreturn]] void Refuse(const QString& message) { throw rtl::EDatabaseError(message.toStdString()); }

// Switching a file to WAL takes its exclusive lock. Connections that switch
// at once (the workers of a server starting on a file not yet in WAL) each
// hold the shared lock another waits for, and SQLite then answers "database
// is locked" at once instead of calling the busy handler: the statement is
// tried again, with growing pauses, until the busy timeout has passed.
int ExecWithinBusyTimeout(sqlite3* handle, const std::string& statement, int busyTimeoutMs, char** error) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeoutMs);
    for (int pauseMs = 1;; pauseMs = std::min(pauseMs * 2, 50)) {
        const int rc = sqlite3_exec(handle, statement.c_str(), nullptr, nullptr, error);
        if ((rc & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) return rc;
        sqlite3_free(*error);
        *error = nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
}

QString DriverMessage(const QSqlError& error) {
    QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("erro desconhecido") : text;
}

// The driver's own handle, or null when it does not hand one over.
sqlite3* NativeHandle(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

QString ThisUser() {
    if (const passwd* pw = ::getpwuid(::geteuid())) return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(::geteuid());
}

// A file that is there but may not be read is told apart from a missing
// one; a folder on the way that this user may not enter hides the file too.
void RefuseUnreadableFile(const QString& path) {
    const std::string file = path.toStdString();
    // Asked, never opened: closing a descriptor of the file would drop the
    // locks SQLite holds on it for this process's other connections. Asked
    // for the effective user, as SQLite would open it.
    const int error = ::faccessat(AT_FDCWD, file.c_str(), R_OK, AT_EACCESS) == 0 ? 0 : errno;
    if (error == ENOENT || error == ENOTDIR)
        throw EEngineError(QStringLiteral("O arquivo do banco de dados %1 não existe: verifique o caminho informado "
                                          "(--db-path ou REC_DB_PATH).")
                               .arg(path)
                               .toStdString(),
                           FailureKind::NotFound, SQLITE_CANTOPEN);
    if (error == EACCES || error == EPERM)
        throw EEngineError(QStringLiteral("Sem permissão para ler o banco de dados %1: o arquivo, ou uma pasta do "
                                          "caminho, não pode ser lido pelo usuário %2. Abra-o com o usuário dono "
                                          "do arquivo.")
                               .arg(path, ThisUser())
                               .toStdString(),
                           FailureKind::Permission, SQLITE_CANTOPEN);
}

void Discard(QSqlDatabase& db, const QString& name) {
    if (db.isOpen()) db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

}  // namespace

QSqlDatabase SQLiteEngineDialect::Open(const ConnectionSettings& s, const QString& name) const {
    if (s.path.isEmpty()) Refuse(QStringLiteral("Caminho do banco de dados SQLite não informado."));
    if (!s.createIfMissing) RefuseUnreadableFile(s.path);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(s.path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(s.busyTimeoutMs));
    if (!db.open()) {
        const QString message = DriverMessage(db.lastError());
        Discard(db, name);
        Refuse(QStringLiteral("Falha ao abrir o banco de dados %1: %2").arg(s.path, message));
    }
    sqlite3* handle = NativeHandle(db);
    if (!handle) {
        Discard(db, name);
        Refuse(QStringLiteral("Driver SQLite sem acesso à conexão nativa."));
    }
    try {
        RegisterDialectObjects(handle);
    } catch (...) {
        Discard(db, name);
        throw;
    }
    // WAL lets the desktop read while the server writes; NORMAL sync is safe
    // under WAL (a crash may lose the last commit, never corrupt).
    // Reads through mmap skip a system call per page and share the OS cache
    // between connections; both sizes follow the file's.
    const std::string mmap = "PRAGMA mmap_size=" + std::to_string(static_cast<long long>(s.mmapMb) * 1024 * 1024);
    std::error_code sizeError;
    const std::uintmax_t fileBytes = std::filesystem::file_size(s.path.toStdString(), sizeError);
    const std::string cache =
        "PRAGMA cache_size=-" + std::to_string(SQLiteCacheKb(s, sizeError ? 0 : static_cast<std::uint64_t>(fileBytes)));
    for (const std::string& pragma : {std::string("PRAGMA journal_mode=WAL"), std::string("PRAGMA foreign_keys=ON"),
                                      std::string("PRAGMA synchronous=NORMAL"), mmap, cache}) {
        char* error = nullptr;
        if (ExecWithinBusyTimeout(handle, pragma, s.busyTimeoutMs, &error) != SQLITE_OK) {
            const QString message = QString::fromUtf8(error ? error : "?");
            sqlite3_free(error);
            Discard(db, name);
            Refuse(QStringLiteral("Falha ao configurar o banco de dados %1: %2").arg(s.path, message));
        }
    }
    return db;
}

std::unique_ptr<StatementRunner> SQLiteEngineDialect::Runner(const Connection& connection) const {
    sqlite3* handle = NativeHandle(connection.Database());
    if (!handle) Refuse(QStringLiteral("Driver SQLite sem acesso à conexão nativa."));
    return std::make_unique<SQLiteStatements>(handle, *this);
}

std::optional<std::string> SQLiteEngineDialect::ReadOnlyReason(const ConnectionSettings& s) const {
    const std::filesystem::path file = s.path.toStdString();
    if (::access(file.c_str(), W_OK) != 0) return "sem permissão de escrita no arquivo " + file.string();
    // Writes also create the journal beside the file.
    const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : ".";
    if (::access(dir.c_str(), W_OK | X_OK) != 0) return "sem permissão de escrita na pasta " + dir.string();
    return std::nullopt;
}

// A write transaction takes the database's write lock at once, so its
// checks and changes see one state; readers go on from the WAL.
void SQLiteEngineDialect::Begin(Connection& connection, TransactionMode mode) const {
    connection.Execute(mode == TransactionMode::Write ? "BEGIN IMMEDIATE" : "BEGIN", {});
}

void SQLiteEngineDialect::Commit(Connection& connection) const { connection.Execute("COMMIT", {}); }

// A full disk, an interrupt or a lost lock end the transaction in SQLite
// itself: a ROLLBACK then would only fail.
void SQLiteEngineDialect::Rollback(Connection& connection) const {
    sqlite3* handle = NativeHandle(connection.Database());
    if (handle && sqlite3_get_autocommit(handle)) return;
    connection.Execute("ROLLBACK", {});
}

// A bare QDateTime would reach SQLite as 'YYYY-MM-DDTHH:...', which sorts
// wrongly against the stored text.
QVariant SQLiteEngineDialect::DateTimeParam(rtl::TDateTime value) const {
    if (value.MillisecondsOfDay() == 0) {
        const rtl::CalendarDate d = value.ToDate();
        return QDate(d.year, d.month, d.day);
    }
    return QString::fromStdString(ToIsoText(value));
}

FailureKind SQLiteEngineDialect::Classify(const NativeError& error) const {
    switch (error.code & 0xFF) {  // the primary code of an extended one
    case SQLITE_BUSY: return FailureKind::Busy;
    case SQLITE_LOCKED: return FailureKind::LockConflict;
    case SQLITE_READONLY: return FailureKind::ReadOnly;
    case SQLITE_FULL: return FailureKind::DiskFull;
    case SQLITE_PERM:
    case SQLITE_AUTH: return FailureKind::Permission;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        // What the system said to the read or write SQLite tried.
        switch (error.systemError) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return FailureKind::DiskFull;
        case EACCES:
        case EPERM: return FailureKind::Permission;
        case EROFS: return FailureKind::ReadOnly;
        case ENOENT: return FailureKind::NotFound;
        default: return FailureKind::Other;
        }
    default: return FailureKind::Other;
    }
}

// The last connection to close checkpoints the WAL and removes it; a
// checkpoint that truncates first leaves nothing behind should the close
// itself be cut short.
void SQLiteEngineDialect::FoldIntoDatabase(const ConnectionSettings& settings) const {
    if (!QFileInfo::exists(settings.path + QStringLiteral("-wal"))) return;
    sqlite3* handle = nullptr;
    const std::string path = settings.path.toStdString();
    const int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    std::string why;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(handle, settings.busyTimeoutMs);
        char* error = nullptr;
        if (sqlite3_exec(handle, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, &error) != SQLITE_OK)
            why = error ? error : sqlite3_errmsg(handle);
        sqlite3_free(error);
    } else {
        why = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    }
    sqlite3_close(handle);
    if (!why.empty()) throw rtl::EDatabaseError("Não foi possível gravar o WAL de " + path + " no banco: " + why);
}

std::string SQLiteEngineDialect::IndexNamesSql() const {
    return "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name";
}

// A single INTEGER key is the table's rowid: numbered on insert.
std::string SQLiteEngineDialect::IdentityTypeSql() const { return "INTEGER NOT NULL"; }

std::string SQLiteEngineDialect::TriggerSql(const schema::Trigger& t) const {
    return "CREATE TRIGGER " + t.name + " AFTER UPDATE ON " + t.table + " WHEN " + t.condition + " BEGIN DELETE FROM " +
           t.deletesFrom + " WHERE " + t.deleteWhere + "; END";
}

// AFTER triggers (a BEFORE one cannot set NEW here) that write the row
// again only when its copies differ from the source, so the write they make
// does not run them once more.
std::vector<std::string> SQLiteEngineDialect::CopiedColumnsSql(const schema::CopiedColumns& c) const {
    using sqllists::Listed;
    using sqllists::Paired;
    const std::string sourceRow = " FROM " + c.source + " S WHERE " + Paired("S.", c.sourceKey, " = ", "NEW.", c.key, " AND ");
    const std::string differs =
        " WHEN NOT EXISTS (SELECT 1" + sourceRow + " AND " + Paired("S.", c.columns, " IS ", "NEW.", c.columns, " AND ") + ")";
    const std::string fill = " BEGIN UPDATE " + c.table + " SET (" + sqllists::Joined(c.columns) + ") = (SELECT " +
                             Listed("S.", c.columns) + sourceRow + ") WHERE rowid = NEW.rowid; END";
    return {
        "CREATE TRIGGER " + c.onInsert + " AFTER INSERT ON " + c.table + differs + fill,
        "CREATE TRIGGER " + c.onUpdate + " AFTER UPDATE OF " + sqllists::Joined(sqllists::Concat(c.key, c.columns)) + " ON " +
            c.table + differs + fill,
        "CREATE TRIGGER " + c.onSourceUpdate + " AFTER UPDATE OF " + sqllists::Joined(c.columns) + " ON " + c.source +
            " WHEN " + Paired("NEW.", c.columns, " IS NOT ", "OLD.", c.columns, " OR ") + " BEGIN UPDATE " + c.table +
            " SET " + Paired("", c.columns, " = ", "NEW.", c.columns, ", ") + " WHERE " +
            Paired("", c.key, " = ", "NEW.", c.sourceKey, " AND ") + "; END",
    };
}

std::vector<std::string> SQLiteEngineDialect::ChangeCounterSql(const schema::ChangeCounter& c) const {
    const std::string bump = " BEGIN UPDATE " + c.counter + " SET " + c.column + " = " + c.column + " + 1; END";
    return {
        "CREATE TRIGGER " + c.onInsert + " AFTER INSERT ON " + c.table + bump,
        "CREATE TRIGGER " + c.onUpdate + " AFTER UPDATE ON " + c.table + (c.changed.empty() ? "" : " WHEN " + c.changed) +
            bump,
        "CREATE TRIGGER " + c.onDelete + " AFTER DELETE ON " + c.table + bump,
    };
}

// AFTER triggers. The row's own write sets its total only when it holds
// another value, so that write does not run them again (nor does a trigger
// run itself: recursive triggers are off).
std::vector<std::string> SQLiteEngineDialect::KeptTotalSql(const schema::KeptTotal& t) const {
    using sqllists::RowAs;
    const std::string set = "UPDATE " + t.table + " SET " + t.column + " = (" + RowAs(t.total, t.table + ".") + ")";
    const std::string own =
        " WHEN NEW." + t.column + " IS NOT (" + RowAs(t.total, "NEW.") + ") BEGIN " + set + " WHERE rowid = NEW.rowid; END";
    std::vector<std::string> out{
        "CREATE TRIGGER " + t.onWrite + "_I AFTER INSERT ON " + t.table + own,
        "CREATE TRIGGER " + t.onWrite + "_U AFTER UPDATE ON " + t.table + own,
    };
    for (const schema::TotalSource& s : t.sources) {
        const std::string onNew = set + " WHERE " + RowAs(s.rows, "NEW.") + "; ";
        const std::string onOld = set + " WHERE " + RowAs(s.rows, "OLD.") + "; ";
        out.push_back("CREATE TRIGGER " + s.trigger + "_I AFTER INSERT ON " + s.table + " BEGIN " + onNew + "END");
        out.push_back("CREATE TRIGGER " + s.trigger + "_D AFTER DELETE ON " + s.table + " BEGIN " + onOld + "END");
        out.push_back("CREATE TRIGGER " + s.trigger + "_U AFTER UPDATE OF " + sqllists::Joined(s.columns) + " ON " +
                      s.table + " WHEN " + sqllists::Paired("NEW.", s.columns, " IS NOT ", "OLD.", s.columns, " OR ") +
                      " BEGIN " + onNew + onOld + "END");
    }
    return out;
}

}  // namespace sql
