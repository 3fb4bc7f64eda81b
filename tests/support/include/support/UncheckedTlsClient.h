#pragma once
#include <openssl/ssl.h>

namespace support {

// A TLS 1.3 client context that does not check the server: the abuse cases
// speak TLS to a server whose checking is what the TLS tests do.
SSL_CTX* UncheckedTlsClient();

}  // namespace support
