// Modules register into the dispatch table by name, each with a factory for
// every worker's instance and its methods by name. A call reaches exactly the
// method it names on the calling worker's own instance; a connection is served
// by the module its Hello named, and by no other's methods, however it
// identified itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "Failures.h"
#include "Server.h"
#include "ServerFixture.h"
#include "ServerModules.h"
#include "core/dispatch/DispatchTable.h"
#include "net/Message.h"
#include "net/Protocol.h"
#include "rtl/Exceptions.h"
#include "rtl/Utf8.h"

namespace servertest {
namespace {

using rtl::Variant;

// A module of the tests' own: its answers tell which module, method and
// instance ran, and for whom.
class Probe : public srv::ModuleInstance {
public:
    // `db` is kept by reference and not owned, so the connection must outlive the instance.
    Probe(std::string tag, sql::Connection& db) : tag_(std::move(tag)), db_(db) {}
    // [tag, method, caller, argument count, this instance's calls so far]
    static Variant Tell(srv::ModuleInstance& instance, const srv::MethodCall& call) {
        // The cast holds because Tell is registered only on modules whose factory builds a Probe,
        // and the table hands a method the instance of its own module.
        auto& self = static_cast<Probe&>(instance);
        // Raised before the answer is built, so an instance's first call reports 1. Echo does not
        // count.
        ++self.calls_;
        return rtl::VarArrayOf({Variant(self.tag_), Variant(call.method), Variant(call.who.code),
                                Variant(static_cast<std::int64_t>(call.params.size())), Variant(self.calls_)});
    }
    // Returns the arguments as they arrived, which shows that their values and order survive the
    // dispatch.
    static Variant Echo(srv::ModuleInstance&, const srv::MethodCall& call) { return Variant(call.params); }
    sql::Connection& Db() const { return db_; }

private:
    std::string tag_;
    sql::Connection& db_;
    // A plain integer is enough while each worker calls only its own instance.
    std::int64_t calls_ = 0;
};

// Registers a probe module named `name` with methods `Tell` and `Echo`.
void RegisterProbe(srv::DispatchTable& table, const std::string& name, std::atomic<int>* built = nullptr,
                   std::set<sql::Connection*>* dbs = nullptr, std::mutex* dbsMutex = nullptr) {
    // Register throws on a name already taken, before either method is added. The three pointers
    // are kept by the factory, so what they point to must live as long as the table can build
    // instances. `dbsMutex` is required whenever `dbs` is given.
    table
        .Register(name,
                  [name, built, dbs, dbsMutex](sql::Connection& db) {
                      // Workers may run their factories at the same time, so the counter is atomic
                      // and the set is guarded by the mutex.
                      if (built) ++*built;
                      if (dbs) {
                          std::lock_guard g(*dbsMutex);
                          dbs->insert(&db);
                      }
                      // The registered name becomes the probe's tag, so the first element of
                      // Tell's answer says which module's instance ran.
                      return std::make_unique<Probe>(name, db);
                  })
        .Method("Tell", &Probe::Tell)
        .Method("Echo", &Probe::Echo);
}

// The table hands each worker's database connection to the factories: the
// cases run on the suite's.
class DispatchTableTest : public ::testing::Test {
protected:
    // Fills in db_, which Db() dereferences, so neither may be used before SetUp has run.
    void SetUp() override { UseSharedDatabase(db_); }
    sql::Connection& Db() { return DirectDb(*db_); }
    const TestDatabase* db_ = nullptr;
    // The code and the name differ in case, so a check for "ana" shows that the caller's code is
    // what reached the method.
    const srv::OperatorIdentity who_{"ana", "Ana"};
};

TEST_F(DispatchTableTest, ACallReachesTheMethodItNamesAndNoOther) {
    srv::DispatchTable table;
    RegisterProbe(table, "A.rdmUm");
    RegisterProbe(table, "B.rdmDois");
    // Made once both modules are registered, so the set has an instance for each of them.
    srv::ModuleSet instances = table.Instantiate(Db());
    const struct {
        const char* module;
        const char* method;
        bool served;
    } cases[] = {
        {"A.rdmUm", "Tell", true},
        {"B.rdmDois", "Tell", true},
        {"B.rdmDois", "Echo", true},
        {"A.rdmUm", "tell", false},   // names are exact
        {"A.rdmUm", "Tel", false},    // a prefix is not the name
        {"A.rdmUm", "Tell ", false},  // nor is a longer one
        {"A.rdmUm", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + c.method);
        // Lookup goes in two steps, the module by its name and then the method within it; the
        // module is found in every case here, so a null further down concerns the method alone.
        const srv::RegisteredModule* module = table.Find(c.module);
        ASSERT_NE(module, nullptr);
        if (!c.served) {
            // The lookup alone settles the unserved names; what a call to such a method answers is
            // the next test's matter.
            EXPECT_EQ(module->Find(c.method), nullptr);
            continue;
        }
        const Variant r = table.Call(*module, instances, who_, c.method, {Variant("x"), Variant("y")});
        if (std::string(c.method) == "Echo") {
            // Echo's answer has no tag or method to look at, so it is compared whole and the
            // checks below are skipped.
            EXPECT_EQ(r, rtl::VarArrayOf({Variant("x"), Variant("y")}));
            continue;
        }
        const auto& told = r.AsArray();
        // Tag and method together catch a call that lands on the right method of the wrong module,
        // as both modules have a Tell.
        EXPECT_EQ(told[0].AsText(), c.module) << "another module's instance ran";
        EXPECT_EQ(told[1].AsText(), c.method);
        EXPECT_EQ(told[2].AsText(), "ana");
        EXPECT_EQ(told[3].AsInteger(), 2);
    }
    // Module names are matched exactly too: another case, a missing last letter, a trailing space
    // and the empty name all find nothing.
    for (const char* absent : {"a.rdmum", "A.rdmU", "A.rdmUm ", ""}) EXPECT_EQ(table.Find(absent), nullptr) << absent;
}

TEST_F(DispatchTableTest, AnUnknownMethodIsRefusedNamingTheModuleAndTheMethodCutWhole) {
    srv::DispatchTable table;
    RegisterProbe(table, "A.rdmUm");
    srv::ModuleSet instances = table.Instantiate(Db());
    const srv::RegisteredModule& module = *table.Find("A.rdmUm");
    const struct {
        std::string method;
        std::string message;
    } cases[] = {
        {"DropTables", "Método desconhecido em A.rdmUm: DropTables."},
        // 63 bytes and a 2-byte character: cut before the character, not inside it.
        {std::string(63, 'M') + "ção", "Método desconhecido em A.rdmUm: " + std::string(63, 'M') + "."},
    };
    for (const auto& c : cases) {
        try {
            table.Call(module, instances, who_, c.method, {});
            // Reached only if the call returns; without it a method served by mistake would let
            // the test pass.
            ADD_FAILURE() << "served " << c.method;
        } catch (const srv::CallFailure& e) {
            EXPECT_EQ(e.Code(), net::ErrorCode::UnknownMethod);
            EXPECT_EQ(std::string(e.what()), c.message);
            // A cut inside the two-byte character would leave its first byte alone at the end,
            // which is not valid UTF-8.
            EXPECT_TRUE(rtl::IsValidUtf8(e.what()));
        }
    }
}

TEST_F(DispatchTableTest, EveryWorkerGetsItsOwnInstancesOnTheConnectionItGives) {
    srv::DispatchTable table;
    std::atomic<int> built{0};
    RegisterProbe(table, "A.rdmUm", &built);
    RegisterProbe(table, "B.rdmDois", &built);
    srv::ModuleSet first = table.Instantiate(Db());
    srv::ModuleSet second = table.Instantiate(Db());
    // Two modules in each of two sets make four instances.
    EXPECT_EQ(built, 4) << "one instance of each module per worker";
    const srv::RegisteredModule& a = *table.Find("A.rdmUm");
    const srv::RegisteredModule& b = *table.Find("B.rdmDois");
    // Compares addresses: the instance must hold the very connection given to Instantiate. Both
    // sets are built on the same one here, so the differences checked next come from the instances
    // alone.
    EXPECT_EQ(&static_cast<Probe&>(first.Of(a)).Db(), &Db());
    EXPECT_NE(&first.Of(a), &second.Of(a));
    EXPECT_NE(&first.Of(a), &first.Of(b));
    // Element 4 of Tell's answer is the instance's own count of calls, this one included.
    auto calls = [&](srv::ModuleSet& set, const srv::RegisteredModule& m) {
        return table.Call(m, set, who_, "Tell", {}).AsArray()[4].AsInteger();
    };
    EXPECT_EQ(calls(first, a), 1);
    EXPECT_EQ(calls(first, a), 2);
    // Two calls have gone to the first set's instance by now; a shared one would answer 3 here.
    // The same reasoning holds for the other module on the next line.
    EXPECT_EQ(calls(second, a), 1) << "workers share an instance";
    EXPECT_EQ(calls(first, b), 1) << "modules share an instance";
}

TEST_F(DispatchTableTest, ANameIsRegisteredOnceAndARefusedRegistrationChangesNothing) {
    srv::DispatchTable table;
    RegisterProbe(table, "A.rdmUm");
    EXPECT_THROW(RegisterProbe(table, "A.rdmUm"), rtl::Exception) << "module twice";
    // The tag "B" differs from the registered name, so the answer checked below can only come from
    // this factory's instance.
    auto b = table.Register("B.rdmDois", [](sql::Connection& db) { return std::make_unique<Probe>("B", db); });
    b.Method("Tell", &Probe::Tell);
    // The refused handler is Echo on purpose: had it taken Tell's place, the call below, made
    // without arguments, would give back an empty array and not the tag.
    EXPECT_THROW(b.Method("Tell", &Probe::Echo), rtl::Exception) << "method twice";
    EXPECT_THROW(b.Method("Nada", nullptr), rtl::Exception) << "method without a handler";
    EXPECT_THROW(table.Register("C.rdmTres", nullptr), rtl::Exception) << "module without a factory";
    // Counts A.rdmUm once and B.rdmDois; neither the repeated module nor the one without a factory
    // has left an entry.
    EXPECT_EQ(table.Size(), 2u);
    EXPECT_EQ(table.Find("C.rdmTres"), nullptr);
    srv::ModuleSet instances = table.Instantiate(Db());
    const auto& a = *table.Find("A.rdmUm");
    EXPECT_EQ(table.Call(a, instances, who_, "Tell", {}).AsArray()[0].AsText(), "A.rdmUm") << "the first stays";
    const Variant told = table.Call(*table.Find("B.rdmDois"), instances, who_, "Tell", {});
    EXPECT_EQ(told.AsArray()[0].AsText(), "B") << "the first Tell stays";
    EXPECT_EQ(table.Find("B.rdmDois")->Find("Nada"), nullptr);
}

// A server of the case's own, serving the renegotiation module and a probe.
class ModuleDispatch : public DispatchTableTest {
protected:
    static constexpr const char* kProbe = "TESTE.rdmSonda";
    static constexpr const char* kRenegociacao = "REC22000.rdmRenegociacao";

