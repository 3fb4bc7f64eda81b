/*
 * Issues and checks the rows that tie a device token's hash to an operator and an expiry.
 * Recognise returns the hash, which is the form Renew takes for the token to replace. Renew
 * returns the plain token, which is not stored and cannot be read back later.
 */
#include "DeviceTokens.h"

#include "Transaction.h"
#include "UtcClock.h"

namespace srv {
namespace {

using rtl::Variant;

const char* const kFindSql =
    "SELECT CDOPERADOR FROM DISPOSITIVOOPER WHERE DSHASHDISPOSITIVO = ? AND DTEXPIRA > ?";
const char* const kInsertSql =
    "INSERT INTO DISPOSITIVOOPER (DSHASHDISPOSITIVO, CDOPERADOR, DTEXPIRA, DTULTIMOUSO) VALUES (?, ?, ?, ?)";
const char* const kDeleteSql = "DELETE FROM DISPOSITIVOOPER WHERE DSHASHDISPOSITIVO = ?";
const char* const kOthersSql =
    "SELECT DSHASHDISPOSITIVO FROM DISPOSITIVOOPER WHERE CDOPERADOR = ? AND DSHASHDISPOSITIVO <> ?"
    " ORDER BY DTULTIMOUSO DESC";

}  // namespace

std::string DeviceTokens::Recognise(sql::Connection& db, const std::string& operatorCode, const std::string& token) {
    if (token.size() != 64) return {};
    const std::string hash = SessionStore::Hash(token);
    Transaction tx(db, Transaction::Mode::Read);
    // The comparison is strict: a token whose DTEXPIRA equals the current second is no longer
    // found.
    const db::RowTable row = db.Select(kFindSql, {Variant(hash), Variant(UtcAt(UnixSeconds()))});
    tx.Commit();
    return row.RowCount() == 1 && row.Text(0, 0) == operatorCode ? hash : std::string();
}

std::string DeviceTokens::Renew(sql::Connection& db, const OperatorIdentity& who, const std::string& replaced) {
    std::string token = SessionStore::NewToken();
    const std::string hash = SessionStore::Hash(token);
    const std::int64_t now = UnixSeconds();
    Transaction tx(db, Transaction::Mode::Write);
    // Deletes by hash alone, whoever the row's operator is, so `replaced` must come from Recognise
    // for this operator.
    if (!replaced.empty()) db.Execute(kDeleteSql, {Variant(replaced)});
    db.Execute(kInsertSql, {Variant(hash), Variant(who.code), Variant(UtcAt(now + ttl_.count())), Variant(UtcAt(now))});
    // The oldest beyond the operator's share go: only a login with the
    // password makes rows here, still they stay bounded.
    const db::RowTable others = db.Select(kOthersSql, {Variant(who.code), Variant(hash)});
    // The query leaves out the new row, which takes one place: of 52 others, rows 49 to 51 go and
    // 49 stay.
    for (std::size_t r = kPerOperator - 1; r < others.RowCount(); ++r)
        db.Execute(kDeleteSql, {Variant(std::string(others.Text(r, 0)))});
    tx.Commit();
    return token;
}

}  // namespace srv
