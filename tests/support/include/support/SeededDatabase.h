#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace support {

// A demo SQLite database made by the seeding tool in a temporary folder, with
// a password made up for its operators.
class SeededDatabase {
public:
    explicit SeededDatabase(const std::vector<std::string>& extraSeedArgs = {});
    const std::filesystem::path& Path() const { return dbPath_; }
    const std::string& Password() const { return password_; }
    const std::filesystem::path& PasswordFile() const { return passwordFile_; }
    const std::filesystem::path& Folder() const { return dir_.Path(); }
    // What the seeding tool printed (the operators it created).
    const std::string& SeedReport() const { return report_; }

private:
    TempDir dir_;
    std::filesystem::path dbPath_;
    std::filesystem::path passwordFile_;
    std::string password_;
    std::string report_;
};

}  // namespace support
