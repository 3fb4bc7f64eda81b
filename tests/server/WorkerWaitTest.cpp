// Workers wait for events without a time-out. A connection closed while
// most of them sit idle must still be freed: the idle ones are woken to
// move past it rather than holding it until their next event.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "Server.h"
#include "ServerModules.h"
#include "ServerFixture.h"

namespace servertest {
namespace {

TEST(WorkerWait, ConnectionsClosedWhileWorkersIdleAreFreed) {
    std::string skip;
    const TestDatabase& db = SharedDatabase(skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    EnsureQtApp();
    srv::ServerSettings settings;
    settings.workers = 4;
    settings.database = db.settings;
    srv::Server server(settings, srv::ServerModules(settings));
    server.Start();
    // Rounds apart in time, so that each close finds the other workers asleep.
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 8; ++i) {
            const int fd = RawConnectPlain(server.Port());
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((server.ConnectionCount() > 0 || server.RetiredCount() > 0) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(server.ConnectionCount(), 0u);
    EXPECT_EQ(server.RetiredCount(), 0u) << "closed connections still held by idle workers";
    server.Stop();
    server.Wait();
}

}  // namespace
}  // namespace servertest
