#include "ExpiredRows.h"

#include <string>

#include "IdempotencyLog.h"
#include "Transaction.h"
#include "UtcClock.h"

namespace srv {
namespace {

struct Purge {
    const char* table;
    const char* key;     // the primary key, one column
    const char* moment;  // rows at or before the cut-off go
    std::int64_t keptS;  // how long past that moment a row is kept
    long long PurgedRows::*count;
};

const Purge kPurges[] = {
    {"SESSAOOPER", "DSHASHTOKEN", "DTEXPIRA", 0, &PurgedRows::sessions},
    {"DISPOSITIVOOPER", "DSHASHDISPOSITIVO", "DTEXPIRA", 0, &PurgedRows::devices},
    {"CHAMADAIDEMP", "DSCHAVEIDEMP", "DTREGISTRO", IdempotentCall::kKeepDays * 86400LL, &PurgedRows::calls},
};

// The oldest rows first, a bounded batch, each deleted by its key: one
// statement that deleted "the first n" is not spelt alike by every engine.
long long PurgeOne(sql::Connection& db, const Purge& p, int maxRows, std::int64_t nowS) {
    const std::string select = std::string("SELECT ") + p.key + " FROM " + p.table + " WHERE " + p.moment +
                               " <= ? ORDER BY " + p.moment + db.DbDialect().FirstRowsClause(maxRows);
    const std::string remove = std::string("DELETE FROM ") + p.table + " WHERE " + p.key + " = ?";
    Transaction tx(db, Transaction::Mode::Write);
    const db::RowTable keys = db.Select(select, {rtl::Variant(UtcAt(nowS - p.keptS))});
    long long purged = 0;
    for (std::size_t r = 0; r < keys.RowCount(); ++r)
        purged += db.Execute(remove, {rtl::Variant(std::string(keys.Text(r, 0)))});
    tx.Commit();
    return purged;
}

}  // namespace

PurgedRows PurgeExpiredRows(sql::Connection& db, int maxRows) {
    PurgedRows purged;
    const std::int64_t now = UnixSeconds();
    for (const Purge& p : kPurges) purged.*p.count = PurgeOne(db, p, maxRows, now);
    return purged;
}

}  // namespace srv
