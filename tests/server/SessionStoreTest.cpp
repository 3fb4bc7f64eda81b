// Sessions in the database: what a row holds, and every way a session ends.
#include <gtest/gtest.h>

#include "ServerFixture.h"
#include "SessionStore.h"
#include "UtcClock.h"
#include "rtl/DateTime.h"

namespace servertest {
namespace {

using rtl::Variant;

// The tests share one database and its operators, so each has to revoke the sessions it leaves
// open and put back what it changes in OPERADOR.
class SessionStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string skip;
        // `skip` receives the reason when no database can be used, and must be looked at before
        // db_ is relied on.
        db_ = &SharedDatabase(skip);
        if (!skip.empty()) GTEST_SKIP() << skip;
        ASSERT_NE(db_, nullptr);
    }
    sql::Connection& Db() { return DirectDb(*db_); }
    // `where` becomes part of the SQL text; values belong in `params`, which are bound.
    std::int64_t Rows(const std::string& where, const std::vector<Variant>& params = {}) {
        return Db().Select("SELECT COUNT(*) FROM SESSAOOPER WHERE " + where, params).Integer(0, 0);
    }
    // Runs one statement in a transaction of its own and commits it. A failed ASSERT leaves only
    // this helper, not the test that called it.
    void Exec(const std::string& text, const std::vector<Variant>& params = {}) {
        QSqlDatabase d = Db().Database();
        ASSERT_TRUE(d.transaction());
        Db().Execute(text, params);
        ASSERT_TRUE(d.commit());
    }
    const TestDatabase* db_ = nullptr;
};

TEST_F(SessionStoreTest, TokensAreRandomBoundToTheOperatorAndStoredOnlyAsTheirHash) {
    srv::SessionStore store(std::chrono::seconds(3600));
    // Two sessions of the same operator, to show that tokens differ and that each session ends by
    // itself: revoking `a` leaves `b` valid.
    const std::string a = store.Issue(Db(), {"ana", "Ana"});
    const std::string b = store.Issue(Db(), {"ana", "Ana"});
    EXPECT_EQ(a.size(), 64u);
    EXPECT_NE(a, b);
    EXPECT_EQ(Rows("DSHASHTOKEN = ?", {Variant(a)}), 0) << "the token itself is never stored";
    EXPECT_EQ(Rows("DSHASHTOKEN = ?", {Variant(srv::SessionStore::Hash(a))}), 1);

    ASSERT_TRUE(store.Validate(Db(), "ana", a));
    EXPECT_FALSE(store.Validate(Db(), "ana", a)->name.empty());
    EXPECT_FALSE(store.Validate(Db(), "admin", a)) << "another operator's token";
    std::string altered = a;
    // Flips the last of the 64 characters to one that is certain to differ: '0' becomes '1',
    // anything else becomes '0'.
    altered[63] = altered[63] == '0' ? '1' : '0';
    EXPECT_FALSE(store.Validate(Db(), "ana", altered));
    EXPECT_FALSE(store.Validate(Db(), "ana", a.substr(0, 63)));
    // The hash of a token is no token: presenting it opens nothing.
    EXPECT_FALSE(store.Validate(Db(), "ana", srv::SessionStore::Hash(a)));

    EXPECT_TRUE(store.Revoke(Db(), a));
    EXPECT_FALSE(store.Validate(Db(), "ana", a));
    EXPECT_TRUE(store.Validate(Db(), "ana", b));
    EXPECT_TRUE(store.Revoke(Db(), b));
}

TEST_F(SessionStoreTest, ExpiryIsKeptInTheTableAndSlidesWithEachUse) {
    srv::SessionStore store(std::chrono::seconds(3600));
    const std::string t = store.Issue(Db(), {"maria", "Maria"});
    const Variant hash(srv::SessionStore::Hash(t));
    // Moved into the past, as an hour without use would.
    Exec("UPDATE SESSAOOPER SET DTEXPIRA = ?, DTULTIMOUSO = ? WHERE DSHASHTOKEN = ?",
         {Variant(rtl::TDateTime(40000.0)), Variant(rtl::TDateTime(40000.0)), hash});
    EXPECT_FALSE(store.Validate(Db(), "maria", t));

    const std::string u = store.Issue(Db(), {"maria", "Maria"});
    const Variant uHash(srv::SessionStore::Hash(u));
    // The expiry is put far ahead so that the session is valid, and the last use far back so that
    // this use has to be recorded.
    Exec("UPDATE SESSAOOPER SET DTEXPIRA = ?, DTULTIMOUSO = ? WHERE DSHASHTOKEN = ?",
         {Variant(rtl::TDateTime(2958465.0)), Variant(rtl::TDateTime(40000.0)), uHash});
    ASSERT_TRUE(store.Validate(Db(), "maria", u));
    // The use moved both: last use to now, expiry an hour after it.
    db::RowTable row = Db().Select("SELECT DTULTIMOUSO, DTEXPIRA FROM SESSAOOPER WHERE DSHASHTOKEN = ?", {uHash});
    ASSERT_EQ(row.RowCount(), 1u);
    const double lastUse = row.DateTime(0, 0).Value(), expires = row.DateTime(0, 1).Value();
    // Past 40001 means that the planted 40000 was replaced. Dates are in days, so the difference
    // times 86400 is in seconds: 1/24 of a day gives 3600, the lifetime given to the store. The
    // expiry therefore came down from the far date rather than being left alone.
    EXPECT_GT(lastUse, 40001.0);
    EXPECT_NEAR((expires - lastUse) * 86400.0, 3600.0, 2.0);
    store.Revoke(Db(), u);
}

