// The encrypted link: a client checks the server's certificate before it
// sends anything, refuses a server that does not match with a clear message,
// and the server keeps passwords off plain TCP beyond loopback.
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

#include "ServerSuite.h"
#include "net/Message.h"
#include "net/Protocol.h"
#include "support/SelfSignedCertificate.h"
#include "net/Tls.h"
#include "rtl/Exceptions.h"
#include "support/ChildProcess.h"
#include "support/ProcessStatus.h"
#include "support/Sanitized.h"

namespace servertest {
namespace {

// Sets (or, with nullptr, removes) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The message of a failed login and first call, empty when both worked.
std::string LoginFailure(int port, const std::string& password) {
    try {
        auto c = Connect(port, "admin", password);
        net::ServerResult r = net::ParseServerResult(c->AppServer().Call("GetVdBolAs", {"", ""}));
        return r.ok ? "" : "call refused: " + r.message;
    } catch (const rtl::ENetError& e) {
        return e.what();
    }
}

std::string NormalizedPin(const std::string& text) { return net::NormalizeFingerprint(text); }

class Tls : public ServerSuite {
protected:
    static std::string OtherCert() {
        const std::string cert = Db().dir + "/other-cert.pem";
        if (!std::ifstream(cert)) support::WriteSelfSignedCertificate(cert, Db().dir + "/other-key.pem", "outro servidor");
        return cert;
    }
    std::vector<std::string> TlsOnly() { return {"--tls-cert", Db().tlsCert, "--tls-key", Db().tlsKey}; }
};

TEST_F(Tls, ClientAcceptsOnlyTheServerItWasToldToTrust) {
    ServerProcess s(Db(), TlsOnly());
    const std::string pinned = net::CertificateFingerprint(Db().tlsCert);
    std::string loosePin;  // lowercase, no colons
    for (char c : pinned)
        if (c != ':') loosePin += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string otherPin = net::CertificateFingerprint(OtherCert());
    struct Case {
        const char* name;
        std::string ca, fingerprint;
        const char* refusal;  // nullptr: served
    };
    const Case cases[] = {
        {"its certificate as the CA", Db().tlsCert, "", nullptr},
        {"its fingerprint pinned", "", pinned, nullptr},
        {"its fingerprint spelt loosely", "", loosePin, nullptr},
        {"another CA", OtherCert(), "", "foi recusado"},
        {"another fingerprint", "", otherPin, "não é o esperado"},
        {"right CA, wrong fingerprint", Db().tlsCert, otherPin, "não é o esperado"},
        {"a fingerprint that is none", "", "abc123", "não é um SHA-256"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScopedEnv ca("REC_NET_TLS_CA_FILE", k.ca.empty() ? nullptr : k.ca.c_str());
        ScopedEnv fp("REC_NET_TLS_FINGERPRINT", k.fingerprint.empty() ? nullptr : k.fingerprint.c_str());
        const std::string failure = LoginFailure(s.Port(), Db().password);
        if (!k.refusal) {
            EXPECT_EQ(failure, "");
        } else {
            EXPECT_NE(failure.find(k.refusal), std::string::npos) << failure;
            if (!NormalizedPin(k.fingerprint).empty() || !k.ca.empty()) {  // it names the server it refused
                EXPECT_NE(failure.find("127.0.0.1:" + std::to_string(s.Port())), std::string::npos) << failure;
            }
        }
    }
    // Refused servers never saw a password: three logins, from the cases served.
    const std::string log = s.Log();
    std::size_t logins = 0;
    for (std::size_t at = log.find("login de "); at != std::string::npos; at = log.find("login de ", at + 1)) ++logins;
    EXPECT_EQ(logins, 3u) << log;
}

// Records that arrive in one segment are read ahead together: each request
// in them is answered, not only the first until more bytes come.
TEST_F(Tls, RequestsInRecordsArrivingTogetherAreEachAnswered) {
    ServerProcess s(Db(), TlsOnly());
    ScopedEnv ca("REC_NET_TLS_CA_FILE", Db().tlsCert.c_str());
    const net::Session session = net::Login("127.0.0.1", s.Port(), "admin", Db().password);
    const int fd = RawConnectPlain(s.Port());
    ASSERT_GE(fd, 0);
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
    SSL* ssl = SSL_new(ctx);
    SSL_CTX_free(ctx);
    SSL_set_fd(ssl, fd);
    ASSERT_EQ(SSL_connect(ssl), 1);
    timeval wait{10, 0};  // a request left unanswered fails the read, not the suite
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    auto write = [&](const std::string& bytes) {
        return SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
    };
    auto answerIds = [&](std::size_t count) {
        std::vector<std::uint64_t> ids;
        std::string data;
        while (ids.size() < count) {
            char buf[16384];
            const int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0) break;
            data.append(buf, static_cast<std::size_t>(n));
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
    ASSERT_EQ(answerIds(1), std::vector<std::uint64_t>{1});
    // Three records, each a request, held back and sent in one write.
    BIO* held = BIO_new(BIO_s_mem());
    SSL_set0_wbio(ssl, held);
    for (std::uint32_t id : {21u, 22u, 23u}) ASSERT_TRUE(write(RequestFrame("GetVdBolAs", {"", ""}, id)));
    char* bytes = nullptr;
    const long n = BIO_get_mem_data(held, &bytes);
    ASSERT_EQ(send(fd, bytes, static_cast<std::size_t>(n), MSG_NOSIGNAL), n);
    EXPECT_EQ(answerIds(3), (std::vector<std::uint64_t>{21, 22, 23}));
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
    const std::string first = LoginFailure(s.Port(), Db().password);
    ASSERT_NE(first.find("não é o esperado"), std::string::npos) << first;
    // A busy server may see the closes late and refuse a few tries by its
    // limit per address: those fail in the handshake, after the session too.
    for (int i = 0; i < 20; ++i) ASSERT_NE(LoginFailure(s.Port(), Db().password), "");
    const long before = support::OwnStatusKiB("VmRSS");
    for (int i = 0; i < 300; ++i) ASSERT_NE(LoginFailure(s.Port(), Db().password), "") << "try " << i;
    ASSERT_GT(before, 0);
    EXPECT_LT(support::OwnStatusKiB("VmRSS") - before, 4 * 1024) << "KiB after 300 refused servers";
}

TEST_F(Tls, PlainClientOfATlsServerIsToldWhatToConfigure) {
    ServerProcess s(Db(), TlsOnly());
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
    EXPECT_NE(failure.find("Falha na negociação TLS"), std::string::npos) << failure;
}

TEST_F(Tls, ServerStartsOnlyWithAUsableSetup) {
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
        args.insert(args.end(), {"--port", "0"});
        const support::RunResult r = support::RunProgram(server, args, Db().env, std::chrono::seconds(30));
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.output.find(k.message), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("listening on"), std::string::npos);
    }
}

}  // namespace
}  // namespace servertest
