/*
 * Runs rec-admin as a child process against the suite's seeded database and looks straight into
 * the databases it produces. A test asks for a fresh name, fills it through a backup and a
 * restore, then opens it with a connection made from the suite's own settings with only the path
 * changed. The names handed out gather in one static list, which the teardown of the suite walks
 * to drop the Firebird ones.
 */
#include "AdminSuite.h"

#include <unistd.h>

#include <cstdlib>

#include "FirebirdSink.h"
#include "SchemaVersion.h"
#include "support/TempDir.h"

namespace admintest {

using rtl::Variant;

// A drop that fails is reported and the loop goes on, so one stuck database does not keep the rest
// from being dropped.
void AdminSuite::TearDownTestSuite() {
    ServerSuite::TearDownTestSuite();
    for (const std::string& database : made_) {
        if (!OnFirebird()) continue;
        try {
            seed::DropFirebirdDatabase(SettingsFor(database));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "could not drop " << database << ": " << e.what();
        }
    }
    made_.clear();
}

bool AdminSuite::OnFirebird() { return servertest::FirebirdRequested(); }

support::RunResult AdminSuite::Admin(const std::vector<std::string>& args) {
    // The environment carries the suite's settings, so a command without --db-path works on the
    // live database.
    return support::RunProgram(support::BinPath("rec-admin"), args, Db().env);
}

std::string AdminSuite::FreshDatabase(const std::string& name) {
    static int counter = 0;
    // The process id keeps parallel runs apart and the counter keeps repeated names apart: in
    // process 812 the third call, for "older", gives admin-812-3-older.
    const std::string file = "admin-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" + name;
    std::string database;
    if (OnFirebird()) {
        const char* dir = std::getenv("REC_FB_DIR");
        database = std::string(dir ? dir : "") + "/" + file + ".fdb";
    } else {
        database = InSuite(file + ".db");
    }
    made_.push_back(database);
    return database;
}

std::string AdminSuite::InSuite(const std::string& name) { return Db().dir + "/" + name; }

sql::ConnectionSettings AdminSuite::SettingsFor(const std::string& database) {
    sql::ConnectionSettings s = Db().settings;
    s.path = QString::fromStdString(database);
    return s;
}

// A failed ASSERT returns from this helper alone; the calling test goes on unless it looks at
// HasFailure().
void AdminSuite::CopyOfLiveDatabase(const std::string& database) {
    static int counter = 0;
    const std::string copy = InSuite("copy-" + std::to_string(++counter) + ".bak");
    const auto backup = Admin({"backup", copy});
    ASSERT_EQ(backup.exitCode, 0) << backup.output;
    const auto restore = Admin({"restore", copy, "--db-path", database});
    ASSERT_EQ(restore.exitCode, 0) << restore.output;
}

bool AdminSuite::Exists(sql::Connection& db, const Key& k) {
    const db::RowTable t = db.Select("SELECT COUNT(*) FROM HISTRENEGOFIN WHERE CDCLIENTE = ? AND NRSEQHISTRENEGO = ?",
                                     {Variant(k.client), Variant(k.seq)});
    return t.Integer(0, 0) > 0;
}

std::int64_t AdminSuite::AuditRows(sql::Connection& db, const Key& k) {
    // The bare key matches the renegotiation's own row, and the key followed by ;CONTA= matches
    // one row for each audited account.
    const std::string key =
        "CDCLIENTE=" + k.client + ";NRSEQHISTRENEGO=" + k.seq + ";CDFILIALNF=" + k.branch + ";NRLANCTONF=" + k.entry;
    const db::RowTable t = db.Select(
        "SELECT COUNT(*) FROM AUDITEXCLUSAO WHERE DSCHAVEAUDIT = ? OR DSCHAVEAUDIT LIKE ?",
        {Variant(key), Variant(key + ";CONTA=%")});
    return t.Integer(0, 0);
}

int AdminSuite::SchemaVersion(sql::Connection& db) { return dbschema::DatabaseVersion(db); }

namespace {
QString NextConnectionName() {
    static int counter = 0;
    return QStringLiteral("admin-test-%1").arg(++counter);
}
}  // namespace

OtherDatabase::OtherDatabase(const std::string& database)
    : db_(AdminSuite::SettingsFor(database), NextConnectionName()) {}

}  // namespace admintest
