#pragma once
#include <string>

namespace admin {

// What the tool was doing with a file when the system refused it; the
// sentence names the file and what to do.
enum class FileUse {
    ReadBackup,     // the copy a restore reads
    WriteBackup,    // the copy a backup writes
    ReadDatabase,   // the database a backup or check reads
    WriteDatabase,  // the database a restore replaces
};

// One Portuguese sentence for the system error `error` (errno) met on `path`:
// a full disk, a missing permission, a missing file or folder, a read-only
// disk, or the system's own words for anything else.
std::string FileFailureText(int error, const std::string& path, FileUse use);

// Throws rtl::Exception with that sentence.
[[noreturn]] void FailOnFile(int error, const std::string& path, FileUse use);

}  // namespace admin
