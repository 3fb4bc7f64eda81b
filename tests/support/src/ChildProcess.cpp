#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace support {
namespace {

using Clock = std::chrono::steady_clock;

int Spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
          const std::vector<std::string>& extraEnv, const std::filesystem::path& stderrFile,
          int* stdoutFd) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        if (!stderrFile.empty()) {
            const int err = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0) dup2(err, STDERR_FILENO);
        }
        for (const auto& kv : extraEnv) putenv(const_cast<char*>(kv.c_str()));
        std::vector<char*> argv;
        std::string prog = program.string();
        argv.push_back(prog.data());
        std::vector<std::string> copies(args);
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execve(prog.c_str(), argv.data(), environ);
        _exit(127);
    }
    close(pipeFds[1]);
    *stdoutFd = pipeFds[0];
    return pid;
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& args,
                           const std::vector<std::string>& extraEnv,
                           const std::filesystem::path& stderrFile) {
    pid_ = Spawn(program, args, extraEnv, stderrFile, &stdoutFd_);
}

ChildProcess::~ChildProcess() {
    if (Running()) Stop(SIGTERM, std::chrono::seconds(5));
    if (Running()) Stop(SIGKILL, std::chrono::seconds(5));
    if (stdoutFd_ >= 0) close(stdoutFd_);
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto nl = buffered_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || stdoutFd_ < 0) return std::nullopt;
        pollfd p{stdoutFd_, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready <= 0) continue;
        char chunk[4096];
        const ssize_t n = read(stdoutFd_, chunk, sizeof chunk);
        if (n <= 0) {
            close(stdoutFd_);
            stdoutFd_ = -1;
            if (buffered_.empty()) return std::nullopt;
            std::string rest;
            rest.swap(buffered_);
            return rest;
        }
        buffered_.append(chunk, static_cast<std::size_t>(n));
    }
}

bool ChildProcess::Running() {
    if (exited_ || pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return false;
    }
    return true;
}

int ChildProcess::Stop(int signal, std::chrono::milliseconds grace) {
    if (exited_) return 0;
    kill(pid_, signal);
    const auto deadline = Clock::now() + grace;
    while (Clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!exited_) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exited_ = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (r < 0 && errno != EINTR) return -1;
        if (Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

RunResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     std::chrono::seconds timeout) {
    ChildProcess child(program, args);
    RunResult result;
    const auto deadline = Clock::now() + timeout;
    while (auto line = child.ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(
               deadline - Clock::now()))) {
        result.output += *line;
        result.output += '\n';
    }
    result.exitCode = child.Wait(std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - Clock::now() + std::chrono::seconds(1)));
    if (child.Running()) throw std::runtime_error(program.string() + " ran past its time");
    return result;
}

}  // namespace support
