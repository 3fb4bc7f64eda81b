/*
 * Checks which connection a TdtmDBGeral hands out: one per thread, replaced when the settings
 * change, and not passed on to a later module. Each test that connects writes the fixture into
 * SQLite files of its own temporary directory and configures a module with their path. The answers
 * of AcessoOperEmpresa and the path in the connection's settings then tell which database was
 * reached.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <new>
#include <thread>

#include "EngineSuite.h"
#include "SQLiteSink.h"
#include "rtl/Exceptions.h"
#include "sql/DBGeral.h"
#include "support/TempDir.h"

namespace dbtest {
namespace {

class DBGeralTest : public ::testing::Test {
protected:
    // The sink is committed before the path is returned, so a connection opened on it sees the
    // whole fixture. Two databases in one test need different names, as both files share dir_.
    std::string MakeDatabase(const char* name) {
        const std::string path = (dir_.Path() / name).string();
        seed::SQLiteSink sink(path, false);
        WriteFixture(sink);
        sink.Commit();
        return path;
    }
    static sql::ConnectionSettings SettingsFor(const std::string& path) {
        sql::ConnectionSettings s;
        s.path = QString::fromStdString(path);
        return s;
    }
    support::TempDir dir_;
};

TEST_F(DBGeralTest, UnconfiguredModuleRefusesToConnect) {
    sql::TdtmDBGeral module;
    EXPECT_FALSE(module.Configured());
    EXPECT_THROW(module.Current(), rtl::EDatabaseError);
}

TEST_F(DBGeralTest, EachThreadHasItsOwnConnection) {
    sql::TdtmDBGeral module;
    module.Configure(SettingsFor(MakeDatabase("a.db")));
    sql::Connection* mine = &module.Current();
    EXPECT_EQ(&module.Current(), mine);  // the same one on reuse
    sql::Connection* theirs = nullptr;
    bool theirAccess = false;
    // The other thread closes its own connection before it ends. `theirs` is therefore compared
    // only by address later; `mine` stayed open meanwhile, so the two addresses could not coincide
    // by reuse.
    std::thread other([&] {
        theirs = &module.Current();
        theirAccess = module.AcessoOperEmpresa("maria", "02");
        module.CloseThreadConnection();
    });
    other.join();
    EXPECT_NE(theirs, mine);
    EXPECT_TRUE(theirAccess);
    EXPECT_TRUE(module.AcessoOperEmpresa("joao", "01"));
    module.CloseThreadConnection();
}

TEST_F(DBGeralTest, NewSettingsReplaceTheThreadsConnection) {
    sql::TdtmDBGeral module;
    const std::string first = MakeDatabase("first.db");
    const std::string second = MakeDatabase("second.db");
    module.Configure(SettingsFor(first));
    // Makes the two files differ: joao loses his only company in first.db and keeps it in
    // second.db, so the false and the later true show which file was asked.
    module.Current().Execute("DELETE FROM OPERADOREMPRESA WHERE CDOPERADOR = 'joao'", {});
    EXPECT_FALSE(module.AcessoOperEmpresa("joao", "01"));
    module.Configure(SettingsFor(second));
    EXPECT_EQ(module.Current().Settings().path, QString::fromStdString(second));
    EXPECT_TRUE(module.AcessoOperEmpresa("joao", "01"));
    module.CloseThreadConnection();
}

TEST_F(DBGeralTest, ModuleMadeWhereAnotherWasDoesNotInheritItsConnection) {
    const std::string first = MakeDatabase("old.db");
    const std::string second = MakeDatabase("new.db");
    // Placement new puts both modules at one address. If a thread's connection were remembered by
    // module address alone, the second module would be given old.db.
    alignas(sql::TdtmDBGeral) unsigned char storage[sizeof(sql::TdtmDBGeral)];
    auto* module = new (storage) sql::TdtmDBGeral;
    module->Configure(SettingsFor(first));
    module->Current();  // left open on purpose
    module->~TdtmDBGeral();
    module = new (storage) sql::TdtmDBGeral;  // same address
    module->Configure(SettingsFor(second));
    EXPECT_EQ(module->Current().Settings().path, QString::fromStdString(second));
    module->~TdtmDBGeral();
}

TEST_F(DBGeralTest, QueryWithoutOwnConnectionUsesTheSharedOne) {
    sql::dtmDBGeral.Configure(SettingsFor(MakeDatabase("shared.db")));
    {
        // The inner block destroys the owner, and the query with it, before the shared connection
        // is closed.
        QObject owner;
        sql::Connection& shared = sql::dtmDBGeral.Current();
        sql::TADOIBQuery& q = MakeCompanyQuery(owner, shared);
        // Takes away the connection MakeCompanyQuery set, so Open has to find one through the
        // global dtmDBGeral.
        q.SetConnection(nullptr);
        q.ParamByName("P_CDEMPRESA").SetAsString("10");
        q.Open();
        EXPECT_EQ(Codes(q, "CDEMPRESA"), "10");
        EXPECT_TRUE(sql::AcessoOperEmpresa("maria", "10"));
    }
    sql::dtmDBGeral.CloseThreadConnection();
}

}  // namespace
}  // namespace dbtest
