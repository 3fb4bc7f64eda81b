#pragma once
#include <string>

namespace net {

// How a client checks the application server it connects to. With a CA
// file the server's certificate must chain to it and name the host; with a
// fingerprint it must be that very certificate. With neither, the link is
// plain TCP (the server only allows that on loopback, or when told to).
struct TlsClientSettings {
    std::string caFile;       // PEM file of the trusted authorities (or the server's own certificate)
    std::string fingerprint;  // SHA-256 of the server's certificate, hex, colons optional
    bool Enabled() const { return !caFile.empty() || !fingerprint.empty(); }
    // REC_NET_TLS_CA_FILE and REC_NET_TLS_FINGERPRINT.
    static TlsClientSettings FromEnvironment();
};

// The settings every connection of this process uses: those set here (the
// host sets them from its settings at start), each overridden by its
// environment variable when that is set.
void SetClientTls(const TlsClientSettings& settings);
TlsClientSettings ClientTls();

// "AB:CD:..." (uppercase, colon-separated) from any spelling of a SHA-256
// fingerprint; empty when it is not 64 hex digits.
std::string NormalizeFingerprint(const std::string& text);
// The SHA-256 fingerprint of the first certificate in a PEM file, in the
// form above. Throws rtl::Exception when the file holds none.
std::string CertificateFingerprint(const std::string& pemFile);

// The first failure OpenSSL queued on this thread, for a log or a message;
// the queue is emptied so the next failure starts clean.
std::string OpenSslError();

}  // namespace net
