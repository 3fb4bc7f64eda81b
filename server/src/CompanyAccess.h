#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sql/Connection.h"

namespace srv {

// The companies one connection's operator may work for, as the access rule
// gives them (sql::OperatorCompanies), read on the first call that asks and
// kept: a call then checks its company without a query. The database moves
// a version on whenever access may have changed (the counter VERSAOACESSO);
// the session recheck reads it and forgets what was read under another, so
// a change of access reaches an open connection within the recheck
// interval, as a revoked session does. A database connection opened again
// after a loss (sql::Connection::Reopens) may lead to a database restored
// with another access under the same version: what was kept is read again.
class CompanyAccess {
public:
    // Whether operator `operatorCode` may work for `company`. Reads the
    // version and the operator's companies from `db`, inside the caller's
    // transaction, when they are not known.
    bool Allows(sql::Connection& db, const std::string& operatorCode, std::string_view company);
    // Forgets what was read when the database's version is not the one it
    // was read under.
    void Recheck(sql::Connection& db);
    // Readies the statements it runs.
    static void Prepare(sql::Connection& db);
    bool Known() const { return known_; }

private:
    static std::int64_t Version(sql::Connection& db);

    bool known_ = false;
    std::int64_t version_ = 0;
    std::uint64_t reopens_ = 0;  // sql::Connection::Reopens() when read
    std::vector<std::string> companies_;
};

}  // namespace srv
