// The shared engine suite on Firebird, plus the grants a non-owner needs.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <gtest/gtest.h>
#include <unistd.h>

#include "EngineSuite.h"
#include "DemoData.h"
#include "FirebirdServer.h"
#include "FirebirdSink.h"
#include "ReceivablesSchema.h"
#include "Upgrade.h"
#include "rtl/Exceptions.h"
#include "sql/EngineDialect.h"

namespace dbtest {
namespace {

using fbtest::Env;

// Runs the shared engine suite against a Firebird server and adds cases on roles, trigger rights,
// write conflicts, upgrades and demo data. A factory registered under the name "firebird" builds
// the fixture database, and the instantiations pass that same name as the test parameter. In the
// cases Db() acts as the owner, who prepares rows and grants and checks results, while further
// connections act as the application user or a second writer. Cases that change the suite's rows
// or grants put them back at their end, so the order of these steps matters.
sql::ConnectionSettings ServerSettings(const std::string& file) {
    return fbtest::AdminSettings(Env("REC_FB_DIR") + "/" + file);
}

class FirebirdTestDatabase : public TestDatabase {
public:
    // The process id in the file name keeps runs at the same time apart: process 4312 gets
    // engine-suite-4312.fdb. The fixture is committed before the constructor ends, so connections
    // opened later can see it.
    FirebirdTestDatabase()
        : settings_(ServerSettings("engine-suite-" + std::to_string(getpid()) + ".fdb")) {
        seed::FirebirdSink sink(settings_, true);
        WriteFixture(sink);
        sink.Commit();
    }
    ~FirebirdTestDatabase() override {
        for (const auto& s : others_) Drop(s);
        Drop(settings_);
    }
    sql::ConnectionSettings Settings() const override { return settings_; }
    // The settings are remembered only once the database has been created, so the destructor does
    // not try to drop one whose creation failed.
    sql::ConnectionSettings NewEmptyDatabase(const std::string& name) override {
        sql::ConnectionSettings s = ServerSettings(name + "-" + std::to_string(getpid()) + ".fdb");
        seed::CreateFirebirdDatabase(s, true);
        others_.push_back(s);
        return s;
    }

private:
    // The destructor calls this, and an exception leaving a destructor would end the whole
    // program. A failed drop is therefore reported as a test failure, and the remaining databases
    // still get their turn.
    static void Drop(const sql::ConnectionSettings& s) {
        try {
            seed::DropFirebirdDatabase(s);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }

    sql::ConnectionSettings settings_;
    std::vector<sql::ConnectionSettings> others_;
};

// Gives either a database or null with the reason in why. The settings are checked first, so no
// connection is tried when one is missing.
std::unique_ptr<TestDatabase> MakeFirebird(std::string& why) {
    if (const std::string missing = fbtest::MissingSetting(); !missing.empty()) {
        why = missing + " is not set (start scripts/firebird-server.sh)";
        return nullptr;
    }
    return std::make_unique<FirebirdTestDatabase>();
}

// Initialising this constant does the registration before main runs. Nothing reads the value
// afterwards, hence the attribute.
[[maybe_unused]] const bool registered = RegisterEngine("firebird", MakeFirebird);

}  // namespace

INSTANTIATE_TEST_SUITE_P(Firebird, EngineTest, ::testing::Values(std::string("firebird")));

using FirebirdOnly = EngineTest;

// Cases that act as the application's own Firebird user, not the owner.
class FirebirdAppUser : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function only, so it has to
        // be looked for here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        appUser = Env("REC_FB_APP_USER");
        appPassword = Env("REC_FB_APP_PASSWORD");
        if (appUser.empty() || appPassword.empty()) {
            // Under CI, missing credentials fail the case, so it cannot drop out of the run
            // unnoticed; elsewhere it is merely skipped.
            if (Env("CI") == "true") FAIL() << "REC_FB_APP_USER/REC_FB_APP_PASSWORD not set";
            GTEST_SKIP() << "REC_FB_APP_USER/REC_FB_APP_PASSWORD not set";
        }
    }
    // The suite's database as that user, through `role` when one is given.
    sql::ConnectionSettings AsAppUser(const QString& role = {}) const {
        // Works on a copy: the database stays the same and only the identity changes. Without a
        // role argument, the role already in the settings is kept.
        sql::ConnectionSettings s = Settings();
        s.user = QString::fromStdString(appUser);
        s.password = QString::fromStdString(appPassword);
        if (!role.isEmpty()) s.role = role;
        return s;
    }

