#include "sql/DatabaseFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "rtl/Exceptions.h"
#include "sql/EngineDialect.h"
#include "sql/EngineFailure.h"

namespace sql {

std::unique_ptr<DatabaseFileLock> DatabaseFileLock::Try(const std::string& path, Mode mode) {
    // A restore renames a new file over the path: a lock taken on the file it
    // replaced would guard nothing, so the lock must be on what the path names.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            throw rtl::EDatabaseError("Não foi possível abrir " + path + ": " + std::strerror(error));
        }
        if (::flock(fd, (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
            ::close(fd);
            return nullptr;
        }
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return std::unique_ptr<DatabaseFileLock>(new DatabaseFileLock(fd));
        ::close(fd);
    }
    return nullptr;
}

DatabaseFileLock::~DatabaseFileLock() { ::close(fd_); }

namespace {

// The lock in `mode` on the SQLite file of `settings`; null for a database
// server or a file that is not there (opening it says so). `refused`: what
// follows the path when another process holds the file against `mode`.
std::unique_ptr<DatabaseFileLock> Hold(const ConnectionSettings& settings, DatabaseFileLock::Mode mode,
                                       const char* refused) {
    if (!DialectOf(settings).IsFileDatabase()) return nullptr;
    const std::string path = settings.path.toStdString();
    if (::access(path.c_str(), F_OK) != 0) return nullptr;
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
        throw EEngineError(FailureKindSentence(FailureKind::Permission, &settings), FailureKind::Permission, 0, true);
    auto lock = DatabaseFileLock::Try(path, mode);
    if (!lock) throw rtl::EDatabaseError("O banco " + path + refused);
    return lock;
}

}  // namespace

std::unique_ptr<DatabaseFileLock> HoldDatabaseForServing(const ConnectionSettings& settings) {
    return Hold(settings, DatabaseFileLock::Mode::Shared,
                " está sendo restaurado (rec-admin restore): o servidor só inicia depois que a restauração terminar.");
}

std::unique_ptr<DatabaseFileLock> HoldDatabaseForChange(const ConnectionSettings& settings) {
    return Hold(settings, DatabaseFileLock::Mode::Exclusive,
                " está em uso por um servidor de aplicação (ou sendo restaurado): pare o servidor (sudo systemctl "
                "stop rec-server) e tente de novo.");
}

}  // namespace sql
