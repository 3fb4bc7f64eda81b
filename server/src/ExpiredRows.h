#pragma once
#include "sql/Connection.h"

namespace srv {

// Rows past their use: sessions and device tokens past their expiry,
// idempotency records older than IdempotentCall::kKeepDays. The server's
// housekeeping purges them on a schedule, at most `maxRows` of each table
// per pass, so that a pass holds its worker and the database's write lock
// only briefly however many rows wait.
struct PurgedRows {
    long long sessions = 0, devices = 0, calls = 0;
    long long Total() const { return sessions + devices + calls; }
};

// Each table in its own transaction; throws rtl::EDatabaseError when the
// database fails (what the tables before it purged stays purged).
PurgedRows PurgeExpiredRows(sql::Connection& db, int maxRows);

}  // namespace srv
