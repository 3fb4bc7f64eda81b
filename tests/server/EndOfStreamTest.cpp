// A client that ends its sending side, with data or without, before or
// after login: what it sent is answered, what is queued for it is sent, and
// the connection closes at once, not at a deadline. A client that hangs up
// while its password waits to be checked is let go, and nothing is checked.
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include "Bystander.h"
#include "ServerSuite.h"
#include "net/Frame.h"
#include "net/Message.h"
#include "net/Protocol.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;
using rtl::Variant;

constexpr int kAtOnceMs = 3'000;  // the deadlines below are a minute and hours away

class EndOfStream : public ServerSuite {
protected:
    static std::vector<std::string> Patient() { return {"--handshake-timeout-ms", "60000"}; }
    static std::string Hello(const net::Session& s) {
        return RequestFrame(net::kHelloMethod, {net::kProtocolVersion, "REC22000.rdmRenegociacao", s.operatorCode,
                                                net::kCredentialToken, s.token});
    }
    static std::size_t Lines(const std::string& log, const std::string& text) {
        std::size_t n = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
};

TEST_F(EndOfStream, WhatCameIsAnsweredAndTheConnectionClosesAtOnce) {
    ServerProcess s(Db(), Patient());
    Bystander bystander(Connect(s.Port(), "ana", Db().password));
    const net::Session session = net::Login("127.0.0.1", s.Port(), "maria", Db().password);
    struct Case {
        const char* name;
        bool identified;       // a Hello first, answered
        std::string sent;      // then these bytes, then the end of the client's side
        bool answered;         // a response comes before the close
    };
    const Case cases[] = {
        {"before login, nothing", false, "", false},
        {"before login, two bytes of a header", false, std::string("\x00\x00", 2), false},
        {"before login, a whole Login", false,
         RequestFrame(net::kLoginMethod, {net::kProtocolVersion, "maria", Db().password}), true},
        {"after login, nothing", true, "", false},
        {"after login, half a request", true, RequestFrame("GetVdBolAs", {"", ""}).substr(0, 7), false},
        {"after login, a call", true, RequestFrame("GetVdBolAs", {"", ""}, 5), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = RawConnect(s.Port());
        ASSERT_GE(fd, 0);
        if (c.identified) {
            RawSend(fd, Hello(session));
            ASSERT_FALSE(RawReceiveFrame(fd).empty());
        }
        if (!c.sent.empty()) RawSend(fd, c.sent);
        RawHalfClose(fd);
        if (c.answered) {
            const std::string body = RawReceiveFrame(fd, kAtOnceMs);
            ASSERT_FALSE(body.empty()) << "no answer before the close";
            EXPECT_FALSE(net::DecodeResponse(body, net::MessageLimits::ForClient()).error);
        }
        EXPECT_TRUE(RawClosedByPeer(fd, kAtOnceMs));
        close(fd);
    }
    EXPECT_EQ(bystander.Finish(), 0);
}

// Answers too large for the socket to take at once are still all sent
// after the client has ended its side.
TEST_F(EndOfStream, AnswersQueuedWhenTheClientEndsItsSideAreStillSent) {
    ServerProcess s(Db(), Patient());
    const net::Session session = net::Login("127.0.0.1", s.Port(), "maria", Db().password);
    const int fd = RawConnect(s.Port());
    RawSend(fd, Hello(session));
    ASSERT_FALSE(RawReceiveFrame(fd).empty());
    const rtl::Bytes payload(std::string(6u << 20, 'q'));
    RawSend(fd, RequestFrame(net::kPingMethod, {Variant(payload)}, 7) + RequestFrame(net::kPingMethod, {Variant(payload)}, 8));
    RawHalfClose(fd);
    std::this_thread::sleep_for(300ms);  // the server has read everything and queued what it could not send
    const std::vector<std::string> bodies = RawReceiveFrames(fd, 2, 20'000);
    ASSERT_EQ(bodies.size(), 2u);
    for (std::uint32_t id : {7u, 8u}) {
        const net::Response r = net::DecodeResponse(bodies[id - 7], net::MessageLimits::ForClient());
        EXPECT_EQ(r.id, id);
        ASSERT_FALSE(r.error);
        EXPECT_EQ(r.result[0].AsBinary().View().size(), payload.View().size());
    }
    EXPECT_TRUE(RawClosedByPeer(fd, kAtOnceMs));
    close(fd);
}

// A ClientHello and at once the end of the client's side, over TLS whatever
// the suite's wire: the server's reply to it, then the close.
TEST_F(EndOfStream, AClientHelloThenTheEndGetTheServersReplyThenTheClose) {
    std::vector<std::string> args = Patient();
    args.insert(args.end(), {"--tls-cert", Db().tlsCert, "--tls-key", Db().tlsKey});
    ServerProcess s(Db(), args);
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(ctx);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, in, out);
    SSL_set_connect_state(ssl);
    SSL_do_handshake(ssl);  // writes the ClientHello, then wants the reply
    std::string hello(static_cast<std::size_t>(BIO_ctrl_pending(out)), '\0');
    BIO_read(out, hello.data(), static_cast<int>(hello.size()));
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    ASSERT_FALSE(hello.empty());

    const int fd = RawConnectPlain(s.Port());
    ASSERT_TRUE(RawSend(fd, hello));
    ::shutdown(fd, SHUT_WR);
    timeval tv{kAtOnceMs / 1000, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string reply;
    char buf[4096];
    ssize_t n = 0;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<std::size_t>(n));
    EXPECT_EQ(n, 0) << "closed, not timed out";
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply[0], '\x16') << "a handshake record";
    close(fd);
}

// Its password waits (a failure from its address came just before): a
// client that hangs up meanwhile gets nothing checked; one that only ends
// its side is still answered.
TEST_F(EndOfStream, AClientThatHangsUpWhileItsPasswordWaitsGetsNothingChecked) {
    ServerProcess s(Db(), {"--login-free-failures", "0", "--login-delay-ms", "1500", "--login-delay-max-ms", "4000"});
    Bystander bystander(Connect(s.Port(), "ana", Db().password));
    const std::string wrong = RequestFrame(net::kLoginMethod, {net::kProtocolVersion, "joao", "senha-errada"});
    const std::string refusedLine = "login recusado: operador \"joao\"";
    int fd = RawConnect(s.Port());
    RawSend(fd, wrong);
    ASSERT_FALSE(RawReceiveFrame(fd).empty());
    close(fd);
    ASSERT_EQ(Lines(s.Log(), refusedLine), 1u);

    fd = RawConnect(s.Port());
    RawSend(fd, wrong);
    std::this_thread::sleep_for(300ms);  // read and waiting for its turn
    RawHangUp(fd);
    std::this_thread::sleep_for(2500ms);  // past the delay it was given
    EXPECT_EQ(Lines(s.Log(), refusedLine), 1u) << "checked for a client that had gone";

    fd = RawConnect(s.Port());
    RawSend(fd, wrong);
    RawHalfClose(fd);
    const std::string body = RawReceiveFrame(fd, 10'000);
    ASSERT_FALSE(body.empty());
    const net::Response r = net::DecodeResponse(body, net::MessageLimits::ForClient());
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, static_cast<std::int64_t>(net::ErrorCode::Unauthenticated));
    EXPECT_TRUE(RawClosedByPeer(fd, kAtOnceMs));
    close(fd);
    EXPECT_EQ(Lines(s.Log(), refusedLine), 2u);
    EXPECT_EQ(bystander.Finish(), 0);
}

}  // namespace
}  // namespace servertest