    void TearDown() override {
        // The test's sockets are closed first, then the server is stopped and waited for. That
        // must be over before the fixture's members go, because the probe's factory holds pointers
        // to built_, dbs_ and dbsMutex_. A test that failed before Start has no server to stop.
        for (int fd : fds_) ::close(fd);
        if (server_) {
            server_->Stop();
            server_->Wait();
        }
    }
    void Start(int workers) {
        srv::ServerSettings settings;
        settings.workers = workers;
        settings.database = db_->settings;
        if (TlsRequested()) {
            settings.tlsCertificateFile = db_->tlsCert;
            settings.tlsKeyFile = db_->tlsKey;
        }
        srv::DispatchTable modules = srv::ServerModules(settings);
        // The probe joins the real modules before the table is moved into the server; afterwards
        // the local table must not be used.
        RegisterProbe(modules, kProbe, &built_, &dbs_, &dbsMutex_);
        server_ = std::make_unique<srv::Server>(settings, std::move(modules));
        server_->Start();
        // Gives the tests a session token, so that a later Hello can identify itself by token or
        // by password. It needs the server running, as the port is asked of it.
        token_ = net::Login("127.0.0.1", server_->Port(), "admin", db_->password).token;
    }
    // A raw connection and the answer to its Hello.
    net::Response Hello(int& fd, const std::string& module, bool withPassword) {
        // `fd` goes back to the caller for further calls on the same connection; fds_ keeps it
        // too, so that TearDown closes it even when an assertion ends the test early.
        fd = RawConnect(server_->Port());
        fds_.push_back(fd);
        // The Hello's arguments in order: protocol version, module, operator, the kind of
        // credential and the credential itself. The last two must agree, hence the same condition
        // on both.
        RawSend(fd, RequestFrame(net::kHelloMethod,
                                 {net::kProtocolVersion, module, "admin",
                                  withPassword ? net::kCredentialPassword : net::kCredentialToken,
                                  withPassword ? db_->password : token_}));
        return Answer(fd);
    }
    static net::Response Answer(int fd) {
        const std::string body = RawReceiveFrame(fd);
        EXPECT_FALSE(body.empty()) << "no answer";
        // An empty frame means that no answer came. The failure is already recorded, and an empty
        // response spares the decoder a body that is not there.
        if (body.empty()) return {};
        return net::DecodeResponse(body, net::MessageLimits::ForClient());
    }
    static net::Response Call(int fd, const std::string& method, const rtl::VariantArray& args, std::uint32_t id) {
        // The caller picks the request's number, which lets a test check that the answer carries
        // the same one.
        RawSend(fd, RequestFrame(method, args, id));
        return Answer(fd);
    }

