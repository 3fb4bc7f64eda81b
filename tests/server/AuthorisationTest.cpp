// Who may connect, and what each operator may see and delete.
#include "ServerSuite.h"
#include "net/Protocol.h"
#include "rtl/Exceptions.h"

namespace servertest {
namespace {

using rtl::TDateTime;

// Logs in to the suite's server as different operators and checks what is refused, at each stage a
// client goes through: login, handshake, choice of module, then calls on company data. Sessions
// come from net::Login and are presented through a TNetConnection, whose server name, session,
// host and port must be in place when it connects. The exact refusal texts are compared where the
// wording itself must not vary.
class Authorisation : public ServerSuite {};

TEST_F(Authorisation, LoginRefusesWrongPasswordAndUnknownOperatorAlike) {
    std::string wrong, unknown;
    try {
        net::Login("127.0.0.1", Port(), "admin", Db().password + "x");
        ADD_FAILURE() << "wrong password accepted";
    } catch (const net::EAuthError& e) {
        wrong = e.what();
    }
    try {
        net::Login("127.0.0.1", Port(), "ninguem", Db().password);
        ADD_FAILURE() << "unknown operator accepted";
    } catch (const net::EAuthError& e) {
        unknown = e.what();
    }
    EXPECT_EQ(wrong, "Operador ou senha inválidos.");
    EXPECT_EQ(unknown, wrong) << "the answer must not tell which operators exist";

    // Spaces around the operator code and its letter case do not matter at login: " ADMIN " gets
    // in just as "admin" does.
    net::Session s = net::Login("127.0.0.1", Port(), " ADMIN ", Db().password);
    EXPECT_EQ(s.token.size(), 64u);
    EXPECT_FALSE(s.operatorName.empty());
    // A second login of the same operator gets a token of its own.
    EXPECT_NE(net::Login("127.0.0.1", Port(), "admin", Db().password).token, s.token);
}

TEST_F(Authorisation, HandshakeNeedsALiveTokenOfThatOperator) {
    net::Session good = net::Login("127.0.0.1", Port(), "ana", Db().password);
    struct Case {
        const char* name;
        net::Session session;
    };
    net::Session badToken = good;
    // Changes one character and keeps the length: an 'a' becomes 'b', anything else becomes 'a',
    // so the token is certain to differ from the issued one.
    badToken.token[10] = badToken.token[10] == 'a' ? 'b' : 'a';
    net::Session otherOperator = good;
    otherOperator.operatorCode = "admin";  // ana's token presented as admin
    net::Session shortToken = good;
    shortToken.token = "abc";
    for (const Case& k : {Case{"altered token", badToken}, Case{"token of another operator", otherOperator},
                          Case{"short token", shortToken}}) {
        net::TNetConnection conn(nullptr, "netTeste");
        conn.SetServerName("REC22000.rdmRenegociacao");
        conn.SetSession(k.session);
        conn.SetHost("127.0.0.1");
        conn.SetPort(Port());
        EXPECT_THROW(conn.Open(), net::EAuthError) << k.name;
        EXPECT_FALSE(conn.Connected()) << k.name;
    }
}

TEST_F(Authorisation, WithoutThrowExceptionAFailedConnectIsReportedAtTheFirstCall) {
    net::TNetConnection conn(nullptr, "netRenegociacao");
    conn.SetServerName("REC22000.rdmRenegociacao");
    // With this off, Open returns normally after a refusal and leaves the reason in LastError.
    conn.SetThrowException(false);
    net::Session s = net::Login("127.0.0.1", Port(), "ana", Db().password);
    s.token[0] = s.token[0] == 'f' ? 'e' : 'f';
    conn.SetSession(s);
    int attempts = 0;
    // Host and port are set only here, so an attempt can reach the server only if this handler
    // runs first; the counter shows how often it did.
    conn.BeforeConnect = [&](net::TNetConnection& c) {
        ++attempts;
        c.SetHost("127.0.0.1");
        c.SetPort(Port());
    };
    conn.Open();
    EXPECT_FALSE(conn.Connected());
    EXPECT_NE(conn.LastError().find("Sessão inválida"), std::string::npos) << conn.LastError();
    // The call finds no connection and makes the second attempt itself; this time the refusal is
    // thrown to the caller.
    EXPECT_THROW(conn.AppServer().Call("GetVdBolAs", {"", ""}), net::EAuthError);
    EXPECT_EQ(attempts, 2) << "the call tries once more, running BeforeConnect again";

    // With a good session the same component connects.
    conn.SetSession(net::Login("127.0.0.1", Port(), "ana", Db().password));
    // No Open in between: the call connects by itself with the new session. After an explicit
    // Close, the next call throws instead of reconnecting.
    EXPECT_NO_THROW(conn.AppServer().Call("GetVdBolAs", {"", ""}));
    EXPECT_TRUE(conn.Connected());
    conn.Close();
    EXPECT_THROW(conn.AppServer().Call("GetVdBolAs", {"", ""}), rtl::ENetError) << "closed stays closed";
}

TEST_F(Authorisation, UnknownModuleIsRefused) {
    net::TNetConnection conn(nullptr, "netTeste");
    conn.SetServerName("REC99999.rdmOutro");
    // A good admin session, so that the refusal can only concern the module name.
    conn.SetSession(net::Login("127.0.0.1", Port(), "admin", Db().password));
    conn.SetHost("127.0.0.1");
    conn.SetPort(Port());
    try {
        conn.Open();
        ADD_FAILURE() << "unknown module accepted";
    } catch (const rtl::ENetError& e) {
        EXPECT_NE(std::string(e.what()).find("Módulo desconhecido"), std::string::npos) << e.what();
    }
}

TEST_F(Authorisation, CompaniesWithoutAccessAreNeverListedShownOrDeleted) {
    // ana works for 01 and 02 only (seeded).
    auto ana = ConnectAs("ana");
    EXPECT_EQ(Refused(*ana, "GetRenegociacao", {TDateTime(0.0), TDateTime(0.0), "", "03"}),
              "Empresa não relacionada ao operador logado.");
    EXPECT_EQ(Refused(*ana, "GetRenegociacao", {TDateTime(0.0), TDateTime(0.0), "", "99"}),
              "Empresa não relacionada ao operador logado.");
    Ok(*ana, "GetRenegociacao", {TDateTime(0.0), TDateTime(0.0), "", "02"});

    const Key other = Take(Kind::Free, "03");
    const std::string denied = "Acesso negado: esta renegociação pertence a uma empresa não relacionada ao operador logado.";
    // These calls identify a renegotiation by its key, unlike the company argument above, so
    // access has to be checked against the record they point to.
    EXPECT_EQ(Refused(*ana, "GetContasRenegociacao", other.Args()), denied);
    EXPECT_EQ(Refused(*ana, "GetOriginadasBaixadas", {other.branch, other.entry}), denied);
    EXPECT_EQ(Refused(*ana, "GetVdBolAs", {other.branch, other.entry}), denied);

    auto admin = ConnectAs("admin");
    // Built over admin's connection because ana is refused this company's data; she then sends a
    // complete packet, and it is the deletion itself that gets denied.
    const rtl::Bytes packet = DeletionPacket(*admin, "03", {other});
    // Taken after the packet is built, leaving only the refused deletion between the two
    // snapshots.
    const Totals before = Snapshot();
    EXPECT_EQ(Refused(*ana, "ExcluiRenegociacao", {packet}), denied);
    EXPECT_EQ(Snapshot(), before);
}

// A connection keeps its operator's companies; a change of access reaches it
// at the session's recheck, which sees the database's access version move.
TEST_F(Authorisation, AChangeOfAccessReachesAnOpenConnectionAtTheRecheck) {
    auto exec = [](const std::string& text) {
        sql::Connection& db = DirectDb(Db());
        QSqlDatabase d = db.Database();
        ASSERT_TRUE(d.transaction());
        db.Execute(text, {});
        ASSERT_TRUE(d.commit());
    };
    const rtl::VariantArray company03{TDateTime(0.0), TDateTime(0.0), "", "03"};
    const std::string refused = "Empresa não relacionada ao operador logado.";
    const std::int64_t before = Count("SELECT NRVERSAOACESSO FROM VERSAOACESSO");

    ServerProcess everyCall(Db(), {"--session-recheck-s", "0"});
    ServerProcess halfMinute(Db(), {"--session-recheck-s", "30"});
    auto checked = Connect(everyCall.Port(), "ana", Db().password);
    auto kept = Connect(halfMinute.Port(), "ana", Db().password);
    for (auto* c : {checked.get(), kept.get()}) EXPECT_EQ(Refused(*c, "GetRenegociacao", company03), refused);

    exec("INSERT INTO OPERADOREMPRESA (CDOPERADOR, CDEMPRESA) VALUES ('ana', '03')");
    EXPECT_GT(Count("SELECT NRVERSAOACESSO FROM VERSAOACESSO"), before) << "the database moves the version itself";
    Ok(*checked, "GetRenegociacao", company03);
    EXPECT_EQ(Refused(*kept, "GetRenegociacao", company03), refused) << "kept until its recheck";
    Ok(*Connect(halfMinute.Port(), "ana", Db().password), "GetRenegociacao", company03);  // a new connection reads anew

    exec("DELETE FROM OPERADOREMPRESA WHERE CDOPERADOR = 'ana' AND CDEMPRESA = '03'");
    EXPECT_EQ(Refused(*checked, "GetRenegociacao", company03), refused);
    Ok(*checked, "GetRenegociacao", {TDateTime(0.0), TDateTime(0.0), "", "02"});
}

}  // namespace
}  // namespace servertest
