#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/TempDir.h"
#include "TestLog.h"
#include "host/ModuleLoader.h"
#include "rtl/Exceptions.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using hosttest::Failure;

namespace {

std::filesystem::path FixtureDir() {
    const char* dir = std::getenv("REC_HOST_FIXTURE_DIR");
    return dir ? dir : "";
}

class ModuleLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(FixtureDir().empty()) << "REC_HOST_FIXTURE_DIR is not set";
        hosttest::Clear();
        hosttest::SetIniProcFailure(Failure::None);
        hosttest::SetStartupFails(false);
    }
    void TearDown() override {
        hosttest::SetIniProcFailure(Failure::None);
        hosttest::SetStartupFails(false);
    }

    std::string RefusalOf(host::ModuleLoader& loader, const std::string& file) {
        try {
            loader.Load(file);
        } catch (const rtl::Exception& e) {
            return e.Message();
        }
        ADD_FAILURE() << file << " was loaded";
        return {};
    }
};

TEST_F(ModuleLoaderTest, StartsUnitsInOrderAndShutsThemDownInReverse) {
    host::ModuleLoader loader(FixtureDir());
    auto& a = loader.Load("tst_units_a.so");
    EXPECT_EQ(a.Info().protocolVersion, kRecPackageProtocol);
    EXPECT_EQ(a.Info().unitCount, 3);
    a.IniProc();
    loader.Load("tst_units_b.so");
    EXPECT_THAT(loader.UnloadAll(), ::testing::IsEmpty());

    EXPECT_THAT(hosttest::Entries(),
                ElementsAre("tst_units_a:first:startup", "tst_units_a:second:startup",
                            "tst_units_a:IniProc",
                            "tst_units_b:first:startup", "tst_units_b:second:startup",
                            // last loaded goes first, each module's units reversed
                            "tst_units_b:second:shutdown", "tst_units_b:first:shutdown",
                            "tst_units_a:second:shutdown", "tst_units_a:first:shutdown"));
    EXPECT_TRUE(loader.Modules().empty());
}

TEST_F(ModuleLoaderTest, KeepsAModuleLoadedAndStartsItOnce) {
    host::ModuleLoader loader(FixtureDir());
    auto& first = loader.Load("tst_units_a.so");
    auto& again = loader.Load((FixtureDir() / "tst_units_a.so").string());
    EXPECT_EQ(&first, &again);
    first.IniProc();
    again.IniProc();
    EXPECT_EQ(loader.Modules().size(), 1u);
    EXPECT_THAT(hosttest::Entries(),
                ElementsAre("tst_units_a:first:startup", "tst_units_a:second:startup",
                            "tst_units_a:IniProc", "tst_units_a:IniProc"));
}

TEST_F(ModuleLoaderTest, UnloadShutsDownOnlyThatModule) {
    host::ModuleLoader loader(FixtureDir());
    loader.Load("tst_units_a.so");
    loader.Load("tst_units_b.so");
    hosttest::Clear();
    EXPECT_THAT(loader.Unload("tst_units_a.so"), ::testing::IsEmpty());
    EXPECT_THAT(hosttest::Entries(),
                ElementsAre("tst_units_a:second:shutdown", "tst_units_a:first:shutdown"));
    EXPECT_EQ(loader.Find("tst_units_a.so"), nullptr);
    EXPECT_NE(loader.Find("tst_units_b.so"), nullptr);

    // Loaded again, it starts again.
    hosttest::Clear();
    loader.Load("tst_units_a.so");
    EXPECT_THAT(hosttest::Entries(),
                ElementsAre("tst_units_a:first:startup", "tst_units_a:second:startup"));
}

