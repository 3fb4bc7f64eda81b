#pragma once
#include <string>

namespace support {

// What a test certificate says of itself.
struct CertificateShape {
    std::string commonName;
    std::string names = "IP:127.0.0.1,DNS:localhost";  // its subject alternative names
    long validFromS = -3600;                            // from now
    long validUntilS = 30L * 86400;
};

// Writes a self-signed certificate (PEM) of that shape and its key (PEM,
// mode 0600).
void WriteSelfSignedCertificate(const std::string& certFile, const std::string& keyFile,
                                const CertificateShape& shape);
// One for 127.0.0.1 and localhost, named `commonName`, that ends
// `validSeconds` from now (already ended when negative).
void WriteSelfSignedCertificate(const std::string& certFile, const std::string& keyFile,
                                const std::string& commonName, long validSeconds = 30L * 86400);

}  // namespace support
