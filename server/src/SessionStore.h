#pragma once
#include <chrono>
#include <optional>
#include <string>

#include "sql/Connection.h"

namespace srv {

struct OperatorIdentity {
    std::string code;
    std::string name;
};

// Session tokens issued by logins, kept in the database (SESSAOOPER) so that
// every application server of the same database honours them and they
// survive restarts. A row holds only the token's hash (BLAKE2b-256 in hex),
// the operator, the expiry and the last use: a copy of the table opens no
// session. Expiry slides: a use moves it `ttl` past that use, written only
// when the last use recorded is older than `touch` (so the expiry runs at
// most `touch` short of a full `ttl` after the real last use).
//
// Revocation deletes the row: at logout, when the operator is found blocked,
// and, by triggers of the schema, whenever an operator's password hash
// changes or the operator is blocked, whoever changes it. Expired rows are
// purged by the server's housekeeping (ExpiredRows.h).
//
// Every method runs its own transaction on the caller's connection (one per
// worker thread), a lone statement the one it is, and throws
// rtl::EDatabaseError when the database fails.
class SessionStore {
public:
    explicit SessionStore(std::chrono::seconds ttl, std::chrono::seconds touch = std::chrono::seconds(0));

    // A new token for the operator (64 hex digits); only its hash is stored.
    std::string Issue(sql::Connection& db, const OperatorIdentity& who);
    // The operator of a live token presented for `operatorCode`, who must
    // still be active; refreshes the expiry. nullopt for an unknown, expired,
    // revoked or mismatched token.
    std::optional<OperatorIdentity> Validate(sql::Connection& db, const std::string& operatorCode,
                                             const std::string& token);
    // The same for a token's stored form (Hash), for checking a connection's
    // session again later without keeping the token.
    std::optional<OperatorIdentity> ValidateHash(sql::Connection& db, const std::string& operatorCode,
                                                 const std::string& hash);
    // Ends one session; true when it existed.
    bool Revoke(sql::Connection& db, const std::string& token);
    // Ends every session of an operator; how many there were.
    long long RevokeOperator(sql::Connection& db, const std::string& operatorCode);
    // Live sessions in the database.
    long long Count(sql::Connection& db);
    // Readies what a Hello and a recheck run, on a worker's connection.
    static void Prepare(sql::Connection& db);
    std::chrono::seconds Ttl() const { return ttl_; }

    // The stored form of a token.
    static std::string Hash(const std::string& token);
    // 32 random bytes as 64 hex digits.
    static std::string NewToken();

private:
    std::chrono::seconds ttl_;
    std::chrono::seconds touch_;
};

}  // namespace srv
