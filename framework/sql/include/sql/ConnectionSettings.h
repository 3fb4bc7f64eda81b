#pragma once
#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <string>

namespace sql {

enum class Engine { SQLite, Firebird };
// The dialect a query text is chosen by. Oracle and SQL Server are dialects
// the queries carry texts for; their drivers are not part of this build.
enum class Dialect { Oracle, MSSQL, InterBase, SQLite };

struct ConnectionSettings {
    Engine engine = Engine::SQLite;
    QString path;          // SQLite file, or Firebird database path/alias on the server
    QString host;          // Firebird only
    int port = 3050;       // Firebird only
    QString user;          // Firebird only
    QString password;      // Firebird only; never logged
    QString role;          // Firebird only, optional (REC_CLIENTE, REC_SERVIDOR)
    // The dialect the query texts follow; derived from the engine unless set
    // (SQLite runs the InterBase texts through registered PARAM and NVLSTR).
    Dialect dialect = Dialect::InterBase;
    int busyTimeoutMs = 5000;      // SQLite: how long a writer waits for a lock
    // SQLite: the most of the file read through mmap, in MB (0: off). The
    // mapping follows the file's size up to this; the default holds a
    // 4M-account database (about 1 GB) with room to grow.
    int mmapMb = 2048;
    // SQLite: page cache per connection in MB; 0 follows the file's size
    // (SQLiteCacheKb).
    int cacheMb = 0;
    bool createIfMissing = false;  // SQLite: create the file instead of failing

    // The settings file and the REC_DB_* variables, as every program reads
    // them (DatabaseSettingsReader, without a command line). Throws
    // rtl::EDatabaseError on a value it cannot use.
    static ConnectionSettings FromEnvironment();
    // Text for logs: everything but the password.
    QString Describe() const;
};

// The SQLite page cache for a file of `fileBytes`, in KiB: `cacheMb` when
// set, else a sixteenth of the file between 2 and 64 MB (reads go through
// the mapping; the cache holds what is written and what lies past the map).
std::int64_t SQLiteCacheKb(const ConnectionSettings& settings, std::uint64_t fileBytes);

Engine ParseEngine(const QString& name);    // throws rtl::EDatabaseError
const char* EngineName(Engine engine);      // "sqlite", "firebird"
Dialect ParseDialect(const QString& name);  // throws rtl::EDatabaseError
const char* DialectName(Dialect dialect);

// Opens a new connection under `connectionName` (one per thread) through the
// engine's dialect (sql/EngineDialect.h). Throws rtl::EDatabaseError with the
// driver's message.
QSqlDatabase OpenDatabase(const ConnectionSettings& settings, const QString& connectionName);

}  // namespace sql
