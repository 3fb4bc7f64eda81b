// The server as a system service: what the service manager hears (ready,
// reloading, stopping, and the watchdog from the event loop itself),
// SIGHUP, the exit codes of refusals, journal priorities, the certificate's
// end, a clean stop, and the version and bad options of every program.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include "ReceivablesSchema.h"
#include "ServerSuite.h"
#include "net/Message.h"
#include "net/Protocol.h"
#include "net/Tls.h"
#include "rtl/Exceptions.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/SeededDatabase.h"
#include "support/SelfSignedCertificate.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace servertest {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using Clock = std::chrono::steady_clock;

// Where sd_notify sends, as the service manager's socket would be.
class NotifySocket {
public:
    // A datagram socket keeps each notification whole, so one recv gives one message.
    // Close-on-exec keeps the descriptor out of the programs the tests start. bind creates the
    // path, which must not exist yet, and the destructor removes it again.
    explicit NotifySocket(fs::path path) : path_(std::move(path)) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The structure starts zeroed and the copy stops one byte short of the field, so the path
        // stays null-terminated.
        std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            throw std::runtime_error("cannot bind " + path_.string());
    }
    ~NotifySocket() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    // One entry for the server's environment. The socket has to be bound before that server
    // starts: a datagram sent to a path nobody has bound is lost, and with it the first READY=1.
    std::string Env() const { return "NOTIFY_SOCKET=" + path_.string(); }
    // The messages that arrive within `window`.
    std::vector<std::string> During(std::chrono::milliseconds window) {
        // Each wait gets only what is left of the window, so the call lasts about `window` however
        // many messages come. Messages already queued on the socket when it is called are returned
        // too.
        std::vector<std::string> got;
        const auto end = Clock::now() + window;
        while (Clock::now() < end) {
            if (auto m = Next(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now())))
                got.push_back(*m);
        }
        return got;
    }
    // Whether a message holding `wanted` arrives within `timeout`.
    bool Hears(const std::string& wanted, std::chrono::milliseconds timeout) {
        // Messages read on the way that do not hold `wanted` are dropped, and so is the one that
        // matches. A test must therefore ask in the order the server sends: once STOPPING=1 has
        // been heard, an earlier READY=1 can no longer be found.
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            auto m = Next(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
            if (m && m->find(wanted) != std::string::npos) return true;
        }
        return false;
    }

private:
    std::optional<std::string> Next(std::chrono::milliseconds timeout) {
        // The timeout split into whole seconds and microseconds: 1500 ms gives 1 s and 500 * 1000
        // = 500000 us.
        timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
        // A zero SO_RCVTIMEO means wait forever, not return at once. The last fraction of a
        // millisecond of a window is cast to 0 ms, which without this line would hang the test; it
        // waits 1 ms instead.
        if (tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1000;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // Timeout, error and an empty datagram all come back as nothing; the callers' loops go by
        // the clock, so they simply try again until their time is up.
        if (n <= 0) return std::nullopt;
        return std::string(buffer, static_cast<std::size_t>(n));
    }

    fs::path path_;
    int fd_ = -1;
};

// Counts messages, not occurrences: one that holds `wanted` twice counts once.
std::size_t Holding(const std::vector<std::string>& messages, const std::string& wanted) {
    return static_cast<std::size_t>(std::count_if(messages.begin(), messages.end(), [&](const std::string& m) {
        return m.find(wanted) != std::string::npos;
    }));
}

std::size_t Occurrences(const std::string& text, const std::string& wanted) {
    std::size_t n = 0;
    // The search resumes one character after the last match, so overlapping matches count: "aa" is
    // found twice in "aaa".
    for (std::size_t at = text.find(wanted); at != std::string::npos; at = text.find(wanted, at + 1)) ++n;
    return n;
}

