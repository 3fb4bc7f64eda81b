/*
 * Answers from memory whether an operator may work for a company, loading the list on the first
 * question. Allows itself drops the list when the connection reopen count has moved; a moved
 * database version is noticed only through Recheck.
 */
#include "CompanyAccess.h"

#include <algorithm>

#include "rtl/Exceptions.h"
#include "sql/OperatorCompanyAccess.h"

namespace srv {
namespace {

const char* const kVersionSql = "SELECT NRVERSAOACESSO FROM VERSAOACESSO";
const std::string kCompaniesSql = sql::OperatorCompanies();

}  // namespace

std::int64_t CompanyAccess::Version(sql::Connection& db) {
    const db::RowTable t = db.Select(kVersionSql, {});
    if (t.RowCount() != 1) throw rtl::EDatabaseError("VERSAOACESSO deve ter uma linha.");
    return t.Integer(0, 0);
}

bool CompanyAccess::Allows(sql::Connection& db, const std::string& operatorCode, std::string_view company) {
    if (known_ && reopens_ != sql::Connection::Reopens()) known_ = false;
    if (!known_) {
        // The version first: a change after it moves it past what is kept.
        reopens_ = sql::Connection::Reopens();
        version_ = Version(db);
        // The kept list is not tied to operatorCode, so one object must serve a single operator.
        const db::RowTable t = db.Select(kCompaniesSql, {rtl::Variant(operatorCode)});
        companies_.clear();
        for (std::size_t r = 0; r < t.RowCount(); ++r) companies_.emplace_back(t.Text(r, 0));
        known_ = true;
    }
    return std::find(companies_.begin(), companies_.end(), company) != companies_.end();
}

void CompanyAccess::Prepare(sql::Connection& db) {
    db.Prepare(kVersionSql);
    db.Prepare(kCompaniesSql);
}

void CompanyAccess::Recheck(sql::Connection& db) {
    // Only the flag is cleared; the next Allows reads version and list again.
    if (known_ && Version(db) != version_) known_ = false;
}

}  // namespace srv
