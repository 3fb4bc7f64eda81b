// The encrypted link: a client checks the server's certificate before it
// sends anything, refuses a server that does not match with a clear message,
// and the server keeps passwords off plain TCP beyond loopback.
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "ServerSuite.h"
#include "net/Message.h"
#include "net/Protocol.h"
#include "support/SelfSignedCertificate.h"
#include "net/ServerChoice.h"
#include "net/Tls.h"
#include "rtl/Exceptions.h"
#include "support/ChildProcess.h"
#include "support/ProcessStatus.h"
#include "support/ScopedEnv.h"
#include "support/Sanitized.h"

namespace servertest {
namespace {

using support::ScopedEnv;

// The message of a failed login and first call, empty when both worked;
// the failure's details in `details`.
std::string LoginFailure(int port, const std::string& password, std::string* details = nullptr) {
    // Both steps share one try, so an ENetError from either the connection or the first call comes
    // back as text. Any other exception type passes through and fails the calling test.
    try {
        auto c = Connect(port, "admin", password);
        net::ServerResult r = net::ParseServerResult(c->AppServer().Call("GetVdBolAs", {"", ""}));
        // A refusal by the server arrives as a result, not an exception. The prefix keeps it apart
        // from the empty string that means success, even if the server's message were empty.
        return r.ok ? "" : "call refused: " + r.message;
    } catch (const rtl::ENetError& e) {
        // Written only when an ENetError is caught; after a success or a refused call the caller's
        // string keeps what it held.
        if (details) *details = e.Details();
        return e.what();
    }
}

// Words of OpenSSL's that a user's message must not carry.
bool SpeaksOpenSsl(const std::string& text) {
    // A case-sensitive substring search: "SSL" also catches "OpenSSL" but not "TLS", and
    // "certificate" does not catch the Portuguese "certificado", so correct user messages pass.
    for (const char* word : {"certificate", "self-signed", "self signed", "expired", "mismatch", "error:", "SSL",
                             "unable to"})
        if (text.find(word) != std::string::npos) return true;
    return false;
}

// The trust test below takes an empty result to mean that the text is no usable fingerprint.
std::string NormalizedPin(const std::string& text) { return net::NormalizeFingerprint(text); }

// The tests start servers with their own TLS arguments and steer the client through two
// environment variables, one naming a CA file and one a pinned fingerprint. ScopedEnv holds each
// setting for one scope, so a test or loop pass must build it before the client connects.
class Tls : public ServerSuite {
protected:
    // Written on first use and then found on disk, so repeated calls give the same certificate and
    // the same fingerprint. Its key lies beside it as other-key.pem, which a later test passes to
    // a server; that test needs this function to have run first.
    static std::string OtherCert() {
        const std::string cert = Db().dir + "/other-cert.pem";
        if (!std::ifstream(cert)) support::WriteSelfSignedCertificate(cert, Db().dir + "/other-key.pem", "outro servidor");
        return cert;
    }
    // Without "--allow-plain 1" such a server turns plain clients away; the test of both kinds of
    // client adds that pair itself.
    std::vector<std::string> TlsOnly() { return {"--tls-cert", Db().tlsCert, "--tls-key", Db().tlsKey}; }
};

// One server serves all the cases and only the client's settings change, so the login count at the
// end covers the whole table.
TEST_F(Tls, ClientAcceptsOnlyTheServerItWasToldToTrust) {
    ServerProcess s(Db(), TlsOnly());
    const std::string pinned = net::CertificateFingerprint(Db().tlsCert);
    // For example "AB:0C" becomes "ab0c". The cast to unsigned char is needed because tolower is
    // undefined for negative char values other than EOF.
    std::string loosePin;  // lowercase, no colons
    for (char c : pinned)
        if (c != ':') loosePin += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The fingerprint of a real certificate, so it is well formed and fails on comparison;
    // "abc123" in the table covers text that fails on its form.
    const std::string otherPin = net::CertificateFingerprint(OtherCert());
    const std::string untrusted = "não foi emitido por uma autoridade certificadora em que esta máquina confia";
    const std::string mismatch = "a impressão digital dele não confere com a configurada";
    struct Case {
        const char* name;
        std::string ca, fingerprint;
        std::string refusal;  // empty: served
    };
    // The table also fixes how the two settings combine: a matching pin is enough without a CA,
    // while a matching CA does not make up for a wrong pin.
    const Case cases[] = {
        {"its certificate as the CA", Db().tlsCert, "", ""},
        {"its fingerprint pinned", "", pinned, ""},
        {"its fingerprint spelt loosely", "", loosePin, ""},
        {"another CA", OtherCert(), "", untrusted},
        {"another fingerprint", "", otherPin, mismatch},
        {"right CA, wrong fingerprint", Db().tlsCert, otherPin, mismatch},
        {"a fingerprint that is none", "", "abc123", "não é um SHA-256"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // An empty field is passed as nullptr, not as an empty string. Both guards live for one
        // pass of the loop, so no case inherits the settings of the one before.
        ScopedEnv ca("REC_NET_TLS_CA_FILE", k.ca.empty() ? nullptr : k.ca.c_str());
        ScopedEnv fp("REC_NET_TLS_FINGERPRINT", k.fingerprint.empty() ? nullptr : k.fingerprint.c_str());
        const std::string failure = LoginFailure(s.Port(), Db().password);
        if (k.refusal.empty()) {
            EXPECT_EQ(failure, "");
        } else {
            EXPECT_NE(failure.find(k.refusal), std::string::npos) << failure;
            // Of the refused cases only "abc123" skips this check: it has no CA and its pin
            // normalizes to nothing, so its message is about the setting and no server need be
            // named.
            if (!NormalizedPin(k.fingerprint).empty() || !k.ca.empty()) {  // it names the server it refused
                EXPECT_NE(failure.find("127.0.0.1:" + std::to_string(s.Port())), std::string::npos) << failure;
            }
        }
    }
    // Refused servers never saw a password: three logins, from the cases served.
    const std::string log = s.Log();
    // The search restarts one character past each hit. The three cases with an empty refusal log
    // in once each; a refused case that still logged in would raise the count to four.
    std::size_t logins = 0;
    for (std::size_t at = log.find("login de "); at != std::string::npos; at = log.find("login de ", at + 1)) ++logins;
    EXPECT_EQ(logins, 3u) << log;
}

// Records that arrive in one segment are read ahead together: each request
// in them is answered, not only the first until more bytes come.
TEST_F(Tls, RequestsInRecordsArrivingTogetherAreEachAnswered) {
    ServerProcess s(Db(), TlsOnly());
    // This serves net::Login, which supplies the token for the Hello. The connection after it is
    // driven by hand, since the test has to decide how records are grouped on the socket.
    ScopedEnv ca("REC_NET_TLS_CA_FILE", Db().tlsCert.c_str());
    const net::Session session = net::Login("127.0.0.1", s.Port(), "admin", Db().password);
    const int fd = RawConnectPlain(s.Port());
    ASSERT_GE(fd, 0);
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
    SSL* ssl = SSL_new(ctx);
    // SSL_new took its own reference to the context, so this drops only the local one; the context
    // goes away with SSL_free at the end.
    SSL_CTX_free(ctx);
    SSL_set_fd(ssl, fd);
    ASSERT_EQ(SSL_connect(ssl), 1);
    timeval wait{10, 0};  // a request left unanswered fails the read, not the suite
    // Set after the handshake, so it bounds the reads in answerIds and not SSL_connect.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // Writes through whatever BIO is attached at the time: the socket for the Hello, the memory
    // buffer for the three requests. A request this small fits in one TLS record, so one call
    // makes one record.
    auto write = [&](const std::string& bytes) {
        return SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
    };
    // Reads until enough answers are in or a read fails, and returns their ids in order of
    // arrival. Complete frames beyond the count are returned too, so an extra answer in the same
    // read would show in the comparison. Bytes of an unfinished frame are dropped on return.
    auto answerIds = [&](std::size_t count) {
        std::vector<std::uint64_t> ids;
        std::string data;
        while (ids.size() < count) {
            char buf[16384];
            const int n = SSL_read(ssl, buf, sizeof buf);
            // A timeout, a close and an error all end here with a short list, and the caller's
            // comparison then shows which ids are absent.
            if (n <= 0) break;
            data.append(buf, static_cast<std::size_t>(n));
            // A frame is a four-byte big-endian length, which does not count itself, followed by
            // the body. Bytes 0, 0, 1, 2 give 258, so 262 bytes must be present before the frame
            // is decoded. Without the unsigned cast a length byte of 0x80 or more could be
            // sign-extended and spoil the sum.
            while (data.size() >= 4) {
                std::uint32_t len = 0;
                for (std::size_t i = 0; i < 4; ++i) len = (len << 8) | static_cast<unsigned char>(data[i]);
                if (data.size() < 4 + len) break;
                ids.push_back(net::DecodeResponse(data.substr(4, len), net::MessageLimits::ForClient()).id);
                data.erase(0, 4 + len);
            }
        }
        return ids;
    };
    ASSERT_TRUE(write(RequestFrame(net::kHelloMethod,
                                   {net::kProtocolVersion, "REC22000.rdmRenegociacao", "admin",
                                    net::kCredentialToken, session.token},
                                   1)));
    // Waiting for the Hello's answer keeps it out of the burst, so the later reads see only
    // answers to the three requests.
    ASSERT_EQ(answerIds(1), std::vector<std::uint64_t>{1});
    // Three records, each a request, held back and sent in one write.
    BIO* held = BIO_new(BIO_s_mem());
    // Replaces the write side only: reads still come from the socket while encrypted records
    // gather in memory. The SSL object now owns the buffer and frees it in SSL_free.
    SSL_set0_wbio(ssl, held);
    for (std::uint32_t id : {21u, 22u, 23u}) ASSERT_TRUE(write(RequestFrame("GetVdBolAs", {"", ""}, id)));
    char* bytes = nullptr;
    // The pointer leads into the buffer itself and is no copy, so the send has to happen before
    // SSL_free.
    const long n = BIO_get_mem_data(held, &bytes);
    // MSG_NOSIGNAL turns a connection closed by the server into a failed assertion instead of a
    // SIGPIPE that would end the whole test program.
    ASSERT_EQ(send(fd, bytes, static_cast<std::size_t>(n), MSG_NOSIGNAL), n);
    EXPECT_EQ(answerIds(3), (std::vector<std::uint64_t>{21, 22, 23}));
    // SSL_set_fd does not hand over the descriptor, so SSL_free leaves it open and it is closed
    // separately.
    SSL_free(ssl);
    close(fd);
}

TEST_F(Tls, ARefusedServerLeavesNoSessionBehind) {
    if (support::kSanitized) GTEST_SKIP() << "a sanitizer's own memory would be measured";
    // A client that keeps retrying a server it refuses (here: after the
    // handshake, on the fingerprint) must not grow with every try.
    ServerProcess s(Db(), TlsOnly());
    ScopedEnv ca("REC_NET_TLS_CA_FILE", nullptr);
    ScopedEnv fp("REC_NET_TLS_FINGERPRINT", net::CertificateFingerprint(OtherCert()).c_str());
    // The first try proves that the refusal comes from the fingerprint. Later tries only have to
    // fail, as some may end earlier for another reason.
    const std::string first = LoginFailure(s.Port(), Db().password);
    ASSERT_NE(first.find("a impressão digital dele não confere"), std::string::npos) << first;
    // A busy server may see the closes late and refuse a few tries by its
    // limit per address: those fail in the handshake, after the session too.
    for (int i = 0; i < 20; ++i) ASSERT_NE(LoginFailure(s.Port(), Db().password), "");
    // Measured after 21 tries, so memory that is allocated once and kept does not count as growth.
    // The figure is this process's own, hence the client's; the server runs in another process.
    const long before = support::OwnStatusKiB("VmRSS");
    for (int i = 0; i < 300; ++i) ASSERT_NE(LoginFailure(s.Port(), Db().password), "") << "try " << i;
    // A reading of zero or less would make the difference below meaningless.
    ASSERT_GT(before, 0);
    // 4096 KiB over 300 tries allows about 13.6 KiB a try, so a smaller growth per try stays
    // within the limit.
    EXPECT_LT(support::OwnStatusKiB("VmRSS") - before, 4 * 1024) << "KiB after 300 refused servers";
}

TEST_F(Tls, PlainClientOfATlsServerIsToldWhatToConfigure) {
    ServerProcess s(Db(), TlsOnly());
    // Either variable alone makes the client use TLS, as the pin-only cases above show, so both
    // are cleared to get a plain client.
    ScopedEnv ca("REC_NET_TLS_CA_FILE", nullptr);
    ScopedEnv fp("REC_NET_TLS_FINGERPRINT", nullptr);
    const std::string failure = LoginFailure(s.Port(), Db().password);
    EXPECT_NE(failure.find("só aceita conexões TLS"), std::string::npos) << failure;
}

TEST_F(Tls, PlainBesideTlsOnlyWhenAllowed) {
    std::vector<std::string> args = TlsOnly();
    args.insert(args.end(), {"--allow-plain", "1"});
    ServerProcess s(Db(), args);
    {
        // The inner scope ends the plain setting before the CA is set for the second login, which
        // goes to the same port over TLS.
        ScopedEnv ca("REC_NET_TLS_CA_FILE", nullptr);
        EXPECT_EQ(LoginFailure(s.Port(), Db().password), "");
    }
    ScopedEnv ca("REC_NET_TLS_CA_FILE", Db().tlsCert.c_str());
    EXPECT_EQ(LoginFailure(s.Port(), Db().password), "");
}

TEST_F(Tls, TlsClientOfAPlainServerIsToldSo) {
    ServerProcess s(Db(), {"--allow-plain", "0"});
    ScopedEnv ca("REC_NET_TLS_CA_FILE", Db().tlsCert.c_str());
    const std::string failure = LoginFailure(s.Port(), Db().password);
    // No certificate is ever seen here, so the message speaks of the negotiation and not of a
    // refused certificate.
    EXPECT_NE(failure.find("A negociação TLS com o servidor de aplicação 127.0.0.1:" + std::to_string(s.Port()) +
                           " falhou: confira se ele está configurado com TLS."),
              std::string::npos)
        << failure;
}

// Each refusal is one Portuguese sentence naming the server and the reason;
// OpenSSL's own words are in the details only. The server starts on no
// expired certificate: that one ends while it serves.
TEST_F(Tls, ARefusedCertificateIsToldInPortugueseWithOpenSslsWordsInTheDetails) {
    struct Case {
        const char* name;
        support::CertificateShape shape;
        std::string reason;
        const char* openssl;  // in the details
        bool endsWhileServing = false;
    };
    // The server has to start within these four seconds, because it would not start on a
    // certificate that has already expired.
    constexpr long kEndsInS = 4;
    // Each certificate has a single flaw: one ends after 4 seconds, one is valid from one day
    // ahead to two, and one names only a DNS host while the client connects to 127.0.0.1.
    const Case cases[] = {
        {"expired", {.commonName = "vencido", .validUntilS = kEndsInS},
         "foi recusado: ele expirou, e o administrador do servidor precisa renová-lo.", "expired", true},
        {"not yet valid", {.commonName = "futuro", .validFromS = 86400L, .validUntilS = 2 * 86400L},
         "foi recusado: ele ainda não vale; confira a data e a hora desta máquina.", "not yet valid"},
        {"for another name", {.commonName = "outro nome", .names = "DNS:outro.exemplo"},
         "foi recusado: ele não é para o nome 127.0.0.1; confira o endereço do servidor nas configurações.",
         "mismatch"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string cert = Db().dir + "/" + k.shape.commonName + "-cert.pem";
        const std::string key = Db().dir + "/" + k.shape.commonName + "-key.pem";
        // Taken before the certificate is written, so its end falls slightly later than four
        // seconds from here; the extra second in the wait covers that. Waiting until a fixed time
        // also lets the server's start count towards the wait.
        const auto written = std::chrono::system_clock::now();
        support::WriteSelfSignedCertificate(cert, key, k.shape);
        ServerProcess s(Db(), {"--tls-cert", cert, "--tls-key", key});
        if (k.endsWhileServing) std::this_thread::sleep_until(written + std::chrono::seconds(kEndsInS + 1));
        // The certificate is its own CA here, so a lack of trust cannot hide the flaw under test.
        ScopedEnv ca("REC_NET_TLS_CA_FILE", cert.c_str());
        ScopedEnv fp("REC_NET_TLS_FINGERPRINT", nullptr);
        std::string details;
        const std::string failure = LoginFailure(s.Port(), Db().password, &details);
        EXPECT_EQ(failure, "O certificado do servidor de aplicação 127.0.0.1:" + std::to_string(s.Port()) + " " +
                               k.reason);
        EXPECT_FALSE(SpeaksOpenSsl(failure)) << failure;
        EXPECT_NE(details.find(k.openssl), std::string::npos) << details;
    }
    // Untrusted and pinned to another: the same shape of sentence.
    ServerProcess s(Db(), TlsOnly());
    // Each pair fills one setting and clears the other, so the first pass fails on trust and the
    // second on the pin.
    for (const auto& [ca, pin] : {std::pair{OtherCert(), std::string()},
                                  std::pair{std::string(), net::CertificateFingerprint(OtherCert())}}) {
        ScopedEnv caEnv("REC_NET_TLS_CA_FILE", ca.empty() ? nullptr : ca.c_str());
        ScopedEnv fpEnv("REC_NET_TLS_FINGERPRINT", pin.empty() ? nullptr : pin.c_str());
        std::string details;
        const std::string failure = LoginFailure(s.Port(), Db().password, &details);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(failure.rfind("O certificado do servidor de aplicação 127.0.0.1:" + std::to_string(s.Port()) +
                                    " foi recusado: ",
                                0),
                  0u)
            << failure;
        EXPECT_FALSE(SpeaksOpenSsl(failure)) << failure;
        EXPECT_FALSE(details.empty());
    }
}

// A server of the list whose certificate the check refuses (one nobody
// vouches for here; an expired one alike) is passed over for the next, and
// the desktop is told which one failed and why.
TEST_F(Tls, AServerWhoseCertificateIsRefusedIsPassedOverForTheNext) {
    ServerProcess refused(Db(), {"--tls-cert", OtherCert(), "--tls-key", Db().dir + "/other-key.pem"});
    ServerProcess trusted(Db(), TlsOnly());
    ScopedEnv ca("REC_NET_TLS_CA_FILE", Db().tlsCert.c_str());
    ScopedEnv fp("REC_NET_TLS_FINGERPRINT", nullptr);
    const std::string bad = "127.0.0.1:" + std::to_string(refused.Port());
    const std::string good = "127.0.0.1:" + std::to_string(trusted.Port());
    // The refused server has to come first; in random order the trusted one could be tried first
    // and nothing would be passed over.
    net::SetServerOrder(net::ServerOrder::Listed);
    std::vector<net::ServerInUse> told;
    // The listener holds a reference to a local vector, so it must be removed before the test
    // returns.
    net::SetServerInUseListener([&told](const net::ServerInUse& inUse) { told.push_back(inUse); });
    const net::Session session = net::Login(bad + "," + good, 0, "admin", Db().password);
    net::TNetConnection c(nullptr, QStringLiteral("netRenegociacao"));
    c.SetServerName("REC22000.rdmRenegociacao");
    c.SetSession(session);
    c.SetHost(bad + "," + good);
    c.Open();
    // The listener and the order outlast this test unless reset. Both are put back before the
    // first ASSERT, which would return at once on failure.
    net::SetServerInUseListener(nullptr);
    net::SetServerOrder(net::ServerOrder::Random);
    EXPECT_EQ(c.CurrentServer(), good);
    ASSERT_EQ(told.size(), 2u) << "the login and the connection";
    for (const net::ServerInUse& inUse : told) {
        EXPECT_EQ(inUse.server, good);
        // The connection reports the bad server again after the login already had, so each of them
        // tries the list from its start.
        ASSERT_EQ(inUse.passedOver.size(), 1u);
        EXPECT_EQ(inUse.passedOver[0].fault, net::ReachFault::TlsRefused);
        const std::string why = net::ReachSentence(inUse.passedOver[0]);
        EXPECT_NE(why.find("O certificado do servidor de aplicação " + bad + " foi recusado"), std::string::npos) << why;
    }
    // Alone, it fails the login with the same words.
    try {
        net::Login(bad, 0, "admin", Db().password);
        ADD_FAILURE() << "logged in past a refused certificate";
    } catch (const rtl::ENetError& e) {
        EXPECT_NE(std::string(e.what()).find(bad + " foi recusado"), std::string::npos) << e.what();
    }
    EXPECT_EQ(refused.Log().find("login de"), std::string::npos) << "the refused server saw a password";
}

TEST_F(Tls, ServerStartsOnlyWithAUsableSetup) {
    // The program is run directly because these cases expect it to exit. Without REC_BIN_DIR it is
    // looked for in the current directory.
    const char* bin = std::getenv("REC_BIN_DIR");
    const std::string server = std::string(bin ? bin : ".") + "/rec-server";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        // Refused before anything is bound.
        {"beyond loopback in the clear", {"--listen", "0.0.0.0"}, "sem TLS"},
        {"certificate without key", {"--tls-cert", Db().tlsCert}, "--tls-cert e --tls-key juntos"},
        {"key of another certificate", {"--tls-cert", OtherCert(), "--tls-key", Db().tlsKey}, "não corresponde"},
        {"missing certificate", {"--tls-cert", Db().dir + "/none.pem", "--tls-key", Db().tlsKey},
         "Não foi possível ler o certificado TLS"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::string> args = k.args;
        // Port 0 lets the system choose a free port, so a case that started after all would not
        // collide with another server.
        args.insert(args.end(), {"--port", "0"});
        const support::RunResult r = support::RunProgram(server, args, Db().env, std::chrono::seconds(30));
        EXPECT_EQ(r.exitCode, 2) << "settings it cannot use: " << r.output;
        EXPECT_NE(r.output.find(k.message), std::string::npos) << r.output;
        // The exit code and message could also come after the port was opened; this makes sure the
        // refusal came before the server announced itself.
        EXPECT_EQ(r.output.find("listening on"), std::string::npos);
    }
}

}  // namespace
}  // namespace servertest