    std::string appUser, appPassword;
};

// The desktop's user: not the owner, working through the client role.
TEST_P(FirebirdAppUser, ClientRoleRunsTheCompanyQueryButCannotReadPasswordHashes) {
    // Granted before the client connects, because Firebird takes the role up at connection time.
    Db().Execute("GRANT REC_CLIENTE TO " + appUser, {});
    const sql::ConnectionSettings s = AsAppUser(QStringLiteral("REC_CLIENTE"));
    {
        sql::Connection client(s, QStringLiteral("client-role"));
        QObject owner;
        sql::TADOIBQuery& q = MakeCompanyQuery(owner, client);
        q.ParamByName("P_CDEMPRESA").SetAsString("");
        q.Open();
        EXPECT_EQ(Codes(q, "CDEMPRESA"), "01,02,10");
        // The same connection that just ran the company query is refused here, so the refusal
        // comes from the rights and not from a failed login.
        EXPECT_THROW(client.Select("SELECT DSHASHSENHA FROM OPERADOR", {}), rtl::EDatabaseError);
        EXPECT_THROW(client.Execute("DELETE FROM EMPRESA", {}), rtl::EDatabaseError);
        // The query is destroyed while its owner and its connection both still exist.
        delete &q;
    }
    Db().Execute("REVOKE REC_CLIENTE FROM " + appUser, {});
    // Counted by the owner: the refused DELETE has left all three companies in place.
    EXPECT_EQ(CountRows("EMPRESA"), 3);
}

// The triggers that keep the history rows' client columns write with their
// own rights: a writer allowed only its own statement still gets the rows
// filled and followed.
TEST_P(FirebirdAppUser, ClientCopiesAreKeptForAWriterWithoutRightsOnTheOtherTable) {
    using rtl::Variant;
    Db().Execute("GRANT INSERT ON HISTRENEGOFIN TO " + appUser, {});
    const sql::ConnectionSettings s = AsAppUser();
    // Reads the three copied columns through the owner's connection, as the writer may not select
    // from the history. If there is not exactly one such row the result is empty, which matches
    // neither expected text.
    auto copies = [&] {
        const db::RowTable r = Db().Select("SELECT IDTPIJURCLIE, NRINSJURCLIE, NMRAZSOCCLIE FROM HISTRENEGOFIN"
                                           " WHERE CDCLIENTE = '2' AND NRSEQHISTRENEGO = '750'", {});
        return r.RowCount() == 1 ? r.AsString(0, 0) + "|" + r.AsString(0, 1) + "|" + r.AsString(0, 2) : std::string();
    };
    {
        sql::Connection writer(s, QStringLiteral("copy-writer"));
        // These two refusals come first to show that the writer can neither read clients nor
        // change history, so the copied values found below must come from the trigger.
        EXPECT_THROW(writer.Select("SELECT NMRAZSOCCLIE FROM CLIENTE", {}), rtl::EDatabaseError);
        EXPECT_THROW(writer.Execute("UPDATE HISTRENEGOFIN SET DSHISTRENEGOFIN = 'x'", {}), rtl::EDatabaseError);
        // The statement names none of the three client columns, so whatever they hold afterwards
        // was filled in by the database.
        writer.Execute("INSERT INTO HISTRENEGOFIN (CDCLIENTE, NRSEQHISTRENEGO, CDEMPRESA, DTHISTRENEGOFIN, CDOPERADOR,"
                       " DSHISTRENEGOFIN, CDFILIALNF, NRLANCTONF) VALUES ('2', '750', '01', ?, 'maria', 'Teste',"
                       " '0101', '750')",
                       {Variant(rtl::TDateTime::FromDate(2026, 12, 18))});
        EXPECT_EQ(copies(), "J|11222333000181|Panificadora São João Ltda");
    }
    // A writer of clients (an UPDATE with a WHERE also reads the table),
    // with no right to change the history; rights are read at connection.
    Db().Execute("GRANT SELECT, UPDATE ON CLIENTE TO " + appUser, {});
    {
        // A new connection, opened after the second grant, is needed for the new rights to count.
        sql::Connection writer(s, QStringLiteral("copy-writer-2"));
        EXPECT_NO_THROW(writer.Execute("UPDATE CLIENTE SET NMRAZSOCCLIE = 'Padaria São João' WHERE CDCLIENTE = '2'", {}));
        // Only the name part differs from the earlier check; the type and number of client 2 stay
        // as they were.
        EXPECT_EQ(copies(), "J|11222333000181|Padaria São João");
    }
    Db().Execute("REVOKE INSERT ON HISTRENEGOFIN FROM " + appUser, {});
    Db().Execute("REVOKE SELECT, UPDATE ON CLIENTE FROM " + appUser, {});
    // The history row goes before the client gets its old name back, so that rename no longer has
    // this row to follow.
    Db().Execute("DELETE FROM HISTRENEGOFIN WHERE CDCLIENTE = '2' AND NRSEQHISTRENEGO = '750'", {});
    Db().Execute("UPDATE CLIENTE SET NMRAZSOCCLIE = 'Panificadora São João Ltda' WHERE CDCLIENTE = '2'", {});
}

