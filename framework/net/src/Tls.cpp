/*
 * Keeps the client's TLS settings for the whole process and produces certificate fingerprints. A
 * configured fingerprint and one computed from a certificate both end up as upper-case pairs
 * joined by colons, so TlsStream can compare them as plain strings.
 */
#include "net/Tls.h"

#include "Fingerprint.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "rtl/Exceptions.h"

namespace net {
namespace {

std::mutex& SettingsLock() {
    static std::mutex m;
    return m;
}
TlsClientSettings& Configured() {
    static TlsClientSettings s;
    return s;
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

TlsClientSettings TlsClientSettings::FromEnvironment() {
    TlsClientSettings s;
    s.caFile = Env("REC_NET_TLS_CA_FILE");
    s.fingerprint = Env("REC_NET_TLS_FINGERPRINT");
    return s;
}

void SetClientTls(const TlsClientSettings& settings) {
    std::lock_guard g(SettingsLock());
    Configured() = settings;
}

TlsClientSettings ClientTls() {
    TlsClientSettings s;
    {
        std::lock_guard g(SettingsLock());
        s = Configured();
    }
    // The environment is read on each call and wins field by field: with only the CA variable set,
    // caFile comes from it and the fingerprint stays as configured.
    const TlsClientSettings env = TlsClientSettings::FromEnvironment();
    if (!env.caFile.empty()) s.caFile = env.caFile;
    if (!env.fingerprint.empty()) s.fingerprint = env.fingerprint;
    return s;
}

// Colons and spaces are dropped wherever they stand, and case does not matter: "ab cd..." becomes
// "AB:CD...". Anything but 64 hex digits, the 32 bytes of a SHA-256, gives an empty string, which
// callers must treat as invalid.
std::string NormalizeFingerprint(const std::string& text) {
    std::string hex;
    for (char c : text) {
        if (c == ':' || c == ' ') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (hex.size() != 64) return {};
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        if (!out.empty()) out += ':';
        out += hex.substr(i, 2);
    }
    return out;
}

std::string CertificateFingerprint(const std::string& pemFile) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(pemFile.c_str(), "r"), &std::fclose);
    if (!f) throw rtl::Exception("Não foi possível ler o certificado " + pemFile + ".");
    // Reads the first certificate in the file; others after it are ignored.
    std::unique_ptr<X509, void (*)(X509*)> cert(PEM_read_X509(f.get(), nullptr, nullptr, nullptr), &X509_free);
    if (!cert) throw rtl::Exception("O arquivo " + pemFile + " não contém um certificado PEM.");
    return FingerprintOf(cert.get());
}

std::string FingerprintOf(X509* cert) {
    std::string out;
    // No certificate gives an empty string, which cannot equal a normalised fingerprint.
    if (!cert) return out;
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    X509_digest(cert, EVP_sha256(), md, &n);
    static const char* digits = "0123456789ABCDEF";
    for (unsigned int i = 0; i < n; ++i) {
        if (i) out += ':';
        out += digits[md[i] >> 4];
        out += digits[md[i] & 15];
    }
    return out;
}

// Returns the oldest queued error and empties the queue, so call it once per failure: a second
// call finds only the fallback text.
std::string OpenSslError() {
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (e == 0) return "sem detalhe do OpenSSL";
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return buf;
}

}  // namespace net