    std::unique_ptr<srv::Server> server_;
    std::string token_;
    std::vector<int> fds_;
    std::atomic<int> built_{0};
    std::mutex dbsMutex_;
    std::set<sql::Connection*> dbs_;
};

TEST_F(ModuleDispatch, EachWorkerBuildsItsInstanceOnItsOwnDatabaseConnection) {
    Start(3);
    // Read as soon as Start returns, with no waiting, so all three instances have to be built by
    // then.
    EXPECT_EQ(built_, 3);
    std::lock_guard g(dbsMutex_);
    // The set keeps distinct addresses: if two of the three workers had the same connection it
    // would hold two.
    EXPECT_EQ(dbs_.size(), 3u) << "workers share a database connection";
}

TEST_F(ModuleDispatch, AConnectionIsServedByTheModuleItsHelloNamedOnly) {
    Start(2);
    // The table of cases keeps pointers into these two strings, so they have to outlive it.
    const std::string unknownInProbe = std::string("Método desconhecido em ") + kProbe + ": GetVdBolAs.";
    const std::string unknownInReneg = std::string("Método desconhecido em ") + kRenegociacao + ": Tell.";
    // Both modules, by token and by password, each with a method of its own and one that only the
    // other has: eight cases in all.
    const struct {
        const char* module;
        bool withPassword;  // answered from the login pool, not by the worker
        const char* method;
        const char* refusal;  // the UnknownMethod message, or null when served
    } cases[] = {
        {kProbe, false, "Tell", nullptr},
        {kProbe, true, "Tell", nullptr},
        {kProbe, false, "GetVdBolAs", unknownInProbe.c_str()},
        {kProbe, true, "GetVdBolAs", unknownInProbe.c_str()},
        {kRenegociacao, false, "GetVdBolAs", nullptr},
        {kRenegociacao, true, "GetVdBolAs", nullptr},
        {kRenegociacao, false, "Tell", unknownInReneg.c_str()},
        {kRenegociacao, true, "Tell", unknownInReneg.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.module) + (c.withPassword ? " by password: " : " by token: ") + c.method);
        int fd = -1;
        const net::Response hello = Hello(fd, c.module, c.withPassword);
        ASSERT_FALSE(hello.error) << hello.error->message;
        EXPECT_EQ(hello.result.AsArray()[0].AsText(), c.module);
        // The two empty strings go to every method alike. The numbers 5 here and 6 for the ping
        // tell the two answers apart.
        const net::Response r = Call(fd, c.method, {Variant(""), Variant("")}, 5);
        EXPECT_EQ(r.id, 5u);
        if (c.refusal) {
            // Has to be an ASSERT, as the lines after it read the error's contents.
            ASSERT_TRUE(r.error);
            EXPECT_EQ(r.error->code, static_cast<std::int64_t>(net::ErrorCode::UnknownMethod));
            EXPECT_EQ(r.error->message, c.refusal);
        } else if (std::string(c.module) == kProbe) {
            ASSERT_FALSE(r.error) << r.error->message;
            EXPECT_EQ(r.result.AsArray()[0].AsText(), kProbe);
            // The caller's code comes from the Hello, whichever credential it used, since the call
            // itself names nobody.
            EXPECT_EQ(r.result.AsArray()[2].AsText(), "admin");
        } else {
            ASSERT_FALSE(r.error) << r.error->message;
            EXPECT_EQ(r.result.GetKind(), rtl::Variant::Kind::Array) << "the module's [status, message, payload]";
        }
        // Either way the connection goes on.
        const net::Response ping = Call(fd, net::kPingMethod, {Variant("ainda")}, 6);
        ASSERT_FALSE(ping.error);
        // The ping gives its argument back, so the connection has survived the refusal or the call
        // and its frames are still in step.
        EXPECT_EQ(ping.result, rtl::VarArrayOf({Variant("ainda")}));
    }
}

TEST_F(ModuleDispatch, AHelloNamingNoRegisteredModuleIsRefusedAndClosed) {
    Start(1);
    for (const bool withPassword : {false, true}) {
        // A name nobody registered, the probe's name in lower case, and the probe's name with a
        // trailing space: the match is as exact over the network as it is in the table.
        for (const char* module : {"TESTE.rdmOutra", "teste.rdmsonda", "TESTE.rdmSonda "}) {
            SCOPED_TRACE(std::string(module) + (withPassword ? " by password" : " by token"));
            int fd = -1;
            const net::Response r = Hello(fd, module, withPassword);
            ASSERT_TRUE(r.error);
            EXPECT_EQ(r.error->code, static_cast<std::int64_t>(net::ErrorCode::UnknownModule));
            // The name comes back between quotes just as it was sent, which makes the trailing
            // space of the third one visible.
            EXPECT_EQ(r.error->message,
                      std::string("Módulo desconhecido neste servidor de aplicação: \"") + module + "\".");
            // Unlike an unknown method, which leaves the connection open, an unknown module ends
            // it; each round therefore opens a new one.
            EXPECT_TRUE(RawClosedByPeer(fd));
        }
    }
}

}  // namespace
}  // namespace servertest
