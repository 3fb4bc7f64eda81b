#pragma once
#include <cstddef>
#include <string>

#include "FileFailure.h"

namespace admin {

// A new file made beside `finalPath`, in its folder, readable by its owner
// only (0600), that takes the final name only when Commit is called: a
// failure half-way leaves no half-written file under that name. Whatever is
// left beside it (SQLite's journal, WAL and shared memory) goes with it.
class StagedFile {
public:
    // Fails, with a sentence for `use`, when the folder cannot take a file.
    StagedFile(std::string finalPath, FileUse use);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    const std::string& Path() const { return path_; }
    const std::string& FinalPath() const { return finalPath_; }

    // Appends bytes (the file stays open until Commit or CloseForWriting).
    void Append(const char* data, std::size_t size);
    // Flushes what Append wrote to disk and closes it, before another
    // program (SQLite) opens the file.
    void CloseForWriting();
    // Gives it the owner and mode of the file it is to replace, as far as
    // this user may; without one, the owner of its folder (a restore run by
    // root makes a file the service's user can open) and mode 0600.
    void TakeOwnerAndModeOfFinal();
    // Flushes it to disk and renames it to the final name. Without `replace`
    // an existing file of that name is an error and stays as it was.
    void Commit(bool replace);

private:
    void Fail(int error) const;

    std::string finalPath_;
    FileUse use_;
    std::string path_;
    int fd_ = -1;
    bool committed_ = false;
};

// The folder a path names a file in ("." for a bare name).
std::string FolderOf(const std::string& path);
// Flushes the folder of `path`, so a rename in it survives a crash.
void SyncFolderOf(const std::string& path, FileUse use);

}  // namespace admin