TEST_F(ModuleLoaderTest, RefusesBrokenModulesWithAClearMessageAndStartsNothing) {
    const support::TempDir folder;
    const auto notALibrary = folder / "rec-host-not-a-module.so";
    std::ofstream(notALibrary) << "texto, não código\n";

    struct Case {
        std::string file;
        std::vector<std::string> messageParts;
    };
    const std::vector<Case> cases = {
        {"tst_no_iniproc.so", {"\"tst_no_iniproc.so\"", "não exporta IniProc"}},
        {"tst_missing_required.so",
         {"\"tst_missing_required.so\"", "requer o módulo \"_inexistente\"", "não está disponível"}},
        {"tst_old_protocol.so", {"versão 0 do protocolo", "aceita a versão 1"}},
        {"tst_design_time.so", {"não é um módulo de execução"}},
        {"nao_existe.so", {"\"nao_existe.so\" não encontrado"}},
        {notALibrary.string(), {"Não foi possível carregar o módulo \"rec-host-not-a-module.so\""}},
    };

    host::ModuleLoader loader(FixtureDir());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto message = RefusalOf(loader, c.file);
        for (const auto& part : c.messageParts) EXPECT_THAT(message, HasSubstr(part));
    }
    EXPECT_TRUE(loader.Modules().empty());
    EXPECT_TRUE(hosttest::Entries().empty()) << "a refused module ran its units";
}

TEST_F(ModuleLoaderTest, LoadsARequiredModuleFromTheModulesFolder) {
    host::ModuleLoader loader(FixtureDir());
    auto& module = loader.Load("tst_needs_extra.so");
    EXPECT_STREQ(module.Info().requiredModules[0], "_tstextra");
    EXPECT_THAT(hosttest::Entries(),
                ElementsAre("tst_needs_extra:first:startup", "tst_needs_extra:second:startup"));
}

TEST_F(ModuleLoaderTest, IniProcFailuresReachTheCallerAsRtlExceptions) {
    struct Case {
        Failure failure;
        std::string messagePart;
    };
    const std::vector<Case> cases = {
        {Failure::RtlException, "Falha de teste em tst_units_a"},
        {Failure::StdException, "falha padrão em tst_units_a"},
        {Failure::Unknown, "Falha não identificada na tela do módulo \"tst_units_a.so\""},
    };
    host::ModuleLoader loader(FixtureDir());
    auto& module = loader.Load("tst_units_a.so");
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.failure));
        hosttest::SetIniProcFailure(c.failure);
        try {
            module.IniProc();
            ADD_FAILURE() << "IniProc did not fail";
        } catch (const rtl::Exception& e) {
            EXPECT_THAT(e.Message(), HasSubstr(c.messagePart));
        }
    }
    // The module stays usable after its screen failed.
    hosttest::SetIniProcFailure(Failure::None);
    EXPECT_NO_THROW(module.IniProc());
}

TEST_F(ModuleLoaderTest, IniProcKeepsTheFrameworkFailureTypes) {
    host::ModuleLoader loader(FixtureDir());
    auto& module = loader.Load("tst_units_a.so");
    hosttest::SetIniProcFailure(Failure::Abort);
    EXPECT_THROW(module.IniProc(), rtl::EAbort);
    hosttest::SetIniProcFailure(Failure::DatabaseError);
    EXPECT_THROW(module.IniProc(), rtl::EDatabaseError);
}

TEST_F(ModuleLoaderTest, AFailedStartupIsReportedAndTheModuleNotKept) {
    host::ModuleLoader loader(FixtureDir());
    hosttest::SetStartupFails(true);
    const auto message = RefusalOf(loader, "tst_units_b.so");
    EXPECT_THAT(message, HasSubstr("Falha ao iniciar o módulo \"tst_units_b.so\""));
    EXPECT_THAT(message, HasSubstr("unidade sem configuração"));
    EXPECT_EQ(loader.Find("tst_units_b.so"), nullptr);

    // Nothing to shut down for it at exit; a later attempt starts it afresh.
    hosttest::SetStartupFails(false);
    hosttest::Clear();
    loader.Load("tst_units_b.so");
    EXPECT_THAT(hosttest::Entries(),
                ElementsAre("tst_units_b:first:startup", "tst_units_b:second:startup"));
}

}  // namespace
