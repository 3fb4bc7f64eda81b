/*
 * Creates an SQLite database for tests by running the rec-seed program with a random password,
 * then reads the program's output to learn which operators it made. The constructor does the whole
 * job, and ReadOperators works on the report it has just stored. Either step throws on failure, so
 * a finished object has a full-access operator and a restricted one.
 */
#include "support/SeededDatabase.h"

#include <regex>
#include <sstream>
#include <stdexcept>

#include "support/ChildProcess.h"

namespace support {

// dbPath_ and passwordFile_ are built from dir_, so dir_ must be declared ahead of them in the
// class.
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
    ReadOperators();
}

// The seeding tool lists its operators as
//   "  CODE (Name): empresas 01 02[; sem acesso a 03 04]".
void SeededDatabase::ReadOperators() {
    // With "  ANA (Ana Lima): empresas 01 02; sem acesso a 03 04" group 1 is "ANA" and group 2 is
    // "03", as the digits stop at the space.
    static const std::regex line(R"(^  (\S+) \(.*\): empresas[^;]*(?:; sem acesso a (\d+))?)");
    std::istringstream lines(report_);
    for (std::string text; std::getline(lines, text);) {
        std::smatch m;
        if (!std::regex_search(text, m, line)) continue;
        if (!m[2].matched) {
            if (fullAccessOperator_.empty()) fullAccessOperator_ = m[1];
        } else if (restrictedOperator_.empty()) {
            restrictedOperator_ = m[1];
            forbiddenCompany_ = m[2];
        }
    }
    if (fullAccessOperator_.empty() || restrictedOperator_.empty())
        throw std::runtime_error("rec-seed listed no operators as expected: " + report_);
}

}  // namespace support
