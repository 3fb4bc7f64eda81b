// The database goes away under two running application servers and a
// desktop, and comes back. Meanwhile every answer says the database is
// unavailable, never that a password is wrong; afterwards logins, reads and
// a deletion succeed with nothing of ours restarted. On Firebird the server
// stops; on SQLite another program holds the database past the busy timeout.
#include <QObject>
#include <gmock/gmock.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "ServerSuite.h"
#include "net/ServerStatus.h"
#include "net/Session.h"
#include "rtl/Exceptions.h"
#include "sql/ADOIBQuery.h"
#include "sql/DBGeral.h"
#include "support/PrivateFirebird.h"
#include "support/SeededDatabase.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace servertest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The most a database that is back may take to be used again: the longest
// pause between attempts to reopen, with room for a loaded machine.
constexpr auto kRecovery = std::chrono::seconds(30);

// Where the servers and the desktop find the database, and how it goes away.
class Site {
public:
    // Has a virtual destructor because each engine's site holds resources of its own, a private
    // server or a seeded file with its lock.
    virtual ~Site() = default;
    // Passed unchanged to both server processes, so they work on one and the same database.
    virtual std::vector<std::string> ServerEnvironment() const = 0;
    virtual sql::ConnectionSettings Desktop() const = 0;
    // A connection that may read everything, for picking what to delete.
    virtual sql::ConnectionSettings Administrator() const = 0;
    virtual const std::string& OperatorPassword() const = 0;
    // Must come before Return, once per outage: LockedFile's Return uses the connection that Leave
    // opened.
    virtual void Leave() = 0;
    virtual void Return() = 0;
    // Whether reads stop too while it is away.
    virtual bool ReadsStop() const = 0;
};

// A Firebird server of this test's own, stopped and started again.
class StoppedFirebird final : public Site {
public:
    // Builds the database while the private server is up: passwords are written to files first,
    // because rec-seed is given their paths and not the secrets themselves.
    StoppedFirebird() {
        path_ = firebird_.DataFolder() + "/outage.fdb";
        support::WriteFile(dir_ / "operator", operatorPassword_ + "\n", true);
        support::WriteFile(dir_ / "server", serverPassword_ + "\n", true);
        support::WriteFile(dir_ / "desktop", desktopPassword_ + "\n", true);
        // Each service account is passed as name, colon, password file. The names have to match
        // those in ServerEnvironment and Desktop, or the logins there would find no such user.
        const support::RunResult seeded = support::RunProgram(
            support::BinPath("rec-seed"),
            {"--db-engine", "firebird", "--db-host", firebird_.Host(), "--db-port", std::to_string(firebird_.Port()),
             "--db-path", path_, "--accounts", "400", "--password-file", (dir_ / "operator").string(), "--admin-file",
             firebird_.AdminFile().string(), "--server-user", "REC_SRV_QUEDA:" + (dir_ / "server").string(),
             "--desktop-user", "REC_TERM_QUEDA:" + (dir_ / "desktop").string()});
        // A failed seeding throws here, so the test ends before any application server is started.
        if (seeded.exitCode != 0) throw std::runtime_error("rec-seed: " + seeded.output);
    }
    std::vector<std::string> ServerEnvironment() const override {
        return {"REC_DB_ENGINE=firebird", "REC_DB_HOST=" + firebird_.Host(),
                "REC_DB_PORT=" + std::to_string(firebird_.Port()), "REC_DB_PATH=" + path_,
                "REC_DB_USER=REC_SRV_QUEDA", "REC_DB_PASSWORD_FILE=" + (dir_ / "server").string(),
                "REC_DB_ROLE=REC_SERVIDOR"};
    }
    // Starts from the administrator's settings to share engine, host, port and path, then replaces
    // user, password and role. A setting added to Administrator therefore reaches the desktop too.
    sql::ConnectionSettings Desktop() const override {
        sql::ConnectionSettings s = Administrator();
        s.user = QStringLiteral("REC_TERM_QUEDA");
        s.password = QString::fromStdString(desktopPassword_);
        s.role = QStringLiteral("REC_CLIENTE");
        return s;
    }
    sql::ConnectionSettings Administrator() const override {
        sql::ConnectionSettings s;
        s.engine = sql::Engine::Firebird;
        s.host = QString::fromStdString(firebird_.Host());
        s.port = firebird_.Port();
        s.path = QString::fromStdString(path_);
        s.user = QString::fromStdString(firebird_.AdminUser());
        s.password = QString::fromStdString(firebird_.AdminPassword());
        return s;
    }
    const std::string& OperatorPassword() const override { return operatorPassword_; }
    void Leave() override { firebird_.Stop(); }
    void Return() override { firebird_.Start(); }
    bool ReadsStop() const override { return true; }

private:
    // Members are initialised before the constructor's body runs, which relies on it: the folder,
    // the server and the three secrets must exist before rec-seed is called.
    support::TempDir dir_;
    support::PrivateFirebird firebird_;
    std::string path_;
    std::string operatorPassword_ = support::RandomSecret(), serverPassword_ = support::RandomSecret(),
                desktopPassword_ = support::RandomSecret();
};

