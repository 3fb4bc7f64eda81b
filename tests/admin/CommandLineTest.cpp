// rec-admin's command line and settings file, as the daily timer runs it.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "AdminSuite.h"

namespace admintest {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

class AdminCommandLine : public AdminSuite {};

// Dated copies in a folder named by a settings file: the newest are kept,
// and nothing in the folder but such copies of this database is removed.
TEST_F(AdminCommandLine, DatedBackupsKeepTheNewestAndTouchNothingElse) {
    const std::string folder = InSuite("dated");
    const std::string settings = InSuite("backup.ini");
    std::ofstream(settings) << "[backup]\ndir=" << folder << "\nkeep=2\n";
    const std::string stem = fs::path(Db().settings.path.toStdString()).stem().string();
    const std::string suffix = OnFirebird() ? ".fbk" : ".db";
    fs::create_directory(folder);
    // Each name comes close to that of a dated copy but misses in some part: no date at all, a
    // year alone, another database's stem, or an extra ending after the suffix.
    const std::vector<std::string> others{"notes.txt", stem + "-2020.db", "other-20200101-000000" + suffix,
                                          stem + "-20200101-000000" + suffix + ".old"};
    for (const std::string& name : others) std::ofstream(folder + "/" + name) << "kept";

    std::vector<std::string> written;
    for (int i = 0; i < 3; ++i) {
        // The names carry the time to the second, so two backups within the same second would ask
        // for the same name; 1100 ms always crosses into a new one.
        if (i) std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a new second, a new name
        const auto r = Admin({"backup", "--settings", settings});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::string prefix = "Cópia de segurança gravada em ";
        const std::size_t at = r.output.find(prefix);
        ASSERT_NE(at, std::string::npos) << r.output;
        // Cuts the path out from between the prefix and the next " (". With the prefix at byte 0
        // and 32 bytes long in UTF-8, a " (" at byte 52 leaves a path of 20 bytes.
        written.push_back(r.output.substr(at + prefix.size(), r.output.find(" (", at) - at - prefix.size()));
        // Exactly read and write for the owner: a bit more or a bit less fails.
        EXPECT_EQ(fs::status(written.back()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
    // With keep=2 the third backup is the one that pushes the first out.
    EXPECT_FALSE(fs::exists(written[0])) << "the oldest copy stayed";
    EXPECT_TRUE(fs::exists(written[1]));
    EXPECT_TRUE(fs::exists(written[2]));
    for (const std::string& name : others) EXPECT_TRUE(fs::exists(folder + "/" + name)) << name << " was removed";
    // The newest copy restores.
    const auto r = Admin({"restore", written[2], "--db-path", FreshDatabase("dated")});
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// A mistake in the command line or settings file ends with exit code 2, which keeps it apart from
// the 1 of an operation that was understood but refused. The file names in the cases need not
// exist, as the arguments are refused first.
TEST_F(AdminCommandLine, MistakesAreRefusedWithTheUsage) {
    const std::string settings = InSuite("bad.ini");
    // keep is a known key and folder is not, so the message must name folder.
    std::ofstream(settings) << "[backup]\nkeep=3\nfolder=/tmp\n";
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{}, "Informe o comando"},
        {{"copy"}, "Comando desconhecido: copy"},
        {{"backup", "a.db", "--verbose"}, "Opção desconhecida: --verbose"},
        {{"backup"}, "Informe o arquivo da cópia"},
        {{"restore"}, "Informe o arquivo da cópia"},
        {{"check", "a.db"}, "Argumento a mais: a.db"},
        {{"backup", "a.db", "b.db"}, "Argumento a mais: b.db"},
        {{"backup", "--dir", "x", "--keep", "0"}, "Valor inválido para --keep"},
        {{"backup", "a.db", "--dir", "x"}, "não os dois"},
        {{"restore", "a.db", "--keep", "3"}, "valem só para backup"},
        {{"backup", "--dir"}, "Falta o valor de --dir"},
        {{"backup", "--settings", settings}, "Chave desconhecida em " + settings + ": folder"},
        {{"check", "--db-port", "70000"}, "Porta inválida para o Firebird em --db-port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const auto r = Admin(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_THAT(r.output, HasSubstr(c.says));
    }
    // Help that was asked for is no mistake: the usage comes with exit code 0.
    const auto help = Admin({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.output, HasSubstr("uso: rec-admin COMANDO"));
}

}  // namespace
}  // namespace admintest
