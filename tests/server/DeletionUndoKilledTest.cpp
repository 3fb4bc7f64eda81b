// An undo the server's death (kill -9) cuts off half way loses nothing: the
// database stays as the deletion left it, the deletion can still be undone,
// and the undo sent again with its key goes through.
#include <sqlite3.h>

#include <chrono>
#include <future>
#include <thread>

#include "ServerSuite.h"
#include "net/NetConnection.h"
#include "rtl/Exceptions.h"

namespace servertest {
namespace {

using rtl::Variant;
using Clock = std::chrono::steady_clock;

// Holds an undo of renegotiation `k` inside its transaction once it has
// written everything but the links (the last rows it writes back): a
// trigger on their insert takes its time, bounded, so a server that is not
// killed still ends.
class SlowLinks {
public:
    explicit SlowLinks(const ServerSuite::Key& k)
        : db_(DirectDb(ServerSuite::Db())), firebird_(db_.GetEngine() == sql::Engine::Firebird) {
        // The key's values are the seeded data's own digits.
        const std::string mine = "NEW.CDCLIENTE = '" + k.client + "' AND NEW.NRSEQHISTRENEGO = '" + k.seq + "'";
        if (firebird_) {
            db_.Execute("CREATE TABLE TESTE_MARCA (N INTEGER)", {});
            db_.Execute("CREATE TRIGGER TG_TESTE_LENTO FOR HISTRENEGOCONTA AFTER INSERT AS DECLARE FIM TIMESTAMP; "
                        "BEGIN IF (" + mine + ") THEN BEGIN "
                        "IN AUTONOMOUS TRANSACTION DO INSERT INTO TESTE_MARCA (N) VALUES (1); "
                        "FIM = DATEADD(4 SECOND TO CAST('NOW' AS TIMESTAMP)); "
                        "WHILE (CAST('NOW' AS TIMESTAMP) < FIM) DO FIM = FIM; END END",
                        {});
        } else {
            db_.Execute("CREATE TRIGGER TG_TESTE_LENTO AFTER INSERT ON HISTRENEGOCONTA WHEN " + mine +
                            " BEGIN SELECT COUNT(*) FROM CONTAREC A, CONTAREC B, (SELECT 1 FROM CONTAREC LIMIT 20) C; END",
                        {});
        }
    }
    ~SlowLinks() {
        // A Firebird statement whose client died runs on to its end, and
        // its trigger is in use until then.
        const auto until = Clock::now() + std::chrono::seconds(30);
        for (;;) {
            try {
                db_.Execute("DROP TRIGGER TG_TESTE_LENTO", {});
                break;
            } catch (const rtl::EDatabaseError& e) {
                if (Clock::now() > until) {
                    ADD_FAILURE() << e.what();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        }
        if (firebird_) db_.Execute("DROP TABLE TESTE_MARCA", {});
    }

    // True once the undo is held there, within `limit`.
    bool Reached(std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        return firebird_ ? MarkWritten(until) : WriteLockHeld(until);
    }

private:
    bool MarkWritten(Clock::time_point until) {
        while (Clock::now() < until) {
            if (db_.Select("SELECT COUNT(*) FROM TESTE_MARCA", {}).Integer(0, 0) > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // SQLite has one writer: the server holds the file's write lock for as
    // long as its undo runs. Held for 300 ms on end, it is in the trigger.
    bool WriteLockHeld(Clock::time_point until) {
        sqlite3* probe = nullptr;
        if (sqlite3_open_v2(db_.Settings().path.toStdString().c_str(), &probe, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return false;
        sqlite3_busy_timeout(probe, 0);
        Clock::time_point heldSince{};
        bool held = false;
        while (Clock::now() < until && !held) {
            if (sqlite3_exec(probe, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_BUSY) {
                if (heldSince == Clock::time_point{}) heldSince = Clock::now();
                held = Clock::now() - heldSince > std::chrono::milliseconds(300);
            } else {
                sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
                heldSince = {};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        sqlite3_close(probe);
        return held;
    }

    sql::Connection& db_;
    bool firebird_;
};

class DeletionUndoKilled : public ServerSuite {};

TEST_F(DeletionUndoKilled, KilledMidUndoTheDeletionStaysWholeAndTheUndoGoesThroughLater) {
    const std::set<std::string> audit = {"AUDITEXCLUSAO", "AUDITEXCRENEGO", "AUDITEXCVINCULO", "AUDITEXCCONTA",
                                         "AUDITDESFAZEXC", "CHAMADAIDEMP", "SESSAOOPER", "DISPOSITIVOOPER"};
    const Key k = Take(Kind::Free, "06");
    auto admin = ConnectAs("admin");
    const AllRows original = RowsOfEveryTable(audit);
    Ok(*admin, "ExcluiRenegociacao", {DeletionPacket(*admin, "06", {k})});
    const std::string id = LastDeletionOf(k);
    const AllRows deleted = RowsOfEveryTable(kLoginTables);
    const std::string key = net::NewIdempotencyKey();
    {
        SlowLinks slow(k);
        ServerProcess doomed(Db(), {"--workers", "1"});
        auto c = Connect(doomed.Port(), "admin", Db().password, /*callTimeoutMs=*/60'000);
        auto undo = std::async(std::launch::async, [&] {
            try {
                return net::ParseServerResult(c->AppServer().Call("DesfazExclusao", {id, "06", key})).ok;
            } catch (const rtl::ENetError&) {
                return false;
            }
        });
        ASSERT_TRUE(slow.Reached(std::chrono::seconds(20))) << doomed.Log();
        doomed.Kill();
        ASSERT_EQ(undo.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_FALSE(undo.get()) << "the undo was answered as done";
        EXPECT_FALSE(doomed.Running());
    }
    EXPECT_EQ(Difference(deleted, RowsOfEveryTable(kLoginTables)), "") << "a half-done undo is visible";

    Ok(*admin, "DesfazExclusao", {id, "06", key});
    EXPECT_EQ(Difference(original, RowsOfEveryTable(audit)), "");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM AUDITDESFAZEXC WHERE NRSEQAUDITEXC = ?", {Number(id)}), 1);
}

}  // namespace
}  // namespace servertest
