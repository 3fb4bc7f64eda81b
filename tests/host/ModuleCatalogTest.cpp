/*
 * Checks how the module list text becomes screens and a modules folder, and how ScreenOpener turns
 * a screen code into a loaded module and an IniProc call. The parsing tests hand FromText a base
 * folder that need not exist, so they touch no disk. The opener tests chain a catalogue, a
 * ModuleLoader on its folder and the opener; one loads a real fixture library, the other has to
 * stop before any load. Fixture modules write to a shared log, so it is cleared before a test
 * compares it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestLog.h"
#include "host/ModuleCatalog.h"
#include "host/ScreenOpener.h"
#include "rtl/Exceptions.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Gives the refusal's message, or "(accepted)" when the text parsed, so a text let through by
// mistake fails the substring check with a readable value. Other exception types pass through and
// fail the test.
std::string ErrorOf(std::string_view text) {
    try {
        host::ModuleCatalog::FromText(text, "/opt/rec/bin");
    } catch (const rtl::Exception& e) {
        return e.Message();
    }
    return "(accepted)";
}

TEST(ModuleCatalogTest, ReadsScreensAndTheModulesFolder) {
    const auto catalog = host::ModuleCatalog::FromText(
        "; comentário\n"
        "[loader]\n"
        "modules_dir = ../lib\n"
        "[screens]\n"
        "REC22000=PKG_REC22000.so|Histórico de Renegociação Financeira\r\n"
        " tst00001 = tst_units_a.so \n"
        "[outra]\n"
        "qualquer coisa=1\n",
        "/opt/rec/bin");
    // The relative folder is joined to the base but not normalised: path comparison goes element
    // by element, so "/opt/rec/lib" would not match here.
    EXPECT_EQ(catalog.ModulesDir(), std::filesystem::path("/opt/rec/bin/../lib"));
    // The entry under [outra] is no screen, so two remain.
    ASSERT_EQ(catalog.Screens().size(), 2u);
    // An exact match, so the carriage return that ends this line in the text must be gone.
    EXPECT_EQ(catalog.Screens()[0].caption, "Histórico de Renegociação Financeira");
    // codes are kept upper case and found without case; no caption shows the code
    const auto* test = catalog.Find("Tst00001 ");
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->code, "TST00001");
    EXPECT_EQ(test->file, "tst_units_a.so");
    EXPECT_EQ(test->caption, "TST00001");
    EXPECT_EQ(catalog.Find("REC22001"), nullptr);
}

TEST(ModuleCatalogTest, AnAbsoluteModulesFolderIsKeptAndTheDefaultIsTheFilesFolder) {
    EXPECT_EQ(host::ModuleCatalog::FromText("[loader]\nmodules_dir=/srv/mod\n", "/x").ModulesDir(),
              std::filesystem::path("/srv/mod"));
    // An empty text is valid: no screens, and the base folder serves as modules folder.
    EXPECT_EQ(host::ModuleCatalog::FromText("", "/x").ModulesDir(), std::filesystem::path("/x"));
}

TEST(ModuleCatalogTest, RefusesMalformedEntriesNamingTheLine) {
    EXPECT_THAT(ErrorOf("[screens]\nREC22000\n"), HasSubstr("linha 2: falta \"=\""));
    EXPECT_THAT(ErrorOf("[screens]\n=a.so\n"), HasSubstr("tela sem código"));
    EXPECT_THAT(ErrorOf("[screens]\nREC22000=|Sem arquivo\n"), HasSubstr("sem arquivo de módulo"));
    EXPECT_THAT(ErrorOf("[screens]\nREC22000=a.so\nrec22000=b.so\n"),
                HasSubstr("linha 3: tela \"REC22000\" cadastrada duas vezes"));
    EXPECT_THAT(ErrorOf("[screens\n"), HasSubstr("seção sem \"]\""));
}

TEST(ModuleCatalogTest, AMissingFileIsAClearError) {
    try {
        host::ModuleCatalog::FromFile("/nao/existe/modules.ini");
        FAIL() << "read a missing file";
    } catch (const rtl::Exception& e) {
        EXPECT_THAT(e.Message(), HasSubstr("Não foi possível ler o arquivo de módulos"));
    }
}

TEST(ScreenOpenerTest, LoadsOnFirstOpenAndCallsIniProcOnEveryOpen) {
    hosttest::Clear();
    hosttest::SetIniProcFailure(hosttest::Failure::None);
    const auto catalog = host::ModuleCatalog::FromText(
        "[screens]\nTST00001=tst_units_a.so|Teste\n", std::getenv("REC_HOST_FIXTURE_DIR"));
    // The text sets no modules_dir, so the loader looks in the fixture folder passed as base.
    host::ModuleLoader loader(catalog.ModulesDir());
    host::ScreenOpener opener(catalog, loader);

    EXPECT_FALSE(opener.IsLoaded("TST00001"));
    opener.Open("tst00001");
    EXPECT_TRUE(opener.IsLoaded("TST00001"));
    opener.Open("TST00001");
    // Two opens leave one pair of startup entries but two IniProc entries.
    EXPECT_THAT(hosttest::Entries(),
                ElementsAre("tst_units_a:first:startup", "tst_units_a:second:startup",
                            "tst_units_a:IniProc", "tst_units_a:IniProc"));
}

TEST(ScreenOpenerTest, AnUnknownOrBlankCodeIsRefusedWithoutLoadingAnything) {
    const auto catalog = host::ModuleCatalog::FromText("[screens]\nTST00001=tst_units_a.so\n", "/x");
    host::ModuleLoader loader(catalog.ModulesDir());
    host::ScreenOpener opener(catalog, loader);
    try {
        opener.Open(" rec99999 ");
        FAIL() << "opened an unknown screen";
    } catch (const rtl::Exception& e) {
        // The message shows the code as it was looked up, trimmed and in upper case, not as typed.
        EXPECT_EQ(e.Message(), "Tela \"REC99999\" não cadastrada.");
    }
    EXPECT_THROW(opener.Open("  "), rtl::Exception);
    // The loader also lists modules whose load failed, so an empty list means that no load was
    // tried.
    EXPECT_TRUE(loader.Modules().empty());
}

}  // namespace
