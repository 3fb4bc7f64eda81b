#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace support {

// A program run as a child process with its standard output piped to us.
// The destructor stops it (SIGTERM, then SIGKILL after a grace period).
class ChildProcess {
public:
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& extraEnv = {},
                 const std::filesystem::path& stderrFile = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int Pid() const { return pid_; }
    // Next line of standard output, or nothing at end of output or time-out.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    // Sends `signal` and waits for the exit; returns the exit status as
    // waitpid reports it, or -1 when it did not end in time.
    int Stop(int signal, std::chrono::milliseconds grace = std::chrono::seconds(10));
    bool Running();
    // Waits for the exit; the exit code, or -1 when killed by a signal or
    // still running after `timeout`.
    int Wait(std::chrono::milliseconds timeout);

private:
    int pid_ = -1;
    int stdoutFd_ = -1;
    std::string buffered_;
    bool exited_ = false;
};

// Runs a program to its end; returns its exit code and what it printed on
// standard output. Throws when it cannot be started or runs past `timeout`.
struct RunResult {
    int exitCode = -1;
    std::string output;
};
RunResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     std::chrono::seconds timeout = std::chrono::seconds(120));

}  // namespace support
