#pragma once
#include <chrono>
#include <string>

#include "SessionStore.h"
#include "sql/Connection.h"

namespace srv {

// Device tokens (DISPOSITIVOOPER): a desktop that has logged in as an
// operator keeps one, and a login that presents it is throttled by that
// device's own failures only, so an attacker guessing in the operator's name
// from elsewhere cannot lock that desktop out. Only a token's hash is kept,
// like a session's; each successful login that asks for one gets a new
// token in place of the one it presented. A token lives `ttl` after it was
// given; an operator keeps the kPerOperator most recent.
class DeviceTokens {
public:
    static constexpr int kPerOperator = 50;

    explicit DeviceTokens(std::chrono::seconds ttl) : ttl_(ttl) {}

    // The hash of `token` when it is a live device token of `operatorCode`
    // (normalised), empty otherwise.
    std::string Recognise(sql::Connection& db, const std::string& operatorCode, const std::string& token);
    // A new token for the operator, in place of the one whose hash is
    // `replaced` (empty: none).
    std::string Renew(sql::Connection& db, const OperatorIdentity& who, const std::string& replaced);

private:
    std::chrono::seconds ttl_;
};

}  // namespace srv
