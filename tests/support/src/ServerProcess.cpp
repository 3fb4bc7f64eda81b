#include "support/ServerProcess.h"

#include <signal.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/TempDir.h"

namespace support {
namespace {
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

ServerProcess::ServerProcess(const std::filesystem::path& sqliteDatabase,
                             const std::vector<std::string>& extraArgs)
    : logFile_(sqliteDatabase.parent_path() /
               ("server-" + std::to_string(::getpid()) + "-" + RandomSecret(6) + ".log")) {
    std::vector<std::string> args{"--listen", host_, "--port", "0", "--db-engine", "sqlite",
                                  "--db-path", sqliteDatabase.string()};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    process_ = std::make_unique<ChildProcess>(BinPath("rec-server"), args,
                                              std::vector<std::string>{}, logFile_);
    const std::string prefix = "listening on ";
    while (auto line = process_->ReadLine(std::chrono::seconds(20))) {
        if (line->rfind(prefix, 0) == 0) {
            const auto colon = line->rfind(':');
            port_ = std::stoi(line->substr(colon + 1));
            return;
        }
    }
    throw std::runtime_error("rec-server did not report its port; its log: " + ReadAll(logFile_));
}

ServerProcess::~ServerProcess() {
    if (process_ && process_->Running()) process_->Stop(SIGTERM);
}

}  // namespace support