// A new password ends the operator's sessions also when a writer without
// rights on the sessions sets it: the trigger deletes with its own.
TEST_P(FirebirdAppUser, APasswordChangedByAnotherWriterStillEndsTheSessions) {
    using rtl::Variant;
    const rtl::TDateTime later = rtl::TDateTime::FromDate(2030, 1, 1);
    Db().Execute("INSERT INTO SESSAOOPER (DSHASHTOKEN, CDOPERADOR, DTEXPIRA, DTULTIMOUSO) VALUES ('t-joao', 'joao', ?, ?)",
                 {Variant(later), Variant(later)});
    // The writer gets rights on the operators only and none on SESSAOOPER, which is the point of
    // the case.
    Db().Execute("GRANT SELECT, UPDATE ON OPERADOR TO " + appUser, {});
    const sql::ConnectionSettings s = AsAppUser();
    {
        sql::Connection writer(s, QStringLiteral("operator-writer"));
        EXPECT_NO_THROW(writer.Execute("UPDATE OPERADOR SET DSHASHSENHA = '$argon2id$y' WHERE CDOPERADOR = 'joao'", {}));
    }
    Db().Execute("REVOKE SELECT, UPDATE ON OPERADOR FROM " + appUser, {});
    EXPECT_EQ(Db().Select("SELECT COUNT(*) FROM SESSAOOPER WHERE CDOPERADOR = 'joao'", {}).Integer(0, 0), 0);
    // Has something to delete only if the check above failed: EXPECT lets the test go on, and a
    // leftover session would disturb other cases.
    Db().Execute("DELETE FROM SESSAOOPER WHERE CDOPERADOR = 'joao'", {});
    Db().Execute("UPDATE OPERADOR SET DSHASHSENHA = '$argon2id$x' WHERE CDOPERADOR = 'joao'", {});
}

