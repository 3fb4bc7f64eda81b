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
    // An operator who may work for every company.
    const std::string& FullAccessOperator() const { return fullAccessOperator_; }
    // An operator without access to some company, and one such company.
    const std::string& RestrictedOperator() const { return restrictedOperator_; }
    const std::string& ForbiddenCompany() const { return forbiddenCompany_; }

private:
    void ReadOperators();

    TempDir dir_;
    std::filesystem::path dbPath_;
    std::filesystem::path passwordFile_;
    std::string password_;
    std::string report_;
    std::string fullAccessOperator_;
    std::string restrictedOperator_;
    std::string forbiddenCompany_;
};

}  // namespace support
