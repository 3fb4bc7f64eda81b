// Least privilege on a Firebird server: rec-seed makes the users from the
// administrator's credentials file; the application server works as its own
// user through REC_SERVIDOR, a desktop as an ordinary user through
// REC_CLIENTE, and neither knows the administrator's password.
#include <QObject>
#include <algorithm>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <unistd.h>

#include "EngineSuite.h"
#include "FirebirdServer.h"
#include "FirebirdSink.h"
#include "ReceivablesSchema.h"
#include "db/Packet.h"
#include "net/NetConnection.h"
#include "net/ServerResult.h"
#include "net/Session.h"
#include "sql/Connection.h"
#include "sql/DBGeral.h"
#include "support/ChildProcess.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace {

using fbtest::Env;

// Runs against a real server, so the names and passwords are made afresh for each test. Two
// members tell TearDown how far things got: an empty path_ means SetUp stopped early and nothing
// was made, and usersMade_ means rec-seed finished and its two users must be dropped.
class LeastPrivilege : public ::testing::Test {
protected:
    void SetUp() override {
        // Both FAIL and GTEST_SKIP return from SetUp here, before path_ is filled. A missing
        // setting is an error when CI is "true", where the server is expected, and only a skip
        // elsewhere.
        if (const std::string missing = fbtest::MissingSetting(); !missing.empty()) {
            if (Env("CI") == "true") FAIL() << missing << " not set";
            GTEST_SKIP() << missing << " not set (start scripts/firebird-server.sh)";
        }
        // Database users belong to the whole server and not to one file, so the process id goes
        // into their names as well as into the path. Process 4711 gets least-privilege-4711.fdb,
        // REC_SRV_4711 and REC_TERM_4711, and runs side by side don't collide.
        const std::string tag = std::to_string(getpid());
        path_ = Env("REC_FB_DIR") + "/least-privilege-" + tag + ".fdb";
        serverUser_ = "REC_SRV_" + tag;
        desktopUser_ = "REC_TERM_" + tag;
        serverPassword_ = support::RandomSecret();
        desktopPassword_ = support::RandomSecret();
        operatorPassword_ = support::RandomSecret();
        // The administrator's file carries user= and password= lines, while the other three hold
        // nothing but a password and a newline, because their user names are given on the command
        // line.
        support::WriteFile(dir_ / "admin", "user=" + Env("REC_FB_USER") + "\npassword=" + Env("REC_FB_PASSWORD") + "\n",
                           true);
        support::WriteFile(dir_ / "server-password", serverPassword_ + "\n", true);
        support::WriteFile(dir_ / "desktop-password", desktopPassword_ + "\n", true);
        support::WriteFile(dir_ / "operator-password", operatorPassword_ + "\n", true);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after SetUp failed or skipped, so this must return before
        // Admin() is used with no path.
        if (path_.empty()) return;
        try {
            seed::DropFirebirdDatabase(Admin());
        } catch (const std::exception& e) {
            // A failed drop is reported but doesn't leave TearDown, so the users are still removed
            // below.
            ADD_FAILURE() << e.what();
        }
        if (!usersMade_) return;
        {
            // Dropping the test's database leaves the users behind, since they are kept in the
            // server's security database. That is why the administrator connects there for DROP
            // USER.
            QSqlDatabase db = sql::OpenDatabase(Admin(QStringLiteral("security.db")), QStringLiteral("drop-users"));
            for (const auto& u : {serverUser_, desktopUser_}) QSqlQuery(db).exec(QString::fromStdString("DROP USER " + u));
            db.close();
        }
        // Qt expects the QSqlDatabase copies and queries of a connection to be gone before it is
        // removed by name, hence the inner block that ends just above.
        QSqlDatabase::removeDatabase(QStringLiteral("drop-users"));
    }

    // Without a path this means the test's own database; TearDown passes another one to reach the
    // security database.
    sql::ConnectionSettings Admin(const QString& path = {}) const {
        return fbtest::AdminSettings(path.isEmpty() ? path_ : path.toStdString());
    }
    // Starts from the administrator's settings to keep the same server and file, then replaces
    // both user and password so that nothing of the administrator's login remains. The role is
    // left to the caller, because the test connects once with it and once without.
    sql::ConnectionSettings Desktop(const QString& role) const {
        sql::ConnectionSettings s = Admin();
        s.user = QString::fromStdString(desktopUser_);
        s.password = QString::fromStdString(desktopPassword_);
        s.role = role;
        return s;
    }
    // Says only where the database is. The seeder and the server both start from this list, and
    // the server's login is added to its own copy.
    std::vector<std::string> Connection() const {
        return {"REC_DB_ENGINE=firebird", "REC_DB_HOST=" + Env("REC_FB_HOST"), "REC_DB_PORT=" + Env("REC_FB_PORT"),
                "REC_DB_PATH=" + path_};
    }

