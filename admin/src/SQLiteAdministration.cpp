#include "SQLiteAdministration.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "BackupReader.h"
#include "SchemaCheck.h"
#include "StagedFile.h"
#include "rtl/Exceptions.h"
#include "sql/DatabaseFileLock.h"

namespace admin {
namespace {

// How a file is named in sentences: where it is written (`path`), and what
// it holds when its content is at fault (`content`: the copy a staged file
// was made from).
struct ShownAs {
    std::string path, content;
};

// An SQLite failure as one sentence: the system's error where SQLite had
// one, else what the result code means here.
[[noreturn]] void FailOnSQLite(int code, int systemError, const ShownAs& shown, FileUse use) {
    const int primary = code & 0xff;
    if (primary == SQLITE_FULL) FailOnFile(ENOSPC, shown.path, use);
    if (systemError != 0 && (primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR || primary == SQLITE_READONLY ||
                             primary == SQLITE_PERM))
        FailOnFile(systemError, shown.path, use);
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
        throw rtl::Exception("O arquivo " + shown.content + " não é um banco SQLite ou está danificado.");
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        throw rtl::Exception("O banco " + shown.path +
                             " ficou ocupado por outro programa além do tempo de espera; tente de novo.");
    throw rtl::Exception("O SQLite falhou em " + shown.path + ": " + sqlite3_errstr(code) + ".");
}

// A connection through SQLite's own interface, for what the query layer does
// not offer: the backup, the integrity check, the locking mode.
class NativeDatabase {
public:
    NativeDatabase(const std::string& path, FileUse use, int busyTimeoutMs, ShownAs shown = {})
        : shown_(std::move(shown)), use_(use) {
        if (shown_.path.empty()) shown_.path = path;
        if (shown_.content.empty()) shown_.content = shown_.path;
        const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK) {
            const int systemError = db_ ? sqlite3_system_errno(db_) : 0;
            sqlite3_close(db_);
            db_ = nullptr;
            FailOnSQLite(rc, systemError, shown_, use);
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, busyTimeoutMs);
    }
    ~NativeDatabase() { sqlite3_close(db_); }
    NativeDatabase(const NativeDatabase&) = delete;
    NativeDatabase& operator=(const NativeDatabase&) = delete;

    sqlite3* Handle() const { return db_; }
    [[noreturn]] void Fail(int code) const { FailOnSQLite(code, sqlite3_system_errno(db_), shown_, use_); }

    // The first column of every row; fails on any error.
    std::vector<std::string> Rows(const char* sql) const {
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
        if (rc != SQLITE_OK) Fail(rc);
        std::vector<std::string> rows;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            rows.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE) Fail(rc);
        return rows;
    }

private:
    ShownAs shown_;
    FileUse use_;
    sqlite3* db_ = nullptr;
};

// SQLite's integrity check: nothing when it passes, else its first findings.
std::string IntegrityProblems(const NativeDatabase& db, const char* pragma) {
    const std::vector<std::string> rows = db.Rows(pragma);
    if (rows.size() == 1 && rows[0] == "ok") return {};
    std::string found;
    for (std::size_t i = 0; i < rows.size() && i < 3; ++i) found += (i ? "; " : "") + rows[i];
    return found.empty() ? "sem resposta" : found;
}

void RequireExisting(const std::string& path, FileUse use) {
    if (::access(path.c_str(), F_OK) != 0) FailOnFile(errno, path, use);
}

// Any other connection to the file, whatever program holds it: in WAL mode
// every open connection keeps a shared lock on the database file, which an
// exclusive locking mode cannot get past.
void RequireNoOtherConnection(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return;  // nothing can be using what SQLite cannot open
    }
    sqlite3_extended_result_codes(db, 1);
    int rc = sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        throw rtl::Exception("O banco " + path +
                             " está aberto por outro programa (um desktop rec-host, o sqlite3 ou outro servidor): "
                             "feche-o e restaure de novo.");
}

void RemoveStale(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) FailOnFile(errno, path, FileUse::WriteDatabase);
}

}  // namespace

SQLiteAdministration::SQLiteAdministration(sql::ConnectionSettings settings)
    : settings_(std::move(settings)), path_(settings_.path.toStdString()) {}

