// Two application servers on one database: sessions valid on both and across
// restarts, failover of the desktop's connection, idempotent deletions.
#include <sys/socket.h>
#include <unistd.h>

#include <map>

#include "ServerSuite.h"
#include "net/Frame.h"
#include "net/Message.h"
#include "net/Protocol.h"
#include "net/ServerChoice.h"
#include "rtl/Exceptions.h"

namespace servertest {
namespace {

using rtl::Variant;

class SharedSession : public ServerSuite {
protected:
    // Failover goes down the list in its order: kept, so each case knows
    // where a desktop starts.
    void SetUp() override {
        ServerSuite::SetUp();
        net::SetServerOrder(net::ServerOrder::Listed);
    }
    void TearDown() override { net::SetServerOrder(net::ServerOrder::Random); }
    static std::unique_ptr<ServerProcess> Start(std::vector<std::string> extra = {}) {
        return std::make_unique<ServerProcess>(Db(), std::move(extra));
    }
    static std::string Address(const ServerProcess& s) { return "127.0.0.1:" + std::to_string(s.Port()); }
    // The desktop's connection: a list of servers and the session of a login.
    static std::unique_ptr<net::TNetConnection> Desktop(const std::string& servers, const net::Session& session,
                                                        int callTimeoutMs = 20'000) {
        auto conn = std::make_unique<net::TNetConnection>(nullptr, "netRenegociacao");
        conn->SetServerName("REC22000.rdmRenegociacao");
        conn->SetSession(session);
        conn->SetCallTimeoutMs(callTimeoutMs);
        conn->SetHost(servers);
        conn->Open();
        return conn;
    }
    static rtl::VariantArray ListArgs() {
        return {Variant(rtl::TDateTime::FromDate(2022, 1, 1)), Variant(rtl::TDateTime::FromDate(2030, 12, 31)),
                Variant(""), Variant("01")};
    }
    static bool Lists(net::TNetConnection& c) {
        const auto r = net::ParseServerResult(c.AppServer().Call("GetRenegociacao", ListArgs(), net::Repeat::Safe));
        return r.ok && Packet(r.payload).RowCount() > 0;
    }
    static std::int64_t Exists(const Key& k) {
        return Count("SELECT COUNT(*) FROM HISTRENEGOFIN WHERE CDCLIENTE = ? AND NRSEQHISTRENEGO = ?",
                     {Variant(k.client), Variant(k.seq)});
    }
};

TEST_F(SharedSession, ATokenFromOneServerIsHonouredByTheOtherAndSurvivesTheirRestarts) {
    auto a = Start(), b = Start();
    const net::Session session = net::Login("127.0.0.1", a->Port(), "maria", Db().password);
    EXPECT_TRUE(Lists(*Desktop(Address(*b), session))) << "B never saw the login";

    a->Terminate();
    b->Terminate();
    // New processes hold nothing in memory from the login, so the token can only be checked
    // against the database. Their ports may differ, hence Address is asked again.
    a = Start();
    b = Start();
    EXPECT_TRUE(Lists(*Desktop(Address(*a), session)));
    EXPECT_TRUE(Lists(*Desktop(Address(*b), session)));
}

TEST_F(SharedSession, StoppingTheServerInUseSendsTheNextCallsToTheOtherWithoutANewLogin) {
    auto a = Start(), b = Start();
    const net::Session session = net::Login("127.0.0.1", a->Port(), "maria", Db().password);
    auto c = Desktop(Address(*a) + "," + Address(*b), session);
    ASSERT_TRUE(Lists(*c));
    EXPECT_EQ(c->CurrentServer(), Address(*a));

    // The host's status bar hears of the server in use.
    std::vector<std::string> told;
    net::SetServerInUseListener([&told](const net::ServerInUse& inUse) { told.push_back(inUse.server); });
    a->Terminate();
    EXPECT_TRUE(Lists(*c));
    net::SetServerInUseListener(nullptr);
    EXPECT_EQ(c->CurrentServer(), Address(*b));
    EXPECT_EQ(told, std::vector<std::string>{Address(*b)});
    const Key k = Take(Kind::Free, "06");
    const auto r = net::ParseServerResult(c->AppServer().Call("GetContasRenegociacao", k.Args(), net::Repeat::Safe));
    EXPECT_TRUE(r.ok) << r.message;

    // With both gone, one message names each server once.
    const std::string addressB = Address(*b);
    b->Terminate();
    try {
        c->AppServer().Call("GetContasRenegociacao", k.Args(), net::Repeat::Safe);
        ADD_FAILURE() << "a call with no server left succeeded";
    } catch (const rtl::ENetError& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find(addressB), std::string::npos) << m;
        EXPECT_EQ(m.find("refused"), std::string::npos) << m;
        EXPECT_EQ(m.find("Connection"), std::string::npos) << m;
    }
}

// Desktops with one list spread over its servers; a setting keeps the order.
TEST_F(SharedSession, DesktopsStartAtARandomServerOfTheirListUnlessTheOrderIsKept) {
    auto a = Start(), b = Start();
    const net::Session session = net::Login("127.0.0.1", a->Port(), "maria", Db().password);
    const std::string list = Address(*a) + "," + Address(*b);
    std::map<std::string, int> connections, logins;
    net::SetServerOrder(net::ServerOrder::Random);
    // Both servers stay unused with a chance of 2 in 2^24.
    for (int i = 0; i < 24; ++i) {
        ++connections[Desktop(list, session)->CurrentServer()];
        net::Login(list, 0, "maria", Db().password);
        ++logins[net::LastServerInUse().server];
    }
    for (const auto* counts : {&connections, &logins}) {
        EXPECT_GT(counts->count(Address(*a)) ? counts->at(Address(*a)) : 0, 0) << "A never first";
        EXPECT_GT(counts->count(Address(*b)) ? counts->at(Address(*b)) : 0, 0) << "B never first";
    }
    net::SetServerOrder(net::ServerOrder::Listed);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Desktop(list, session)->CurrentServer(), Address(*a));
}