// An SQLite file another program holds with an exclusive transaction.
class LockedFile final : public Site {
public:
    std::vector<std::string> ServerEnvironment() const override {
        // The short busy timeout, 300 ms, makes a call against the held file give up quickly
        // instead of waiting for Return, which comes only after all the refusals were checked.
        return {"REC_DB_ENGINE=sqlite", "REC_DB_PATH=" + db_.Path().string(), "REC_DB_BUSY_TIMEOUT_MS=300"};
    }
    sql::ConnectionSettings Desktop() const override {
        sql::ConnectionSettings s;
        s.engine = sql::Engine::SQLite;
        s.path = QString::fromStdString(db_.Path().string());
        s.busyTimeoutMs = 300;
        return s;
    }
    // This site has no separate administrator: the file is opened with the desktop's settings for
    // both purposes.
    sql::ConnectionSettings Administrator() const override { return Desktop(); }
    const std::string& OperatorPassword() const override { return db_.Password(); }
    // Takes the write lock from a connection of its own and keeps the transaction open in holder_.
    // The lock lasts as long as that connection does, so it must stay a member and not a local.
    void Leave() override {
        holder_ = std::make_unique<sql::Connection>(Desktop(), QStringLiteral("outside-program"));
        holder_->Execute("BEGIN EXCLUSIVE", {});
    }
    void Return() override {
        // Nothing was written under the lock, so the rollback gives the file back as it was; the
        // connection is dropped afterwards.
        holder_->Execute("ROLLBACK", {});
        holder_.reset();
    }
    // Sends RunThrough down the branch where reads must succeed during the outage and return the
    // same companies as before it.
    bool ReadsStop() const override { return false; }

private:
    support::SeededDatabase db_{{"--accounts", "400", "--seed", "7"}};
    std::unique_ptr<sql::Connection> holder_;
};