void SQLiteAdministration::Backup(const std::string& file) {
    RequireExisting(path_, FileUse::ReadDatabase);
    StagedFile out(file, FileUse::WriteBackup);
    {
        const NativeDatabase source(path_, FileUse::ReadDatabase, settings_.busyTimeoutMs);
        const NativeDatabase copy(out.Path(), FileUse::WriteBackup, settings_.busyTimeoutMs, {file, file});
        sqlite3_backup* backup = sqlite3_backup_init(copy.Handle(), "main", source.Handle(), "main");
        if (!backup) copy.Fail(sqlite3_extended_errcode(copy.Handle()));
        // Every page in one step, under one read transaction: one state of
        // the database, while the servers go on writing beside it (WAL).
        const int stepped = sqlite3_backup_step(backup, -1);
        const int finished = sqlite3_backup_finish(backup);
        if (stepped != SQLITE_DONE) {
            const int primary = stepped & 0xff;
            if (primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_READONLY) copy.Fail(stepped);
            source.Fail(stepped);
        }
        if (finished != SQLITE_OK) copy.Fail(finished);
        // The copy carries the source's WAL mark; as a rollback-journal
        // file it is whole in itself, with nothing beside it.
        if (copy.Rows("PRAGMA journal_mode=DELETE") != std::vector<std::string>{"delete"})
            throw rtl::Exception("Não foi possível fechar a cópia " + file + " num arquivo só.");
        if (const std::string problems = IntegrityProblems(copy, "PRAGMA quick_check(3)"); !problems.empty())
            throw rtl::Exception("A cópia " + file + " saiu danificada (" + problems + "): confira o disco.");
    }
    out.Commit(false);
}

int SQLiteAdministration::Restore(const std::string& file) {
    BackupReader in(file);

    // Held until the new file is in place: no server starts on the old one
    // meanwhile.
    std::unique_ptr<sql::DatabaseFileLock> hold;
    if (::access(path_.c_str(), F_OK) == 0) {
        if (::access(path_.c_str(), R_OK) != 0) FailOnFile(errno, path_, FileUse::WriteDatabase);
        hold = sql::DatabaseFileLock::Try(path_, sql::DatabaseFileLock::Mode::Exclusive);
        if (!hold)
            throw rtl::Exception("O banco " + path_ +
                                 " está em uso por um servidor de aplicação: pare-o (sudo systemctl stop rec-server) "
                                 "e restaure de novo.");
        RequireNoOtherConnection(path_);
    }

    StagedFile staged(path_, FileUse::WriteDatabase);
    std::vector<char> buffer(1 << 20);
    while (const std::size_t n = in.Read(buffer.data(), buffer.size())) staged.Append(buffer.data(), n);
    staged.CloseForWriting();
    staged.TakeOwnerAndModeOfFinal();

    const std::string subject = "A cópia " + file;
    {
        const NativeDatabase restored(staged.Path(), FileUse::WriteDatabase, settings_.busyTimeoutMs, {path_, file});
        if (const std::string problems = IntegrityProblems(restored, "PRAGMA integrity_check(3)"); !problems.empty())
            throw rtl::Exception(subject + " está danificada (" + problems + "): restaure outra.");
    }
    sql::ConnectionSettings restored = settings_;
    restored.path = QString::fromStdString(staged.Path());
    const int version = RequireUsableSchema(
        restored, subject,
        "atualize uma cópia dela com rec-seed --upgrade --engine sqlite --path CÓPIA e restaure a cópia atualizada.");

    // A WAL left beside the old file would be replayed into the new one.
    RemoveStale(path_ + "-wal");
    RemoveStale(path_ + "-shm");
    staged.Commit(true);
    return version;
}

int SQLiteAdministration::Check() {
    RequireExisting(path_, FileUse::ReadDatabase);
    {
        const NativeDatabase db(path_, FileUse::ReadDatabase, settings_.busyTimeoutMs);
        if (const std::string problems = IntegrityProblems(db, "PRAGMA integrity_check(3)"); !problems.empty())
            throw rtl::Exception("O banco " + path_ + " está danificado (" + problems +
                                 "): restaure a última cópia de segurança boa (rec-admin restore).");
    }
    return RequireUsableSchema(settings_, "O banco " + path_,
                               "atualize-o com rec-seed --upgrade (antes, faça uma cópia com rec-admin backup).");
}

}  // namespace admin
