#pragma once
#include <ctime>
#include <string>
#include <vector>

namespace admin {

// Copies of one database kept in one folder, named by the database and the
// time they were taken: STEM-AAAAMMDD-HHMMSS.SUFFIX, so that name order is
// time order. Only files of that form are ever removed.
class DatedBackups {
public:
    // `database` is the database's path or alias (its stem names the
    // copies); `suffix` the engine's ending (".db", ".fbk").
    DatedBackups(std::string folder, const std::string& database, std::string suffix);

    // Creates the folder (0700) when it is missing.
    void MakeFolder() const;
    // The name for a copy taken at `when` (local time).
    std::string PathFor(std::time_t when) const;
    // Removes all but the `keep` newest copies; returns the ones removed.
    std::vector<std::string> KeepNewest(int keep) const;

private:
    std::vector<std::string> Existing() const;  // sorted, oldest first

    std::string folder_, stem_, suffix_;
};

}  // namespace admin
