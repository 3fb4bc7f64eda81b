/*
 * Reads a backup copy piece by piece through one descriptor, which can be rewound to read the same
 * open file again.
 */
#include "BackupReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "FileFailure.h"

namespace admin {

// The descriptor is opened from file_, as the parameter has been moved from; file_ must stay
// declared before fd_.
BackupReader::BackupReader(std::string file) : file_(std::move(file)), fd_(::open(file_.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) FailOnFile(errno, file_, FileUse::ReadBackup);
}

BackupReader::~BackupReader() { ::close(fd_); }

std::size_t BackupReader::Read(char* into, std::size_t room) {
    for (;;) {
        const ssize_t n = ::read(fd_, into, room);
        if (n >= 0) return static_cast<std::size_t>(n);
        // A signal can interrupt a read before any byte arrives; that is retried, not reported.
        if (errno != EINTR) FailOnFile(errno, file_, FileUse::ReadBackup);
    }
}

void BackupReader::Rewind() {
    if (::lseek(fd_, 0, SEEK_SET) != 0) FailOnFile(errno, file_, FileUse::ReadBackup);
}

}  // namespace admin
