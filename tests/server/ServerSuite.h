#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ServerFixture.h"
#include "db/Packet.h"
#include "db/RowTable.h"
#include "net/ServerResult.h"

namespace servertest {

// One rec-server for the suite, on the seeded database.
class ServerSuite : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static const TestDatabase& Db() { return *db_; }
    static int Port() { return server_->Port(); }
    static ServerProcess& Server() { return *server_; }
    static std::unique_ptr<net::TNetConnection> ConnectAs(const std::string& op, int timeoutMs = 20'000) {
        return Connect(Port(), op, db_->password, timeoutMs);
    }

    // The payload of a call that must succeed.
    static rtl::Variant Ok(net::TNetConnection& c, const std::string& method, const rtl::VariantArray& args);
    // The message of a call the server must refuse in its result.
    static std::string Refused(net::TNetConnection& c, const std::string& method, const rtl::VariantArray& args);
    static db::RowTable Packet(const rtl::Variant& v) { return db::DecodePacket(v.AsBinary()); }
    static db::RowTable Query(const std::string& sqlText, const std::vector<rtl::Variant>& params = {});
    static std::int64_t Count(const std::string& sqlText, const std::vector<rtl::Variant>& params = {});

    // Renegotiations of `company` in the seeded data, each handed out once,
    // as the key (CDCLIENTE, NRSEQHISTRENEGO, CDFILIALNF, NRLANCTONF).
    enum class Kind { Free, Settled, RealSlipOnly };
    struct Key {
        std::string client, seq, branch, entry;
        rtl::VariantArray Args() const { return {client, seq, branch, entry}; }
    };
    static Key Take(Kind kind, const std::string& company = "01");
    // The same from another database.
    static Key TakeFrom(sql::Connection& db, Kind kind, const std::string& company = "01");

    // The screen's change packet for deleting `keys`, built from the rows a
    // GetRenegociacao of the company gave.
    static rtl::Bytes DeletionPacket(net::TNetConnection& c, const std::string& company, const std::vector<Key>& keys,
                                     const std::string& alteredDescription = {});

    // The number of the audit row of the last deletion of `k`, as the
    // deletion history lists it; and such a number as a query's value.
    static std::string LastDeletionOf(const Key& k);
    static rtl::Variant Number(const std::string& digits) { return rtl::Variant(std::int64_t{std::stoll(digits)}); }

    // Rows in the tables a deletion touches.
    struct Totals {
        std::int64_t hist, links, accounts, open, audit;  // audit: deletions recorded
        bool operator==(const Totals&) const = default;
    };
    static Totals Snapshot();
    // The same on another database (a restored copy).
    static Totals SnapshotOf(sql::Connection& db);

    // Every row of every table of the schema but those named, each as its
    // values joined, in its table's key order: equal databases, row for row.
    using AllRows = std::map<std::string, std::vector<std::string>>;
    static AllRows RowsOfEveryTable(const std::set<std::string>& except = {});
    // What every login writes: its session and its desktop's device token.
    static inline const std::set<std::string> kLoginTables = {"SESSAOOPER", "DISPOSITIVOOPER"};
    // What tells two such snapshots apart: the first rows that differ, by table.
    static std::string Difference(const AllRows& a, const AllRows& b);

    static inline std::unique_ptr<ServerProcess> server_;
    static inline const TestDatabase* db_ = nullptr;
    static inline std::string skip_;
};

std::ostream& operator<<(std::ostream& os, const ServerSuite::Totals& t);

}  // namespace servertest
