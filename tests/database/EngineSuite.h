#pragma once
#include <QObject>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "Sink.h"
#include "sql/ADOIBQuery.h"
#include "sql/Connection.h"
#include "sql/ConnectionSettings.h"

namespace dbtest {

// A database made once per test binary and engine, holding the fixture rows.
class TestDatabase {
public:
    virtual ~TestDatabase() = default;
    // Settings of the database owner.
    virtual sql::ConnectionSettings Settings() const = 0;
    // Settings of a new, empty database on the same engine, gone with this one.
    virtual sql::ConnectionSettings NewEmptyDatabase(const std::string& name) = 0;
};

// Makes the database for an engine; nullptr with `why` set when it cannot
// (Firebird without a server).
using TestDatabaseFactory = std::unique_ptr<TestDatabase> (*)(std::string& why);
// Call at static initialisation in the binary that instantiates the suite.
bool RegisterEngine(const std::string& name, TestDatabaseFactory factory);

// The fixture rows, written in foreign-key order:
//   EMPRESA  10, 01, 02 (inserted out of code order), with accented names;
//   CLIENTE  2 (J), 1 (F), 10 (F);
//   OPERADOR maria, joao, inativo (blocked);
//   access   maria: 01 02 10; joao: 01; inativo: 01.
void WriteFixture(seed::Sink& sink);

// The shared suite: each test gets a fresh connection to its engine's
// database. Parameter: the engine name given to RegisterEngine.
class EngineTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override;
    void TearDown() override;

    sql::Connection& Db() { return *connection_; }
    const sql::ConnectionSettings& Settings() const { return settings_; }
    // The history screen's company query: three dialect texts, two fields.
    sql::TADOIBQuery& CompanyQuery();
    // The filter dialog's client query: one common text, five fields.
    sql::TADOIBQuery& ClientQuery();
    long long CountRows(const char* table);
    // A new, empty database on this test's engine.
    sql::ConnectionSettings NewEmptyDatabase(const std::string& name);

    QObject owner_;
    sql::ConnectionSettings settings_;
    std::unique_ptr<sql::Connection> connection_;
};

// Fills the empty database of `settings` as version 2 of the schema made
// it (the scripts in tests/database/data), with a few rows: companies 01,
// clients 1 (F) and 2 (J), operator maria, three renegotiations.
void MakeVersion2Database(const sql::ConnectionSettings& settings);

// The company query as the screen declares it, on `connection`.
sql::TADOIBQuery& MakeCompanyQuery(QObject& owner, sql::Connection& connection);
sql::TADOIBQuery& MakeClientQuery(QObject& owner, sql::Connection& connection);
// CDEMPRESA of every row, in order, e.g. "01,02,10".
std::string Codes(sql::TADOIBQuery& query, const char* field);

}  // namespace dbtest
