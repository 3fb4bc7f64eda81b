#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace support {

// Where a child's standard error goes.
struct ErrorOutput {
    enum class Kind { Inherit, File, WithOutput } kind = Kind::Inherit;
    std::filesystem::path file;
    static ErrorOutput Inherit() { return {}; }
    static ErrorOutput ToFile(std::filesystem::path path) { return {Kind::File, std::move(path)}; }
    static ErrorOutput WithOutput() { return {Kind::WithOutput, {}}; }
};

// A program run as a child process with its standard output piped to us and
// `extraEnv` ("NAME=value") added to our environment. The destructor stops it
// (SIGTERM, then SIGKILL after a grace period). It runs in a process group of
// its own, so that a pause survives the exit of whatever started the test;
// SIGINT, SIGTERM and SIGHUP sent to the test are passed on to it.
class ChildProcess {
public:
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& extraEnv = {}, ErrorOutput errors = ErrorOutput::Inherit());
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int Pid() const { return pid_; }
    // Next line of standard output, or nothing at end of output or time-out.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    // Sends `signal` and waits for the exit; returns the exit code, or -1
    // when it ended by a signal or did not end within `grace`.
    int Stop(int signal, std::chrono::milliseconds grace = std::chrono::seconds(10));
    bool Running();
    // Waits for the exit; the exit code, or -1 when it ended by a signal or
    // is still running after `timeout`.
    int Wait(std::chrono::milliseconds timeout);
    // Stops the process (SIGSTOP) and returns once it has stopped; Resume
    // lets it go on.
    void Pause();
    void Resume();
    // How it ended, as seen so far ("exit 0", "signal 11"); empty while running.
    std::string Ending() const;

private:
    void Ended(int status);  // keeps how a collected exit went

    int pid_ = -1;
    int stdoutFd_ = -1;
    std::string buffered_;
    bool exited_ = false;
    int exitCode_ = -1;
    int endSignal_ = 0;  // the signal that ended it, when one did
};

// Runs a program to its end; returns its exit code and what it printed on
// standard output (and standard error). Throws when it cannot be started or
// runs past `timeout`.
struct RunResult {
    int exitCode = -1;
    std::string output;
};
RunResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& extraEnv = {},
                     std::chrono::seconds timeout = std::chrono::seconds(300));

}  // namespace support
