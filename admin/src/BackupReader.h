#pragma once
#include <cstddef>
#include <string>

namespace admin {

// A backup file opened for a restore, closed with this object; failing to
// open or read it is one sentence naming it.
class BackupReader {
public:
    explicit BackupReader(std::string file);
    ~BackupReader();
    BackupReader(const BackupReader&) = delete;
    BackupReader& operator=(const BackupReader&) = delete;

    const std::string& File() const { return file_; }
    // Up to `room` bytes into `into`; 0 at the end.
    std::size_t Read(char* into, std::size_t room);
    // Back to the first byte, for reading it again.
    void Rewind();

private:
    std::string file_;
    int fd_;
};

}  // namespace admin
