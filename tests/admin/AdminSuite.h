#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ServerSuite.h"
#include "support/ChildProcess.h"

namespace admintest {

// The application server on the suite's seeded database (an SQLite file, or
// a Firebird database with REC_SERVER_TEST_ENGINE=firebird), and rec-admin
// run against it as a real process.
class AdminSuite : public servertest::ServerSuite {
public:
    static void TearDownTestSuite();  // also drops the Firebird databases made

    static bool OnFirebird();
    // rec-admin to its end, with the suite's database settings (REC_DB_*);
    // its output holds what it printed on both streams.
    static support::RunResult Admin(const std::vector<std::string>& args);
    // A database of the suite's engine that does not exist yet.
    static std::string FreshDatabase(const std::string& name);
    // A file name in the suite's folder.
    static std::string InSuite(const std::string& name);
    static sql::ConnectionSettings SettingsFor(const std::string& database);
    // `database` made a copy of the live one, through a backup and a restore.
    static void CopyOfLiveDatabase(const std::string& database);

    // What a restored copy says of one renegotiation.
    static bool Exists(sql::Connection& db, const Key& k);
    // The audit rows of its deletion: its own and its accounts'.
    static std::int64_t AuditRows(sql::Connection& db, const Key& k);
    static int SchemaVersion(sql::Connection& db);

private:
    static inline std::vector<std::string> made_;
};

// A connection of its own to another database of the suite's engine, closed
// when it goes out of scope.
class OtherDatabase {
public:
    explicit OtherDatabase(const std::string& database);
    sql::Connection& operator*() { return db_; }
    sql::Connection* operator->() { return &db_; }

private:
    sql::Connection db_;
};

}  // namespace admintest