// True once `attempt` succeeds, trying again until `kRecovery` has passed;
// `last` keeps why the last try failed.
bool Eventually(const std::function<bool()>& attempt, std::string& last) {
    // A steady clock, so that a change of the machine's time neither shortens nor stretches the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + kRecovery;
    for (;;) {
        try {
            // Returning false and throwing both mean "try again"; they differ in what `last` says,
            // "not yet" or the exception's text.
            if (attempt()) return true;
            last = "not yet";
        } catch (const std::exception& e) {
            last = e.what();
        }
        // The deadline is checked after an attempt, so at least one is made even on a slow
        // machine. With 30 s allowed, an attempt failing at 29.9 s still sleeps 200 ms and is
        // followed by a last one at about 30.1 s.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// Opens a connection with a session obtained beforehand instead of logging in, which lets one
// login serve connections to both servers.
std::unique_ptr<net::TNetConnection> ConnectTo(int port, const net::Session& session) {
    auto c = std::make_unique<net::TNetConnection>(nullptr, QStringLiteral("netRenegociacao"));
    c->SetServerName("REC22000.rdmRenegociacao");
    c->SetSession(session);
    c->SetHost("127.0.0.1:" + std::to_string(port));
    c->Open();
    return c;
}

// The desktop's own read, the way the company field's query runs.
std::string Companies() {
    // Takes no connection: RunThrough must have configured dtmDBGeral before the first call. The
    // owner object lives on the stack, so each call builds its query anew.
    QObject owner;
    sql::TADOIBQuery query(&owner, QStringLiteral("qryEmpresa"));
    query.SQL << QStringLiteral("SELECT CDEMPRESA FROM EMPRESA ORDER BY CDEMPRESA");
    query.Open();
    std::string codes;
    // Joins the codes with a comma after each, for example "01,02,". Thanks to the ORDER BY, two
    // reads of the same rows give equal strings.
    for (query.First(); !query.Eof(); query.Next()) codes += query.FieldByName("CDEMPRESA").AsString() + ",";
    return codes;
}

// Runs in three phases: a baseline while the database is up, the refusals while it is away, and
// the recovery with the same processes, connections and packet as in the baseline.
class DatabaseOutage : public ServerSuite {
protected:
    // The whole outage, the same on every engine.
    void RunThrough(Site& site) {
        // With one worker and one login thread there is no second one to take over, so the thread
        // that met the outage has to recover by itself. Call logging supplies the lines searched
        // for at the end.
        const std::vector<std::string> args{"--workers", "1", "--login-threads", "1", "--log-calls", "1"};
        support::ServerProcess a(WithSuiteTls(Db(), args), site.ServerEnvironment(), logs_ / "a.log");
        support::ServerProcess b(WithSuiteTls(Db(), args), site.ServerEnvironment(), logs_ / "b.log");
        ASSERT_GT(a.Port(), 0);
        ASSERT_GT(b.Port(), 0);
        const std::string& password = site.OperatorPassword();
        // The only login before the outage is on A; B has to accept the session that A issued.
        const net::Session session = net::Login("127.0.0.1", a.Port(), "admin", password);
        std::unique_ptr<net::TNetConnection> onA = ConnectTo(a.Port(), session), onB = ConnectTo(b.Port(), session);
        // One read on each server before the outage shows that both work, so later refusals come
        // from the outage and not from the setup.
        Ok(*onA, "GetVdBolAs", {"", ""});
        Ok(*onB, "GetVdBolAs", {"", ""});
        sql::dtmDBGeral.Configure(site.Desktop());
        // The baseline that later desktop reads are compared with. Company 01 must be in it
        // because the deletion below is made for that company.
        const std::string companies = Companies();
        ASSERT_THAT(companies, HasSubstr("01,"));
        sql::Connection administrator(site.Administrator(), QStringLiteral("outage-administrator"));
        const Key key = TakeFrom(administrator, Kind::Free);
        // Built while the database still answers. The same bytes are sent during the outage and
        // after it, so the refused attempt must not have changed the renegotiation.
        const rtl::Bytes deletion = DeletionPacket(*onA, "01", {key});
        const int pidA = a.Pid(), pidB = b.Pid();

        site.Leave();
        if (site.ReadsStop()) {
            // Asked only where reads stop: with the SQLite file merely locked, a status read may
            // still be answered.
            const net::ServerStatus away = net::AskServerStatus("127.0.0.1", a.Port());
            EXPECT_FALSE(away.databaseAnswers) << "Status asks the database";
        }
        for (const int port : {a.Port(), b.Port()}) {
            SCOPED_TRACE("login on " + std::to_string(port));
            try {
                // Has to fail on both engines, even on SQLite where plain reads go on.
                net::Login("127.0.0.1", port, "admin", password);
                ADD_FAILURE() << "logged in without a database";
            } catch (const net::EAuthError& e) {
                // Caught apart from the unavailable case so that the failure names the real
                // mistake. An exception of any other type leaves the test body and fails the test
                // as well.
                ADD_FAILURE() << "told the password is wrong: " << e.what();
            } catch (const rtl::EUnavailable& e) {
                EXPECT_THAT(e.what(), HasSubstr("indisponível"));
            }
        }
        // The refusal must arrive as an ordinary result with its own status, not as an exception
        // from Call. The deletion goes to A and the read below to B, so each server is seen
        // refusing.
        const net::ServerResult refused =
            net::ParseServerResult(onA->AppServer().Call("ExcluiRenegociacao", {rtl::Variant(deletion)}));
        EXPECT_EQ(refused.status, net::kStatusDatabaseUnavailable) << refused.message;
        EXPECT_THAT(refused.message, HasSubstr("indisponível"));
        if (site.ReadsStop()) {
            const net::ServerResult read = net::ParseServerResult(onB->AppServer().Call("GetVdBolAs", {"", ""}));
            EXPECT_EQ(read.status, net::kStatusDatabaseUnavailable) << read.message;
            EXPECT_THAT(read.message, HasSubstr("indisponível"));
            try {
                // The desktop reads the database directly, with no application server between, so
                // it gets an exception where the servers' clients get a status.
                Companies();
                ADD_FAILURE() << "the desktop read a database that is away";
            } catch (const rtl::EDatabaseError& e) {
                EXPECT_THAT(e.what(), HasSubstr("indisponível"));
            }
        } else {
            EXPECT_EQ(Companies(), companies) << "readers go on beside a writer";
            Ok(*onB, "GetVdBolAs", {"", ""});
        }
        site.Return();

        std::string why;
        // Each server gets the full recovery time for itself, and a login counts once it yields a
        // token that is not empty.
        for (const int port : {a.Port(), b.Port()})
            EXPECT_TRUE(Eventually([&] { return !net::Login("127.0.0.1", port, "admin", password).token.empty(); }, why))
                << "no login on " << port << " after the outage: " << why;
        // Uses the connections and the session from before the outage: clients must not need to
        // connect or log in again.
        for (net::TNetConnection* c : {onA.get(), onB.get()})
            EXPECT_TRUE(Eventually([&] { return net::ParseServerResult(c->AppServer().Call("GetVdBolAs", {"", ""})).ok; },
                                   why))
                << "no read after the outage: " << why;
        EXPECT_TRUE(Eventually([&] { return Companies() == companies; }, why)) << "the desktop reads no more: " << why;
        // Asked without retrying, since B has already served a login and a read by now.
        EXPECT_TRUE(net::AskServerStatus("127.0.0.1", b.Port()).databaseAnswers);
        // What each worker readied at its start runs on the connection opened again.
        for (net::TNetConnection* c : {onA.get(), onB.get()}) {
            const net::ServerResult list = net::ParseServerResult(
                c->AppServer().Call("GetRenegociacao", {rtl::TDateTime(0.0), rtl::TDateTime(0.0), "", "01"}));
            EXPECT_TRUE(list.ok) << list.message;
            const net::ServerResult accounts =
                net::ParseServerResult(c->AppServer().Call("GetContasRenegociacao", key.Args()));
            EXPECT_TRUE(accounts.ok) << accounts.message;
        }
        // The very packet refused during the outage now has to succeed.
        const net::ServerResult deleted =
            net::ParseServerResult(onA->AppServer().Call("ExcluiRenegociacao", {rtl::Variant(deletion)}));
        EXPECT_TRUE(deleted.ok) << deleted.message << "\n" << a.Log();
        // Counts the rows through the administrator's own connection, so the deletion is confirmed
        // independently of the server's answer.
        EXPECT_EQ(administrator.Select("SELECT COUNT(*) FROM HISTRENEGOFIN WHERE CDCLIENTE = ? AND NRSEQHISTRENEGO = ?",
                                       {rtl::Variant(key.client), rtl::Variant(key.seq)})
                      .Integer(0, 0),
                  0);

        EXPECT_TRUE(a.Running() && b.Running());
        // Running alone would not reveal a process that was replaced; the same pids do.
        EXPECT_EQ(a.Pid(), pidA);
        EXPECT_EQ(b.Pid(), pidB);
        // The site is destroyed after this method returns, so the desktop's connection to its
        // database is closed before that.
        sql::dtmDBGeral.CloseThreadConnection();
        // Both logs are joined: a text that must appear may come from either server, while one
        // that must not appear is ruled out in both.
        const std::string log = a.Log() + b.Log();
        EXPECT_THAT(log, HasSubstr("ExcluiRenegociacao de admin")) << log;
        EXPECT_THAT(log, HasSubstr(": falhou (situação 3)")) << "the call log says a failed call failed";
        EXPECT_THAT(log, Not(HasSubstr("login recusado"))) << log;
        EXPECT_THAT(log, Not(HasSubstr("rollback falhou"))) << log;
        EXPECT_THAT(log, Not(HasSubstr("QSqlDatabase"))) << log;
    }

    // A fixture member, so the folder outlives the server processes, which are locals of
    // RunThrough and write their logs into it.
    support::TempDir logs_;
};

TEST_F(DatabaseOutage, FirebirdStoppedAndStartedUnderTwoServersAndADesktop) {
    // Without Firebird the test is skipped on a developer's machine but fails when CI is "true",
    // so that it cannot drop out of the CI run unnoticed. The variable is tested for null before a
    // string is made from it.
    if (!support::PrivateFirebird::Installed()) {
        if (std::getenv("CI") && std::string(std::getenv("CI")) == "true") FAIL() << "Firebird is not installed";
        GTEST_SKIP() << "Firebird is not installed";
    }
    StoppedFirebird site;
    RunThrough(site);
}

TEST_F(DatabaseOutage, SQLiteHeldPastTheBusyTimeoutUnderTwoServersAndADesktop) {
    LockedFile site;
    RunThrough(site);
}

}  // namespace
}  // namespace servertest
