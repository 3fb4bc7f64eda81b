/*
 * Checks how connection settings are put together from environment variables and an optional
 * settings file, and which values are refused. The process environment is state shared by all
 * tests, so the fixture clears the listed variables before and after each one. FromEnvironment
 * reads the environment at each call, which lets a test set one more variable and call it again.
 */
#include <QCoreApplication>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

#include "rtl/Exceptions.h"
#include "sql/ConnectionSettings.h"
#include "support/TempDir.h"

namespace {

// A variable that FromEnvironment reads but this list lacks would leak in from the shell or from
// an earlier test, so new ones belong here too.
const char* const kVariables[] = {"REC_DB_ENGINE", "REC_DB_PATH", "REC_DB_HOST", "REC_DB_PORT",
                                  "REC_DB_USER", "REC_DB_ROLE", "REC_DB_PASSWORD", "REC_DB_PASSWORD_FILE",
                                  "REC_DB_DIALECT", "REC_DB_BUSY_TIMEOUT_MS", "REC_DB_CACHE_MB", "REC_DB_SETTINGS"};

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : kVariables) unsetenv(v);
    }
    void TearDown() override { SetUp(); }
    // The stream is a temporary, closed at the end of its statement, so the text is on file before
    // the path is returned.
    std::string Write(const char* name, const std::string& text) {
        const std::string path = (dir_.Path() / name).string();
        std::ofstream(path) << text;
        return path;
    }
    support::TempDir dir_;
};

TEST_F(SettingsTest, DefaultsToSQLiteWithTheInterBaseTexts) {
    const sql::ConnectionSettings s = sql::ConnectionSettings::FromEnvironment();
    EXPECT_EQ(s.engine, sql::Engine::SQLite);
    EXPECT_EQ(s.dialect, sql::Dialect::InterBase);
    EXPECT_EQ(s.busyTimeoutMs, 5000);
}

TEST_F(SettingsTest, SQLiteCacheFollowsTheFileUnlessSet) {
    sql::ConnectionSettings s;
    constexpr std::uint64_t kMb = 1024 * 1024;
    // The file size goes in as bytes and the cache comes out in KB: 320 MB / 16 is 20 MB, while
    // 8192 MB / 16 would be 512 MB and is cut to 64 MB.
    EXPECT_EQ(sql::SQLiteCacheKb(s, 0), 2 * 1024);                // floor
    EXPECT_EQ(sql::SQLiteCacheKb(s, 320 * kMb), 20 * 1024);       // a sixteenth
    EXPECT_EQ(sql::SQLiteCacheKb(s, 8192 * kMb), 64 * 1024);      // ceiling
    setenv("REC_DB_CACHE_MB", "300", 1);
    s = sql::ConnectionSettings::FromEnvironment();
    // A size set explicitly is taken as it is, even above the 64 MB ceiling of the derived one.
    EXPECT_EQ(sql::SQLiteCacheKb(s, 320 * kMb), 300 * 1024);
    setenv("REC_DB_CACHE_MB", "-1", 1);
    EXPECT_THROW(sql::ConnectionSettings::FromEnvironment(), rtl::EDatabaseError);
}

TEST_F(SettingsTest, EnvironmentWinsOverTheFileAndThePasswordStaysOutOfDescribe) {
    // The password file comes first because its path is written into the settings file.
    const std::string passwordFile = Write("senha", "segredo-do-arquivo\nsegunda linha\n");
    const std::string ini = Write("banco.ini",
                                  "ENGINE=firebird\nHOST=db.interno\nPORT=3051\nUSER=SYSDBA\n"
                                  "PATH=/dados/rec.fdb\nPASSWORD_FILE=" + passwordFile + "\nROLE=REC_CLIENTE\n");
    setenv("REC_DB_SETTINGS", ini.c_str(), 1);
    setenv("REC_DB_HOST", "127.0.0.1", 1);
    setenv("REC_DB_DIALECT", "mssql", 1);
    const sql::ConnectionSettings s = sql::ConnectionSettings::FromEnvironment();
    EXPECT_EQ(s.engine, sql::Engine::Firebird);
    EXPECT_EQ(s.host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(s.port, 3051);
    EXPECT_EQ(s.user, QStringLiteral("SYSDBA"));
    EXPECT_EQ(s.role, QStringLiteral("REC_CLIENTE"));
    EXPECT_EQ(s.path, QStringLiteral("/dados/rec.fdb"));
    EXPECT_EQ(s.password, QStringLiteral("segredo-do-arquivo"));  // first line only
    EXPECT_EQ(s.dialect, sql::Dialect::MSSQL);
    // Looks for a fragment of the password, so a partly masked one would fail as well.
    EXPECT_FALSE(s.Describe().contains(QStringLiteral("segredo")));
    EXPECT_TRUE(s.Describe().contains(QStringLiteral("127.0.0.1")));

    // A password given directly wins over the password file, which the settings file still names.
    setenv("REC_DB_PASSWORD", "do-ambiente", 1);
    EXPECT_EQ(sql::ConnectionSettings::FromEnvironment().password, QStringLiteral("do-ambiente"));
}

TEST_F(SettingsTest, UnusableValuesAreRefused) {
    // 3050x begins with a valid port, so it is refused only if the whole text must be a number;
    // 70000 exceeds the highest port, 65535.
    const std::pair<const char*, const char*> bad[] = {
        {"REC_DB_ENGINE", "oracle"},   {"REC_DB_PORT", "0"},          {"REC_DB_PORT", "3050x"},
        {"REC_DB_PORT", "70000"},      {"REC_DB_DIALECT", "db2"},     {"REC_DB_BUSY_TIMEOUT_MS", "-1"},
        {"REC_DB_SETTINGS", "/nao/existe.ini"}, {"REC_DB_PASSWORD_FILE", "/nao/existe"},
    };
    for (const auto& [name, value] : bad) {
        SCOPED_TRACE(std::string(name) + "=" + value);
        // Clears the previous bad value, which would otherwise make this case throw for the wrong
        // reason.
        SetUp();
        setenv(name, value, 1);
        EXPECT_THROW(sql::ConnectionSettings::FromEnvironment(), rtl::EDatabaseError);
    }
}

TEST_F(SettingsTest, RoleCannotSmuggleDriverOptions) {
    sql::ConnectionSettings s;
    s.engine = sql::Engine::Firebird;
    s.host = QStringLiteral("127.0.0.1");
    s.port = 1;  // nothing listens: the role must be refused before any connection
    s.path = QStringLiteral("/nada.fdb");
    s.role = QStringLiteral("REC_CLIENTE;ISC_DPB_SQL_ROLE_NAME=RDB$ADMIN");
    // The message is examined, not just the type, because a failed connection could raise the same
    // exception. Semicolons separate connect options in Qt's SQL drivers, so one inside the role
    // would start a second option.
    try {
        sql::OpenDatabase(s, QStringLiteral("role-test"));
        FAIL() << "opened";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("papel"), std::string::npos) << e.what();
    }
}

}  // namespace