// What the triggers may do on their own, and what the roles may do, is the
// same on an upgraded database as on a new one, whichever version it comes
// from: no step grants on a table before the step has made it.
TEST_P(FirebirdOnly, UpgradedDatabaseGivesTheTriggersAndRolesTheRightsOfANewOne) {
    // Puts all rights of one kind of grantee into a single text, one "name privilege table" line
    // each, such as "TR_OPERADOR_REVOGA S SESSAOOPER". The sorting makes the texts of two
    // databases comparable, and TRIM removes the blanks that pad the system table's names.
    auto listed = [&](sql::Connection& db, int grantee) {  // 2: triggers, 13: roles
        const db::RowTable r = db.Select(
            "SELECT TRIM(RDB$USER) || ' ' || TRIM(RDB$PRIVILEGE) || ' ' || TRIM(RDB$RELATION_NAME) FROM "
            "RDB$USER_PRIVILEGES WHERE RDB$USER_TYPE = ? ORDER BY 1",
            {rtl::Variant(grantee)});
        std::string all;
        for (std::size_t i = 0; i < r.RowCount(); ++i) all += r.AsString(i, 0) + "\n";
        return all;
    };
    const std::string triggers = listed(Db(), 2), roles = listed(Db(), 13);
    // These samples make sure the reference texts hold real rights; otherwise two empty lists
    // would pass as equal further down.
    EXPECT_NE(triggers.find("TR_OPERADOR_REVOGA S SESSAOOPER"), std::string::npos) << triggers;
    EXPECT_NE(triggers.find("TR_CLIENTE_HISTRENEGO U HISTRENEGOFIN"), std::string::npos) << triggers;
    EXPECT_NE(roles.find("REC_SERVIDOR I AUDITEXCRENEGO"), std::string::npos) << roles;
    EXPECT_NE(roles.find("REC_CLIENTE S OPERADORDIREITO"), std::string::npos) << roles;
    EXPECT_NE(roles.find("REC_SERVIDOR D DISPOSITIVOOPER"), std::string::npos) << roles;
    EXPECT_NE(triggers.find("TR_OPEREMP_ACESSO_INS U VERSAOACESSO"), std::string::npos) << triggers;
    EXPECT_NE(roles.find("REC_SERVIDOR S VERSAOACESSO"), std::string::npos) << roles;

    for (const int from : {2, 4, 5, 6, 7}) {
        SCOPED_TRACE("from version " + std::to_string(from));
        const sql::ConnectionSettings settings = NewEmptyDatabase("upgrade-rights-" + std::to_string(from));
        // Version 2 has a helper of its own. The other versions are made by cutting the current
        // schema back to what it was at that version.
        if (from == 2) {
            MakeVersion2Database(settings);
        } else {
            sql::Connection old(settings, QStringLiteral("upgrade-rights-old"));
            const sql::schema::Definition then = seed::AsOfVersion(dbschema::ReceivablesSchema(), from);
            old.DbDialect().RunSchemaChange(old, old.DbDialect().SchemaStatements(then));
            // The version number is written by hand so that the upgrade takes the database for one
            // of that version: 5 in the pass for 5.
            old.Execute("UPDATE VERSAOESQUEMA SET NRVERSAO = " + std::to_string(from), {});
        }
        // Proves that the upgrade started from the intended version; without this, a pass might
        // compare rights after the wrong steps.
        ASSERT_EQ(seed::UpgradeDatabase(settings).from, from);
        sql::Connection upgraded(settings, QStringLiteral("upgraded-rights"));
        EXPECT_EQ(listed(upgraded, 2), triggers);
        EXPECT_EQ(listed(upgraded, 13), roles);
    }
}

