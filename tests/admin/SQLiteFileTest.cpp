// What only an SQLite file has: the WAL beside it, other programs opening
// it, the lock the server holds, and the files a backup writes.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "AdminSuite.h"
#include "sql/DatabaseFileLock.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace admintest {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

class SQLiteFile : public AdminSuite {
protected:
    void SetUp() override {
        AdminSuite::SetUp();
        if (OnFirebird()) GTEST_SKIP() << "SQLite only";
    }

    static std::vector<std::string> Listing(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(SQLiteFile, BackupIsOneFileForItsOwnerOnly) {
    const std::string folder = InSuite("one-file");
    fs::create_directory(folder);
    const std::string copy = folder + "/copy.db";
    const mode_t old = ::umask(0);  // the mode must not depend on the caller's umask
    const auto r = Admin({"backup", copy});
    ::umask(old);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("Cópia de segurança gravada em " + copy));

    EXPECT_EQ(Listing(folder), std::vector<std::string>{"copy.db"}) << "a WAL, journal or partial file beside it";
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Bytes 18 and 19 of the header: 1 for a rollback journal, 2 for WAL; a
    // WAL-marked copy would need its -wal to be whole.
    std::ifstream in(copy, std::ios::binary);
    char header[20];
    in.read(header, sizeof header);
    EXPECT_EQ(header[18], 1);
    EXPECT_EQ(header[19], 1);
}

// The WAL of the file a restore replaces holds that file's last commits;
// replayed into the restored one it would undo the restore.
TEST_F(SQLiteFile, RestoreBesideAStaleWalDoesNotReplayIt) {
    struct Case {
        const char* name;
        bool removeOldFile;  // only its WAL and shared memory are left
    };
    for (const Case c : {Case{"the old file with its WAL", false}, Case{"only the WAL left", true}}) {
        SCOPED_TRACE(c.name);
        const std::string target = FreshDatabase("stale-wal");
        CopyOfLiveDatabase(target);
        const std::string copy = InSuite(std::string("before-deletion-") + (c.removeOldFile ? "1" : "0") + ".bak");
        ASSERT_EQ(Admin({"backup", copy, "--db-path", target}).exitCode, 0);

        // A deletion on the target that stays in its WAL: the server dies
        // before anything checkpoints it.
        const Key k = Take(Kind::Free, "05");
        {
            servertest::TestDatabase targetDb = Db();
            targetDb.env = {"REC_DB_ENGINE=sqlite", "REC_DB_PATH=" + target};
            servertest::ServerProcess server(targetDb, {"--workers", "1"});
            auto conn = servertest::Connect(server.Port(), "admin", Db().password);
            Ok(*conn, "ExcluiRenegociacao", {DeletionPacket(*conn, "05", {k})});
            conn.reset();
            server.Kill();
        }
        ASSERT_TRUE(fs::exists(target + "-wal"));
        ASSERT_GT(fs::file_size(target + "-wal"), 0u);
        if (c.removeOldFile) fs::remove(target);

        const auto r = Admin({"restore", copy, "--db-path", target});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_FALSE(fs::exists(target + "-wal") && fs::file_size(target + "-wal") > 0) << "the stale WAL stayed";
        OtherDatabase restored(target);
        EXPECT_TRUE(Exists(*restored, k)) << "the stale WAL's deletion came back";
        EXPECT_EQ(AuditRows(*restored, k), 0);
    }
}

TEST_F(SQLiteFile, RestoreIsRefusedWhileAnotherProgramHasTheFileOpen) {
    const std::string target = FreshDatabase("held");
    CopyOfLiveDatabase(target);
    const std::string copy = InSuite("held.bak");
    ASSERT_EQ(Admin({"backup", copy, "--db-path", target}).exitCode, 0);
    {
        OtherDatabase desktop(target);  // as a desktop reading companies would
        desktop->Select("SELECT COUNT(*) FROM EMPRESA", {});
        const auto r = Admin({"restore", copy, "--db-path", target});
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_THAT(r.output, HasSubstr("está aberto por outro programa"));
    }
    const auto r = Admin({"restore", copy, "--db-path", target});
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// Restored by root, the file must still open for the service's user.
TEST_F(SQLiteFile, RestoredFileKeepsTheOwnerAndModeOfTheOneItReplaces) {
    const std::string target = FreshDatabase("owned");
    CopyOfLiveDatabase(target);
    const std::string copy = InSuite("owned.bak");
    ASSERT_EQ(Admin({"backup", copy, "--db-path", target}).exitCode, 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

    const auto r = Admin({"restore", copy, "--db-path", target});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
}

TEST_F(SQLiteFile, ServerDoesNotStartWhileARestoreHoldsTheFile) {
    const std::string target = FreshDatabase("restoring");
    CopyOfLiveDatabase(target);
    const auto restoring = sql::DatabaseFileLock::Try(target, sql::DatabaseFileLock::Mode::Exclusive);
    ASSERT_TRUE(restoring);
    const auto r = support::RunProgram(support::BinPath("rec-server"),
                                       {"--port", "0", "--db-engine", "sqlite", "--db-path", target});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_THAT(r.output, HasSubstr("está sendo restaurado"));
}

// A backup that cannot be written says why and leaves nothing behind.
TEST_F(SQLiteFile, BackupFailuresLeaveNothingBehind) {
    const std::string exists = InSuite("exists");
    fs::create_directory(exists);
    std::ofstream(exists + "/copy.db") << "an earlier copy";
    ASSERT_EQ(Admin({"backup", exists + "/copy.db"}).exitCode, 1);
    EXPECT_EQ(support::ReadTextFile(exists + "/copy.db"), "an earlier copy");
    EXPECT_EQ(Listing(exists), std::vector<std::string>{"copy.db"});

    const auto missing = Admin({"backup", InSuite("no-such-folder/copy.db")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_THAT(missing.output, HasSubstr("A pasta " + InSuite("no-such-folder") + " não existe."));

    // Written by someone who may read the database but not write the folder:
    // as nobody when the tests run as root, who may write anywhere.
    const std::string shared = InSuite("readable");
    const std::string closed = InSuite("closed");
    fs::create_directory(shared);
    fs::create_directory(closed);
    ASSERT_EQ(Admin({"backup", shared + "/source.db"}).exitCode, 0);
    fs::permissions(shared, fs::perms(0755));
    fs::permissions(shared + "/source.db", fs::perms(0644));
    fs::permissions(closed, fs::perms(0555));
    fs::permissions(Db().dir, fs::perms(0711));
    std::vector<std::string> asOther{support::BinPath("rec-admin").string(), "backup", closed + "/copy.db",
                                     "--db-path", shared + "/source.db"};
    std::string program = asOther.front();
    asOther.erase(asOther.begin());
    if (::geteuid() == 0) {
        asOther.insert(asOther.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", "--", program});
        program = "/usr/bin/setpriv";
    }
    const auto denied = support::RunProgram(program, asOther, {"HOME=/nonexistent"});
    fs::permissions(Db().dir, fs::perms(0700));
    EXPECT_EQ(denied.exitCode, 1) << denied.output;
    EXPECT_THAT(denied.output, HasSubstr("Sem permissão para gravar em " + closed));
    EXPECT_TRUE(Listing(closed).empty());

    // A full disk: a small file system of its own, mounted in a namespace
    // of this test only.
    if (support::RunProgram("/usr/bin/unshare", {"-rm", "true"}).exitCode != 0) {
        std::cout << "[ note ] no user namespaces here: the full disk was not tried\n";
        return;
    }
    const std::string small = InSuite("small");
    fs::create_directory(small);
    const auto full = support::RunProgram(
        "/usr/bin/unshare",
        {"-rm", "sh", "-c",
         "mount -t tmpfs -o size=64k tmpfs \"$1\" && \"$2\" backup \"$1/copy.db\" --db-path \"$3\"; rc=$?; "
         "echo \"left: $(ls -A \"$1\")\"; exit $rc",
         "sh", small, support::BinPath("rec-admin").string(), Db().settings.path.toStdString()});
    EXPECT_EQ(full.exitCode, 1) << full.output;
    EXPECT_THAT(full.output, HasSubstr("Não há espaço em disco para gravar " + small + "/copy.db"));
    EXPECT_THAT(full.output, HasSubstr("left: \n"));
}

TEST_F(SQLiteFile, CheckFindsADamagedFile) {
    const std::string target = FreshDatabase("damaged");
    CopyOfLiveDatabase(target);
    {
        // Garbage over pages in the middle of the file.
        std::fstream f(target, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(fs::file_size(target) / 2));
        const std::string garbage(16384, '\x5a');
        f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    const auto r = Admin({"check", "--db-path", target});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_THAT(r.output, HasSubstr("danificad"));
}

}  // namespace
}  // namespace admintest
