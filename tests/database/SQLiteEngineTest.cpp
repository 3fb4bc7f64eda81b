// The shared engine suite on SQLite, plus what only SQLite shows.
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "EngineSuite.h"
#include "ReceivablesSchema.h"
#include "Upgrade.h"
#include "SQLiteSink.h"
#include "rtl/Exceptions.h"
#include "support/TempDir.h"

namespace dbtest {
namespace {

// Runs the shared engine suite on a temporary SQLite file and adds tests of what SQLite alone
// does: its journal mode, lookup objects, result codes and index rebuilding. The factory
// registered at static initialisation builds one file with the fixture rows, and both
// instantiations reach it through the name "sqlite". Tests that only read, or whose writes are
// meant to fail, work on that shared file. Tests that create or upgrade a schema take a file of
// their own, so the fixture rows stay as the other tests expect them.
class SQLiteTestDatabase : public TestDatabase {
public:
    SQLiteTestDatabase() : path_((dir_.Path() / "fixture.db").string()) {
        // The sink is local to the constructor, so it is gone before a test can ask for Settings()
        // and open the file.
        seed::SQLiteSink sink(path_, false);
        WriteFixture(sink);
        sink.Commit();
    }
    sql::ConnectionSettings Settings() const override {
        sql::ConnectionSettings s;
        s.engine = sql::Engine::SQLite;
        s.path = QString::fromStdString(path_);
        return s;
    }
    // Only picks a path and allows creation; no file exists until a connection opens it. The name
    // becomes the file name, so two calls with the same name lead to the same database. The file
    // lies in dir_ and goes with it.
    sql::ConnectionSettings NewEmptyDatabase(const std::string& name) override {
        sql::ConnectionSettings s = Settings();
        s.path = QString::fromStdString((dir_.Path() / (name + ".db")).string());
        s.createIfMissing = true;
        return s;
    }

private:
    // Must stay declared before path_: members are initialised in declaration order, and the
    // constructor derives path_ from this directory.
    support::TempDir dir_;
    std::string path_;
};

// Never returns nullptr, so the reason string is left alone; a failure while building the file
// leaves as an exception.
std::unique_ptr<TestDatabase> MakeSQLite(std::string&) { return std::make_unique<SQLiteTestDatabase>(); }

// Nothing reads the constant; initialising it is what performs the registration. The name must
// equal the parameter given to both instantiations below.
[[maybe_unused]] const bool registered = RegisterEngine("sqlite", MakeSQLite);

}  // namespace

INSTANTIATE_TEST_SUITE_P(SQLite, EngineTest, ::testing::Values(std::string("sqlite")));

using SQLiteOnly = EngineTest;

TEST_P(SQLiteOnly, ConnectionRunsInWalWithForeignKeys) {
    EXPECT_EQ(Db().Select("PRAGMA journal_mode", {}).AsString(0, 0), "wal");
    EXPECT_EQ(Db().Select("PRAGMA foreign_keys", {}).Integer(0, 0), 1);
}

TEST_P(SQLiteOnly, ParamAndNvlStrBehaveLikeTheFirebirdObjects) {
    struct Case {
        const char* text;
        rtl::Variant argument;
        // Kept apart from "" because the last case binds an empty text and must get it back, not
        // null and not 'outro'.
        const char* expected;  // nullptr: null
    };
    const Case cases[] = {
        {"SELECT P1.PARAM FROM PARAM(?)P1", rtl::Variant("abc"), "abc"},
        {"SELECT P1.PARAM FROM PARAM(?)P1", rtl::Variant(), nullptr},  // one row, even for null
        {"SELECT NVLSTR(?, 'outro')", rtl::Variant(), "outro"},
        {"SELECT NVLSTR(?, 'outro')", rtl::Variant("valor"), "valor"},
        {"SELECT NVLSTR(?, 'outro')", rtl::Variant(""), ""},  // the function keeps an empty text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const db::RowTable rows = Db().Select(c.text, {c.argument});
        // Stops the test here on a wrong count, since the checks below read row 0.
        ASSERT_EQ(rows.RowCount(), 1u);
        if (c.expected) EXPECT_EQ(rows.AsString(0, 0), c.expected);
        else EXPECT_TRUE(rows.IsNull(0, 0));
    }
    // Without an argument PARAM is one null row, as the procedure's default.
    EXPECT_EQ(Db().Select("SELECT PARAM FROM PARAM", {}).RowCount(), 1u);
}

// Connections that open at once a file not yet in WAL, as a server's workers
// do when it starts on one, all switch it: the switch takes the file's
// exclusive lock, and SQLite refuses at once, without waiting, a connection
// that would otherwise wait for another's shared lock.
TEST_P(SQLiteOnly, ConnectionsOpeningAFileAtOnceAllSwitchItToWal) {
    support::TempDir dir;
    // The clash depends on thread timing, so it is tried on 20 new files, 80 openings in all.
    constexpr int kTrials = 20, kConnections = 4;
    for (int trial = 0; trial < kTrials; ++trial) {
        const std::string path = (dir / ("rollback-journal-" + std::to_string(trial) + ".db")).string();
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        // Raw SQLite calls keep the file in its default rollback journal. The table is needed
        // because opening alone writes nothing to a new file.
        ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE T (X INTEGER)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
        sql::ConnectionSettings s = Settings();
        s.path = QString::fromStdString(path);
        std::barrier start(kConnections);
        // Sized before the threads start, and each thread writes only its own slot, so no lock is
        // needed.
        std::vector<std::string> failures(kConnections);
        std::vector<std::thread> openers;
        for (int i = 0; i < kConnections; ++i)
            openers.emplace_back([&, i] {
                start.arrive_and_wait();
                try {
                    sql::Connection c(s, QStringLiteral("wal-%1-%2").arg(trial).arg(i));
                } catch (const std::exception& e) {
                    // An exception leaving a thread function would end the process, so its text is
                    // kept and checked after the joins.
                    failures[static_cast<std::size_t>(i)] = e.what();
                }
            });
        for (std::thread& t : openers) t.join();
        for (const std::string& failure : failures) EXPECT_EQ(failure, "") << "trial " << trial;
        sql::Connection after(s, QStringLiteral("wal-after-%1").arg(trial));
        EXPECT_EQ(after.Select("PRAGMA journal_mode", {}).AsString(0, 0), "wal");
    }
}

TEST_P(SQLiteOnly, MissingFileIsAnErrorNotANewDatabase) {
    sql::ConnectionSettings s = Settings();
    s.path += QStringLiteral(".nao-existe");
    EXPECT_THROW(sql::Connection(s, QStringLiteral("missing")), rtl::EDatabaseError);
    // SQLite creates a missing file by default, so the exception alone would not show that none
    // was left behind.
    EXPECT_FALSE(QFileInfo::exists(s.path));
}

// Failures carry the kind their extended result code gives, whatever the text.
TEST_P(SQLiteOnly, BusyReadOnlyAndFullAreToldByTheirResultCodes) {
    // A call that succeeds also yields Other, so an expected failure that does not happen fails
    // the comparison.
    auto kindOf = [](auto&& run) {
        try {
            run();
        } catch (const sql::EEngineError& e) {
            return e.Kind();
        }
        return sql::FailureKind::Other;
    };
    // Another writer holds the database past this one's busy timeout.
    sql::ConnectionSettings impatient = Settings();
    impatient.busyTimeoutMs = 20;
    sql::Connection other(impatient, QStringLiteral("other-writer"));
    Db().DbDialect().Begin(Db(), sql::EngineDialect::TransactionMode::Write);
    EXPECT_EQ(kindOf([&] { other.DbDialect().Begin(other, sql::EngineDialect::TransactionMode::Write); }),
              sql::FailureKind::Busy);
    // Releases the write lock; otherwise the next statements on the other connection could fail as
    // Busy.
    Db().DbDialect().Rollback(Db());

    other.Execute("PRAGMA query_only = ON", {});
    EXPECT_EQ(kindOf([&] { other.Execute("DELETE FROM EMPRESA WHERE CDEMPRESA = '10'", {}); }),
              sql::FailureKind::ReadOnly);
    // Must be off again, or the insert below would be refused as ReadOnly before reaching the page
    // limit.
    other.Execute("PRAGMA query_only = OFF", {});

    // A file that may not grow is a full disk to SQLite.
    const long long pages = other.Select("PRAGMA page_count", {}).Integer(0, 0);
    // Caps the file at its present size. The 1,000,000-byte text below needs at least 16 more
    // pages even at SQLite's largest page size, 65,536 bytes.
    other.Execute("PRAGMA max_page_count = " + std::to_string(pages), {});
    EXPECT_EQ(kindOf([&] {
                  other.Execute("INSERT INTO AUDITEXCLUSAO (DTAUDITEXC, CDOPERADOR, NMTABELA, DSCHAVEAUDIT, "
                                "DSDADOSAUDIT) VALUES ('2026-01-05', 'maria', 'T', 'K', ?)",
                                {rtl::Variant(std::string(1'000'000, 'x'))});
              }),
              sql::FailureKind::DiskFull);
    EXPECT_EQ(CountRows("AUDITEXCLUSAO"), 0);
}

// An upgraded file holds the same indexes, column for column, as a new
// one, and the planner has statistics for the ones rebuilt.
TEST_P(SQLiteOnly, UpgradedIndexesMatchANewDatabasesAndHaveStatistics) {
    const sql::ConnectionSettings settings = NewEmptyDatabase("upgrade-indexes");
    MakeVersion2Database(settings);
    seed::UpgradeDatabase(settings);
    sql::Connection upgraded(settings, QStringLiteral("upgraded-indexes"));
    // Joins the names in index order, so a different order counts as a difference. An unknown
    // index gives an empty text.
    auto columns = [](sql::Connection& db, const std::string& index) {
        const db::RowTable r = db.Select("SELECT name FROM pragma_index_info(?) ORDER BY seqno", {rtl::Variant(index)});
        std::string names;
        for (std::size_t i = 0; i < r.RowCount(); ++i) names += r.AsString(i, 0) + ",";
        return names;
    };
    for (const auto& index : dbschema::ReceivablesSchema().indexes) {
        SCOPED_TRACE(index.name);
        // Without this, an index missing from both databases would compare as equal.
        EXPECT_FALSE(columns(Db(), index.name).empty());
        EXPECT_EQ(columns(upgraded, index.name), columns(Db(), index.name));
    }
    // SQLite keeps one sqlite_stat1 row per analysed index, so a count of 0 means a rebuilt index
    // was left without statistics.
    for (const auto& name : dbschema::ReceivablesSchema().upgrades.at(0).coveringChanged)
        EXPECT_EQ(upgraded.Select("SELECT COUNT(*) FROM sqlite_stat1 WHERE idx = ?", {rtl::Variant(name)}).Integer(0, 0), 1)
            << name;
}

// Two upgrades that each add a column an index covers: from the oldest
// version, each step builds the index with the columns its version has.
TEST_P(SQLiteOnly, AnUpgradeOverSeveralVersionsBuildsEachStepsIndexesWithItsColumns) {
    using namespace sql::schema;
    Definition schema;
    schema.tables = {
        Table{.name = "CONTA",
              .columns = {Column{"CDCONTA", ColumnType::Varchar, 4}, Column{"DSCONTA", ColumnType::Varchar, 20, 0, false},
                          Column{"DSOBS", ColumnType::Varchar, 20, 0, false}},
              .primaryKeyName = "PK_CONTA",
              .primaryKey = {"CDCONTA"}},
        Table{.name = "VERSAOESQUEMA",
              .columns = {Column{"NRVERSAO", ColumnType::Integer}},
              .primaryKeyName = "PK_VERSAOESQUEMA",
              .primaryKey = {"NRVERSAO"}}};
    schema.indexes = {{.name = "IX_CONTA_LISTA", .table = "CONTA", .columns = {"CDCONTA"},
                       .covering = {"DSCONTA", "DSOBS"}, .coveringOnly = true}};
    schema.version = 3;
    // The index is listed in both steps because its columns change twice: CDCONTA at version 1,
    // then DSCONTA joins at 2 and DSOBS at 3.
    schema.upgrades = {{.fromVersion = 1, .table = "CONTA", .addedColumns = {"DSCONTA"}, .coveringChanged = {"IX_CONTA_LISTA"}},
                       {.fromVersion = 2, .table = "CONTA", .addedColumns = {"DSOBS"}, .coveringChanged = {"IX_CONTA_LISTA"}}};

    const sql::ConnectionSettings settings = NewEmptyDatabase("upgrade-steps");
    auto indexColumns = [](sql::Connection& db) {
        const db::RowTable r =
            db.Select("SELECT name FROM pragma_index_info('IX_CONTA_LISTA') ORDER BY seqno", {});
        std::string names;
        for (std::size_t i = 0; i < r.RowCount(); ++i) names += r.AsString(i, 0) + ",";
        return names;
    };
    {
        // The block closes this connection before the upgrade opens the same file.
        sql::Connection db(settings, QStringLiteral("upgrade-steps-1"));
        db.DbDialect().RunSchemaChange(db, db.DbDialect().SchemaStatements(seed::AsOfVersion(schema, 1)));
        db.Execute("INSERT INTO VERSAOESQUEMA (NRVERSAO) VALUES (1)", {});
        // This row must survive both steps; it is counted again at the end.
        db.Execute("INSERT INTO CONTA (CDCONTA) VALUES ('0001')", {});
        EXPECT_EQ(indexColumns(db), "CDCONTA,");
    }
    const seed::UpgradeResult done = seed::UpgradeDatabase(settings, schema);
    EXPECT_EQ(done.from, 1);
    EXPECT_EQ(done.to, 3);
    sql::Connection db(settings, QStringLiteral("upgrade-steps-3"));
    EXPECT_EQ(indexColumns(db), "CDCONTA,DSCONTA,DSOBS,");
    EXPECT_EQ(db.Select("SELECT COUNT(*) FROM CONTA WHERE CDCONTA = '0001'", {}).Integer(0, 0), 1);
}

// The alias counts as a suite of its own in GoogleTest, so the EngineTest instantiation above does
// not run these tests.
INSTANTIATE_TEST_SUITE_P(SQLite, SQLiteOnly, ::testing::Values(std::string("sqlite")));

}  // namespace dbtest