// True once the server's log holds `wanted`, looked at for at most 10 s.
bool LogGets(support::ServerProcess& s, const std::string& wanted, std::size_t times = 1) {
    // A hundred looks, 100 ms apart. The whole log is counted from its start each time, so to wait
    // for a repeated message a caller takes the count before acting and asks for one more.
    for (int i = 0; i < 100; ++i) {
        if (Occurrences(s.Log(), wanted) >= times) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Most tests here start a server of their own on a freshly seeded database, since they signal it,
// stop it or damage its files. The suite's shared server is used where a test only asks it
// something.
class Service : public ServerSuite {
protected:
    // Environment that points a server at a private SQLite file. `db` must outlive the server
    // started with it.
    std::vector<std::string> On(const support::SeededDatabase& db) const {
        return {"REC_DB_ENGINE=sqlite", "REC_DB_PATH=" + db.Path().string()};
    }
    // A member of the fixture, so it is destroyed after the locals of the test body: servers
    // logging into it and sockets bound in it are gone by then.
    support::TempDir dir_;
};

// One server is taken through its whole life in order: ready, fed watchdog, stuck loop, loop
// turning again, reload, stop. Each step reads the same notification queue, so the steps cannot be
// reordered freely.
TEST_F(Service, TheManagerHearsReadyReloadingStoppingAndAWatchdogThatStopsWithTheLoop) {
    support::SeededDatabase db({"--accounts", "300", "--seed", "7"});
    NotifySocket notify(dir_ / "notify");
    std::vector<std::string> env = On(db);
    // WATCHDOG_USEC is in microseconds: 300 ms, so a tick every 150 ms and about ten in the 1500
    // ms window below, of which three are enough on a slow machine. The busy timeout of 2500 ms
    // outlasts the 400 ms pause and the 1200 ms window, 1600 ms together, in which silence is
    // expected.
    env.insert(env.end(), {notify.Env(), "WATCHDOG_USEC=300000", "REC_DB_BUSY_TIMEOUT_MS=2500"});
    // Every use of a session written, so that a Hello waits on the database.
    support::ServerProcess s(WithSuiteTls(Db(), {"--workers", "1", "--session-touch-s", "0"}), env, dir_ / "server.log");
    ASSERT_TRUE(notify.Hears("READY=1", std::chrono::seconds(10))) << s.Log();
    EXPECT_GE(Holding(notify.During(std::chrono::milliseconds(1500)), "WATCHDOG=1"), 3u)
        << "one every half of the watchdog's interval";

    // The only worker held by a call that waits on the database: no tick
    // is taken, so nothing says the loop is alive.
    const net::Session session = net::Login("127.0.0.1", s.Port(), "admin", db.Password());
    sql::ConnectionSettings file;
    file.path = QString::fromStdString(db.Path().string());
    sql::Connection holder(file, QStringLiteral("watchdog-holder"));
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without writing anything, and holds it
    // until the ROLLBACK.
    holder.Execute("BEGIN IMMEDIATE", {});
    // Open blocks while the database is locked, so it runs on a thread of its own and leaves this
    // one free to listen for the watchdog.
    auto held = std::async(std::launch::async, [&] {
        // The Hello's session refresh waits for the write lock.
        net::TNetConnection c(nullptr, QStringLiteral("netTeste"));
        c.SetServerName("REC22000.rdmRenegociacao");
        c.SetSession(session);
        c.SetHost("127.0.0.1:" + std::to_string(s.Port()));
        c.Open();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(Holding(notify.During(std::chrono::milliseconds(1200)), "WATCHDOG=1"), 0u)
        << "the watchdog is fed while the loop is stuck";
    // Waited for before the ROLLBACK, so Open has to finish while the write lock is still held.
    // get() rethrows whatever Open threw, which would fail the test here.
    held.get();
    holder.Execute("ROLLBACK", {});
    EXPECT_TRUE(notify.Hears("WATCHDOG=1", std::chrono::seconds(2))) << "the watchdog stays hungry after the loop turns";

    // Hears drops the messages it passes over, so the READY=1 accepted second is one sent after
    // RELOADING=1, not one left from the start.
    ASSERT_EQ(::kill(s.Pid(), SIGHUP), 0);
    EXPECT_TRUE(notify.Hears("RELOADING=1", std::chrono::seconds(5)));
    EXPECT_TRUE(notify.Hears("READY=1", std::chrono::seconds(5)));
    EXPECT_EQ(s.Terminate(), 0) << s.Log();
    // Read after the process has ended: a datagram already sent stays queued on the test's socket.
    EXPECT_TRUE(notify.Hears("STOPPING=1", std::chrono::seconds(2)));
}

// One connection opened at the start is used through four SIGHUPs (a good certificate, an
// unreadable one, an expired one, a changed log setting) and must answer after them.
TEST_F(Service, SighupGivesNewConnectionsTheNewCertificateAndDropsNone) {
    support::SeededDatabase db({"--accounts", "300", "--seed", "7"});
    // Writes a certificate and its key under `name` and returns both paths. A negative
    // `validSeconds` makes one that has already ended: -3600 ended an hour ago.
    const auto cert = [&](const std::string& name, long validSeconds) {
        support::WriteSelfSignedCertificate((dir_ / (name + ".pem")).string(), (dir_ / (name + ".key")).string(),
                                            name, validSeconds);
        return std::pair{(dir_ / (name + ".pem")).string(), (dir_ / (name + ".key")).string()};
    };
    const auto first = cert("primeiro", 60L * 86400), second = cert("segundo", 60L * 86400),
               ended = cert("vencido", -3600);
    support::WriteFile(dir_ / "lixo.pem", "não é um certificado\n");
    const fs::path settings = dir_ / "rec-server.ini";
    // Only rewrites the settings file. The running server takes it up at the next SIGHUP, so each
    // use() is followed by a kill and a wait on the log.
    const auto use = [&](const std::string& certFile, const std::string& keyFile, bool logCalls = false) {
        support::WriteFile(settings, "[server]\ntls-cert=" + certFile + "\ntls-key=" + keyFile +
                                         "\nlog-calls=" + (logCalls ? "1" : "0") + "\n");
    };
    use(first.first, first.second);
    support::ServerProcess s({"--settings", settings.string()}, On(db), dir_ / "server.log");
    // With no CA file named in the environment, the pinned fingerprint decides which certificate
    // the client accepts.
    const support::ScopedEnv noCa("REC_NET_TLS_CA_FILE", nullptr);
    // The certificate a new connection meets, by the pin it is accepted with.
    const auto servesWith = [&](const std::string& certFile) {
        // This pin replaces the outer one only until the lambda returns. Just an ENetError counts
        // as a refusal; any exception of another kind leaves the lambda and fails the test instead
        // of passing for "not served".
        const support::ScopedEnv pin("REC_NET_TLS_FINGERPRINT", net::CertificateFingerprint(certFile).c_str());
        try {
            net::Login("127.0.0.1", s.Port(), "admin", db.Password());
            return true;
        } catch (const rtl::ENetError&) {
            return false;
        }
    };
    const support::ScopedEnv pinFirst("REC_NET_TLS_FINGERPRINT", net::CertificateFingerprint(first.first).c_str());
    auto open = Connect(s.Port(), "admin", db.Password());
    Ok(*open, "GetVdBolAs", {"", ""});

    use(second.first, second.second);
    ASSERT_EQ(::kill(s.Pid(), SIGHUP), 0);
    // kill returns before the server has handled the signal. Without this wait the next login
    // could still meet the first certificate.
    ASSERT_TRUE(LogGets(s, "certificado TLS relido de " + second.first)) << s.Log();
    EXPECT_TRUE(servesWith(second.first));
    // The new certificate replaces the old one for new connections; the two are not served side by
    // side.
    EXPECT_FALSE(servesWith(first.first));
    // Still pinned to the first: a connection made again would be refused.
    Ok(*open, "GetVdBolAs", {"", ""});

    for (const auto& [bad, why] : {std::pair{(dir_ / "lixo.pem").string(), std::string("Não foi possível ler")},
                                   std::pair{ended.first, std::string("venceu em")}}) {
        SCOPED_TRACE(bad);
        // The expired certificate comes with its own key, so its date is the one thing wrong with
        // it. The unreadable file is given a valid key, so the blame falls on the certificate.
        use(bad, bad == ended.first ? ended.second : second.second);
        // Both rounds log the same refusal, so the second must not be satisfied by the first one's
        // line: it starts from 1 and waits for 2.
        const std::size_t refusals = Occurrences(s.Log(), "certificado TLS novo recusado");
        ASSERT_EQ(::kill(s.Pid(), SIGHUP), 0);
        ASSERT_TRUE(LogGets(s, "certificado TLS novo recusado", refusals + 1)) << s.Log();
        EXPECT_THAT(s.Log(), HasSubstr(why));
        EXPECT_TRUE(servesWith(second.first)) << "the certificate in use went with a bad one";
    }

    // The certificate stays the same and only log-calls changes. The call that must show up in the
    // log is made on the connection opened before the change, so the setting has to reach
    // connections already open.
    use(second.first, second.second, true);
    ASSERT_EQ(::kill(s.Pid(), SIGHUP), 0);
    ASSERT_TRUE(LogGets(s, "registro de chamadas ligado")) << s.Log();
    Ok(*open, "GetVdBolAs", {"", ""});
    EXPECT_TRUE(LogGets(s, "chamada GetVdBolAs de admin")) << s.Log();
    EXPECT_TRUE(s.Running());
}

// Each refusal has a distinct exit code, so that whoever starts the server can tell them apart: 2
// for bad options or a missing database, 3 for an old schema, 4 for the certificate.
TEST_F(Service, RefusalsToStartEndWithTheirOwnCodeInOneLine) {
    support::SeededDatabase db({"--accounts", "300", "--seed", "7"});
    const std::string ended = (dir_ / "vencido.pem").string(), endedKey = (dir_ / "vencido.key").string();
    support::WriteSelfSignedCertificate(ended, endedKey, "vencido", -60);
    const std::string old = (dir_ / "versao-2.db").string();
    {
        // A database whose schema is older: its version row says so.
        fs::copy_file(db.Path(), old);
        // The connection closes with this block, before a server opens the copy.
        sql::ConnectionSettings s;
        s.path = QString::fromStdString(old);
        sql::Connection c(s, QStringLiteral("make-old"));
        c.Execute("UPDATE VERSAOESQUEMA SET NRVERSAO = 2", {});
    }
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    const std::string file = db.Path().string();
    const Case cases[] = {
        {"an unknown option", {"--db-path", file, "--nao-existe", "1"}, 2, "Use --help"},
        {"a database that is not there", {"--db-path", file + ".nao"}, 2, "não existe"},
        {"an older schema", {"--db-path", old}, 3, "rec-seed --upgrade"},
        {"an expired certificate", {"--db-path", file, "--tls-cert", ended, "--tls-key", endedKey}, 4, "venceu em"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Arguments common to the cases; those of the case follow.
        std::vector<std::string> args{"--port", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const support::RunResult r = support::RunProgram(support::BinPath("rec-server"), args, {}, std::chrono::seconds(60));
        EXPECT_EQ(r.exitCode, c.code) << r.output;
        EXPECT_THAT(r.output, HasSubstr(c.says));
        // Exactly one ERROR: a refusal reported both where it arose and again by its caller would
        // count 2. The next check looks for a backslash followed by an n, which is a line break
        // written out as text.
        EXPECT_EQ(Occurrences(r.output, "ERROR"), 1u) << r.output;
        EXPECT_EQ(Occurrences(r.output, "\\n"), 0u) << "a line broken into literal escapes: " << r.output;
        // A connection touched from another thread as the workers close.
        EXPECT_THAT(r.output, Not(HasSubstr("QSqlDatabase"))) << r.output;
    }
}

TEST_F(Service, ACertificateEndingWithin30DaysIsWarnedAtStartAndByTheDailyTimer) {
    support::SeededDatabase db({"--accounts", "300", "--seed", "7"});
    struct Case {
        const char* what;
        long validSeconds;
        // Zero also turns the checks around: no warning may appear at all.
        std::size_t warnings;  // at least, within the time below
    };
    // Ten days lie inside the 30-day limit, ninety well outside it. The 3 is one warning at the
    // start plus at least two from the timer, which runs each second here during the 3.5 s wait.
    const Case cases[] = {{"ten days left", 10L * 86400, 3}, {"ninety days left", 90L * 86400, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string cert = (dir_ / (std::string(c.what) + ".pem")).string(),
                          key = (dir_ / (std::string(c.what) + ".key")).string();
        support::WriteSelfSignedCertificate(cert, key, "rec-server", c.validSeconds);
        support::ServerProcess s({"--tls-cert", cert, "--tls-key", key, "--certificate-check-s", "1"}, On(db),
                                 dir_ / (std::string(c.what) + ".log"));
        EXPECT_EQ(Occurrences(s.Log(), "WARN O certificado TLS " + cert + " vence em"), c.warnings ? 1u : 0u)
            << "at start: " << s.Log();
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        const std::string log = s.Log();
        if (c.warnings) {
            EXPECT_GE(Occurrences(log, "vence em"), c.warnings) << log;
            // Nine, not ten: some moments have passed since the certificate was made, so slightly
            // less than ten days remain and only whole days are counted.
            EXPECT_THAT(log, HasSubstr("faltam 9 dias"));
        } else {
            EXPECT_EQ(Occurrences(log, "vence em"), 0u) << log;
        }
    }
}

TEST_F(Service, OnTheJournalEachLineCarriesItsPriority) {
    support::SeededDatabase db({"--accounts", "300", "--seed", "7"});
    const fs::path log = dir_ / "journal.log";
    // The file has to exist before the server starts, because its device and inode go into the
    // environment below.
    support::WriteFile(log, "");
    struct stat st {};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    std::vector<std::string> env = On(db);
    // systemd sets JOURNAL_STREAM to the device and inode of the stream it connected to the
    // journal, and a program compares them with its own output. Naming the log file's numbers
    // makes the server take that file for the journal.
    env.push_back("JOURNAL_STREAM=" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino));
    support::ServerProcess s(WithSuiteTls(Db(), {}), env, log);
    EXPECT_THROW(net::Login("127.0.0.1", s.Port(), "admin", "senha-errada"), net::EAuthError);
    ASSERT_TRUE(LogGets(s, "login recusado"));
    // Stopped before the log is read, so the lines checked include those of the shutdown.
    EXPECT_EQ(s.Terminate(), 0);
    std::istringstream lines(s.Log());
    std::size_t seen = 0;
    // The digits are syslog priorities: 3 error, 4 warning, 6 information. For "<4>WARN login
    // recusado" the groups are "4" and "WARN", and the comparison below expects just that pair. A
    // line without a prefix or with an empty message does not match.
    const std::regex journalLine(R"(^<([346])>(INFO|WARN|ERROR) \S.*)");
    for (std::string line; std::getline(lines, line); ++seen) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, journalLine)) << line;
        EXPECT_EQ(m[1], m[2] == "INFO" ? "6" : m[2] == "WARN" ? "4" : "3") << line;
    }
    // Keeps the loop from passing on an empty log.
    EXPECT_GE(seen, 3u);
    EXPECT_THAT(s.Log(), HasSubstr("<4>WARN login recusado"));
}

// Without its WAL beside it, a plain copy of the file holds every commit.
TEST_F(Service, ACleanStopLeavesNoWalBehind) {
    support::SeededDatabase db({"--accounts", "300", "--seed", "7"});
    sql::ConnectionSettings file;
    file.path = QString::fromStdString(db.Path().string());
    std::vector<Key> deleted;
    // The workers and login threads close at once: a few rounds, as any of them may be the last.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        support::ServerProcess s(WithSuiteTls(Db(), {}), On(db), dir_ / ("round-" + std::to_string(round) + ".log"));
        auto c = Connect(s.Port(), "admin", db.Password());
        // Rounds 0 to 3 use companies "01" to "04".
        const std::string company = "0" + std::to_string(round + 1);
        Key k;
        {
            // Closed again before the server stops. SQLite removes the -wal and -shm files when
            // the last connection closes, so one still open here would keep them and blame the
            // server.
            sql::Connection direct(file, QStringLiteral("pick"));
            k = TakeFrom(direct, Kind::Free, company);
        }
        Ok(*c, "ExcluiRenegociacao", {rtl::Variant(DeletionPacket(*c, company, {k}))});
        deleted.push_back(k);
        // The client goes first, so the server stops with no connection of this test open.
        c.reset();
        EXPECT_EQ(s.Terminate(), 0) << s.Log();
        for (const char* beside : {"-wal", "-shm"})
            EXPECT_FALSE(fs::exists(db.Path().string() + beside)) << beside << " left behind; " << s.Log();
    }
    const fs::path copy = dir_ / "copia.db";
    // Only the main file is copied. A deletion whose commit was still in a WAL would be missing
    // from the copy, and its row would be counted again below.
    fs::copy_file(db.Path(), copy);
    sql::ConnectionSettings copied;
    copied.path = QString::fromStdString(copy.string());
    sql::Connection read(copied, QStringLiteral("copy"));
    for (const Key& k : deleted)
        EXPECT_EQ(read.Select("SELECT COUNT(*) FROM HISTRENEGOFIN WHERE CDCLIENTE = ? AND NRSEQHISTRENEGO = ?",
                              {rtl::Variant(k.client), rtl::Variant(k.seq)})
                      .Integer(0, 0),
                  0)
            << k.client << "/" << k.seq << " is back in the copy";
}

// The first half speaks the protocol by hand, without a login; the second goes through rec-admin,
// first to the suite's server and then to one with TLS.
TEST_F(Service, AnyoneMayAskTheStatusAndLearnsNothingPrivate) {
    const int fd = RawConnect(Port());
    ASSERT_GE(fd, 0);
    RawSend(fd, RequestFrame(net::kStatusMethod, {net::kProtocolVersion}));
    const std::string body = RawReceiveFrame(fd);
    const net::Response r = net::DecodeResponse(body, net::MessageLimits::ForClient());
    ASSERT_FALSE(r.error) << r.error->message;
    ASSERT_TRUE(r.result.IsArray());
    ASSERT_EQ(r.result.ArrayLength(), 3u);
    EXPECT_EQ(r.result[0].AsInteger(), dbschema::kSchemaVersion);
    EXPECT_TRUE(r.result[1].AsBoolean());
    EXPECT_GE(r.result[2].AsInteger(), 0);
    // Searched in the undecoded body, so that a private value is found in whatever field it sits.
    for (const std::string& kept : {Db().settings.path.toStdString(), std::string("demo.db"), std::string("admin")})
        EXPECT_EQ(body.find(kept), std::string::npos) << kept;
    EXPECT_TRUE(RawClosedByPeer(fd)) << "a connection nobody identified asks nothing more";
    ::close(fd);
    // A new socket, as the server has closed the first. The request leaves out the protocol
    // version, the one argument the method takes.
    const int wrong = RawConnect(Port());
    RawSend(wrong, RequestFrame(net::kStatusMethod, {}));
    const net::Response refused = net::DecodeResponse(RawReceiveFrame(wrong), net::MessageLimits::ForClient());
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, static_cast<std::int64_t>(net::ErrorCode::BadArguments));
    ::close(wrong);

    // rec-admin asks it as a desktop would reach the server.
    const auto admin = [](std::vector<std::string> args) {
        args.insert(args.begin(), "status");
        return support::RunProgram(support::BinPath("rec-admin"), args);
    };
    std::vector<std::string> suite{"--server", "127.0.0.1:" + std::to_string(Port())};
    // A server with TLS is accepted only if the client is told which certificate to trust.
    if (TlsRequested()) suite.insert(suite.end(), {"--ca-file", Db().tlsCert});
    const support::RunResult asked = admin(suite);
    EXPECT_EQ(asked.exitCode, 0) << asked.output;
    EXPECT_THAT(asked.output, HasSubstr("o banco de dados responde, na versão " + std::to_string(dbschema::kSchemaVersion)));
    EXPECT_THAT(asked.output, HasSubstr("no ar há "));

    // Started with TLS whatever the suite runs with, so that the certificate cases below are tried
    // either way.
    ServerProcess tls(Db(), {"--tls-cert", Db().tlsCert, "--tls-key", Db().tlsKey});
    const support::ScopedEnv noCa("REC_NET_TLS_CA_FILE", nullptr);
    const std::string server = "127.0.0.1:" + std::to_string(tls.Port());
    const std::string other = (dir_ / "outro.pem").string();
    support::WriteSelfSignedCertificate(other, (dir_ / "outro.key").string(), "outro");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    // Code 1 stands for a server that could not be reached or accepted, 2 for options that are
    // wrong before any connection matters. A self-signed certificate can serve as its own CA,
    // hence the second case.
    const Case cases[] = {
        {"its certificate pinned", {"--server", server, "--fingerprint", net::CertificateFingerprint(Db().tlsCert)}, 0,
         "o banco de dados responde"},
        {"its certificate as the CA", {"--server", server, "--ca-file", Db().tlsCert}, 0, "o banco de dados responde"},
        {"another certificate pinned", {"--server", server, "--fingerprint", net::CertificateFingerprint(other)}, 1,
         "a impressão digital dele não confere com a configurada"},
        {"no server there", {"--server", "127.0.0.1:1"}, 1, "recusou a conexão"},
        {"no server named", {}, 2, "Informe o servidor"},
        {"a database option", {"--server", server, "--db-path", "x.db"}, 2, "não vale para status"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const support::RunResult r = admin(c.args);
        EXPECT_EQ(r.exitCode, c.code) << r.output;
        EXPECT_THAT(r.output, HasSubstr(c.says));
    }
}

// The seeding tool takes the file's lock as a restore does: it neither
// replaces nor upgrades a database a server serves.
TEST_F(Service, TheSeedingToolLeavesAFileAServerServesAlone) {
    support::SeededDatabase db({"--accounts", "300", "--seed", "7"});
    const std::string file = db.Path().string();
    const auto size = fs::file_size(file);
    // Takes the arguments by value, as it appends the database path to them. The password travels
    // in the environment, and --password-env names the variable.
    const auto seed = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"--db-path", file});
        return support::RunProgram(support::BinPath("rec-seed"), args, {"REC_SEED_TEST_PASSWORD=outra senha"});
    };
    const std::vector<std::string> replace{"--force", "--password-env", "REC_SEED_TEST_PASSWORD", "--accounts", "100"};
    {
        // The block bounds the server's life. Once it ends the file is free, and the same two
        // commands, refused inside, must succeed after it.
        support::ServerProcess s(WithSuiteTls(Db(), {}), On(db), dir_ / "server.log");
        for (const auto& args : {replace, std::vector<std::string>{"--upgrade"}}) {
            SCOPED_TRACE(args.front());
            const support::RunResult r = seed(args);
            EXPECT_EQ(r.exitCode, 1) << r.output;
            EXPECT_THAT(r.output, HasSubstr("está em uso por um servidor de aplicação"));
        }
        // The replacement would seed 100 accounts instead of 300, so the size is a cheap sign that
        // the file was not rewritten. The login then shows that the server can still use it.
        EXPECT_EQ(fs::file_size(file), size);
        EXPECT_FALSE(net::Login("127.0.0.1", s.Port(), "admin", db.Password()).token.empty())
            << "the server lost its database";
    }
    // Upgrading comes first because the replacement discards the seeded data. A database already
    // at the current schema is no error.
    EXPECT_EQ(seed({"--upgrade"}).exitCode, 0);
    const support::RunResult replaced = seed(replace);
    EXPECT_EQ(replaced.exitCode, 0) << replaced.output;
}

