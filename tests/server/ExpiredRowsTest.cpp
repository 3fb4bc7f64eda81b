// Rows past their use (sessions and device tokens past their expiry,
// idempotency records past their keeping) go by the server's housekeeping,
// a bounded batch of each table a pass, the oldest first, with no login
// needed to set it off; live rows stay.
#include <gtest/gtest.h>

#include <thread>

#include "ExpiredRows.h"
#include "ServerFixture.h"
#include "SessionStore.h"
#include "UtcClock.h"
#include "net/NetConnection.h"
#include "net/ServerResult.h"

namespace servertest {
namespace {

using rtl::Variant;
using namespace std::chrono_literals;

struct Table {
    const char* name;
    const char* key;
    std::string insert;  // key, operator, moment
};

class ExpiredRows : public ::testing::Test {
protected:
    void SetUp() override {
        UseSharedDatabase(db_);
        if (IsSkipped()) return;
        ASSERT_FALSE(db_->dir.empty());
    }
    sql::Connection& Db() { return DirectDb(*db_); }
    void Exec(const std::string& text, const std::vector<Variant>& params) {
        QSqlDatabase d = Db().Database();
        ASSERT_TRUE(d.transaction());
        Db().Execute(text, params);
        ASSERT_TRUE(d.commit());
    }
    std::int64_t Rows(const Table& t, const std::string& prefix) {
        return Db().Select(std::string("SELECT COUNT(*) FROM ") + t.name + " WHERE " + t.key + " LIKE ?",
                           {Variant(prefix + "%")})
            .Integer(0, 0);
    }
    const TestDatabase* db_ = nullptr;
};

const Table kTables[] = {
    {"SESSAOOPER", "DSHASHTOKEN",
     "INSERT INTO SESSAOOPER (DSHASHTOKEN, CDOPERADOR, DTEXPIRA, DTULTIMOUSO) VALUES (?, ?, ?, CURRENT_TIMESTAMP)"},
    {"DISPOSITIVOOPER", "DSHASHDISPOSITIVO",
     "INSERT INTO DISPOSITIVOOPER (DSHASHDISPOSITIVO, CDOPERADOR, DTEXPIRA, DTULTIMOUSO) VALUES (?, ?, ?, "
     "CURRENT_TIMESTAMP)"},
    {"CHAMADAIDEMP", "DSCHAVEIDEMP",
     "INSERT INTO CHAMADAIDEMP (DSCHAVEIDEMP, CDOPERADOR, DTREGISTRO, NMMETODO, NRSITUACAO) VALUES (?, ?, ?, "
     "'ExcluiRenegociacao', 0)"},
};

TEST_F(ExpiredRows, APassPurgesABatchOfEachTableOldestFirstAndNoLiveRow) {
    // Older than anything else the suite leaves behind, so they go first.
    const std::int64_t longAgo = srv::UnixSeconds() - 30LL * 365 * 86400;
    const std::int64_t live = srv::UnixSeconds() + 3600;  // a session's expiry; a record made now
    for (const Table& t : kTables) {
        const bool recorded = std::string(t.name) == "CHAMADAIDEMP";  // its moment is when, not until when
        for (int i = 0; i < 25; ++i)
            Exec(t.insert, {Variant("velho-" + std::to_string(100 + i)), Variant("ana"), Variant(srv::UtcAt(longAgo + i))});
        for (int i = 0; i < 3; ++i)
            Exec(t.insert, {Variant("vivo-" + std::to_string(i)), Variant("ana"),
                            Variant(srv::UtcAt(recorded ? srv::UnixSeconds() : live))});
        if (HasFatalFailure()) return;
    }
    std::vector<std::int64_t> left{25, 25, 25};
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        const srv::PurgedRows purged = srv::PurgeExpiredRows(Db(), 10);
        EXPECT_EQ(purged.sessions, std::min<std::int64_t>(10, left[0]));
        EXPECT_EQ(purged.devices, std::min<std::int64_t>(10, left[1]));
        EXPECT_EQ(purged.calls, std::min<std::int64_t>(10, left[2]));
        for (std::size_t t = 0; t < std::size(kTables); ++t) {
            left[t] -= std::min<std::int64_t>(10, left[t]);
            EXPECT_EQ(Rows(kTables[t], "velho-"), left[t]) << kTables[t].name;
            // The oldest went: what is left is the newest of them.
            if (left[t] > 0) {
                EXPECT_EQ(Rows(kTables[t], "velho-" + std::to_string(125 - left[t])), 1) << kTables[t].name;
                EXPECT_EQ(Rows(kTables[t], "velho-" + std::to_string(124 - left[t])), 0) << kTables[t].name;
            }
            EXPECT_EQ(Rows(kTables[t], "vivo-"), 3) << kTables[t].name;
        }
    }
    for (const Table& t : kTables) Exec(std::string("DELETE FROM ") + t.name + " WHERE " + t.key + " LIKE 'vivo-%'", {});
}

// Sixty-three sessions whose expiry has passed go from a running server on
// its own schedule; nobody logs in.
TEST_F(ExpiredRows, ARunningServerPurgesExpiredSessionsWithoutALogin) {
    srv::SessionStore store(std::chrono::seconds(3600));
    std::vector<Variant> hashes;
    for (int i = 0; i < 63; ++i) hashes.emplace_back(srv::SessionStore::Hash(store.Issue(Db(), {"joao", "João"})));
    for (const Variant& h : hashes)
        Exec("UPDATE SESSAOOPER SET DTEXPIRA = ? WHERE DSHASHTOKEN = ?", {Variant(srv::UtcAt(srv::UnixSeconds() - 60)), h});
    const auto left = [&] {
        std::int64_t n = 0;
        for (const Variant& h : hashes)
            n += Db().Select("SELECT COUNT(*) FROM SESSAOOPER WHERE DSHASHTOKEN = ?", {h}).Integer(0, 0);
        return n;
    };
    ASSERT_EQ(left(), 63);
    ServerProcess s(*db_, {"--purge-interval-s", "1", "--purge-batch", "20"});
    // A client served meanwhile, on a session of its own made before.
    net::TNetConnection other(nullptr, QStringLiteral("netTeste"));
    other.SetServerName("REC22000.rdmRenegociacao");
    net::Session ana;
    ana.operatorCode = "ana";
    ana.token = store.Issue(Db(), {"ana", "Ana"});
    other.SetSession(ana);
    other.SetHost("127.0.0.1:" + std::to_string(s.Port()));
    other.Open();
    for (int i = 0; i < 100 && left() > 0; ++i) {
        EXPECT_TRUE(net::ParseServerResult(other.AppServer().Call("GetVdBolAs", {"", ""})).ok);
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(left(), 0);
    EXPECT_NE(s.Log().find("limpeza:"), std::string::npos) << s.Log();
    EXPECT_EQ(s.Log().find("login de"), std::string::npos) << "nobody logged in";
}

}  // namespace
}  // namespace servertest
