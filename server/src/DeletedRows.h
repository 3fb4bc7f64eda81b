#pragma once
// The rows a deletion removes, kept whole under its audit row so that an
// undo writes them back exactly: the renegotiation's row (AUDITEXCRENEGO),
// its links to the accounts it replaced (AUDITEXCVINCULO), those accounts
// as they were before the deletion reopened them and the accounts it
// generated (AUDITEXCCONTA). Rows are copied by the database itself, column
// for column as the schema lists them, so no value passes through a type of
// this program on the way.
#include <cstdint>
#include <string>

#include "DeletionAudit.h"
#include "sql/Connection.h"

namespace srv {

// Before the deletion changes anything.
void KeepDeletedRows(sql::Connection& db, std::int64_t auditRow, const DeletedRenegotiation& reneg);

// What an undo writes back from `auditRow`, each returning the rows written:
// the renegotiation, the accounts it generated, its links (after the
// replaced accounts are renegotiated again).
long long RestoreRenegotiation(sql::Connection& db, std::int64_t auditRow);
long long RestoreGeneratedAccounts(sql::Connection& db, std::int64_t auditRow);
long long RestoreLinks(sql::Connection& db, std::int64_t auditRow);

// An SQL condition: account `now` (an alias of CONTAREC) differs from the
// kept one `kept` (of AUDITEXCCONTA) in a column other than its key and
// its status.
std::string AccountChanged(const char* now, const char* kept);

}  // namespace srv
