// The engine dialects: failures classified by native codes, the DDL each
// makes from the one schema definition, and no engine branch outside them.
#include <gtest/gtest.h>
#include <QDateTime>
#include <filesystem>
#include <fstream>
#include <ibase.h>
#include <regex>
#include <sqlite3.h>

#include "ReceivablesSchema.h"
#include "sql/EngineDialect.h"
#include "sql/FirebirdStatus.h"

namespace {

using sql::FailureKind;

// Both dialects are looked up by engine with no database open. Classifying errors and writing DDL
// need no connection, so these tests run without a server.
const sql::EngineDialect& SQLite() { return sql::DialectOf(sql::Engine::SQLite); }
const sql::EngineDialect& Firebird() { return sql::DialectOf(sql::Engine::Firebird); }

TEST(EngineDialect, SQLiteFailuresAreClassifiedByExtendedResultCode) {
    // An extended code keeps its primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 5 + 2 * 256
    // = 517 and must land in the same kind as SQLITE_BUSY, which is 5. Codes with no kind of their
    // own, such as a foreign key violation, give Other.
    const struct {
        int code;
        FailureKind kind;
    } cases[] = {
        {SQLITE_BUSY, FailureKind::Busy},
        {SQLITE_BUSY_SNAPSHOT, FailureKind::Busy},
        {SQLITE_BUSY_TIMEOUT, FailureKind::Busy},
        {SQLITE_LOCKED, FailureKind::LockConflict},
        {SQLITE_LOCKED_SHAREDCACHE, FailureKind::LockConflict},
        {SQLITE_READONLY, FailureKind::ReadOnly},
        {SQLITE_READONLY_DBMOVED, FailureKind::ReadOnly},
        {SQLITE_FULL, FailureKind::DiskFull},
        {SQLITE_PERM, FailureKind::Permission},
        {SQLITE_AUTH, FailureKind::Permission},
        {SQLITE_CONSTRAINT_FOREIGNKEY, FailureKind::Other},
        {SQLITE_IOERR_WRITE, FailureKind::Other},
        {SQLITE_ERROR, FailureKind::Other},
    };
    for (const auto& c : cases) {
        sql::NativeError e;
        e.code = c.code;
        EXPECT_EQ(SQLite().Classify(e), c.kind) << sqlite3_errstr(c.code) << " (" << c.code << ")";
    }
}

TEST(EngineDialect, FirebirdFailuresAreClassifiedByStatusCodes) {
    // Status vectors as the client library fills them.
    const struct {
        // A status vector is a run of tags, each followed by its value, up to isc_arg_end.
        // isc_arg_cstring is followed by two, a length and a pointer, so a reader that stepped by
        // pairs would lose its place there. Texts travel as pointers cast to ISC_STATUS; string
        // literals outlive the table.
        std::vector<ISC_STATUS> status;
        // The first code alone does not settle the kind. isc_deadlock by itself is a Deadlock, but
        // followed by isc_update_conflict it is an UpdateConflict. For isc_io_error the system's
        // error number decides: ENOSPC gives DiskFull, EACCES gives Permission and ENOENT gives
        // Other.
        FailureKind kind;
    } cases[] = {
        // deadlock / update conflicts with concurrent update / concurrent transaction number is N
        {{isc_arg_gds, isc_deadlock, isc_arg_gds, isc_update_conflict, isc_arg_gds, isc_concurrent_transaction,
          isc_arg_number, 42, isc_arg_end},
         FailureKind::UpdateConflict},
        {{isc_arg_gds, isc_lock_conflict, isc_arg_gds, isc_concurrent_transaction, isc_arg_number, 7, isc_arg_end},
         FailureKind::LockConflict},
        {{isc_arg_gds, isc_deadlock, isc_arg_end}, FailureKind::Deadlock},
        {{isc_arg_gds, isc_lock_timeout, isc_arg_end}, FailureKind::Busy},
        {{isc_arg_gds, isc_no_priv, isc_arg_string, reinterpret_cast<ISC_STATUS>("SELECT"), isc_arg_end},
         FailureKind::Permission},
        {{isc_arg_gds, isc_read_only_database, isc_arg_end}, FailureKind::ReadOnly},
        {{isc_arg_gds, isc_read_only_trans, isc_arg_end}, FailureKind::ReadOnly},
        // I/O error during "write" for file "x" / Error while trying to write to file / No space left on device
        {{isc_arg_gds, isc_io_error, isc_arg_string, reinterpret_cast<ISC_STATUS>("write"), isc_arg_string,
          reinterpret_cast<ISC_STATUS>("/x.fdb"), isc_arg_gds, isc_io_write_err, isc_arg_unix, ENOSPC, isc_arg_end},
         FailureKind::DiskFull},
        {{isc_arg_gds, isc_io_error, isc_arg_cstring, 4, reinterpret_cast<ISC_STATUS>("open"), isc_arg_gds,
          isc_io_open_err, isc_arg_unix, EACCES, isc_arg_end},
         FailureKind::Permission},
        {{isc_arg_gds, isc_io_error, isc_arg_gds, isc_io_open_err, isc_arg_unix, ENOENT, isc_arg_end},
         FailureKind::Other},
    };
    for (const auto& c : cases) {
        const sql::FirebirdStatus status = sql::ReadFirebirdStatus(c.status.data());
        // Guards the call to front() on the next line.
        ASSERT_FALSE(status.codes.empty());
        // Element 0 is the tag, so the first code sits at element 1.
        EXPECT_EQ(status.codes.front(), c.status[1]);
        EXPECT_EQ(sql::ClassifyFirebirdStatus(status), c.kind) << "first code " << c.status[1];
        try {
            // Takes the raw vector and must end in an exception that carries the same kind and
            // first code as the two separate steps above.
            sql::FailWithFirebirdStatus("falhou", c.status.data());
            // Records the failure without leaving the test, so the remaining vectors are still
            // tried.
            ADD_FAILURE() << "FailWithFirebirdStatus returned";
        } catch (const sql::EEngineError& error) {
            EXPECT_EQ(error.Kind(), c.kind);
            EXPECT_EQ(error.NativeCode(), c.status[1]);
        }
    }
    // Through the QtSql driver only the SQLCODE arrives.
    const struct {
        // A single negative number replaces the whole vector here, so the kind has to come from it
        // alone. SQLCODE -901 is shared by many different errors and therefore stays Other.
        long sqlCode;
        FailureKind kind;
    } sqlCodes[] = {{-913, FailureKind::Deadlock}, {-551, FailureKind::Permission},
                    {-817, FailureKind::ReadOnly}, {-901, FailureKind::Other}};
    for (const auto& c : sqlCodes) {
        sql::NativeError e;
        e.code = c.sqlCode;
        // This goes through the dialect's Classify, which takes a NativeError, and not through
        // ClassifyFirebirdStatus, which needs the codes of a vector.
        EXPECT_EQ(Firebird().Classify(e), c.kind) << "SQLCODE " << c.sqlCode;
    }
}

TEST(EngineDialect, ClassifiedFailureKeepsTheEngineTextForTheLog) {
    sql::NativeError e;
    e.code = SQLITE_BUSY;
    try {
        // Fail classifies the code itself and throws. The kind is for the program to act on, while
        // the text passes through unchanged.
        SQLite().Fail("database is locked", e);
        FAIL() << "Fail returned";
    } catch (const sql::EEngineError& error) {
        EXPECT_EQ(error.Kind(), FailureKind::Busy);
        EXPECT_EQ(error.NativeCode(), SQLITE_BUSY);
        EXPECT_STREQ(error.what(), "database is locked");
    }
}

// Makes one text of all statements so the tests can search it with find. The semicolon after each
// keeps a search from matching across two statements.
std::string Joined(const std::vector<std::string>& statements) {
    std::string all;
    for (const auto& s : statements) all += s + ";\n";
    return all;
}

TEST(EngineDialect, EachEngineMakesItsDdlFromTheOneDefinition) {
    const auto& schema = dbschema::ReceivablesSchema();
    const std::string sqlite = Joined(SQLite().SchemaStatements(schema));
    const std::string firebird = Joined(Firebird().SchemaStatements(schema));
    // Every table and every constraint on both.
    for (const auto& t : schema.tables) {
        // The same searches run on both texts, so a table or constraint that one engine drops is
        // noticed.
        for (const std::string* ddl : {&sqlite, &firebird}) {
            // The blank and bracket after the name keep a table from being found through another
            // whose name merely begins the same way.
            EXPECT_NE(ddl->find("CREATE TABLE " + t.name + " ("), std::string::npos) << t.name;
            EXPECT_NE(ddl->find("CONSTRAINT " + t.primaryKeyName + " PRIMARY KEY"), std::string::npos);
            for (const auto& fk : t.foreignKeys) EXPECT_NE(ddl->find("CONSTRAINT " + fk.name + " FOREIGN KEY"), std::string::npos);
            for (const auto& ck : t.checks) EXPECT_NE(ddl->find("CONSTRAINT " + ck.name + " CHECK"), std::string::npos);
        }
    }
    // What differs: the numbered key, the indexes Firebird makes itself, the
    // engine's own objects, roles and grants.
    EXPECT_NE(sqlite.find("NRSEQAUDITEXC INTEGER NOT NULL"), std::string::npos);
    EXPECT_NE(firebird.find("NRSEQAUDITEXC BIGINT GENERATED BY DEFAULT AS IDENTITY"), std::string::npos);
    for (const auto& index : schema.indexes) {
        EXPECT_NE(sqlite.find("INDEX " + index.name + " ON"), std::string::npos) << index.name;
        // Compares presence with expectation, so an index that Firebird should leave out fails the
        // test as surely as one that is missing. Firebird writes an index just when it neither
        // backs a foreign key nor exists for its covering columns alone.
        EXPECT_EQ(firebird.find("INDEX " + index.name + " ON") != std::string::npos,
                  !index.forForeignKey && !index.coveringOnly)
            << index.name;
    }
    // Covering columns, after the key's, only where a query is answered from
    // the index alone.
    auto listed = [](const std::vector<std::string>& names) {
        std::string out;
        for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
        return out;
    };
    int covering = 0;
    for (const auto& index : schema.indexes) {
        if (index.covering.empty()) continue;
        ++covering;
        // Left without its closing bracket on purpose. For key A and covering column C, SQLite
        // must go on with ", C)" while Firebird must close at once with ")".
        const std::string on = "INDEX " + index.name + " ON " + index.table + " (" + listed(index.columns);
        EXPECT_NE(sqlite.find(on + ", " + listed(index.covering) + ")"), std::string::npos) << index.name;
        // An index that is there just to cover has no Firebird counterpart to look for.
        if (!index.coveringOnly) {
            EXPECT_NE(firebird.find(on + ")"), std::string::npos) << index.name;
        }
    }
    // Without this, a schema whose covering lists were all empty would pass the loop without
    // checking anything.
    EXPECT_GE(covering, 2);
    EXPECT_NE(firebird.find("CREATE OR ALTER PROCEDURE PARAM"), std::string::npos);
    EXPECT_NE(firebird.find("CREATE OR ALTER FUNCTION NVLSTR"), std::string::npos);
    // Looked for on Firebird alone; the end of this test checks that SQLite's DDL mentions no role
    // at all.
    for (const auto& g : schema.grants)
        EXPECT_NE(firebird.find("GRANT " + g.privileges + " ON " + g.table + " TO ROLE " + g.role), std::string::npos);
    // Copied columns: kept by triggers on both, which on Firebird hold rights of their own.
    for (const auto& copy : schema.copies) {
        // Copies must follow three events: a row inserted, a row updated, and a change in the
        // source row the value came from. Each has its own trigger.
        for (const std::string* trigger : {&copy.onInsert, &copy.onUpdate, &copy.onSourceUpdate}) {
            EXPECT_NE(sqlite.find("CREATE TRIGGER " + *trigger + " AFTER"), std::string::npos) << *trigger;
            EXPECT_NE(firebird.find("CREATE OR ALTER TRIGGER " + *trigger + " FOR"), std::string::npos) << *trigger;
            EXPECT_NE(firebird.find(" TO TRIGGER " + *trigger), std::string::npos) << *trigger;
        }
    }
    // Change counters: moved by triggers on both, after each kind of write.
    ASSERT_FALSE(schema.counters.empty());
    for (const auto& counter : schema.counters) {
        // Pairs each trigger's name with its event, so a delete trigger written for updates would
        // fail even though its name is present.
        const std::pair<const std::string*, const char*> triggers[] = {
            {&counter.onInsert, "INSERT"}, {&counter.onUpdate, "UPDATE"}, {&counter.onDelete, "DELETE"}};
        for (const auto& [trigger, event] : triggers) {
            // The engines order the clauses differently: SQLite writes AFTER event ON table,
            // Firebird writes FOR table AFTER event.
            EXPECT_NE(sqlite.find("CREATE TRIGGER " + *trigger + " AFTER " + event + " ON " + counter.table),
                      std::string::npos) << *trigger;
            EXPECT_NE(firebird.find("CREATE OR ALTER TRIGGER " + *trigger + " FOR " + counter.table + " AFTER " + event),
                      std::string::npos) << *trigger;
            // The rights on the counter go to the trigger itself, so a role that writes the table
            // needs none on the counter.
            EXPECT_NE(firebird.find("GRANT SELECT, UPDATE ON " + counter.counter + " TO TRIGGER " + *trigger),
                      std::string::npos) << *trigger;
        }
    }
    // This searches the whole text, names included, so a table, column or index whose name
    // contains these letters would fail it too. The same goes for the next line.
    EXPECT_EQ(sqlite.find("ROLE"), std::string::npos);
    EXPECT_EQ(sqlite.find("PARAM"), std::string::npos);  // registered on each connection instead
}

// A third engine writes only what no engine shares; the rest is the base's
// and spelled the SQL standard's way.
class ThirdEngine final : public sql::EngineDialect {
public:
    sql::Engine GetEngine() const override { return sql::Engine::SQLite; }  // any: never registered
    const char* Name() const override { return "terceiro"; }
    QSqlDatabase Open(const sql::ConnectionSettings&, const QString&) const override { return {}; }
    std::string IndexNamesSql() const override { return "SELECT 1"; }

protected:
    // The engine-specific hooks answer with as little as possible, so the DDL checked below comes
    // from the base class.
    std::string TriggerSql(const sql::schema::Trigger& t) const override { return "TRIGGER " + t.name; }
    std::vector<std::string> CopiedColumnsSql(const sql::schema::CopiedColumns&) const override { return {}; }
    std::vector<std::string> KeptTotalSql(const sql::schema::KeptTotal&) const override { return {}; }
    std::vector<std::string> ChangeCounterSql(const sql::schema::ChangeCounter&) const override { return {}; }
};

TEST(EngineDialect, AThirdEngineWritesOnlyWhatItDoesOtherwise) {
    const ThirdEngine third;
    sql::ConnectionSettings settings;
    settings.path = QStringLiteral("/dados/banco");
    // The base builds this from Name and the path, and Title falls back on Name alone.
    EXPECT_EQ(third.Describe(settings), QStringLiteral("terceiro:/dados/banco"));
    EXPECT_EQ(third.Title(), QStringLiteral("terceiro"));
    EXPECT_FALSE(third.IsFileDatabase());
    // Both clauses begin with a blank because they are added straight to the end of a query.
    EXPECT_EQ(third.LockClause(), " FOR UPDATE");
    EXPECT_EQ(third.FirstRowsClause(500), " FETCH FIRST 500 ROWS ONLY");
    // Each statement, the last one included, ends with a semicolon and a blank line.
    EXPECT_EQ(third.ScriptText({"A", "B"}), "A;\n\nB;\n\n");
    EXPECT_EQ(third.DateTimeParam(rtl::TDateTime::FromDateTime(2024, 2, 29, 13, 5, 0)).toDateTime(),
              QDateTime(QDate(2024, 2, 29), QTime(13, 5)));
    // A value without a time of day is bound as a plain date, while the one above, at 13:05, is
    // bound as a date and time.
    EXPECT_EQ(third.DateTimeParam(rtl::TDateTime::FromDate(2024, 2, 29)).metaType().id(), QMetaType::QDate);
    // Qt hands over the native code as text. The base turns "-104" into the number -104, and an
    // unopened database is enough for that.
    EXPECT_EQ(third.FromDriverError(QSqlError("x", "y", QSqlError::StatementError, QStringLiteral("-104")), QSqlDatabase()).code,
              -104);
    // The same number is a Deadlock to Firebird's dialect.
    EXPECT_EQ(third.Classify(sql::NativeError{-913}), FailureKind::Other);  // no engine's codes are assumed
    const std::string ddl = Joined(third.SchemaStatements(dbschema::ReceivablesSchema()));
    EXPECT_NE(ddl.find("NRSEQAUDITEXC BIGINT GENERATED BY DEFAULT AS IDENTITY"), std::string::npos);
    // The base leaves out no index, not even those that Firebird's dialect skips.
    for (const auto& index : dbschema::ReceivablesSchema().indexes)
        EXPECT_NE(ddl.find("INDEX " + index.name + " ON"), std::string::npos) << index.name;
    EXPECT_EQ(ddl.find("GRANT"), std::string::npos);
}

// Engine differences live in the dialect classes: no code elsewhere compares
// an engine, switches on one, picks one by a list's position, or speaks an
// engine's native API.
struct SourceRule {
    const char* what;
    std::regex pattern;
    // A prefix need not be a directory: "framework/sql/src/dialect/SQLite" allows every file in
    // that folder whose name begins with SQLite.
    std::vector<std::string> allowed;  // path prefixes from the source root
};

// Returns each offending line as path:line: text, with the path relative to root. An empty result
// means the rule holds.
std::vector<std::string> Breaches(const std::filesystem::path& root, const SourceRule& rule) {
    std::vector<std::string> found;
    // The tests are not among these areas. This file includes both native headers and quotes
    // forbidden code, so scanning it would report its own samples.
    for (const char* area : {"framework", "server", "host", "database", "module", "bench", "fuzz"}) {
        const std::filesystem::path dir = root / area;
        // The directory iterator throws when its folder does not exist, so an absent area is
        // passed over.
        if (!std::filesystem::exists(dir)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            const auto ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".h" && ext != ".in") continue;
            const std::string rel = std::filesystem::relative(entry.path(), root).string();
            bool skip = false;
            // rfind with position 0 can match just at the start, which makes it a prefix test.
            // Once one prefix matches, skip stays true.
            for (const auto& a : rule.allowed) skip = skip || rel.rfind(a, 0) == 0;
            if (skip) continue;
            std::ifstream in(entry.path());
            std::string line;
            // Patterns see one line at a time, so each must recognise its code within a single
            // line. Counting starts at 1 to agree with editors.
            for (int n = 1; std::getline(in, line); ++n)
                if (std::regex_search(line, rule.pattern)) found.push_back(rel + ":" + std::to_string(n) + ": " + line);
        }
    }
    return found;
}

