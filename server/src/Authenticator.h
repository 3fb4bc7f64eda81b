#pragma once
#include <optional>
#include <string>

#include "SessionStore.h"
#include "sql/Connection.h"

namespace srv {

// Checks an operator's password against the stored argon2id hash. Unknown,
// blocked and wrong-password operators are refused alike, and an unknown
// operator still costs one verification, so the answer's timing tells
// nothing about which operators exist.
class Authenticator {
public:
    explicit Authenticator(sql::Connection& db) : db_(db) {}
    std::optional<OperatorIdentity> VerifyPassword(const std::string& operatorCode, const std::string& password);
    // The operator when it exists and is active (a session's holder may have
    // been blocked since the login).
    std::optional<OperatorIdentity> ActiveOperator(const std::string& operatorCode);

private:
    sql::Connection& db_;
};

// Makes the hash that unknown operators are checked against; false when it
// could not be made. Called once at start-up.
bool PrepareDummyHash();

// The operator code as stored: blanks trimmed, ASCII letters in lower case.
std::string NormalizeOperatorCode(const std::string& code);

}  // namespace srv
