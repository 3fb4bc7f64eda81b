// Where the server's settings come from, and the session tokens it issues.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ServerFixture.h"
#include "ServerSettings.h"
#include "rtl/Exceptions.h"

namespace {

// Sets environment variables for one test and restores them after.
class ScopedEnv {
public:
    // The old value is copied into a string before setenv, which may invalidate the pointer getenv
    // returned. An unset variable is kept as nullopt, so it is unset again afterwards instead of
    // being left empty.
    void Set(const char* name, const std::string& value) {
        const char* old = getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        // Newest first, so a name set twice ends at its original value: with "a" at the start,
        // then Set "b" and Set "c", this restores "b" and then "a".
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }

private:
    // One entry for each Set call, in call order, with the value the variable had just before.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ServerSettings, CommandLineBeatsEnvironmentBeatsFile) {
    servertest::EnsureQtApp();
    char dir[] = "/tmp/rec-server-settings.XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string file = std::string(dir) + "/server.ini";
    // The temporary stream closes at the end of the statement, so the parser reads a complete
    // file. workers is given here and in the environment, and port here and on the command line,
    // to make the sources compete.
    std::ofstream(file) << "[server]\nport=7001\nworkers=3\nread-timeout-ms=1500\nlisten=0.0.0.0\n";
    ScopedEnv env;
    env.Set("REC_DB_PATH", std::string(dir) + "/x.db");
    env.Set("REC_SERVER_SETTINGS", file);
    env.Set("REC_SERVER_WORKERS", "5");
    // Zero is a real value here: it has to count as set, not as missing.
    env.Set("REC_SERVER_LINGER_MS", "0");

    srv::ServerSettings s = srv::ParseServerSettings({"--port", "7002", "--linger-max-ms", "20"});
    EXPECT_EQ(s.port, 7002);               // command line
    EXPECT_EQ(s.lingerMaxMs, 20);          // command line
    EXPECT_EQ(s.workers, 5);               // environment over the file
    EXPECT_EQ(s.lingerMs, 0);              // environment: 0 turns the linger off
    EXPECT_EQ(s.readTimeoutMs, 1500);      // file
    EXPECT_EQ(s.listenHost, "0.0.0.0");    // file
    EXPECT_EQ(s.writeTimeoutMs, 30'000);   // default
    EXPECT_EQ(s.database.path.toStdString(), std::string(dir) + "/x.db");

    // Covers the --name=value form and the settings file named by option. REC_SERVER_WORKERS and
    // REC_DB_PATH are still set, so both expectations also show the command line winning over
    // them.
    s = srv::ParseServerSettings({"--settings=" + file, "--db-path", "/tmp/outro.db", "--workers=2"});
    EXPECT_EQ(s.workers, 2);
    EXPECT_EQ(s.database.path.toStdString(), "/tmp/outro.db");
    std::filesystem::remove_all(dir);
}

TEST(ServerSettings, BadOptionsAndValuesAreRefusedClearly) {
    servertest::EnsureQtApp();
    ScopedEnv env;
    // With a path given, no refusal below can be put down to a missing database path.
    env.Set("REC_DB_PATH", "/tmp/x.db");
    // Each case is a whole command line that must be refused for its own fault: a value out of
    // range or not a number, an unknown option, an option without its value, a stray word, a
    // missing file. The pairs test limits between options: a linger of 10 does not fit a maximum
    // of 5, and a touch interval must be shorter than the lifetime, so 60 against 60 is refused.
    const std::vector<std::vector<std::string>> cases = {
        {"--port", "70000"}, {"--workers", "0"}, {"--workers", "dois"}, {"--nao-existe", "1"},
        {"--port"},          {"solto"},          {"--read-timeout-ms", "-5"},
        {"--settings", "/tmp/nao-existe-mesmo.ini"},
        {"--linger-ms", "101"},  {"--linger-ms", "-1"}, {"--linger-max-ms", "0"},
        {"--linger-ms", "10", "--linger-max-ms", "5"},
        {"--session-touch-s", "-1"}, {"--session-touch-s", "3601"},
        {"--session-ttl-s", "60", "--session-touch-s", "60"},
    };
    for (const auto& args : cases) EXPECT_THROW(srv::ParseServerSettings(args), rtl::Exception) << args[0];
    EXPECT_THROW(srv::ParseServerSettings({"--help"}), srv::HelpRequested);
    // Not even a password file option takes the secret itself.
    EXPECT_THROW(srv::ParseServerSettings({"--db-password", "x"}), rtl::Exception);
}

// Without --workers, one worker per CPU the process may run on: a server
// placed on two CPUs gets two, whatever the machine has.
TEST(ServerSettings, WorkersFollowTheCpusTheProcessMayUse) {
    servertest::EnsureQtApp();
    ScopedEnv env;
    env.Set("REC_DB_PATH", "/tmp/x.db");
    // The mask the test started with, kept both to compare against and to put back.
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(srv::ParseServerSettings({}).workers, CPU_COUNT(&all));
    std::vector<int> mine;
    // Picks from the CPUs the process already has, since CPU 0 may not be among them. If 4 to 7
    // are allowed, mine is {4, 5}, and the loop below tries {4} and then {4, 5}. With a single CPU
    // it runs once.
    for (int c = 0; c < CPU_SETSIZE && mine.size() < 2; ++c)
        if (CPU_ISSET(c, &all)) mine.push_back(c);
    for (std::size_t n = 1; n <= mine.size(); ++n) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t i = 0; i < n; ++i) CPU_SET(mine[i], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        const int workers = srv::ParseServerSettings({}).workers;
        const int asked = srv::ParseServerSettings({"--workers", "7"}).workers;
        // The full mask comes back before anything is checked, so a failed expectation does not
        // leave later tests confined to fewer CPUs.
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
        EXPECT_EQ(workers, static_cast<int>(n));
        EXPECT_EQ(asked, 7) << "an explicit count stands";
    }
}

}  // namespace
