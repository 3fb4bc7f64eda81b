// The encrypted link: a client checks the server's certificate before it
// sends anything, refuses a server that does not match with a clear message,
// and the server keeps passwords off plain TCP beyond loopback.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "ServerSuite.h"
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
    net::SetServerOrder(net::ServerOrder::Listed);
    std::vector<net::ServerInUse> told;
    net::SetServerInUseListener([&told](const net::ServerInUse& inUse) { told.push_back(inUse); });
    const net::Session session = net::Login(bad + "," + good, 0, "admin", Db().password);
    net::TNetConnection c(nullptr, QStringLiteral("netRenegociacao"));
    c.SetServerName("REC22000.rdmRenegociacao");
    c.SetSession(session);
    c.SetHost(bad + "," + good);
    c.Open();
    net::SetServerInUseListener(nullptr);
    net::SetServerOrder(net::ServerOrder::Random);
    EXPECT_EQ(c.CurrentServer(), good);
    ASSERT_EQ(told.size(), 2u) << "the login and the connection";
    for (const net::ServerInUse& inUse : told) {
        EXPECT_EQ(inUse.server, good);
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
        EXPECT_EQ(r.exitCode, 2) << "settings it cannot use: " << r.output;
        EXPECT_NE(r.output.find(k.message), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("listening on"), std::string::npos);
    }
}

}  // namespace
}  // namespace servertest