// A use writes the session's last use (and slides its expiry) only when the
// one recorded is older than the interval: reconnecting within it writes nothing.
TEST_F(SessionStoreTest, AUseIsWrittenOnlyPastTheTouchInterval) {
    struct Case {
        int touchS, lastUseAgoS;
        bool written;
    };
    // With an interval of 60 s, a last use 10 or 59 s ago is recent enough to leave the row alone,
    // and one 120 s ago is not. An interval of 0 records a use even 10 s after the last.
    for (const Case c : {Case{60, 10, false}, Case{60, 59, false}, Case{60, 120, true}, Case{0, 10, true}}) {
        SCOPED_TRACE("touch " + std::to_string(c.touchS) + " s, last use " + std::to_string(c.lastUseAgoS) + " s ago");
        srv::SessionStore store(std::chrono::seconds(3600), std::chrono::seconds(c.touchS));
        const std::string t = store.Issue(Db(), {"maria", "Maria"});
        const Variant hash(srv::SessionStore::Hash(t));
        const std::int64_t now = srv::UnixSeconds();
        // An expiry 100 s ahead keeps the session valid yet cannot be mistaken for a slid one,
        // which lies 3600 s ahead.
        const Variant lastUse(srv::UtcAt(now - c.lastUseAgoS)), expires(srv::UtcAt(now + 100));
        Exec("UPDATE SESSAOOPER SET DTEXPIRA = ?, DTULTIMOUSO = ? WHERE DSHASHTOKEN = ?", {expires, lastUse, hash});
        ASSERT_TRUE(store.Validate(Db(), "maria", t));
        db::RowTable row = Db().Select("SELECT DTULTIMOUSO, DTEXPIRA FROM SESSAOOPER WHERE DSHASHTOKEN = ?", {hash});
        ASSERT_EQ(row.RowCount(), 1u);
        const std::int64_t usedAt = srv::UnixSecondsAt(row.DateTime(0, 0)), expiresAt = srv::UnixSecondsAt(row.DateTime(0, 1));
        if (c.written) {
            // A written use gets a tolerance of 2 s, since the server clock is read again inside
            // Validate. An unwritten one must match the planted seconds exactly.
            EXPECT_NEAR(static_cast<double>(usedAt), static_cast<double>(now), 2.0);
            EXPECT_NEAR(static_cast<double>(expiresAt - usedAt), 3600.0, 2.0);
        } else {
            EXPECT_EQ(usedAt, now - c.lastUseAgoS);
            EXPECT_EQ(expiresAt, now + 100);
        }
        store.Revoke(Db(), t);
    }
}

TEST_F(SessionStoreTest, ANewPasswordOrABlockEndsEveryOneOfTheOperatorsSessions) {
    srv::SessionStore store(std::chrono::seconds(3600));
    // Kept so that the operator's password can be restored for the tests that share the database.
    const std::string original =
        std::string(Db().Select("SELECT DSHASHSENHA FROM OPERADOR WHERE CDOPERADOR = 'joao'", {}).Text(0, 0));
    const std::string first = store.Issue(Db(), {"joao", "João"});
    const std::string second = store.Issue(Db(), {"joao", "João"});
    const std::string other = store.Issue(Db(), {"ana", "Ana"});

    // Whoever changes the hash (here plain SQL, as an administrator would).
    Exec("UPDATE OPERADOR SET DSHASHSENHA = ? WHERE CDOPERADOR = 'joao'", {Variant(original + "x")});
    // No method of the store is called between the UPDATE and this count, so the rows have to go
    // with the UPDATE itself.
    EXPECT_EQ(Rows("CDOPERADOR = 'joao'"), 0);
    EXPECT_FALSE(store.Validate(Db(), "joao", first));
    EXPECT_FALSE(store.Validate(Db(), "joao", second));
    EXPECT_TRUE(store.Validate(Db(), "ana", other)) << "other operators keep theirs";
    // Restoring the hash is again a change of password and ends joao's sessions, so `kept` is
    // issued only after it.
    Exec("UPDATE OPERADOR SET DSHASHSENHA = ? WHERE CDOPERADOR = 'joao'", {Variant(original)});

    // Renaming nothing relevant leaves sessions alone.
    const std::string kept = store.Issue(Db(), {"joao", "João"});
    // Updates the operator's row without touching the hash or the active flag, so an UPDATE alone
    // must not end a session.
    Exec("UPDATE OPERADOR SET NMOPERADOR = NMOPERADOR WHERE CDOPERADOR = 'joao'");
    EXPECT_TRUE(store.Validate(Db(), "joao", kept));

    Exec("UPDATE OPERADOR SET IDATIVOOPER = 'N' WHERE CDOPERADOR = 'joao'");
    EXPECT_FALSE(store.Validate(Db(), "joao", kept));
    // Also restores the operator for other tests.
    Exec("UPDATE OPERADOR SET IDATIVOOPER = 'S' WHERE CDOPERADOR = 'joao'");
    EXPECT_FALSE(store.Validate(Db(), "joao", kept)) << "unblocking does not bring a session back";
    // Only ana's session is left to revoke; joao's ended with the changes above.
    store.Revoke(Db(), other);
}

}  // namespace
}  // namespace servertest
