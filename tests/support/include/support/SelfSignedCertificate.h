#pragma once
#include <string>

namespace support {

// Writes a self-signed certificate for 127.0.0.1 and localhost (PEM) and its
// key (PEM, mode 0600), named `commonName`, that ends `validSeconds` from now
// (already ended when negative).
void WriteSelfSignedCertificate(const std::string& certFile, const std::string& keyFile,
                                const std::string& commonName, long validSeconds = 30L * 86400);

}  // namespace support
