#include "SessionStore.h"

#include <sodium.h>

#include <stdexcept>

namespace srv {

SessionStore::SessionStore(std::chrono::seconds ttl) : ttl_(ttl) {
    // Idempotent; the random source must be ready before the first token.
    if (sodium_init() < 0) throw std::runtime_error("libsodium não pôde ser iniciada");
}

SessionStore::Digest SessionStore::Hash(const std::string& token) {
    Digest d{};
    crypto_generichash(d.data(), d.size(), reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                       nullptr, 0);
    return d;
}

std::string SessionStore::Issue(const OperatorIdentity& who) {
    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    char hex[sizeof raw * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    sodium_memzero(raw, sizeof raw);
    std::string token(hex, sizeof raw * 2);
    sodium_memzero(hex, sizeof hex);
    const auto now = Clock::now();
    std::lock_guard g(mutex_);
    PurgeExpired(now);
    sessions_[Hash(token)] = Entry{token, who, now + ttl_};
    return token;
}

std::optional<OperatorIdentity> SessionStore::Validate(const std::string& operatorCode, const std::string& token) {
    if (token.size() != 64) return std::nullopt;
    const Digest d = Hash(token);
    const auto now = Clock::now();
    std::lock_guard g(mutex_);
    auto it = sessions_.find(d);
    if (it == sessions_.end()) return std::nullopt;
    Entry& e = it->second;
    if (sodium_memcmp(e.token.data(), token.data(), token.size()) != 0) return std::nullopt;
    if (e.expires <= now) {
        sessions_.erase(it);
        return std::nullopt;
    }
    if (e.who.code != operatorCode) return std::nullopt;
    e.expires = now + ttl_;
    return e.who;
}

void SessionStore::Revoke(const std::string& token) {
    std::lock_guard g(mutex_);
    sessions_.erase(Hash(token));
}

std::size_t SessionStore::Count() {
    std::lock_guard g(mutex_);
    PurgeExpired(Clock::now());
    return sessions_.size();
}

void SessionStore::PurgeExpired(Clock::time_point now) {
    if (now - lastPurge_ < std::chrono::seconds(60) && lastPurge_ != Clock::time_point{}) return;
    lastPurge_ = now;
    for (auto it = sessions_.begin(); it != sessions_.end();)
        it = it->second.expires <= now ? sessions_.erase(it) : std::next(it);
}

}  // namespace srv
