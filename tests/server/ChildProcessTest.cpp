// The harness's child processes: one that a test has paused must outlive the
// exit of whatever started the test. In the test's own process group it
// would not: that exit leaves the group orphaned with a stopped member, and
// the kernel ends the member with SIGHUP (a paused server then "crashes").
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/ChildProcess.h"

namespace {

using namespace std::chrono_literals;

// In a forked "test" process: pauses a child, tells `paused`, waits for its
// own parent to exit, then gives how the child fared.
std::string PauseAChildAndOutliveTheLauncher(int paused) {
    const pid_t launcher = getppid();
    support::ChildProcess child("/bin/sleep", {"30"});
    child.Pause();
    [[maybe_unused]] auto n = write(paused, "p", 1);
    close(paused);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (getppid() == launcher && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(200ms);  // room for the kernel's signal
    return child.Running() ? "running" : "ended, " + child.Ending();
}

TEST(ChildProcess, APausedChildOutlivesTheExitOfTheProcessThatStartedTheTest) {
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    const pid_t launcher = fork();
    ASSERT_GE(launcher, 0);
    if (launcher == 0) {
        // A launcher in a group of its own, as a shell starts a job; the
        // "test" in another, its child. The launcher exits once the test
        // has paused its child.
        setpgid(0, 0);
        int paused[2];
        if (pipe2(paused, O_CLOEXEC) != 0) _exit(2);
        if (fork() == 0) {
            setpgid(0, 0);
            close(paused[0]);
            close(report[0]);
            const std::string verdict = PauseAChildAndOutliveTheLauncher(paused[1]);
            [[maybe_unused]] auto n = write(report[1], verdict.data(), verdict.size());
            _exit(0);
        }
        close(paused[1]);
        char c = 0;
        [[maybe_unused]] auto n = read(paused[0], &c, 1);
        _exit(0);
    }
    close(report[1]);
    waitpid(launcher, nullptr, 0);
    std::string verdict;
    pollfd p{report[0], POLLIN, 0};
    while (poll(&p, 1, 20'000) > 0) {
        char buffer[64];
        const ssize_t n = read(report[0], buffer, sizeof buffer);
        if (n <= 0) break;
        verdict.append(buffer, static_cast<std::size_t>(n));
    }
    close(report[0]);
    EXPECT_EQ(verdict, "running");
}

}  // namespace