const std::vector<SourceRule>& EngineRules() {
    // Compiled once, since building a regex is costly. The order matters: the cases of the
    // next-to-last loop in this file refer to rules by index, 0 for engine branches up to 3 for
    // list positions, so a new rule belongs at the end. An empty allowed list means the rule holds
    // in every scanned area.
    static const std::vector<SourceRule> rules = {
        {"engine branches",
         std::regex(R"(([!=]=\s*(sql::)?Engine::)|((sql::)?Engine::\w+\s*[!=?]=?)|(case\s+(sql::)?Engine::)|)"
                    R"((\bengine\s*[!=]=)|([!=]=\s*[\w.>-]*\bengine\b)|(switch\s*\([^)]*engine)|(GetEngine\(\)\s*[!=]=)|)"
                    R"((static_cast<\s*(sql::)?Engine\s*>))",
                    std::regex::icase),
         // The dialect registry and the seeding tool's choice of bulk loader.
         {"framework/sql/src/dialect/", "database/seed/SinkFactory.cpp"}},
        {"SQLite's native API",
         std::regex(R"((\bsqlite3(_\w+)?\s*[(*])|(<sqlite3\.h>)|(\bstruct\s+sqlite3)|(\bSQLiteHandle\b))"),
         // The SQLite dialect, the seeding tool's SQLite loader, the benchmarks' bare baselines.
         {"framework/sql/src/dialect/SQLite", "framework/sql/include/sql/SQLite", "database/seed/SQLiteSink",
          "bench/"}},
        {"Firebird's native API",
         std::regex(R"((<ibase\.h>)|(\bisc_\w+)|(\bISC_STATUS\b)|(\bfb_\w+\s*\())"),
         {"framework/sql/src/dialect/Firebird", "framework/sql/include/sql/Firebird", "database/seed/FirebirdSink"}},
        {"an engine picked by a list's position",
         std::regex(R"((currentIndex\(\)\s*[!=<>]=?\s*\d)|(setCurrentIndex\([^)]*\?\s*\d+\s*:\s*\d+\s*\))|)"
                    R"((setCurrentIndex\(\s*\d+\s*\)))"),
         {}},
    };
    return rules;
}