    support::TempDir dir_;
    std::string path_, serverUser_, desktopUser_, serverPassword_, desktopPassword_, operatorPassword_;
    bool usersMade_ = false;
};

// One long test, because each stage needs the one before: seeding makes the database and its
// users, the server is tried without and then with its role, and the desktop user is tried with
// and then without its own.
TEST_F(LeastPrivilege, TheServerAndADesktopWorkAsOrdinaryUsersWithTheirRoles) {
    // Nothing of the administrator in the environment: only the file.
    const support::RunResult seeded = support::RunProgram(
        support::BinPath("rec-seed"),
        {"--engine", "firebird", "--accounts", "300", "--force", "--password-file", (dir_ / "operator-password").string(),
         "--admin-file", (dir_ / "admin").string(), "--server-user", serverUser_ + ":" + (dir_ / "server-password").string(),
         "--desktop-user", desktopUser_ + ":" + (dir_ / "desktop-password").string()},
        Connection());
    ASSERT_EQ(seeded.exitCode, 0) << seeded.output;
    usersMade_ = true;
    // The seeder reads this password from a file, and it must not turn up in what the program
    // prints.
    EXPECT_EQ(seeded.output.find(serverPassword_), std::string::npos);

    // The application server as its own user.
    std::vector<std::string> serverEnv = Connection();
    serverEnv.push_back("REC_DB_USER=" + serverUser_);
    serverEnv.push_back("REC_DB_PASSWORD_FILE=" + (dir_ / "server-password").string());
    {
        // Without ROLE= the user has none of the role's rights: a setting
        // to mend (exit 2, not restarted), said in one line.
        const support::RunResult refused =
            support::RunProgram(support::BinPath("rec-server"), {"--port", "0"}, serverEnv, std::chrono::seconds(60));
        EXPECT_EQ(refused.exitCode, 2) << refused.output;
        EXPECT_NE(refused.output.find("VERSAOESQUEMA"), std::string::npos) << refused.output;
        // Qt's own warnings about connections start with this class name; one of them would also
        // break the count of a single line below.
        EXPECT_EQ(refused.output.find("QSqlDatabase"), std::string::npos) << refused.output;
        EXPECT_EQ(std::count(refused.output.begin(), refused.output.end(), '\n'), 1) << refused.output;
    }
    // The role is all that differs from the refused run: user, password file and database stay the
    // same.
    serverEnv.push_back("REC_DB_ROLE=REC_SERVIDOR");
    support::ServerProcess server({}, serverEnv, dir_ / "server.log");
    // "admin" is an operator of the application with the seeded operator password, not a database
    // user.
    const net::Session session = net::Login("127.0.0.1", server.Port(), "admin", operatorPassword_);
    {
        net::TNetConnection c(nullptr, QStringLiteral("netRenegociacao"));
        c.SetServerName("REC22000.rdmRenegociacao");
        c.SetSession(session);
        c.SetHost("127.0.0.1:" + std::to_string(server.Port()));
        c.Open();
        const auto r = net::ParseServerResult(c.AppServer().Call(
            "GetRenegociacao", {rtl::Variant(rtl::TDateTime::FromDate(2020, 1, 1)),
                                rtl::Variant(rtl::TDateTime::FromDate(2040, 1, 1)), rtl::Variant(""), rtl::Variant("01")}));
        EXPECT_TRUE(r.ok) << r.message << "\n" << server.Log();

        // A deletion and its undo, with the role's rights alone.
        sql::Connection admin(Admin(), QStringLiteral("least-privilege-admin"));
        const db::RowTable free = admin.Select(
            "SELECT H.CDCLIENTE, H.NRSEQHISTRENEGO FROM HISTRENEGOFIN H WHERE H.CDEMPRESA = '01' AND NOT EXISTS "
            "(SELECT 1 FROM CONTAREC A LEFT JOIN BOLETOREC B ON B.CDFILIBOLREC = A.CDFILIBOLREC AND B.NRLANBOLREC = "
            "A.NRLANBOLREC WHERE A.CDFILIALNF = H.CDFILIALNF AND A.NRLANCTONF = H.NRLANCTONF AND (A.IDSTATREC = 'B' OR "
            "B.IDBOLREAL = 'S')) AND NOT EXISTS (SELECT 1 FROM HISTRENEGOCONTA L WHERE L.CDFILIALNF = H.CDFILIALNF "
            "AND L.NRLANCTONF = H.NRLANCTONF) ORDER BY H.CDCLIENTE, H.NRSEQHISTRENEGO",
            {});
        // The comparison and the count below read row 0, so an empty result has to stop the test
        // here.
        ASSERT_GT(free.RowCount(), 0u);
        const db::RowTable list = db::DecodePacket(r.payload.AsBinary());
        // A change packet pairs its rows with a list of kinds. There is one Deleted entry here, so
        // exactly one row may be appended, which the assertion after the loop makes sure of.
        db::ChangePacket deletion{db::RowTable(list.Fields()), {db::ChangeKind::Deleted}};
        // Takes the row as the server sent it, matching both key columns. The list's columns are
        // looked up by name, while free has them at 0 and 1 by its SELECT.
        for (std::size_t row = 0; row < list.RowCount(); ++row)
            if (list.AsString(row, std::size_t(list.FieldIndex("CDCLIENTE"))) == free.AsString(0, 0) &&
                list.AsString(row, std::size_t(list.FieldIndex("NRSEQHISTRENEGO"))) == free.AsString(0, 1))
                deletion.rows.AppendRowFrom(list, row);
        ASSERT_EQ(deletion.rows.RowCount(), 1u);
        const auto deleted = net::ParseServerResult(
            c.AppServer().Call("ExcluiRenegociacao", {rtl::Variant(db::EncodeChangePacket(deletion))}));
        ASSERT_TRUE(deleted.ok) << deleted.message << "\n" << server.Log();
        // The undo is asked for by audit number; the highest one for this table is taken as that
        // of the deletion just made.
        const std::string number =
            admin.Select("SELECT MAX(NRSEQAUDITEXC) FROM AUDITEXCLUSAO WHERE NMTABELA = 'HISTRENEGOFIN'", {}).AsString(0, 0);
        const auto undone = net::ParseServerResult(c.AppServer().Call("DesfazExclusao", {number, "01"}));
        EXPECT_TRUE(undone.ok) << undone.message << "\n" << server.Log();
        // Counts through the administrator's connection instead of relying on the server's answer:
        // 0 would mean the row never came back, 2 that it came back twice.
        EXPECT_EQ(admin.Select("SELECT COUNT(*) FROM HISTRENEGOFIN WHERE CDCLIENTE = ? AND NRSEQHISTRENEGO = ?",
                               {free.Value(0, 0), free.Value(0, 1)})
                      .Integer(0, 0),
                  1);
    }
    net::Logout("127.0.0.1", server.Port(), session);

    // A desktop: the screens' queries and the access check, nothing more.
    sql::dtmDBGeral.Configure(Desktop(QStringLiteral("REC_CLIENTE")));
    {
        sql::Connection& desktop = sql::dtmDBGeral.Current();
        // Belongs to this block so that the queries made under it are gone before the connection
        // is closed after the block.
        QObject owner;
        sql::TADOIBQuery& companies = dbtest::MakeCompanyQuery(owner, desktop);
        companies.ParamByName("P_CDEMPRESA").SetAsString("");
        companies.Open();
        EXPECT_EQ(dbtest::Codes(companies, "CDEMPRESA"), "01,02,03,04,05,06");
        sql::TADOIBQuery& clients = dbtest::MakeClientQuery(owner, desktop);
        clients.Open();
        EXPECT_FALSE(clients.IsEmpty());
        EXPECT_TRUE(sql::AcessoOperEmpresa("admin", "01"));
        // The same right is asked for two operators with opposite answers, so a check that always
        // said yes or always said no would fail.
        EXPECT_TRUE(sql::DireitoOperador("admin", dbschema::kRightUndoDeletion));
        EXPECT_FALSE(sql::DireitoOperador("maria", dbschema::kRightUndoDeletion));
        for (const char* table : {"OPERADOR", "SESSAOOPER", "CHAMADAIDEMP", "HISTRENEGOFIN", "CONTAREC"}) {
            try {
                desktop.Select(std::string("SELECT COUNT(*) FROM ") + table, {});
                // Reaching this line means the SELECT went through, which is the failure. The
                // expected way out is the EDatabaseError whose text names the table, such as "não
                // tem permissão para ler a tabela CONTAREC".
                ADD_FAILURE() << "the desktop reads " << table;
            } catch (const rtl::EDatabaseError& e) {
                EXPECT_NE(std::string(e.what()).find("não tem permissão para ler a tabela " + std::string(table)),
                          std::string::npos)
                    << e.what();
            }
        }
    }
    sql::dtmDBGeral.CloseThreadConnection();

    // Without the role the same user reads nothing, and is told so plainly.
    sql::Connection bare(Desktop({}), QStringLiteral("desktop-without-role"));
    QObject owner;
    sql::TADOIBQuery& companies = dbtest::MakeCompanyQuery(owner, bare);
    companies.ParamByName("P_CDEMPRESA").SetAsString("");
    try {
        companies.Open();
        ADD_FAILURE() << "a user without the role read the companies";
    } catch (const rtl::EDatabaseError& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("não tem permissão para ler a tabela EMPRESA"), std::string::npos) << m;
        // The message has to point to the setting that mends it, and the server's English "no
        // permission" must not show through.
        EXPECT_NE(m.find("REC_DB_ROLE"), std::string::npos) << m;
        EXPECT_EQ(m.find("no permission"), std::string::npos) << m;
    }
}

}  // namespace
