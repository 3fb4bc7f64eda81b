#pragma once
#include <array>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace srv {

struct OperatorIdentity {
    std::string code;
    std::string name;
};

// Session tokens issued by logins: random, expiring after a time without
// use, looked up by their hash and compared in constant time. Tokens live in
// this process only; a restarted server asks everyone to log in again.
class SessionStore {
public:
    using Clock = std::chrono::steady_clock;
    explicit SessionStore(std::chrono::seconds ttl);

    // A new token for the operator (64 hex digits).
    std::string Issue(const OperatorIdentity& who);
    // The operator of a live token presented for `operatorCode`, refreshing
    // its expiry; nullopt for an unknown, expired or mismatched token.
    std::optional<OperatorIdentity> Validate(const std::string& operatorCode, const std::string& token);
    void Revoke(const std::string& token);
    std::size_t Count();
    std::chrono::seconds Ttl() const { return ttl_; }

private:
    using Digest = std::array<unsigned char, 32>;
    struct Entry {
        std::string token;
        OperatorIdentity who;
        Clock::time_point expires;
    };
    static Digest Hash(const std::string& token);
    void PurgeExpired(Clock::time_point now);

    std::chrono::seconds ttl_;
    std::mutex mutex_;
    std::map<Digest, Entry> sessions_;
    Clock::time_point lastPurge_{};
};

}  // namespace srv