TEST_F(SharedSession, AResentDeletionGetsTheFirstOutcomeAndDeletesNothingTwice) {
    auto a = Start(), b = Start();
    const net::Session session = net::Login("127.0.0.1", a->Port(), "maria", Db().password);
    // Knows B alone, so the resend below cannot end up at A.
    auto c = Desktop(Address(*b), session);
    const Key k = Take(Kind::Free, "06");
    // Packet and key are made once and sent unchanged both times; the key is what ties the resend
    // to the first attempt.
    const rtl::Bytes packet = DeletionPacket(*c, "06", {k});
    const std::string key = net::NewIdempotencyKey();
    const Totals before = Snapshot();

    // The first attempt reaches A, which deletes; its answer is lost.
    {
        // A raw socket lets the test walk away from an answer, which the connection class would
        // wait for.
        const int fd = RawConnect(a->Port());
        ASSERT_GE(fd, 0);
        std::string out;
        net::BeginFrame(out);
        net::AppendRequest(out, 1, net::kHelloMethod,
                           {Variant(net::kProtocolVersion), Variant("REC22000.rdmRenegociacao"),
                            Variant(session.operatorCode), Variant(net::kCredentialToken), Variant(session.token)});
        net::FinishFrame(out);
        RawSend(fd, out);
        // Reading this answer first makes sure A has dealt with the Hello before the deletion
        // follows on the same socket.
        ASSERT_FALSE(RawReceiveFrame(fd).empty());  // the Hello's answer
        out.clear();
        net::BeginFrame(out);
        net::AppendRequest(out, 2, "ExcluiRenegociacao", {Variant(packet), Variant(key)});
        net::FinishFrame(out);
        RawSend(fd, out);
        // Waits at most 200 times 50 ms, about 10 seconds. The test reads through its own
        // connection, so the row disappears for it only once A has committed; closing the socket
        // earlier could cut the deletion short.
        for (int i = 0; i < 200 && Exists(k) != 0; ++i) ::usleep(50'000);
        ::close(fd);  // unread: the answer is lost
    }
    ASSERT_EQ(Exists(k), 0);
    const Totals once = Snapshot();
    // A recorded exactly one deletion; `once` is the state that the later calls must leave
    // untouched.
    ASSERT_EQ(once.audit, before.audit + 1);

    // The resend, to B: the first outcome, and nothing more deleted.
    Ok(*c, "ExcluiRenegociacao", {Variant(packet), Variant(key)});
    EXPECT_EQ(Snapshot(), once);

    // A refused deletion is answered alike on a resend.
    const Key settled = Take(Kind::Settled, "06");
    const rtl::Bytes refusedPacket = DeletionPacket(*c, "06", {settled});
    const std::string refusedKey = net::NewIdempotencyKey();
    const std::string first = Refused(*c, "ExcluiRenegociacao", {Variant(refusedPacket), Variant(refusedKey)});
    // The first refusal came from B, this one is asked of A: the text must be the same from
    // either.
    EXPECT_EQ(Refused(*Desktop(Address(*a), session), "ExcluiRenegociacao",
                      {Variant(refusedPacket), Variant(refusedKey)}),
              first);

    // Another operator cannot replay someone else's key.
    auto other = Desktop(Address(*a), net::Login("127.0.0.1", a->Port(), "admin", Db().password));
    // Same packet and same key, but from admin: maria's recorded success must not be handed out.
    EXPECT_FALSE(Refused(*other, "ExcluiRenegociacao", {Variant(packet), Variant(key)}).empty());
    EXPECT_EQ(Snapshot(), once);
}

TEST_F(SharedSession, ADeletionWhoseServerStopsAnsweringGoesToTheNextServerOnce) {
    auto a = Start(), b = Start();
    const net::Session session = net::Login("127.0.0.1", a->Port(), "maria", Db().password);
    // Three seconds instead of the usual 20 keep the wait for the paused server short.
    auto c = Desktop(Address(*a) + "," + Address(*b), session, 3'000);
    const Key k = Take(Kind::Free, "06");
    // Built before the pause, as it needs an answer from the server in use.
    const rtl::Bytes packet = DeletionPacket(*c, "06", {k});
    const Totals before = Snapshot();

    a->Pause();  // A takes the request and says nothing
    // Repeat::Safe holds for a deletion only because of the key: if both servers get the request,
    // the second finds it recorded. A is alive but silent, so it is the timeout that moves the
    // call to B.
    const Variant result = c->AppServer().Call(
        "ExcluiRenegociacao", {Variant(packet), Variant(net::NewIdempotencyKey())}, net::Repeat::Safe);
    // A server that ended is another fault than one that stopped answering: say which.
    ASSERT_TRUE(a->Running()) << "server A ended while paused (" << a->Ending() << "); its log:\n" << a->Log();
    EXPECT_TRUE(net::ParseServerResult(result).ok);
    EXPECT_EQ(c->CurrentServer(), Address(*b));
    a->Resume();  // ...and now runs it: the key is recorded, nothing happens
    // An answered login shows that A is serving again before the rows are counted.
    EXPECT_EQ(net::Login("127.0.0.1", a->Port(), "maria", Db().password).operatorCode, "maria");
    EXPECT_EQ(Exists(k), 0);
    // One audit row, although both servers were given the request.
    EXPECT_EQ(Snapshot().audit, before.audit + 1);

    // Without the promise of a key the call is not sent again: the user
    // learns the outcome is unknown.
    auto d = Desktop(Address(*a) + "," + Address(*b), session, 2'000);
    // If the connection had started at B, pausing A would prove nothing.
    ASSERT_EQ(d->CurrentServer(), Address(*a));
    a->Pause();
    try {
        // No Repeat argument, so after the timeout the call must end in an error naming the
        // method, even though B could answer.
        d->AppServer().Call("GetVdBolAs", {Variant(k.branch), Variant(k.entry)});
        ADD_FAILURE() << "a call that may not be repeated was answered by another server";
    } catch (const rtl::ENetError& e) {
        EXPECT_NE(std::string(e.what()).find("Não se sabe se GetVdBolAs foi concluída"), std::string::npos)
            << e.what();
    }
    a->Resume();
}

TEST_F(SharedSession, ARevokedSessionIsRefusedByBothServers) {
    // With an interval of 0 seconds a server has no period in which it could go on trusting an
    // earlier check of the session.
    auto a = Start({"--session-recheck-s", "0"}), b = Start({"--session-recheck-s", "0"});
    const net::Session session = net::Login("127.0.0.1", a->Port(), "ana", Db().password);
    auto open = Desktop(Address(*b), session);
    ASSERT_TRUE(Lists(*open));

    // The port is already part of the address, so the separate port argument is 0. Only A is told
    // of the logout.
    net::Logout(Address(*a), 0, session);
    for (const auto* s : {a.get(), b.get()}) {
        net::TNetConnection conn(nullptr, "netTeste");
        conn.SetServerName("REC22000.rdmRenegociacao");
        conn.SetSession(session);
        conn.SetHost(Address(*s));
        // Open must throw by itself: the token is presented while connecting, before a method is
        // called.
        EXPECT_THROW(conn.Open(), net::EAuthError) << Address(*s);
    }
    // A connection opened before the logout is refused at its next call.
    EXPECT_THROW(open->AppServer().Call("GetRenegociacao", ListArgs(), net::Repeat::Safe), net::EAuthError);
}

}  // namespace
}  // namespace servertest
