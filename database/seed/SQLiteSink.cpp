#include "SQLiteSink.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "ReceivablesSchema.h"
#include "rtl/Exceptions.h"
#include "sql/EngineDialect.h"
#include "sql/SQLiteBind.h"

namespace seed {
namespace {

// Failures carry their kind, as SQLite's dialect reads it from the codes.
[[noreturn]] void Fail(const std::string& message, long code, long systemError) {
    sql::NativeError native;
    native.code = code;
    native.systemError = systemError;
    sql::DialectOf(sql::Engine::SQLite).Fail(message, native);
}

[[noreturn]] void FailOn(sqlite3* db, int rc, const std::string& what) {
    Fail(what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)), db ? sqlite3_extended_errcode(db) : rc,
         db ? sqlite3_system_errno(db) : 0);
}

void Check(sqlite3* db, int rc, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
    FailOn(db, rc, what);
}

void Exec(sqlite3* db, const char* text, const char* what) {
    char* error = nullptr;
    if (const int rc = sqlite3_exec(db, text, nullptr, nullptr, &error); rc != SQLITE_OK) {
        const std::string message = std::string(what) + ": " + (error ? error : "?");
        sqlite3_free(error);
        Fail(message, sqlite3_extended_errcode(db), sqlite3_system_errno(db));
    }
}

// What cannot be removed is left for the creation that follows to report.
void RemoveDatabaseFiles(const std::string& path) {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix, ignored);
}

}  // namespace

SQLiteSink::SQLiteSink(const std::string& path, bool replace)
    : path_(path), building_(path + ".partial") {
    std::error_code unknown;  // a folder that may not be read: the creation below says so
    if (std::filesystem::exists(path, unknown) && !replace)
        throw rtl::EDatabaseError("O arquivo já existe: " + path + " (use --force para substituir)");
    // Built beside the target and renamed over it at the end, so a failure
    // leaves any database already there untouched.
    RemoveDatabaseFiles(building_);
    // The file holds the operators' password hashes: only its owner reads
    // it. SQLite gives its journals the same mode.
    if (const int fd = ::open(building_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600); fd >= 0) {
        ::close(fd);
    } else {
        const int error = errno;
        Fail("Não foi possível criar " + building_ + ": " + std::strerror(error), SQLITE_CANTOPEN, error);
    }
    const int rc = sqlite3_open_v2(building_.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = "Não foi possível criar " + building_ + ": " + sqlite3_errmsg(db_);
        const long code = sqlite3_extended_errcode(db_), systemError = sqlite3_system_errno(db_);
        sqlite3_close(db_);
        db_ = nullptr;
        Fail(message, code, systemError);
    }
    // A new file that is deleted on failure: no journal needed while loading.
    Exec(db_, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA foreign_keys=ON;"
         " PRAGMA cache_size=-262144; PRAGMA temp_store=MEMORY;", "Configuração");
    Exec(db_, "BEGIN", "Início da transação");
    const auto& dialect = sql::DialectOf(sql::Engine::SQLite);
    for (const std::string& statement : dialect.SchemaStatements(dbschema::ReceivablesSchema()))
        Exec(db_, statement.c_str(), "Criação do esquema");
    for (int t = 0; t < kTableCount; ++t) {
        const char* text = InsertText(static_cast<Table>(t));
        Check(db_, sqlite3_prepare_v3(db_, text, -1, SQLITE_PREPARE_PERSISTENT, &statements_[static_cast<std::size_t>(t)], nullptr),
              text);
    }
}

void SQLiteSink::Close() {
    // Statements are finalized first, as sqlite3_close refuses a connection that still has some.
    // With the pointers nulled, the destructor can call this again after Commit without effect.
    for (sqlite3_stmt*& stmt : statements_) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
    sqlite3_close(db_);
    db_ = nullptr;
}

SQLiteSink::~SQLiteSink() {
    Close();
    if (!committed_) RemoveDatabaseFiles(building_);
}

void SQLiteSink::Insert(Table table, const std::vector<rtl::Variant>& values) {
    sqlite3_stmt* stmt = statements_[static_cast<std::size_t>(table)];
    // The values live until the insert below has stepped: no copies.
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int rc =
            sql::BindSQLiteValue(stmt, static_cast<int>(i) + 1, values[i], sql::BoundBytes::KeptByCaller);
        Check(db_, rc, "Associação de valor");
    }
    if (const int rc = sqlite3_step(stmt); rc != SQLITE_DONE) {
        sqlite3_reset(stmt);
        FailOn(db_, rc, InsertText(table));
    }
    sqlite3_reset(stmt);
}

void SQLiteSink::Commit() {
    Exec(db_, "COMMIT", "Gravação");
    Exec(db_, "ANALYZE", "Estatísticas");
    Exec(db_, "PRAGMA journal_mode=WAL", "Modo WAL");
    Close();  // the last close folds the WAL back into the file
    RemoveDatabaseFiles(path_);
    std::error_code error;
    std::filesystem::rename(building_, path_, error);
    if (error) Fail("Não foi possível gravar " + path_ + ": " + error.message(), SQLITE_IOERR, error.value());
    committed_ = true;
}

}  // namespace seed
