/*
 * Tests the generator of demonstration data at three levels: the rows and document numbers it
 * makes in memory, the SQLite database those rows become, and the rec-seed program run as a child
 * process. The in-memory tests feed GenerateDemoData into a recording sink and compare runs. The
 * database tests share one file, built once for the suite through a SQLiteSink and then read over
 * a new connection for each test. The day 2026-12-18 set in Options is the base of the date
 * literals in the queries, so they must change together.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>

#include "DemoData.h"
#include "Documents.h"
#include "Passwords.h"
#include "Random.h"
#include "SQLiteSink.h"
#include "rtl/Exceptions.h"
#include "sql/Connection.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using rtl::Variant;

TEST(Documents, GeneratedNumbersCarryValidCheckDigits) {
    seed::Random random(7);
    for (int i = 0; i < 2000; ++i) {
        const std::string cpf = seed::MakeCpf(random);
        const std::string cnpj = seed::MakeCnpj(random);
        ASSERT_TRUE(seed::IsValidCpf(cpf)) << cpf;
        ASSERT_TRUE(seed::IsValidCnpj(cnpj)) << cnpj;
    }
}

// For 529982247 the weights 10 down to 2 give 295; 295 mod 11 is 9, so the first check digit is 11
// - 9 = 2. Weights 11 down to 2 over ten digits give 347, remainder 6, so the second is 5.
TEST(Documents, KnownNumbersAreJudgedRight) {
    EXPECT_TRUE(seed::IsValidCpf("52998224725"));
    EXPECT_TRUE(seed::IsValidCpf("11144477735"));
    EXPECT_FALSE(seed::IsValidCpf("52998224726"));  // last digit off
    // The sums alone would let this one pass: 54 and 65 both leave 10, which gives check digits 1
    // and 1. It takes a rule of its own to refuse it.
    EXPECT_FALSE(seed::IsValidCpf("11111111111"));  // all equal
    EXPECT_FALSE(seed::IsValidCpf("5299822472"));
    EXPECT_TRUE(seed::IsValidCnpj("11222333000181"));
    EXPECT_FALSE(seed::IsValidCnpj("11222333000182"));
    // A letter in the place of a check digit must be refused, not computed with.
    EXPECT_FALSE(seed::IsValidCnpj("1122233300018a"));
}

// Keeps every row, to compare two runs.
class RecordingSink : public seed::Sink {
public:
    void Insert(seed::Table table, const std::vector<Variant>& values) override {
        // Copies the values, so a record stays as it was even if the caller fills the same vector
        // again.
        rows.emplace_back(table, values);
    }
    // In order of arrival. Comparing two of these also compares the order, so equal runs must
    // insert the same rows in the same sequence.
    std::vector<std::pair<seed::Table, std::vector<Variant>>> rows;
};

seed::DemoOptions Options(std::uint64_t seedValue, std::size_t accounts) {
    seed::DemoOptions o;
    o.seed = seedValue;
    o.accounts = accounts;
    // Fixed rather than read from the clock, so the rows and the dates expected below do not
    // depend on when the test runs.
    o.today = rtl::TDateTime::FromDate(2026, 12, 18);
    // Depends on its input alone. A salted hash differs at each call, and two runs with one seed
    // could then not be equal.
    o.passwordHash = [](const std::string& op) { return "hash-of-" + op; };
    return o;
}

TEST(DemoData, SameSeedSameRowsOtherSeedOtherRows) {
    RecordingSink a, b, c;
    seed::GenerateDemoData(Options(42, 2000), a);
    seed::GenerateDemoData(Options(42, 2000), b);
    seed::GenerateDemoData(Options(43, 2000), c);
    EXPECT_EQ(a.rows, b.rows);
    // Without this, a generator that ignored its seed would pass.
    EXPECT_NE(a.rows, c.rows);
}

// The tests here only read the shared database, so they can run in any order or alone.
class DemoDatabase : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new support::TempDir;
        path_ = (dir_->Path() / "demo.db").string();
        seed::SQLiteSink sink(path_, false);
        seed::DemoOptions options = Options(1, 5000);
        options.passwordHash = [](const std::string&) { return seed::HashPassword("senha de teste"); };
        summary_ = seed::GenerateDemoData(options, sink);
        // Later connections see only committed rows. The sink itself is gone when this function
        // returns, before the first test opens the file.
        sink.Commit();
    }
    // Runs after the last fixture, and with it the last connection, has been destroyed.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        sql::ConnectionSettings s;
        s.path = QString::fromStdString(path_);
        // The name can be used again for each test because the previous fixture took its
        // connection with it.
        db_ = std::make_unique<sql::Connection>(s, QStringLiteral("demo"));
    }
    // Reads the first cell of the first row, so the query must return one; a COUNT without GROUP
    // BY does, even over no rows.
    long long Count(const char* text) { return db_->Select(text, {}).Integer(0, 0); }

    static support::TempDir* dir_;
    static std::string path_;
    static seed::DemoSummary summary_;
    std::unique_ptr<sql::Connection> db_;
};
support::TempDir* DemoDatabase::dir_ = nullptr;
std::string DemoDatabase::path_;
seed::DemoSummary DemoDatabase::summary_;

TEST_F(DemoDatabase, IsConsistentAndCoversWhatTheScreensShow) {
    // The number asked for is a floor, but the table must hold exactly what the summary reports.
    EXPECT_GE(summary_.accounts, 5000u);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CONTAREC"), static_cast<long long>(summary_.accounts));
    EXPECT_EQ(db_->Select("PRAGMA foreign_key_check", {}).RowCount(), 0u);
    // Every company has renegotiations today, for the default filter.
    EXPECT_EQ(Count("SELECT COUNT(DISTINCT CDEMPRESA) FROM HISTRENEGOFIN"
                    " WHERE DTHISTRENEGOFIN >= '2026-12-18' AND DTHISTRENEGOFIN < '2026-12-19'"),
              6);
    EXPECT_GT(Count("SELECT COUNT(*) FROM HISTRENEGOFIN WHERE DTHISTRENEGOFIN < '2023-01-01'"), 0);
    // Year-first dates sort as text in time order. The upper bound is the next day, excluded, so
    // any hour of the 18th still counts.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HISTRENEGOFIN WHERE DTHISTRENEGOFIN < '2022-01-01'"
                    " OR DTHISTRENEGOFIN >= '2026-12-19'"),
              0);
    // Both person types, each with a registration number of its length.
    EXPECT_GT(Count("SELECT COUNT(*) FROM CLIENTE WHERE IDTPIJURCLIE = 'F' AND LENGTH(NRINSJURCLIE) = 11"), 0);
    EXPECT_GT(Count("SELECT COUNT(*) FROM CLIENTE WHERE IDTPIJURCLIE = 'J' AND LENGTH(NRINSJURCLIE) = 14"), 0);
    // Catches what the two counts above would miss, such as an 'F' with 14 digits or a third type.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CLIENTE WHERE NOT ((IDTPIJURCLIE = 'F' AND LENGTH(NRINSJURCLIE) = 11)"
                    " OR (IDTPIJURCLIE = 'J' AND LENGTH(NRINSJURCLIE) = 14))"),
              0);
    // Every renegotiation replaced accounts and generated some.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HISTRENEGOFIN H WHERE NOT EXISTS (SELECT 1 FROM HISTRENEGOCONTA L"
                    " WHERE L.CDCLIENTE = H.CDCLIENTE AND L.NRSEQHISTRENEGO = H.NRSEQHISTRENEGO)"),
              0);
    // The history row carries the document of the accounts it generated; the link table above
    // leads to the ones it replaced.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HISTRENEGOFIN H WHERE NOT EXISTS (SELECT 1 FROM CONTAREC C"
                    " WHERE C.CDFILIALNF = H.CDFILIALNF AND C.NRLANCTONF = H.NRLANCTONF)"),
              0);
    // An account that was replaced must carry the status 'R'.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HISTRENEGOCONTA L JOIN CONTAREC C ON C.CDFILIALNF = L.CDFILIALNF"
                    " AND C.NRLANCTONF = L.NRLANCTONF AND C.NRSEQVENREC = L.NRSEQVENREC WHERE C.IDSTATREC <> 'R'"),
              0);
}

TEST_F(DemoDatabase, TodaysRenegotiationsCoverEachDeletionCase) {
    // The LEFT JOIN keeps accounts without a slip; their slip columns are NULL and match neither
    // 'S' nor 'N'. One renegotiation may give several rows, hence the DISTINCT in the counts.
    const char* const today =
        "FROM HISTRENEGOFIN H JOIN CONTAREC C ON C.CDFILIALNF = H.CDFILIALNF AND C.NRLANCTONF = H.NRLANCTONF"
        " LEFT JOIN BOLETOREC B ON B.CDFILIBOLREC = C.CDFILIBOLREC AND B.NRLANBOLREC = C.NRLANBOLREC"
        " WHERE H.CDEMPRESA = '01' AND H.DTHISTRENEGOFIN >= '2026-12-18'";
    // The text is appended to an open WHERE, so it must begin with AND.
    auto count = [&](const std::string& where) {
        return Count(("SELECT COUNT(DISTINCT H.NRLANCTONF) " + std::string(today) + where).c_str());
    };
    EXPECT_GE(count(" AND C.IDSTATREC = 'B'"), 1);   // blocked: settled account
    EXPECT_GE(count(" AND B.IDBOLREAL = 'S'"), 1);   // blocked: real bank slip
    EXPECT_GE(count(" AND B.IDBOLREAL = 'N'"), 1);   // provisional slip: deletable
    // Counts renegotiations with no blocking account at all. With three accounts of which one is
    // 'B' the sum is 1 and the group drops out; a missing slip falls to ELSE and adds 0.
    EXPECT_GE(Count(("SELECT COUNT(*) FROM (SELECT H.NRLANCTONF " + std::string(today) +
                     " GROUP BY H.CDFILIALNF, H.NRLANCTONF HAVING SUM(CASE WHEN C.IDSTATREC = 'B' OR"
                     " B.IDBOLREAL = 'S' THEN 1 ELSE 0 END) = 0)")
                        .c_str()),
              2);
}

TEST_F(DemoDatabase, OperatorsHaveHashedPasswordsAndOneLacksAccess) {
    const db::RowTable ops = db_->Select("SELECT CDOPERADOR, DSHASHSENHA FROM OPERADOR ORDER BY CDOPERADOR", {});
    ASSERT_EQ(ops.RowCount(), summary_.operators.size());
    for (std::size_t r = 0; r < ops.RowCount(); ++r) {
        const std::string hash = ops.AsString(r, 1);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix.
        EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
        EXPECT_TRUE(seed::VerifyPassword(hash, "senha de teste"));
        EXPECT_FALSE(seed::VerifyPassword(hash, "outra senha"));
    }
    EXPECT_NE(ops.AsString(0, 1), ops.AsString(1, 1));  // salted
    // Fewer links than there are companies means that some company is closed to that operator.
    EXPECT_GT(Count("SELECT COUNT(*) FROM OPERADOR O WHERE (SELECT COUNT(*) FROM OPERADOREMPRESA A"
                    " WHERE A.CDOPERADOR = O.CDOPERADOR) < (SELECT COUNT(*) FROM EMPRESA)"),
              0);
}

// The tool itself, as a user runs it.
TEST(RecSeed, RefusesToRunWithoutAPasswordOrOverAnExistingFile) {
    support::TempDir dir;
    const std::string db = (dir.Path() / "x.db").string();
    const std::string passwordFile = (dir.Path() / "pw").string();
    support::WriteFile(passwordFile, "uma senha", true);
    const auto bin = support::BinPath("rec-seed");

    EXPECT_EQ(support::RunProgram(bin, {"--path", db}).exitCode, 2);
    EXPECT_FALSE(std::filesystem::exists(db));
    // Exit code 2 above is for a command line with no password option; here the option is given
    // but its variable is not set, which is 1. Neither may leave a file behind.
    EXPECT_EQ(support::RunProgram(bin, {"--path", db, "--password-env", "REC_SEED_TEST_UNSET"}).exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(db));

    const auto made = support::RunProgram(bin, {"--path", db, "--password-file", passwordFile, "--accounts", "100"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    EXPECT_NE(made.output.find("joao"), std::string::npos);  // reports the operators
    EXPECT_EQ(made.output.find("uma senha"), std::string::npos);
    // It holds the password hashes: the owner's alone, whatever the umask.
    const auto ownerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    EXPECT_EQ(std::filesystem::status(db).permissions(), ownerOnly);
    // The size is the evidence that the refused run below left the database alone.
    const auto size = std::filesystem::file_size(db);
    EXPECT_EQ(support::RunProgram(bin, {"--path", db, "--password-file", passwordFile}).exitCode, 1);
    EXPECT_EQ(std::filesystem::file_size(db), size);

    const auto replaced =
        support::RunProgram(bin, {"--path", db, "--password-file", passwordFile, "--accounts", "3000", "--force"});
    ASSERT_EQ(replaced.exitCode, 0) << replaced.output;
    // 3000 accounts against 100: growth shows that the file really was replaced.
    EXPECT_GT(std::filesystem::file_size(db), size);
    EXPECT_EQ(std::filesystem::status(db).permissions(), ownerOnly);
    EXPECT_FALSE(std::filesystem::exists(db + ".partial"));
}

// Each failure the user can act on is one Portuguese sentence: a folder
// that is not there, one this user may not write, a full disk, a database
// another program holds.
TEST(RecSeed, FailuresAreOneSentenceEach) {
    // QtSql loads its drivers through the application object.
    static int argc = 1;
    static char name[] = "test_database";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object per process, and it keeps references to argc and argv,
    // which is why they are static.
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    support::TempDir dir;
    const auto bin = support::BinPath("rec-seed");
    const std::vector<std::string> env{"REC_SEED_TEST_PASSWORD=uma senha", "REC_DB_BUSY_TIMEOUT_MS=200"};
    const auto seed = [&](const std::string& path, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--path", path, "--password-env", "REC_SEED_TEST_PASSWORD", "--accounts", "300"};
        args.insert(args.end(), extra.begin(), extra.end());
        return support::RunProgram(bin, args, env);
    };
    // The run is a function so that each case starts inside the loop at the end, under its own
    // trace.
    struct Case {
        const char* what;
        std::function<support::RunResult()> run;
        const char* says;
    };
    const std::string held = (dir.Path() / "held.db").string();
    ASSERT_EQ(seed(held).exitCode, 0);
    std::vector<Case> cases = {
        {"a folder that is not there", [&] { return seed((dir.Path() / "nao" / "x.db").string()); },
         "não foi encontrado"},
        {"a database another program holds", [&] {
             {
                 // One version behind: the upgrade has something to write.
                 sql::ConnectionSettings s;
                 s.path = QString::fromStdString(held);
                 // The inner block closes this connection before the next one asks for the
                 // exclusive lock.
                 sql::Connection c(s, QStringLiteral("one-behind"));
                 c.Execute("UPDATE VERSAOESQUEMA SET NRVERSAO = NRVERSAO - 1", {});
             }
             sql::ConnectionSettings s;
             s.path = QString::fromStdString(held);
             sql::Connection holder(s, QStringLiteral("holder"));
             // Takes the lock at once, not at the first write, so it is held before the child
             // starts. It must last until the child has ended.
             holder.Execute("BEGIN EXCLUSIVE", {});
             auto r = support::RunProgram(bin, {"--upgrade", "--path", held}, env);
             holder.Execute("ROLLBACK", {});
             return r;
         },
         "está bloqueado por outro programa"},
    };
    if (::geteuid() == 0)  // permissions do not hold the superuser back: the same as nobody
        cases.push_back({"a folder this user may not write", [&] {
                             // Changing identity needs root, so other users do not get this case.
                             // Clearing the groups keeps root's own from granting access.
                             return support::RunProgram(
                                 "/usr/bin/setpriv",
                                 {"--reuid=65534", "--regid=65534", "--clear-groups", "--", bin.string(), "--path",
                                  (dir.Path() / "x.db").string(), "--password-env", "REC_SEED_TEST_PASSWORD"},
                                 env);
                         },
                         "Sem permissão"});
    // A trial run: only where a user and mount namespace can be made can the case below mount its
    // small disk.
    if (support::RunProgram("/usr/bin/unshare", {"-rm", "true"}).exitCode == 0) {
        const std::string small = (dir.Path() / "small").string();
        std::filesystem::create_directory(small);
        // The path is captured by value because it dies with this block, while the function runs
        // later, in the loop.
        cases.push_back({"a full disk", [&, small] {
                             // The arguments after the script become $0, $1 and $2, so the paths
                             // need no quoting. With exec the exit code is the program's own, and
                             // the mount vanishes with the namespace.
                             return support::RunProgram(
                                 "/usr/bin/unshare",
                                 {"-rm", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$1\" && exec \"$2\" --path \"$1/x.db\" "
                                                     "--password-env REC_SEED_TEST_PASSWORD --accounts 3000",
                                  "sh", small, bin.string()},
                                 env);
                         },
                         "Não há espaço em disco"});
    } else {
        std::cout << "[ note ] no user namespaces here: the full disk was not tried\n";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const support::RunResult r = c.run();
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        // One line of failure (beside the one that says what it creates), in one sentence.
        const std::size_t failure = r.output.find("rec-seed: ");
        // Must stop here if nothing is found: failure + 1 would wrap round to 0 in the last check.
        ASSERT_NE(failure, std::string::npos) << r.output;
        // The first line break after the message must be the last character of the output, so
        // nothing follows the sentence.
        EXPECT_EQ(r.output.find('\n', failure), r.output.size() - 1) << r.output;
        EXPECT_EQ(r.output.find("rec-seed: ", failure + 1), std::string::npos) << r.output;
    }
}

}  // namespace