// The application server's user: what a deletion does, through the server role.
TEST_P(FirebirdAppUser, ServerRoleCanCarryOutADeletion) {
    using rtl::Variant;
    // One renegotiation of client 1: entry 0101/70 replaced by 0101/71.
    const rtl::TDateTime day = rtl::TDateTime::FromDate(2026, 12, 18);
    Db().Execute("INSERT INTO CONTAREC (CDFILIALNF, NRLANCTONF, NRSEQVENREC, CDEMPRESA, CDCLIENTE, NRPARCELAREC,"
                 " DTATUAVENREC, DSCONTAREC, VRATUAREC, IDSTATREC) VALUES ('0101', '70', '01', '01', '1', '01', ?,"
                 " 'Venda', 100.5, 'R')", {Variant(day)});
    Db().Execute("INSERT INTO CONTAREC (CDFILIALNF, NRLANCTONF, NRSEQVENREC, CDEMPRESA, CDCLIENTE, NRPARCELAREC,"
                 " DTATUAVENREC, DSCONTAREC, VRATUAREC, IDSTATREC) VALUES ('0101', '71', '01', '01', '1', '01', ?,"
                 " 'Parcela', 102.5, 'A')", {Variant(day)});
    Db().Execute("INSERT INTO HISTRENEGOFIN (CDCLIENTE, NRSEQHISTRENEGO, CDEMPRESA, DTHISTRENEGOFIN, CDOPERADOR,"
                 " DSHISTRENEGOFIN, CDFILIALNF, NRLANCTONF) VALUES ('1', '70', '01', ?, 'maria', 'Teste', '0101', '71')",
                 {Variant(day)});
    // Ties the renegotiation to the replaced entry 70, while the history row above names the new
    // entry 71. The deletion has to deal with both sides.
    Db().Execute("INSERT INTO HISTRENEGOCONTA (CDCLIENTE, NRSEQHISTRENEGO, CDFILIALNF, NRLANCTONF, NRSEQVENREC)"
                 " VALUES ('1', '70', '0101', '70', '01')", {});
    Db().Execute("GRANT REC_SERVIDOR TO " + appUser, {});
    const sql::ConnectionSettings s = AsAppUser(QStringLiteral("REC_SERVIDOR"));
    {
        sql::Connection server(s, QStringLiteral("server-role"));
        // A handle on the server role's own connection, so the transaction begun here takes in the
        // Execute calls that follow.
        QSqlDatabase db = server.Database();
        ASSERT_TRUE(db.transaction());
        // The condition on state R makes the count a check too: 1 means the entry was still marked
        // as replaced when it was reopened.
        EXPECT_EQ(server.Execute("UPDATE CONTAREC SET IDSTATREC = 'A' WHERE CDFILIALNF = '0101' AND NRLANCTONF = '70'"
                                 " AND IDSTATREC = 'R'", {}), 1);
        // The link row goes first, then the history row, then entry 71 that the history row names,
        // so no step leaves a row pointing at one already gone.
        EXPECT_EQ(server.Execute("DELETE FROM HISTRENEGOCONTA WHERE CDCLIENTE = '1' AND NRSEQHISTRENEGO = '70'", {}), 1);
        EXPECT_EQ(server.Execute("DELETE FROM HISTRENEGOFIN WHERE CDCLIENTE = '1' AND NRSEQHISTRENEGO = '70'", {}), 1);
        EXPECT_EQ(server.Execute("DELETE FROM CONTAREC WHERE CDFILIALNF = '0101' AND NRLANCTONF = '71'", {}), 1);
        EXPECT_EQ(server.Execute("INSERT INTO AUDITEXCLUSAO (DTAUDITEXC, CDOPERADOR, NMTABELA, DSCHAVEAUDIT)"
                                 " VALUES (?, 'maria', 'HISTRENEGOFIN', 'CDCLIENTE=1;NRSEQHISTRENEGO=70')",
                                 {Variant(rtl::Now())}),
                  1);
        // Committed before the forbidden statement is tried, so its failure cannot undo the
        // deletion.
        EXPECT_TRUE(db.commit());
        // Written out instead of using EXPECT_THROW because the kind of failure matters: a refusal
        // for lack of rights counts, another engine error does not.
        try {
            server.Execute("DELETE FROM EMPRESA WHERE CDEMPRESA = '10'", {});
            ADD_FAILURE() << "the server role deleted a company";
        } catch (const sql::EEngineError& e) {
            EXPECT_EQ(e.Kind(), sql::FailureKind::Permission) << e.what();
        }
    }
    Db().Execute("REVOKE REC_SERVIDOR FROM " + appUser, {});
    // Read through the owner's connection, which shows that the reopened state was really
    // committed.
    EXPECT_EQ(Db().Select("SELECT IDSTATREC FROM CONTAREC WHERE CDFILIALNF = '0101' AND NRLANCTONF = '70'", {})
                  .AsString(0, 0),
              "A");
    EXPECT_EQ(CountRows("AUDITEXCLUSAO"), 1);
    // Entry 70 is the only one left to remove, since the server role has already deleted 71.
    Db().Execute("DELETE FROM CONTAREC WHERE CDFILIALNF = '0101' AND NRLANCTONF = '70'", {});
    Db().Execute("DELETE FROM AUDITEXCLUSAO", {});
}

// A row another transaction changed before committing: the waiting writer
// fails with the engine's conflict code, told apart from other failures.
TEST_P(FirebirdOnly, ConcurrentUpdateIsToldByItsCode) {
    using Mode = sql::EngineDialect::TransactionMode;
    const auto& dialect = Db().DbDialect();
    dialect.Begin(Db(), Mode::Write);
    // The owner now holds this row uncommitted, which is what makes the second writer wait.
    Db().Execute("UPDATE EMPRESA SET NMEMPRESA = 'Primeira' WHERE CDEMPRESA = '01'", {});
    std::optional<sql::FailureKind> kind;
    std::string text;
    // Read by one thread while the other sets it, so it must be atomic. The plain kind and text
    // are read only after the join.
    std::atomic<bool> started{false};
    std::thread other([&] {
        // Opened inside the thread, because Qt allows a database connection to be used only from
        // the thread that created it.
        sql::Connection second(Settings(), QStringLiteral("second-writer"));
        // The second transaction has begun before started is set, and so before the first one
        // commits.
        dialect.Begin(second, Mode::Write);
        started = true;
        try {
            second.Execute("UPDATE EMPRESA SET NMEMPRESA = 'Segunda' WHERE CDEMPRESA = '01'", {});
        } catch (const sql::EEngineError& e) {
            kind = e.Kind();
            text = e.what();
        }
        // Runs whether the update failed or went through, so the second writer leaves no change
        // behind.
        dialect.Rollback(second);
    });
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the second writer now waits on the row
    // Ends the wait: the second writer finds the row changed by a transaction that committed after
    // its own began.
    dialect.Commit(Db());
    other.join();
    // No value means that the second update raised no engine error.
    ASSERT_TRUE(kind.has_value()) << "the second writer overwrote the first";
    // Both kinds are accepted, as Firebird reports an update conflict under its general deadlock
    // error.
    EXPECT_TRUE(*kind == sql::FailureKind::Deadlock || *kind == sql::FailureKind::UpdateConflict)
        << sql::FailureKindName(*kind) << ": " << text;
    EXPECT_EQ(Db().Select("SELECT NMEMPRESA FROM EMPRESA WHERE CDEMPRESA = '01'", {}).AsString(0, 0), "Primeira");
    Db().Execute("UPDATE EMPRESA SET NMEMPRESA = ? WHERE CDEMPRESA = '01'",
                 {rtl::Variant(std::string("Comercial Paulista de Alimentos Ltda"))});
}

