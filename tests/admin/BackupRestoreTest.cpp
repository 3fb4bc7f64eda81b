// Backup and restore on either engine, with the application server serving
// and deleting meanwhile.
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "AdminSuite.h"
#include "ReceivablesSchema.h"

namespace admintest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Clock = std::chrono::steady_clock;

class BackupAndRestore : public AdminSuite {};

// A backup taken while deletions go on: what it holds of each deletion is
// the whole of it or none of it, every deletion answered before it started is
// in it, and a restore brings exactly that back.
TEST_F(BackupAndRestore, BackupsTakenDuringDeletionsHoldEachDeletionWholeAndRestoreIt) {
    // Taken before the first deletion; the totals of each restored copy are worked out from it.
    const Totals seeded = Snapshot();
    struct Planned {
        std::string company;
        Key key;
    };
    // As many free renegotiations as the seeded data has of each company,
    // less those the other cases take.
    const std::pair<const char*, int> perCompany[] = {{"01", 4}, {"02", 4}, {"03", 10}, {"04", 10}, {"06", 6}};
    std::vector<Planned> planned;
    for (const auto& [company, count] : perCompany)
        for (int i = 0; i < count; ++i) planned.push_back({company, Take(Kind::Free, company)});
    // A failure recorded while the keys were taken must stop the test here, before a thread is
    // running.
    ASSERT_FALSE(HasFailure());

    std::mutex m;
    // One thread deletes in the order of planned, so this count is also a boundary: with 5
    // answered, planned[0] to planned[4] are done and nothing is promised about the rest.
    std::size_t committed = 0;  // planned[0, committed) were answered as done
    std::atomic<bool> deleting{true};
    std::thread deleter([&] {
        auto c = ConnectAs("admin");
        // Past the deadline the loop breaks with the count short of planned.size(), which the
        // check after join() reports, so a slow server fails the test instead of holding it up
        // indefinitely.
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        for (const Planned& p : planned) {
            if (Clock::now() > deadline) break;
            Ok(*c, "ExcluiRenegociacao", {DeletionPacket(*c, p.company, {p.key})});
            {
                std::lock_guard g(m);
                // Counted only once the reply is in, so the number never runs ahead of what the
                // server has answered.
                ++committed;
            }
            // Paced, so that backups keep starting while deletions go on.
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        deleting = false;
    });
    auto answered = [&] {
        std::lock_guard g(m);
        return committed;
    };

    struct Taken {
        std::string file;
        std::size_t before, after;  // deletions answered when it started and when it ended
    };
    std::vector<Taken> taken;
    // Waits for the first answer, so that the first backup already has a deletion it must contain.
    const auto waitUntil = Clock::now() + std::chrono::seconds(60);
    while (answered() < 1 && Clock::now() < waitUntil) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Ends after 20 backups or when the deleter is done, whichever comes first. The 34 deletions
    // pause 25 ms each, so the deleter takes at least 850 ms.
    for (int i = 0; i < 20 && deleting; ++i) {
        // The count is read before rec-admin starts. Read later, it could include deletions
        // answered after the backup fixed its view of the data, and a good copy would be called
        // incomplete.
        Taken t{InSuite("during-" + std::to_string(i) + ".bak"), answered(), 0};
        const auto r = Admin({"backup", t.file});
        t.after = answered();
        // EXPECT and not ASSERT: returning here would destroy a thread that is still joinable,
        // which ends the whole process through std::terminate.
        EXPECT_EQ(r.exitCode, 0) << r.output;
        taken.push_back(t);
    }
    deleter.join();
    ASSERT_EQ(answered(), planned.size()) << "the deletions did not all finish";
    ASSERT_FALSE(taken.empty());
    // If even the first backup started with all deletions answered, none overlapped them and the
    // test would have proved nothing about concurrency.
    EXPECT_LT(taken.front().before, planned.size()) << "no backup ran while deletions went on";
    // The last one, with every deletion done.
    taken.push_back({InSuite("after.bak"), planned.size(), planned.size()});
    const auto last = Admin({"backup", taken.back().file});
    ASSERT_EQ(last.exitCode, 0) << last.output;

    // The live counts are read once all deletions are done and serve as the expected number of
    // audit rows for each key in the copies.
    std::vector<std::int64_t> liveAudit;
    for (const Planned& p : planned) {
        liveAudit.push_back(AuditRows(DirectDb(Db()), p.key));
        ASSERT_GT(liveAudit.back(), 1) << "a deletion audits the renegotiation and its accounts";
    }

    for (const Taken& t : taken) {
        SCOPED_TRACE(t.file);
        const std::string restoredPath = FreshDatabase("restored");
        const auto r = Admin({"restore", t.file, "--db-path", restoredPath});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_THAT(r.output, HasSubstr("integridade conferida, versão"));
        OtherDatabase restored(restoredPath);
        std::int64_t deletedInCopy = 0;
        // A renegotiation is either present with no audit rows or gone with all of them. With
        // before at 5, deletions 0 to 4 must be gone, while 5 and later may be either, as long as
        // they are whole.
        for (std::size_t j = 0; j < planned.size(); ++j) {
            SCOPED_TRACE("deletion " + std::to_string(j));
            const bool present = Exists(*restored, planned[j].key);
            const std::int64_t audit = AuditRows(*restored, planned[j].key);
            if (present) {
                EXPECT_EQ(audit, 0) << "audit rows without their deletion";
                EXPECT_GE(j, t.before) << "a deletion answered before the backup began is missing from it";
            } else {
                EXPECT_EQ(audit, liveAudit[j]) << "a deletion without all of its audit rows";
                ++deletedInCopy;
            }
        }
        // The totals catch what the check by key cannot, such as a lost row that was not planned
        // for deletion. With 12 deletions in the copy, hist must be 12 lower than seeded and audit
        // 12 higher; this audit total grows by one a deletion, unlike AuditRows, which counts the
        // accounts' rows too.
        const Totals copy = SnapshotOf(*restored);
        EXPECT_EQ(copy.hist, seeded.hist - deletedInCopy);
        EXPECT_EQ(copy.audit, seeded.audit + deletedInCopy);
        // Only a copy begun after the last deletion can equal the live database; an earlier one
        // may rightly lack some.
        if (t.before == planned.size()) {
            EXPECT_EQ(copy, Snapshot());
        }
    }
}

TEST_F(BackupAndRestore, RestoreIsRefusedWhileTheServerUsesTheDatabase) {
    const std::string copy = InSuite("refused.bak");
    const auto backup = Admin({"backup", copy});
    ASSERT_EQ(backup.exitCode, 0) << backup.output;
    const Totals before = Snapshot();

    // Without --db-path the restore aims at the live database, which the server has open.
    const auto r = Admin({"restore", copy});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_THAT(r.output, HasSubstr(OnFirebird() ? "conexões abertas" : "em uso por um servidor de aplicação"));
    EXPECT_EQ(Snapshot(), before);
    // A new session that still gets rows shows that the refused restore left the server working,
    // beyond leaving the data unchanged.
    auto c = ConnectAs("maria");
    const db::RowTable list = Packet(Ok(*c, "GetRenegociacao", {rtl::TDateTime(0.0), rtl::TDateTime(0.0), "", "01"}));
    EXPECT_GT(list.RowCount(), 0u) << "the server stopped serving";
}

// A copy that cannot be restored leaves the database it was to replace as
// it was, and says why in one sentence.
TEST_F(BackupAndRestore, BadCopiesAreRefusedAndTheDatabaseStays) {
    // The restores aim at a database of the test's own, which no server holds, so a refusal can
    // only come from the copy.
    const std::string target = FreshDatabase("target");
    CopyOfLiveDatabase(target);
    ASSERT_FALSE(HasFailure());

    const std::string good = InSuite("good.bak");
    ASSERT_EQ(Admin({"backup", good}).exitCode, 0);
    // An older schema: a copy whose database says version 2.
    const std::string older = FreshDatabase("older");
    CopyOfLiveDatabase(older);
    {
        OtherDatabase db(older);
        // Only the version row changes, so the copy made from this database is sound in itself and
        // has nothing but its schema version to be refused for.
        db->Execute("UPDATE VERSAOESQUEMA SET NRVERSAO = 2", {});
    }
    const std::string olderCopy = InSuite("older.bak");
    ASSERT_EQ(Admin({"backup", olderCopy, "--db-path", older}).exitCode, 0);
    const std::string text = InSuite("notes.txt");
    std::ofstream(text) << "isto não é uma cópia\n";
    const std::string halfCopy = InSuite("half.bak");
    {
        std::ifstream in(good, std::ios::binary);
        // Keeps the first half of a good copy, so the start of the file is genuine and only the
        // missing rest can give it away.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(halfCopy, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }

    Totals before;
    {
        // The inner scope closes this connection before the restores begin; one left open could
        // get them refused as in use, hiding the reason each case is about.
        OtherDatabase db(target);
        before = SnapshotOf(*db);
    }
    struct Case {
        const char* name;
        std::string file;
        const char* sqlite;    // what the sentence says on each engine
        const char* firebird;
    };
    // Must outlive cases, which keeps only the pointer from c_str().
    const std::string olderRefusal =
        "versão 2 do esquema e este programa precisa da versão " + std::to_string(dbschema::kSchemaVersion);
    const Case cases[] = {
        {"missing file", InSuite("no-such.bak"), "não existe", "não existe"},
        {"not a copy", text, "não é um banco SQLite", "não é uma cópia de segurança do Firebird"},
        {"cut short", halfCopy, "danificad", "incompleto"},
        {"older schema", olderCopy, olderRefusal.c_str(), olderRefusal.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = Admin({"restore", c.file, "--db-path", target});
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_THAT(r.output, HasSubstr(OnFirebird() ? c.firebird : c.sqlite));
        // Opened anew for each case and closed at the end of the pass, so that the next restore
        // finds the target free.
        OtherDatabase db(target);
        EXPECT_EQ(SnapshotOf(*db), before);
        EXPECT_EQ(SchemaVersion(*db), dbschema::kSchemaVersion);
    }
}

// On Firebird only the database's owner or the administrator may back it up.
TEST_F(BackupAndRestore, AUserWhoMayNotBackUpIsToldSo) {
    if (!OnFirebird()) GTEST_SKIP() << "an SQLite file has no users";
    const char* user = std::getenv("REC_FB_APP_USER");
    const char* passwordFile = std::getenv("REC_FB_APP_PASSWORD_FILE");
    // Has to come before the names are used: building a std::string from a null pointer is
    // undefined.
    ASSERT_TRUE(user && passwordFile) << "REC_FB_APP_USER and REC_FB_APP_PASSWORD_FILE are not set";
    const std::string copy = InSuite("not-allowed.fbk");
    const auto r = Admin({"backup", copy, "--db-user", user, "--db-password-file", passwordFile});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_THAT(r.output, HasSubstr(std::string("O usuário ") + user + " não pode copiar nem restaurar o banco"));
    // A refused backup must not leave a file that could pass for a copy.
    EXPECT_FALSE(std::filesystem::exists(copy));
}

// Unlike a restore, a check is allowed while the server has the database open. An older schema is
// refused with the command that upgrades it.
TEST_F(BackupAndRestore, CheckPassesTheLiveDatabaseAndRefusesAnOlderSchema) {
    const auto live = Admin({"check"});
    EXPECT_EQ(live.exitCode, 0) << live.output;
    EXPECT_THAT(live.output,
                HasSubstr("integridade conferida, versão " + std::to_string(dbschema::kSchemaVersion) + " do esquema"));

    const std::string older = FreshDatabase("check-older");
    CopyOfLiveDatabase(older);
    {
        OtherDatabase db(older);
        db->Execute("UPDATE VERSAOESQUEMA SET NRVERSAO = 2", {});
    }
    const auto r = Admin({"check", "--db-path", older});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_THAT(r.output, HasSubstr("versão 2 do esquema"));
    EXPECT_THAT(r.output, HasSubstr("rec-seed --upgrade"));
}

// A table the validation cannot lock is not called damaged, nor checked.
TEST_F(BackupAndRestore, CheckSaysWhatAWritingTransactionKeptItFromChecking) {
    if (!OnFirebird()) GTEST_SKIP() << "SQLite checks under its own read transaction";
    const std::string target = FreshDatabase("held-table");
    CopyOfLiveDatabase(target);
    OtherDatabase writer(target);
    ASSERT_TRUE(writer->Database().transaction());
    // Sets the name to itself: the data stays the same, but the uncommitted write keeps hold of
    // the table for as long as the check runs.
    writer->Execute("UPDATE EMPRESA SET NMEMPRESA = NMEMPRESA WHERE CDEMPRESA = '01'", {});
    const auto held = Admin({"check", "--db-path", target});  // waits out the validation's lock timeout
    // Rolled back before the assertions, so the second check finds the table free and shows that
    // the lock alone was in the way.
    writer->Database().rollback();
    EXPECT_EQ(held.exitCode, 1) << held.output;
    EXPECT_THAT(held.output, HasSubstr("não conseguiu conferir uma tabela"));
    EXPECT_THAT(held.output, Not(HasSubstr("danificad")));
    const auto free = Admin({"check", "--db-path", target});
    EXPECT_EQ(free.exitCode, 0) << free.output;
}

}  // namespace
}  // namespace admintest
