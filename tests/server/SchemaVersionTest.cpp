// A database made by an older schema: the server refuses it at start-up,
// saying what to do, and serves it once rec-seed --upgrade has run.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include "ReceivablesSchema.h"
#include "Server.h"
#include "ServerModules.h"
#include "ServerFixture.h"
#include "rtl/Exceptions.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace servertest {
namespace {

// The SQLite file version 2 of rec-seed would have made (no rows needed).
void MakeVersion2File(const std::string& path) {
    const char* root = std::getenv("REC_SOURCE_DIR");
    // Must come before the path is built, as making a std::string from a null pointer is
    // undefined.
    ASSERT_NE(root, nullptr);
    std::ifstream in(std::string(root) + "/tests/database/data/schema-version-2-sqlite.sql");
    ASSERT_TRUE(in);
    std::stringstream script;
    script << in.rdbuf();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, script.str().c_str(), nullptr, nullptr, &error);
    // The text is copied before SQLite's buffer is freed. The result is checked only after the
    // close, because a failed ASSERT returns at once and would leave the database open.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

TEST(SchemaVersion, AnOlderDatabaseIsRefusedAtStartWithWhatToDoAndServedOnceUpgraded) {
    EnsureQtApp();
    support::TempDir dir;
    const std::string path = (dir / "versao-2.db").string();
    MakeVersion2File(path);
    // A failed ASSERT inside the helper ends only the helper, so the test has to stop itself here.
    if (HasFatalFailure()) return;
    srv::ServerSettings settings;
    settings.workers = 2;
    settings.database.engine = sql::Engine::SQLite;
    settings.database.path = QString::fromStdString(path);
    {
        // The inner scope destroys the refused server before the upgrade works on the same file.
        srv::Server server(settings, srv::ServerModules(settings));
        try {
            server.Start();
            ADD_FAILURE() << "the server started on a version-2 database";
            // Reached only if the start wrongly succeeds: the running server is then stopped and
            // waited for before it is destroyed.
            server.Stop();
            server.Wait();
        } catch (const rtl::Exception& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find("versão 2 do esquema"), std::string::npos) << m;
            EXPECT_NE(m.find("rec-seed --upgrade"), std::string::npos) << m;
        }
    }
    // The real program is run, so its options, exit code and output are tested along with the
    // upgrade.
    const support::RunResult upgraded =
        support::RunProgram(support::BinPath("rec-seed"), {"--upgrade", "--engine", "sqlite", "--path", path});
    ASSERT_EQ(upgraded.exitCode, 0) << upgraded.output;
    // The target version comes from the schema's own constant, so a new version needs no change
    // here.
    EXPECT_NE(upgraded.output.find("da versão 2 para a " + std::to_string(dbschema::kSchemaVersion) + "."),
              std::string::npos)
        << upgraded.output;
    // Same settings and same file as before: only the upgrade can account for the start now
    // succeeding.
    srv::Server server(settings, srv::ServerModules(settings));
    EXPECT_NO_THROW(server.Start());
    server.Stop();
    server.Wait();
}

}  // namespace
}  // namespace servertest
