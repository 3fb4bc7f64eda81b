// The database settings are spelled alike by rec-server, rec-host, rec-seed
// and rec-admin: the same options, the same REC_DB_* variables, the same
// settings-file keys, the same order among them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QStringList>
#include <cstdlib>
#include <functional>
#include <optional>
#include <unistd.h>

#include "AdminRequest.h"
#include "SeedArguments.h"
#include "ServerSettings.h"
#include "host/HostOptions.h"
#include "rtl/Exceptions.h"
#include "sql/DatabaseSettingsReader.h"
#include "support/TempDir.h"

namespace {

using ::testing::HasSubstr;
using Args = std::vector<std::string>;

// One program under test. parse takes the arguments without the program's name and returns just
// the database part of its settings, and usage returns its help text. Wrapping both in
// std::function lets each test loop over parsers that differ in signature, in argument type and in
// what else they demand.
struct Program {
    const char* name;
    std::function<sql::ConnectionSettings(const Args&)> parse;
    std::function<std::string()> usage;
};

// Each program's own parsing, with what else it needs to accept a run.
const std::vector<Program>& Programs() {
    // Built on the first call and kept for the whole run, so callers may hold references to its
    // elements.
    static const std::vector<Program> programs = {
        {"rec-server", [](const Args& args) { return srv::ParseServerSettings(args).database; }, srv::UsageText},
        {"rec-host",
         [](const Args& args) {
             // This parser expects the program's name as the first element, as in a real argument
             // list. The callback hands back empty login details, so they bring no database
             // settings of their own.
             QStringList list{QStringLiteral("rec-host")};
             for (const auto& a : args) list << QString::fromStdString(a);
             return host::ParseHostOptions(list, [](const QString&) { return host::LoginDetails{}; }).login.database;
         },
         [] { return host::HostUsage().toStdString(); }},
        {"rec-seed",
         [](Args args) {
             args.push_back("--upgrade");  // needs no operators' password
             return seed::ParseSeedArguments(args).database;
         },
         seed::SeedUsage},
        {"rec-admin",
         [](Args args) {
             // The command word has to come before the options. args is a copy, so the caller's
             // list stays unchanged.
             args.insert(args.begin(), "check");
             return admin::ParseAdminRequest(args).database;
         },
         admin::AdminUsage},
    };
    return programs;
}

// Clears every REC_DB_* variable for one test and puts them back after.
class DatabaseOptionNames : public ::testing::Test {
protected:
    // Variables set on the developer's machine would otherwise reach the parsers and change
    // results.
    void SetUp() override {
        // Names are collected first and removed afterwards: unsetenv changes the very array that
        // this loop is walking.
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            // Splits at the first equals sign, so a value may hold others: REC_DB_X=a=b gives the
            // name REC_DB_X and the value a=b.
            if (entry.rfind("REC_DB_", 0) == 0) saved_.emplace_back(entry.substr(0, entry.find('=')), entry.substr(entry.find('=') + 1));
        }
        for (const auto& [name, value] : saved_) unsetenv(name.c_str());
    }
    // Removes the variables of the known options before restoring the saved ones. In the other
    // order, a variable that was saved and then restored would be cleared again. Options with a
    // null key have no variable to remove.
    void TearDown() override {
        for (const sql::DatabaseOption& o : sql::DatabaseOptions())
            if (o.key) unsetenv(("REC_DB_" + std::string(o.key)).c_str());
        unsetenv("REC_TEST_DB_SENHA");
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }
    // Returns the full path of the file in the test's own directory. Tests write the same name
    // again with new text and count on the parser reading the latest.
    std::string Write(const std::string& name, const std::string& text) {
        const auto path = dir_ / name;
        support::WriteFile(path, text);
        return path.string();
    }