TEST_F(Service, EveryProgramTellsItsVersionAndABadOptionInOneLine) {
    const std::regex version(R"(^rec-[a-z]+ [0-9]+\.[0-9]+\.[0-9]+\n$)");
    for (const char* program : {"rec-server", "rec-host", "rec-seed", "rec-admin"}) {
        SCOPED_TRACE(program);
        const support::RunResult shown = support::RunProgram(support::BinPath(program), {"--version"});
        EXPECT_EQ(shown.exitCode, 0) << shown.output;
        EXPECT_TRUE(std::regex_match(shown.output, version)) << shown.output;
        // rfind from position 0 can match only at the start, so this asks whether the output
        // begins with the program's own name; the expression above would accept any rec- name.
        EXPECT_EQ(shown.output.rfind(program, 0), 0u) << shown.output;
        const support::RunResult bad = support::RunProgram(support::BinPath(program), {"--nao-existe", "1"});
        EXPECT_EQ(bad.exitCode, 2) << bad.output;
        EXPECT_THAT(bad.output, HasSubstr("Use --help"));
        // A single newline in the whole output means one line and no usage text after it.
        EXPECT_EQ(Occurrences(bad.output, "\n"), 1u) << "one line: " << bad.output;
    }
}

}  // namespace
}  // namespace servertest
