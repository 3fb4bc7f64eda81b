#include "support/SeededDatabase.h"

#include <stdexcept>

#include "support/ChildProcess.h"

namespace support {

SeededDatabase::SeededDatabase(const std::vector<std::string>& extraSeedArgs)
    : dbPath_(dir_ / "demo.db"), passwordFile_(dir_ / "operator-password"),
      password_(RandomSecret()) {
    WriteFile(passwordFile_, password_, true);
    std::vector<std::string> args{"--engine", "sqlite", "--path", dbPath_.string(),
                                  "--password-file", passwordFile_.string()};
    args.insert(args.end(), extraSeedArgs.begin(), extraSeedArgs.end());
    const RunResult seeded = RunProgram(BinPath("rec-seed"), args);
    if (seeded.exitCode != 0)
        throw std::runtime_error("rec-seed failed (" + std::to_string(seeded.exitCode) +
                                 "): " + seeded.output);
    report_ = seeded.output;
}

}  // namespace support
