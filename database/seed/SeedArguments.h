#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Exceptions.h"
#include "sql/ConnectionSettings.h"

namespace seed {

// What one run of rec-seed was asked to do.
struct SeedArguments {
    sql::ConnectionSettings database;  // --db-* (or the older --engine, --path), REC_DB_*, the settings file
    std::string passwordFile, passwordEnv, today, adminFile;
    std::vector<std::string> serverUsers, desktopUsers;
    bool usersOnly = false;
    bool upgrade = false;
    std::size_t accounts = 20'000;
    std::uint64_t seed = 1;
    bool force = false;
    bool help = false;
    bool version = false;
};

// A command line rec-seed cannot run; the message is for the user.
class EUsage : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// `args` without the program's name. Throws EUsage, or rtl::EDatabaseError
// for a database setting it cannot use.
SeedArguments ParseSeedArguments(const std::vector<std::string>& args);

std::string SeedUsage();

}  // namespace seed