TEST_P(FirebirdOnly, WrongPasswordIsRefusedWithoutShowingIt) {
    sql::ConnectionSettings s = Settings();
    // An unusual text, so finding it in the message could only mean that the password was repeated
    // there.
    s.password = QStringLiteral("senha-errada-123");
    try {
        // The constructor itself connects, so a refusal is thrown here and the next line is
        // reached only if the login worked.
        sql::Connection bad(s, QStringLiteral("bad-password"));
        FAIL() << "connected with a wrong password";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()).find("senha-errada-123"), std::string::npos);
    }
}

// The seeding tool's Firebird path end to end, on a database of its own.
TEST_P(FirebirdOnly, DemoDataLoadsWithItsDatesAndAmounts) {
    // Keeps the suite's login but points to another file, so the demo rows never mix with the
    // fixture.
    sql::ConnectionSettings s = Settings();
    s.path = QString::fromStdString(Env("REC_FB_DIR") + "/demo-" + std::to_string(getpid()) + ".fdb");
    seed::DemoSummary summary;
    {
        seed::FirebirdSink sink(s, true);
        seed::DemoOptions options;
        options.accounts = 600;
        // A fixed day lets the date checks below give the same result whenever the test runs.
        options.today = rtl::TDateTime::FromDate(2026, 12, 18);
        // Builds a marker text instead of a real hash: operator maria gets
        // "$argon2id$teste-maria".
        options.passwordHash = [](const std::string& op) { return "$argon2id$teste-" + op; };
        summary = seed::GenerateDemoData(options, sink);
        sink.Commit();
    }
    {
        sql::Connection demo(s, QStringLiteral("demo-check"));
        // Compared with the count the generator reports and not with the 600 asked for, so the
        // check is that every account it counted was stored.
        EXPECT_EQ(demo.Select("SELECT COUNT(*) FROM CONTAREC", {}).Integer(0, 0),
                  static_cast<long long>(summary.accounts));
        // From the start of the day up to, but not including, the next, so rows with a time of day
        // are counted as well.
        const db::RowTable today = demo.Select(
            "SELECT COUNT(*) FROM HISTRENEGOFIN WHERE DTHISTRENEGOFIN >= ? AND DTHISTRENEGOFIN < ?",
            {rtl::Variant(rtl::TDateTime::FromDate(2026, 12, 18)), rtl::Variant(rtl::TDateTime::FromDate(2026, 12, 19))});
        // At four per company, 24 stands for six companies.
        EXPECT_GE(today.Integer(0, 0), 24);  // four per company
        const db::RowTable amounts = demo.Select("SELECT MIN(VRATUAREC), MAX(DTATUAVENREC) FROM CONTAREC", {});
        // If the smallest amount is above zero, all of them are.
        EXPECT_GT(amounts.Float(0, 0), 0.0);
        // The second column, the latest due date, must come back as a date and time and not as
        // text.
        EXPECT_EQ(amounts.Fields()[1].type, db::FieldType::DateTime);
    }
    // Dropped here because this database was not made through NewEmptyDatabase, so the fixture's
    // destructor does not know of it. Both connections to it are closed by now.
    seed::DropFirebirdDatabase(s);
}

// FirebirdOnly is just another name for the EngineTest class, but googletest groups cases by the
// name written in TEST_P, so it needs an instantiation of its own.
INSTANTIATE_TEST_SUITE_P(Firebird, FirebirdOnly, ::testing::Values(std::string("firebird")));
INSTANTIATE_TEST_SUITE_P(Firebird, FirebirdAppUser, ::testing::Values(std::string("firebird")));

}  // namespace dbtest
