#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace support {
namespace {

using Clock = std::chrono::steady_clock;

// Every child runs in a process group of its own. In the test's group, a
// child the test has paused (SIGSTOP) would be sent SIGHUP, and end, by the
// kernel as soon as that group became orphaned: when the process that started
// the test exits first, as a script's launcher may.
//
// An interrupted test would then leave its children running, so SIGINT,
// SIGTERM and SIGHUP are passed on to the live ones before the test ends.
constexpr std::size_t kMaxTracked = 256;
std::atomic<pid_t> liveChildren[kMaxTracked];

void PassOnToChildren(int signal) {
    for (auto& slot : liveChildren)
        if (const pid_t pid = slot.load(); pid > 0) {
            ::kill(pid, SIGCONT);
            ::kill(pid, SIGTERM);
        }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void PassSignalsOn() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction current {};
            // A handler or an ignored signal the test chose stays as it is.
            if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
                ::signal(signal, PassOnToChildren);
        }
    });
}

void Track(pid_t pid) {
    PassSignalsOn();
    for (auto& slot : liveChildren) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid)) return;
    }
}

void Untrack(pid_t pid) {
    for (auto& slot : liveChildren) {
        pid_t mine = pid;
        if (slot.compare_exchange_strong(mine, 0)) return;
    }
}

std::chrono::milliseconds Left(Clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
}

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

pid_t Spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
            const std::vector<std::string>& extraEnv, const ErrorOutput& errors, int* stdoutFd) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    const std::string prog = program.string();
    std::vector<char*> argv{const_cast<char*>(prog.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (errors.kind == ErrorOutput::Kind::File)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    else if (errors.kind == ErrorOutput::Kind::WithOutput)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, prog.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        throw std::runtime_error("cannot start " + prog);
    }
    *stdoutFd = pipeFds[0];
    return pid;
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& extraEnv, ErrorOutput errors) {
    pid_ = Spawn(program, args, extraEnv, errors, &stdoutFd_);
    Track(pid_);
}

ChildProcess::~ChildProcess() {
    if (Running()) Resume();
    if (Running()) Stop(SIGTERM, std::chrono::seconds(5));
    if (Running()) Stop(SIGKILL, std::chrono::seconds(5));
    Untrack(pid_);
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
        const auto left = Left(deadline);
        if (left.count() <= 0 || stdoutFd_ < 0) return std::nullopt;
        pollfd p{stdoutFd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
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

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!exited_) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            Ended(status);
            break;
        }
        if (r < 0 && errno == ECHILD) {
            // Collected elsewhere: never signal that pid again.
            exited_ = true;
            Untrack(pid_);
            break;
        }
        if ((r < 0 && errno != EINTR) || Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return exitCode_;
}

bool ChildProcess::Running() {
    if (exited_ || pid_ <= 0) return false;
    Wait(std::chrono::milliseconds(0));
    return !exited_;
}

int ChildProcess::Stop(int signal, std::chrono::milliseconds grace) {
    if (!Running()) return exitCode_;
    kill(pid_, signal);
    return Wait(grace);
}

void ChildProcess::Pause() {
    if (!Running()) return;
    kill(pid_, SIGSTOP);
    // Returns once it has stopped, so nothing more is served. If it ended
    // instead, this wait collects the exit: keep it, or the pid (free for
    // another process by now) would later be signalled as if it were ours.
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &status, WUNTRACED);
    } while (r < 0 && errno == EINTR);
    if (r == pid_ && !WIFSTOPPED(status)) Ended(status);
}

void ChildProcess::Ended(int status) {
    exited_ = true;
    Untrack(pid_);  // collected: its pid may go to another process
    exitCode_ = ExitCode(status);
    endSignal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

std::string ChildProcess::Ending() const {
    if (!exited_) return {};
    return endSignal_ ? "signal " + std::to_string(endSignal_) : "exit " + std::to_string(exitCode_);
}

void ChildProcess::Resume() {
    if (pid_ > 0 && !exited_) kill(pid_, SIGCONT);
}

RunResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& extraEnv, std::chrono::seconds timeout) {
    ChildProcess child(program, args, extraEnv, ErrorOutput::WithOutput());
    RunResult result;
    const auto deadline = Clock::now() + timeout;
    while (auto line = child.ReadLine(Left(deadline))) {
        result.output += *line;
        result.output += '\n';
    }
    result.exitCode = child.Wait(Left(deadline) + std::chrono::seconds(1));
    if (child.Running()) throw std::runtime_error(program.string() + " ran past its time");
    return result;
}

}  // namespace support
