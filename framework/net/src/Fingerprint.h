#pragma once
#include <openssl/x509.h>

#include <string>

namespace net {

// The SHA-256 fingerprint of `cert` as "AB:CD:..."; empty for none.
std::string FingerprintOf(X509* cert);

}  // namespace net
