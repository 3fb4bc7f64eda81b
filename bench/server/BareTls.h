#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "Bare.h"

typedef struct ssl_st SSL;

namespace bench {

// The bare ping-pong of Bare.h over TLS 1.3 with the same OpenSSL and the
// same choices as rec-server (TLS 1.3 only, its cipher order, no tickets):
// what the library alone adds to a round trip. The echo is forked by the
// constructor, so it runs on the calling thread's CPUs.
class TlsEchoServer : public ForkedEcho {
public:
    TlsEchoServer(const std::string& certFile, const std::string& keyFile, std::size_t request,
                  std::size_t response);
};

class TlsBareClient {
public:
    // Trusts `caFile` (the echo's certificate) and checks the echo against it.
    TlsBareClient(int port, const std::string& caFile, std::size_t request, std::size_t response);
    ~TlsBareClient();
    TlsBareClient(const TlsBareClient&) = delete;
    TlsBareClient& operator=(const TlsBareClient&) = delete;
    void RoundTrip();

private:
    int fd_ = -1;
    SSL* ssl_ = nullptr;
    std::vector<char> out_, in_;
};

}  // namespace bench