TEST(EngineDialect, NoEngineBranchOutsideTheDialectClasses) {
    const char* root = std::getenv("REC_SOURCE_DIR");
    // The scan needs the source tree, whose root comes from the environment. The assertion ends
    // the test before a null pointer could be made into a path.
    ASSERT_NE(root, nullptr) << "REC_SOURCE_DIR not set";
    for (const SourceRule& rule : EngineRules()) {
        // Gathers every breach of one rule into a single message, so one run shows all the places
        // to change.
        std::string report;
        for (const auto& f : Breaches(root, rule)) report += f + "\n";
        EXPECT_TRUE(report.empty()) << rule.what << " outside the dialect classes:\n" << report;
    }
}

// The rules see what they are for: each one catches the code it forbids.
TEST(EngineDialect, TheSourceRulesCatchWhatTheyForbid) {
    // A pattern that matched nothing would let the scan above pass on any source. These samples
    // prove that each rule still catches something.
    const struct {
        const char* line;
        // Index into EngineRules().
        std::size_t rule;
    } cases[] = {
        {"if (settings.engine == sql::Engine::Firebird) {", 0},
        {"switch (db.GetEngine()) {", 0},
        {"db.engine = static_cast<sql::Engine>(index);", 0},
        {"sqlite3* handle = connection.SQLiteHandle();", 1},
        {"    sqlite3_step(stmt);", 1},
        {"#include <sqlite3.h>", 1},
        {"#include <ibase.h>", 2},
        {"isc_dsql_execute(status, &tr, &stmt, 1, nullptr);", 2},
        {"if (cmbBanco_->currentIndex() == 1) {", 3},
        {"cmbBanco_->setCurrentIndex(firebird ? 1 : 0);", 3},
    };
    // For example, currentIndex() == 1 is caught by rule 3 because a digit follows the comparison.
    // setCurrentIndex(findData(name)) passes in the loop below, where each line is held against
    // all the rules, because it names no fixed position.
    for (const auto& c : cases)
        EXPECT_TRUE(std::regex_search(c.line, EngineRules()[c.rule].pattern)) << EngineRules()[c.rule].what << ": " << c.line;
    // What the same code says without asking the engine passes.
    for (const char* line : {"const sql::EngineDialect& engine = sql::DialectOf(db);",
                             "cmbBanco_->setCurrentIndex(cmbBanco_->findData(name));",
                             "// the tool of each engine (sqlite3, isql-fb)", "pgsBanco_->setCurrentWidget(page);"})
        for (const SourceRule& rule : EngineRules()) EXPECT_FALSE(std::regex_search(line, rule.pattern)) << rule.what << ": " << line;
}

}  // namespace
