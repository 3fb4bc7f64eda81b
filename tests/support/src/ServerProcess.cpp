/*
 * Runs rec-server as a child process for tests and finds out which port it listens on. Both
 * constructors end in Start, which returns only after the server has announced its port and
 * otherwise throws with the log's text. The server's error output goes to logFile_, which Log
 * reads back. Destruction goes through Terminate, which tries SIGTERM before SIGKILL.
 */
#include "support/ServerProcess.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/TempDir.h"

namespace support {

// A file that cannot be opened yields an empty string, not an error.
std::string ReadTextFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Process id and random suffix keep apart the logs of several servers started on databases in the
// same directory.
ServerProcess::ServerProcess(const std::filesystem::path& sqliteDatabase,
                             const std::vector<std::string>& extraArgs)
    : logFile_(sqliteDatabase.parent_path() /
               ("server-" + std::to_string(::getpid()) + "-" + RandomSecret(6) + ".log")) {
    std::vector<std::string> args{"--db-engine", "sqlite", "--db-path", sqliteDatabase.string()};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    Start(args, {});
}

ServerProcess::ServerProcess(const std::vector<std::string>& extraArgs, const std::vector<std::string>& env,
                             std::filesystem::path logFile)
    : logFile_(std::move(logFile)) {
    Start(extraArgs, env);
}

void ServerProcess::Start(const std::vector<std::string>& extraArgs, const std::vector<std::string>& env) {
    std::vector<std::string> args{"--listen", host_, "--port", "0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    process_ = std::make_unique<ChildProcess>(BinPath("rec-server"), args, env, ErrorOutput::ToFile(logFile_));
    const std::string prefix = "listening on ";
    // Lines before the announcement are skipped, and each read gets its own 30 seconds.
    while (auto line = process_->ReadLine(std::chrono::seconds(30))) {
        if (line->rfind(prefix, 0) == 0) {
            // Taking the last colon copes with addresses that contain colons: "listening on
            // [::1]:8080" gives 8080.
            port_ = std::stoi(line->substr(line->rfind(':') + 1));
            return;
        }
    }
    throw std::runtime_error("rec-server did not report its port; its log: " + Log());
}

ServerProcess::~ServerProcess() { Terminate(); }

std::string ServerProcess::Log() const { return ReadTextFile(logFile_); }

int ServerProcess::Terminate() {
    if (!process_->Running()) return process_->Wait(std::chrono::milliseconds(0));
    // A paused process could not act on SIGTERM and would use up the whole wait.
    process_->Resume();
    const int code = process_->Stop(SIGTERM, std::chrono::seconds(20));
    // Still running after 20 seconds: -1 tells the caller that the exit was forced.
    if (process_->Running()) {
        Kill();
        return -1;
    }
    return code;
}

void ServerProcess::Kill() { process_->Stop(SIGKILL, std::chrono::seconds(10)); }
bool ServerProcess::Running() { return process_->Running(); }
void ServerProcess::Pause() { process_->Pause(); }
void ServerProcess::Resume() { process_->Resume(); }

}  // namespace support
