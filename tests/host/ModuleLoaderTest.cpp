/*
 * Loads small fixture libraries, and the real screen module, through host::ModuleLoader and
 * follows them from file to started units to release. The fixtures write what they run to a log in
 * hosttest, and most tests compare its entries with an exact order. Required modules are found by
 * declared name in a catalogue, start before the module that needs them and stop after it. A
 * refused load throws rtl::Exception and stays in the loader's list with its error. Log and
 * failure switches are shared by the process, so the fixture resets them, and the folders come
 * from environment variables.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/TempDir.h"
#include "TestLog.h"
#include "host/ModuleLoader.h"
#include "rtl/Exceptions.h"
#include "rtl/ModuleRegistry.h"
#include <optional>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using hosttest::Failure;

namespace {

// An unset variable gives an empty path, which SetUp turns into a readable failure. The test on
// dir is needed because a path cannot be built from a null pointer.
std::filesystem::path FixtureDir() {
    const char* dir = std::getenv("REC_HOST_FIXTURE_DIR");
    return dir ? dir : "";
}

class ModuleLoaderTest : public ::testing::Test {
protected:
    // Starts with an empty log and with the fixtures told to succeed, because both outlive a test
    // in the same process.
    void SetUp() override {
        ASSERT_FALSE(FixtureDir().empty()) << "REC_HOST_FIXTURE_DIR is not set";
        hosttest::Clear();
        hosttest::SetIniProcFailure(Failure::None);
        hosttest::SetStartupFails(false);
    }
    // Runs even after a fatal failure in the test body, so a switch left on there does not make
    // later modules fail.
    void TearDown() override {
        hosttest::SetIniProcFailure(Failure::None);
        hosttest::SetStartupFails(false);
    }

    // Gives the text of a refused unload for comparison. If the unload goes through, the test is
    // marked as failed but carries on with an empty message. Just rtl::Exception counts as a
    // refusal.
    std::string RefusalOfUnload(host::ModuleLoader& loader, const std::string& file) {
        try {
            loader.Unload(file);
        } catch (const rtl::Exception& e) {
            return e.Message();
        }
        ADD_FAILURE() << file << " was unloaded";
        return {};
    }

    // The same for loading: a module that loads after all is a test failure, not an exception to
    // the caller.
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
    // Built from a folder, without a catalogue: bare file names are looked up there.
    host::ModuleLoader loader(FixtureDir());
    auto& a = loader.Load("tst_units_a.so");
    EXPECT_EQ(a.Info().protocolVersion, kRecPackageProtocol);
    // Three units are declared although the log below shows just two starting, so the count cannot
    // be read off the log.
    EXPECT_EQ(a.Info().unitCount, 3);
    // Called between the two loads on purpose: its entry must fall between the startups of the two
    // modules, which shows that units start at load and not at the first screen.
    a.IniProc();
    loader.Load("tst_units_b.so");
    // Problems come back in the result instead of being thrown, so an empty result is the good
    // case.
    EXPECT_THAT(loader.UnloadAll(), ::testing::IsEmpty());

    EXPECT_THAT(hosttest::Entries(),
                ElementsAre("tst_units_a:first:startup", "tst_units_a:second:startup",
                            "tst_units_a:IniProc",
                            "tst_units_b:first:startup", "tst_units_b:second:startup",
                            // last loaded goes first, each module's units reversed
                            "tst_units_b:second:shutdown", "tst_units_b:first:shutdown",
                            "tst_units_a:second:shutdown", "tst_units_a:first:shutdown"));
    // Unloading keeps the objects in Modules(), now marked Deleted, while Find() stops returning
    // them. That is also why references to a module stay usable after its unload.
    for (const auto& m : loader.Modules()) EXPECT_EQ(m->State(), host::ModuleState::Deleted) << m->FileName();
    EXPECT_EQ(loader.Find("tst_units_a.so"), nullptr);
}

TEST_F(ModuleLoaderTest, KeepsAModuleLoadedAndStartsItOnce) {
    host::ModuleLoader loader(FixtureDir());
    auto& first = loader.Load("tst_units_a.so");
    // A full path and a bare name must lead to the same module. Taken for two, its units would be
    // started twice.
    auto& again = loader.Load((FixtureDir() / "tst_units_a.so").string());
    EXPECT_EQ(&first, &again);
    first.IniProc();
    // The screen entry runs at each call, unlike the startup: the log shows IniProc twice and each
    // unit once.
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
    // Drops the startup entries, so that the next comparison sees the shutdown alone.
    hosttest::Clear();
    // The first loaded goes while a later one stays. This is allowed here because neither requires
    // the other.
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

    // A file to be refused and the pieces of text that must all be found in the message.
    struct Case {
        std::string file;
        std::vector<std::string> messageParts;
    };
    // The last case is given by its full path, yet its message must name the file alone. The
    // protocol case expects both numbers, the 0 found and the 1 accepted, so a reader can tell
    // which side is behind.
    const std::vector<Case> cases = {
        {"tst_no_iniproc.so", {"\"tst_no_iniproc.so\"", "não exporta IniProc"}},
        {"tst_missing_required.so",
         {"\"tst_missing_required.so\"", "requer o módulo \"_inexistente\"", "não está disponível"}},
        {"tst_old_protocol.so", {"versão 0 do protocolo", "aceita a versão 1"}},
        {"tst_design_time.so", {"não é um módulo de execução"}},
        // The package library it links has these; they are not its own.
        {"tst_no_description.so",
         {"\"tst_no_description.so\" não é um módulo válido", "GetPackageInfoTable, Initialize, Finalize"}},
        {"nao_existe.so", {"\"nao_existe.so\" não encontrado"}},
        {notALibrary.string(), {"Não foi possível carregar o módulo \"rec-host-not-a-module.so\""}},
    };

    // One loader serves all the cases, so its list grows by one entry per refusal. That is why
    // back() is the case at hand and the final size equals the seven cases.
    host::ModuleLoader loader(FixtureDir());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto message = RefusalOf(loader, c.file);
        for (const auto& part : c.messageParts) EXPECT_THAT(message, HasSubstr(part));
        // Kept in the list with its error, as far as it got, nothing started.
        const auto& kept = *loader.Modules().back();
        EXPECT_EQ(kept.Error(), message);
        // The module with a missing requirement gets as far as Read: its own description was fine
        // and the trouble lies in what it asks for. The others are turned down for what they are
        // and end as Invalid.
        EXPECT_EQ(kept.State(), c.file == "tst_missing_required.so" ? host::ModuleState::Read : host::ModuleState::Invalid);
        EXPECT_FALSE(kept.Usable());
    }
    EXPECT_EQ(loader.Modules().size(), cases.size());
    EXPECT_TRUE(hosttest::Entries().empty()) << "a refused module ran its units";
    EXPECT_FALSE(rtl::IsModuleRegistered("_ger")) << "the linked library's units ran under another's name";
}

// Builds a catalogue from text instead of a file. A line reads name=file with an optional version,
// as in "_tstextra=_tstextra.so|1.4", and file names are looked up in the fixture folder.
host::ModuleCatalog Catalog(const std::string& modules) {
    return host::ModuleCatalog::FromText("[modules]\n" + modules, FixtureDir());
}

TEST_F(ModuleLoaderTest, FindsARequiredModuleByItsDeclaredNameAndChecksItsVersion) {
    {
        // Not in the catalogue: no file name is guessed.
        host::ModuleLoader loader(FixtureDir());
        EXPECT_THAT(RefusalOf(loader, "tst_needs_extra.so"),
                    HasSubstr("requer o módulo \"_tstextra\", que não está disponível"));
    }
    {
        // Version 1.4 is below the 2 that the first module asks for, yet the same entry serves the
        // second, so a refusal does not spoil the loader or the library. The braces matter: the
        // loader has to be gone before the registry is checked after them.
        host::ModuleLoader loader(Catalog("_tstextra=_tstextra.so|1.4\n"));
        EXPECT_THAT(RefusalOf(loader, "tst_needs_newer_extra.so"),
                    HasSubstr("requer a versão 2 ou posterior do módulo \"_tstextra\"; a disponível é 1.4"));
        auto& module = loader.Load("tst_needs_extra.so");
        EXPECT_EQ(module.State(), host::ModuleState::Initialized);
        ASSERT_EQ(module.Dependencies().size(), 1u);
        EXPECT_EQ(module.Dependencies()[0]->Name(), "_tstextra");
        EXPECT_EQ(module.Dependencies()[0]->FileName(), "_tstextra.so");
        // Just the module's own units are in the log; _tstextra is mapped and initialised without
        // writing an entry.
        EXPECT_THAT(hosttest::Entries(),
                    ElementsAre("tst_needs_extra:first:startup", "tst_needs_extra:second:startup"));
    }
    // Unmapped with its last user, the library took its name along.
    EXPECT_FALSE(rtl::IsModuleRegistered("_tstextra"));
}

TEST_F(ModuleLoaderTest, APlainLibraryThatLinksAPackageLibraryStaysPlain) {
    host::ModuleLoader loader(Catalog("_tstplain=_tstplain.so\n"));
    auto& module = loader.Load("tst_needs_plain_on_package.so");
    ASSERT_EQ(module.Dependencies().size(), 1u);
    const host::LoadedModule& plain = *module.Dependencies()[0];
    EXPECT_EQ(plain.Name(), "_tstplain");
    // A null description is what marks a plain library. It is still usable as a requirement, and
    // its name comes from the catalogue.
    EXPECT_EQ(plain.Description(), nullptr);
    EXPECT_TRUE(plain.Usable());
    // The package library that came along through linking must not be started or registered on its
    // own account.
    EXPECT_FALSE(rtl::IsModuleRegistered("_ger"));
    // A plain library can be required but has no screen, so asking it for one must throw.
    EXPECT_THROW(loader.Load("_tstplain.so").IniProc(), rtl::Exception);
}

// The real screen module, loaded with the catalogue the built host reads:
// the framework libraries the host links started when they were mapped,
// lowest first; the package libraries through the catalogue, each after what
// it requires and all before the module; shut down the other way round.
TEST_F(ModuleLoaderTest, TheScreenModulesEightRequiredModulesStartInDependencyOrderBeforeIt) {
    const char* binDir = std::getenv("REC_BIN_DIR");
    ASSERT_NE(binDir, nullptr) << "REC_BIN_DIR is not set";
    // In the order the module declares them, which is not the order in which they start.
    const std::vector<std::string> eight{"_korvane", "_rtl", "_qr", "_lib", "_ger", "_frm", "_db", "_vcl"};
    // Keeps the order of the registry but drops names outside the eight, so other modules
    // registered in the process do not disturb the comparison.
    const auto startedOfTheEight = [&] {
        std::vector<std::string> started;
        for (const auto& name : rtl::RegisteredModules())
            if (std::find(eight.begin(), eight.end(), name) != eight.end()) started.push_back(name);
        return started;
    };
    // Checked before a loader exists: these five are there without its help, which leaves three of
    // the eight for it to start.
    EXPECT_THAT(startedOfTheEight(), ElementsAre("_rtl", "_db", "_vcl", "_frm", "_korvane"));

    host::ModuleLoader loader(host::ModuleCatalog::FromFile(std::filesystem::path(binDir) / "modules.ini"));
    auto& module = loader.Load("PKG_REC22000.so");
    ASSERT_TRUE(module.Usable()) << module.Error();
    const RecPackageInfo& info = module.Info();
    // The names come as a pointer and a count; the vector is built from that range so that it can
    // be compared whole.
    EXPECT_EQ(std::vector<std::string>(info.requiredModules, info.requiredModules + info.requiredCount), eight);

    std::vector<std::string> startOrder;
    for (const auto* m : loader.Started()) startOrder.push_back(m->Name());
    // Started() lists what this loader started: the three remaining libraries and the module,
    // without the five that were there before.
    EXPECT_THAT(startOrder, ElementsAre("_ger", "_lib", "_qr", "PKG_REC22000.so"));
    EXPECT_THAT(startedOfTheEight(), ElementsAre("_rtl", "_db", "_vcl", "_frm", "_korvane", "_ger", "_lib", "_qr"));
    std::vector<std::string> dependencies;
    // Dependencies() likewise leaves out the five. The three come in the order of the declaration,
    // _qr, _lib, _ger, which here is the reverse of their start.
    for (const auto* m : module.Dependencies()) {
        dependencies.push_back(m->Name() + "=" + m->FileName());
        EXPECT_NE(m->Description(), nullptr) << m->Name() << " started as a plain library";
        EXPECT_EQ(m->State(), host::ModuleState::Initialized);
    }
    EXPECT_THAT(dependencies, ElementsAre("_qr=libfw_qr.so", "_lib=libfw_lib.so", "_ger=libfw_ger.so"));
    // The screen module requires _ger as well; the message names libfw_lib.so as the one that
    // stands in the way.
    EXPECT_THAT(RefusalOfUnload(loader, "libfw_ger.so"), HasSubstr("é requerido pelo módulo \"libfw_lib.so\""));

    std::vector<std::string> stopOrder;
    // Called for each module as its turn to stop comes. An empty optional lets it go, a text would
    // refuse.
    loader.SetReleaser([&](const host::LoadedModule& m) {
        stopOrder.push_back(m.Name());
        return std::optional<std::string>();
    });
    EXPECT_THAT(loader.UnloadAll(), ::testing::IsEmpty());
    // The exact mirror of startOrder: the screen module leaves first and _ger, on which others
    // rest, last.
    EXPECT_THAT(stopOrder, ElementsAre("PKG_REC22000.so", "_qr", "_lib", "_ger"));
    // Back to the five from the beginning: the loader takes down what it started and leaves the
    // libraries of the host alone.
    EXPECT_THAT(startedOfTheEight(), ElementsAre("_rtl", "_db", "_vcl", "_frm", "_korvane"));
}

TEST_F(ModuleLoaderTest, RequiredModulesStartFirstStopLastAndCannotBeUnloadedUnderTheirUser) {
    host::ModuleLoader loader(Catalog("_tstunitsb=tst_units_b.so|1\n"));
    // Just the user is asked for; tst_units_b.so comes in through the catalogue, and so carries
    // the catalogue's name while it can still be found by its file name.
    auto& user = loader.Load("tst_needs_units.so");
    auto* required = loader.Find("tst_units_b.so");
    ASSERT_NE(required, nullptr);
    EXPECT_EQ(required->Name(), "_tstunitsb");
    EXPECT_THAT(RefusalOfUnload(loader, "tst_units_b.so"),
                HasSubstr("é requerido pelo módulo \"tst_needs_units.so\""));
    // The refused unload must leave the required module as it was, since its user is still running
    // on it.
    EXPECT_TRUE(required->Usable());

    // Two phases: every module stops before any library goes.
    std::vector<std::string> seen;
    // Notes the state of the whole list at each release, which shows how far the other modules are
    // at that moment.
    loader.SetReleaser([&](const host::LoadedModule& m) {
        for (const auto& other : loader.Modules())
            seen.push_back(m.FileName() + " sees " + other->FileName() + " " + host::ModuleStateName(other->State()));
        return std::optional<std::string>();
    });
    EXPECT_THAT(loader.UnloadAll(), ::testing::IsEmpty());
    // The user is listed first although tst_units_b.so started first, so the list does not follow
    // the start order. At the second release the user is "parado" and not yet deleted: its library
    // is still mapped while its requirement stops.
    EXPECT_THAT(seen, ElementsAre("tst_needs_units.so sees tst_needs_units.so iniciado",
                                  "tst_needs_units.so sees tst_units_b.so iniciado",
                                  "tst_units_b.so sees tst_needs_units.so parado",
                                  "tst_units_b.so sees tst_units_b.so iniciado"));
    // The log was not cleared in between, so it covers the whole life of both modules, and the
    // second half is the first one backwards.
    EXPECT_THAT(hosttest::Entries(),
                ElementsAre("tst_units_b:first:startup", "tst_units_b:second:startup",
                            "tst_needs_units:first:startup", "tst_needs_units:second:startup",
                            "tst_needs_units:second:shutdown", "tst_needs_units:first:shutdown",
                            "tst_units_b:second:shutdown", "tst_units_b:first:shutdown"));
    EXPECT_EQ(user.State(), host::ModuleState::Deleted);
}

TEST_F(ModuleLoaderTest, AModuleRequiredTwiceOnTheWayStartsOnce) {
    // tst_units_b.so is reached by two ways: directly from tst_needs_both.so, and through
    // tst_needs_units.so.
    host::ModuleLoader loader(Catalog("_tstneedsunits=tst_needs_units.so\n_tstunitsb=tst_units_b.so\n"));
    auto& user = loader.Load("tst_needs_both.so");
    EXPECT_THAT(hosttest::Entries(),
                ElementsAre("tst_units_b:first:startup", "tst_units_b:second:startup",
                            "tst_needs_units:first:startup", "tst_needs_units:second:startup",
                            "tst_needs_both:first:startup", "tst_needs_both:second:startup"));
    std::vector<std::string> names;
    for (const auto* m : user.Dependencies()) names.push_back(m->Name());
    // Both remain listed as dependencies, even though one of them had already been started on
    // behalf of the other.
    EXPECT_THAT(names, ElementsAre("_tstneedsunits", "_tstunitsb"));
    EXPECT_EQ(loader.Started().size(), 3u);
    hosttest::Clear();
    EXPECT_THAT(loader.UnloadAll(), ::testing::IsEmpty());
    EXPECT_THAT(hosttest::Entries(),
                ElementsAre("tst_needs_both:second:shutdown", "tst_needs_both:first:shutdown",
                            "tst_needs_units:second:shutdown", "tst_needs_units:first:shutdown",
                            "tst_units_b:second:shutdown", "tst_units_b:first:shutdown"));
}

TEST_F(ModuleLoaderTest, ACycleOfRequiredModulesIsRefusedAndNamed) {
    // Each of the two requires the other, so there is no order in which both could start after
    // what they need.
    host::ModuleLoader loader(Catalog("_tstcicloa=tst_cycle_a.so\n_tstciclob=tst_cycle_b.so\n"));
    const auto message = RefusalOf(loader, "tst_cycle_a.so");
    // The chain begins and ends with the same name, so the message shows the full circle and not
    // just the module where it was noticed.
    EXPECT_THAT(message, HasSubstr("Dependência circular entre módulos: \"_tstcicloa\" → \"_tstciclob\" → \"_tstcicloa\""));
    // Both modules carry an error, not just the one asked for, so neither can be taken for usable
    // later.
    for (const auto& m : loader.Modules()) {
        EXPECT_TRUE(m->HasError()) << m->FileName();
        EXPECT_FALSE(m->Usable());
    }
    EXPECT_EQ(loader.Modules().size(), 2u);
    EXPECT_TRUE(hosttest::Entries().empty());
}

TEST_F(ModuleLoaderTest, WalksThroughItsStates) {
    host::ModuleLoader loader(FixtureDir());
    auto& module = loader.Load("tst_units_a.so");
    EXPECT_EQ(module.State(), host::ModuleState::Initialized);
    module.IniProc();
    EXPECT_EQ(module.State(), host::ModuleState::Running);
    // Stays empty until the releaser runs, so the comparison below also proves that it was called.
    std::optional<host::ModuleState> whenReleased;
    loader.SetReleaser([&](const host::LoadedModule& m) {
        whenReleased = m.State();
        return std::optional<std::string>();
    });
    EXPECT_THAT(loader.Unload("tst_units_a.so"), ::testing::IsEmpty());
    EXPECT_EQ(whenReleased, host::ModuleState::Running);  // windows go while its code is there
    EXPECT_EQ(module.State(), host::ModuleState::Deleted);
    // The library is gone by now, so the call has to be stopped by the state check and end in an
    // exception instead of reaching code that is no longer mapped.
    EXPECT_THROW(module.IniProc(), rtl::Exception);
    EXPECT_STREQ(host::ModuleStateName(host::ModuleState::Read), "lido");
}

TEST_F(ModuleLoaderTest, AReleaserThatRefusesKeepsTheModuleRunning) {
    host::ModuleLoader loader(FixtureDir());
    auto& module = loader.Load("tst_units_a.so");
    module.IniProc();
    // A text returned here is the refusal, and it reaches the caller unchanged as the message of
    // the exception.
    loader.SetReleaser([](const host::LoadedModule&) { return std::optional<std::string>("Feche a janela."); });
    hosttest::Clear();
    EXPECT_EQ(RefusalOfUnload(loader, "tst_units_a.so"), "Feche a janela.");
    // The releaser is asked before the units are stopped. In the opposite order a refusal would
    // leave a running module with its units already shut down.
    EXPECT_EQ(module.State(), host::ModuleState::Running);
    EXPECT_TRUE(hosttest::Entries().empty()) << "units stopped although the unload was refused";
    // Takes the refusal away before the loader is destroyed at the end of the test.
    loader.SetReleaser({});
}

TEST_F(ModuleLoaderTest, IniProcFailuresReachTheCallerAsRtlExceptions) {
    // A way for the screen to fail and the part of the message that must reach the caller.
    struct Case {
        Failure failure;
        std::string messagePart;
    };
    // A framework exception and a standard one keep their own text. For something thrown without a
    // known type there is none, so a general message names the module's file instead.
    const std::vector<Case> cases = {
        {Failure::RtlException, "Falha de teste em tst_units_a"},
        {Failure::StdException, "falha padrão em tst_units_a"},
        {Failure::Unknown, "Falha não identificada na tela do módulo \"tst_units_a.so\""},
    };
    host::ModuleLoader loader(FixtureDir());
    // The same module is used for the three failures in turn, so a failure that harmed it would
    // show in the next round or in the last call.
    auto& module = loader.Load("tst_units_a.so");
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.failure));
        // The fixture looks at this switch when its screen is called, so it can be changed while
        // the module stays loaded.
        hosttest::SetIniProcFailure(c.failure);
        try {
            module.IniProc();
            // Reached when nothing was thrown; without it a case that silently succeeds would
            // pass.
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
    // A plain rtl::Exception would not be enough here: EXPECT_THROW wants this type or one derived
    // from it. Code that treats an abort or a database error specially depends on the type
    // surviving the call.
    EXPECT_THROW(module.IniProc(), rtl::EAbort);
    hosttest::SetIniProcFailure(Failure::DatabaseError);
    EXPECT_THROW(module.IniProc(), rtl::EDatabaseError);
}

TEST_F(ModuleLoaderTest, AFailedStartupStopsWhatStartedUnmapsAndKeepsTheError) {
    host::ModuleLoader loader(FixtureDir());
    // Set before the load, because the units run their startup during it.
    hosttest::SetStartupFails(true);
    const auto message = RefusalOf(loader, "tst_units_b.so");
    EXPECT_THAT(message, HasSubstr("Falha ao iniciar o módulo \"tst_units_b.so\""));
    EXPECT_THAT(message, HasSubstr("unidade sem configuração"));
    // Find() does not return the failed module, though the list below still holds it with its
    // error.
    EXPECT_EQ(loader.Find("tst_units_b.so"), nullptr);
    ASSERT_EQ(loader.Modules().size(), 1u);
    // The state ends at Loaded, not Invalid: the file itself was a good module and just its units
    // could not start.
    EXPECT_EQ(loader.Modules()[0]->State(), host::ModuleState::Loaded);
    EXPECT_EQ(loader.Modules()[0]->Error(), message);
    // The second unit writes its entry and then fails. The first had finished starting and is shut
    // down again, while the second gets no shutdown because it never came up.
    EXPECT_THAT(hosttest::Entries(), ElementsAre("tst_units_b:first:startup", "tst_units_b:second:startup",
                                                 "tst_units_b:first:shutdown"));

    // Nothing to shut down for it at exit; a later attempt starts it afresh.
    hosttest::SetStartupFails(false);
    hosttest::Clear();
    // The earlier error does not block the name: the same file loads, and both units start from
    // the beginning.
    loader.Load("tst_units_b.so");
    EXPECT_THAT(hosttest::Entries(),
                ElementsAre("tst_units_b:first:startup", "tst_units_b:second:startup"));
}

}  // namespace