    support::TempDir dir_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

// One setting to try: its option, a value as the user would write it, and a check that this value
// reached its field in the parsed result.
struct Setting {
    const char* option;  // without dashes
    std::string value;
    std::function<bool(const sql::ConnectionSettings&)> took;
};

// The file named by passwordFile must already exist, because its check looks for the password
// inside it and not for the path. The role is written in lower case and expected in upper case:
// rec_cliente becomes REC_CLIENTE.
std::vector<Setting> Settings(const std::string& passwordFile) {
    return {
        {"db-engine", "firebird", [](const auto& s) { return s.engine == sql::Engine::Firebird; }},
        {"db-path", "/dados/rec.fdb", [](const auto& s) { return s.path == QStringLiteral("/dados/rec.fdb"); }},
        {"db-host", "fb.interno", [](const auto& s) { return s.host == QStringLiteral("fb.interno"); }},
        {"db-port", "3051", [](const auto& s) { return s.port == 3051; }},
        {"db-user", "REC", [](const auto& s) { return s.user == QStringLiteral("REC"); }},
        {"db-role", "rec_cliente", [](const auto& s) { return s.role == QStringLiteral("REC_CLIENTE"); }},
        {"db-password-file", passwordFile, [](const auto& s) { return s.password == QStringLiteral("do-arquivo"); }},
        {"db-dialect", "mssql", [](const auto& s) { return s.dialect == sql::Dialect::MSSQL; }},
        {"db-busy-timeout-ms", "1234", [](const auto& s) { return s.busyTimeoutMs == 1234; }},
        {"db-mmap-mb", "64", [](const auto& s) { return s.mmapMb == 64; }},
        {"db-cache-mb", "16", [](const auto& s) { return s.cacheMb == 16; }},
    };
}

// Finds the key shared by the environment variable and the settings file. An unknown option
// records a failure and gives an empty key, so the test goes on. The option must have a key, since
// a null pointer cannot become a string.
std::string KeyOf(const char* option) {
    for (const sql::DatabaseOption& o : sql::DatabaseOptions())
        if (std::string(o.name) == option) return o.key;
    ADD_FAILURE() << "no database option " << option;
    return {};
}

TEST_F(DatabaseOptionNames, EveryProgramTakesEachSettingFromTheCommandLineTheEnvironmentAndTheFile) {
    // Just the first line is the password. The second is there to show that neither it nor the
    // line break is taken along.
    const std::string passwordFile = Write("senha", "do-arquivo\nsegunda linha\n");
    for (const Program& program : Programs()) {
        for (const Setting& setting : Settings(passwordFile)) {
            const std::string key = KeyOf(setting.option);
            // Where the setting is not the path, the path is given too: the server needs one.
            const Args path = std::string(setting.option) == "db-path" ? Args{} : Args{"--db-path", "/x.db"};
            SCOPED_TRACE(std::string(program.name) + " " + setting.option);

            Args args = path;
            args.insert(args.end(), {"--" + std::string(setting.option), setting.value});
            // Each source is tried alone, with the same value, so a failure names the source that
            // was not read.
            EXPECT_TRUE(setting.took(program.parse(args))) << "command line";

            setenv(("REC_DB_" + key).c_str(), setting.value.c_str(), 1);
            EXPECT_TRUE(setting.took(program.parse(path))) << "REC_DB_" << key;
            // Must go before the file is tried: the environment beats the file, so a variable left
            // behind would make the last check pass whatever the file says.
            unsetenv(("REC_DB_" + key).c_str());

            Args withFile = path;
            // The file uses the key without the prefix of the variable, for example
            // HOST=fb.interno beside REC_DB_HOST.
            withFile.insert(withFile.end(), {"--db-settings", Write("banco.ini", key + "=" + setting.value + "\n")});
            EXPECT_TRUE(setting.took(program.parse(withFile))) << "settings file key " << key;
        }
    }
}

TEST_F(DatabaseOptionNames, TheCommandLineBeatsTheEnvironmentWhichBeatsTheFile) {
    // PATH is in the file so that even an empty command line is accepted.
    const std::string ini = Write("banco.ini", "HOST=do-arquivo\nPASSWORD=senha-do-arquivo\nPATH=/x.db\n");
    const std::string passwordFile = Write("senha", "senha-da-linha\n");
    setenv("REC_DB_SETTINGS", ini.c_str(), 1);
    for (const Program& program : Programs()) {
        SCOPED_TRACE(program.name);
        // The previous program's turn left both variables set. They are cleared so the file's
        // values show first.
        unsetenv("REC_DB_HOST");
        unsetenv("REC_DB_PASSWORD_FILE");
        sql::ConnectionSettings s = program.parse({});
        EXPECT_EQ(s.host, QStringLiteral("do-arquivo"));
        EXPECT_EQ(s.password, QStringLiteral("senha-do-arquivo"));

        setenv("REC_DB_HOST", "do-ambiente", 1);
        setenv("REC_DB_PASSWORD_FILE", passwordFile.c_str(), 1);
        s = program.parse({});
        EXPECT_EQ(s.host, QStringLiteral("do-ambiente"));
        // The layer decides, not the kind of source: a password file named in the environment
        // beats a password written straight into the settings file.
        EXPECT_EQ(s.password, QStringLiteral("senha-da-linha"));

        setenv("REC_TEST_DB_SENHA", "senha-da-variavel", 1);
        // REC_DB_PASSWORD_FILE is still set here. The option on the command line wins over it
        // without a conflict, although giving both password options on the command line is
        // refused.
        s = program.parse({"--db-host", "da-linha", "--db-password-env", "REC_TEST_DB_SENHA"});
        EXPECT_EQ(s.host, QStringLiteral("da-linha"));
        EXPECT_EQ(s.password, QStringLiteral("senha-da-variavel"));
    }
}

// Gives the message of the refusal, or a marker when the arguments were accepted. Exceptions of
// other types are not caught and fail the test.
std::string ErrorOf(const Program& program, const Args& args) {
    try {
        program.parse(args);
    } catch (const rtl::Exception& e) {
        return e.Message();
    }
    return "(accepted)";
}

TEST_F(DatabaseOptionNames, EveryProgramRefusesTheSameThingsInTheSameWords) {
    const struct {
        Args args;
        std::string part;
    } cases[] = {
        {{"--db-path", "/x.db", "--db-password", "x"}, "--db-password-file ARQUIVO ou --db-password-env VARIAVEL"},
        {{"--db-path", "/x.db", "--db-port", "3050x"}, "Porta inválida para o Firebird em --db-port"},
        {{"--db-path", "/x.db", "--db-engine", "oracle"}, "use sqlite ou firebird"},
        {{"--db-path", "/x.db", "--db-password-file", "a", "--db-password-env", "b"}, "não os dois"},
        {{"--db-path", "/x.db", "--db-busy-timeout-ms", "-1"}, "--db-busy-timeout-ms"},
    };
    for (const Program& program : Programs())
        for (const auto& c : cases) {
            // The path takes the first two places in every row, so element 2 is the option that
            // should be refused.
            SCOPED_TRACE(std::string(program.name) + " " + c.args[2]);
            EXPECT_THAT(ErrorOf(program, c.args), HasSubstr(c.part));
        }
    // Set after the loop above so that it cannot disturb those cases. The message has to name the
    // variable, because the user typed no option.
    setenv("REC_DB_PORT", "0", 1);
    for (const Program& program : Programs())
        EXPECT_THAT(ErrorOf(program, {"--db-path", "/x.db"}), HasSubstr("REC_DB_PORT")) << program.name;
}

TEST_F(DatabaseOptionNames, OnlyTheSeedingToolKeepsItsOlderSpellings) {
    for (const Program& program : Programs()) {
        SCOPED_TRACE(program.name);
        const bool seeding = std::string(program.name) == "rec-seed";
        if (seeding) {
            const sql::ConnectionSettings s = program.parse({"--engine", "firebird", "--path", "/antigo.fdb"});
            EXPECT_EQ(s.engine, sql::Engine::Firebird);
            EXPECT_EQ(s.path, QStringLiteral("/antigo.fdb"));
        } else {
            // The path is given in its current spelling, so a missing path cannot be the reason
            // for the refusal.
            EXPECT_NE(ErrorOf(program, {"--db-path", "/x.db", "--engine", "firebird"}), "(accepted)");
        }
    }
}

TEST_F(DatabaseOptionNames, EveryHelpNamesEveryOptionAndItsVariable) {
    for (const Program& program : Programs()) {
        const std::string usage = program.usage();
        for (const sql::DatabaseOption& o : sql::DatabaseOptions()) {
            if (!o.valueName) continue;  // the password itself: no option
            // The blank after the name stops a longer option from standing in for a shorter one:
            // "--db-password-file" would not pass for "--db-password".
            EXPECT_THAT(usage, HasSubstr("--" + std::string(o.name) + " ")) << program.name;
            if (o.key) {
                EXPECT_THAT(usage, HasSubstr("REC_DB_" + std::string(o.key))) << program.name;
            }
        }
        const bool seeding = std::string(program.name) == "rec-seed";
        // Compares two booleans, so it fails both when the seeding tool's help lacks the older
        // spelling and when another program's help shows it.
        EXPECT_EQ(usage.find("também --engine") != std::string::npos, seeding) << program.name;
    }
}

}  // namespace
