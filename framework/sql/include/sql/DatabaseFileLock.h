#pragma once
#include <memory>
#include <string>

#include "sql/ConnectionSettings.h"

namespace sql {

// A hold on an SQLite database file, beside SQLite's own locks: programs that
// serve the file hold it shared for as long as they run; a restore holds it
// exclusively while it replaces the file, so neither starts while the other
// runs.
class DatabaseFileLock {
public:
    enum class Mode { Shared, Exclusive };

    // Null when another process holds the file in a mode that excludes
    // `mode`. Throws rtl::EDatabaseError when the file cannot be opened.
    static std::unique_ptr<DatabaseFileLock> Try(const std::string& path, Mode mode);

    ~DatabaseFileLock();
    DatabaseFileLock(const DatabaseFileLock&) = delete;
    DatabaseFileLock& operator=(const DatabaseFileLock&) = delete;

private:
    explicit DatabaseFileLock(int fd) : fd_(fd) {}
    int fd_;
};

// What a server holds while it serves the database of `settings`: the shared
// lock on an SQLite file; nothing for a database server, or for a file that is
// not there (opening it says so). Throws rtl::EDatabaseError, in Portuguese,
// while a restore holds the file. Keep it until every connection is closed:
// closing it earlier would drop this process's SQLite locks on the file.
std::unique_ptr<DatabaseFileLock> HoldDatabaseForServing(const ConnectionSettings& settings);

// What a program that replaces or changes the database of `settings` holds
// while it does: the exclusive lock on an SQLite file that is there; nothing
// for a database server, or for a file not made yet. Throws
// rtl::EDatabaseError, in Portuguese, while a server serves the file or a
// restore replaces it.
std::unique_ptr<DatabaseFileLock> HoldDatabaseForChange(const ConnectionSettings& settings);

}  // namespace sql
