#include "StagedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace admin {

StagedFile::StagedFile(std::string finalPath, FileUse use) : finalPath_(std::move(finalPath)), use_(use) {
    std::vector<char> name(finalPath_.begin(), finalPath_.end());
    for (char c : std::string(".parcial-XXXXXX")) name.push_back(c);
    name.push_back('\0');
    // mkstemp makes the file 0600 whatever the umask.
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) FailOnFile(errno, finalPath_, use_);
    path_ = name.data();
}

StagedFile::~StagedFile() {
    if (fd_ >= 0) ::close(fd_);
    if (committed_) return;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) ::unlink((path_ + suffix).c_str());
}

void StagedFile::Fail(int error) const { FailOnFile(error, finalPath_, use_); }

void StagedFile::Append(const char* data, std::size_t size) {
    if (fd_ < 0) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd_ < 0) Fail(errno);
    }
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void StagedFile::CloseForWriting() {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    // A full disk may show only now, at the flush.
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        Fail(error);
    }
    if (::close(fd) != 0) Fail(errno);
}

void StagedFile::TakeOwnerAndModeOfFinal() {
    struct stat st {};
    mode_t mode = 0600;
    if (::stat(finalPath_.c_str(), &st) == 0) {
        mode = st.st_mode & 0777;
    } else if (::stat(FolderOf(finalPath_).c_str(), &st) != 0) {
        return;
    }
    if (::geteuid() == 0 && ::chown(path_.c_str(), st.st_uid, st.st_gid) != 0) Fail(errno);
    if (::chmod(path_.c_str(), mode) != 0) Fail(errno);
}

void StagedFile::Commit(bool replace) {
    CloseForWriting();
    // What SQLite wrote is flushed by SQLite; this flushes it again, cheaply,
    // for whatever wrote it.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail(errno);
    const int synced = ::fsync(fd);
    const int syncError = errno;
    ::close(fd);
    if (synced != 0) Fail(syncError);
    if (replace) {
        if (::rename(path_.c_str(), finalPath_.c_str()) != 0) Fail(errno);
    } else {
        // link() refuses an existing name, where rename() would replace it.
        if (::link(path_.c_str(), finalPath_.c_str()) != 0) Fail(errno);
        ::unlink(path_.c_str());
    }
    committed_ = true;
    // What SQLite may have left beside the staged name belongs to no file now.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) ::unlink((path_ + suffix).c_str());
    SyncFolderOf(finalPath_, use_);
}

std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

void SyncFolderOf(const std::string& path, FileUse use) {
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) FailOnFile(errno, path, use);
    const int synced = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (synced != 0) FailOnFile(error, path, use);
}

}  // namespace admin
