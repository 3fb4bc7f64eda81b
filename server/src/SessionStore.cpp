/*
 * Issues, checks and revokes login tokens against a database table that holds only their hashes.
 * Issue stores a row and hands out the token; Validate hashes a presented token and passes it to
 * ValidateHash, which a later recheck can call directly with the stored hash. That check also
 * extends the expiry and removes all of an operator's sessions once the operator is found
 * inactive. The store itself keeps just two durations, and every call works on the connection it
 * is given.
 */
#include "SessionStore.h"

#include <sodium.h>

#include <stdexcept>

#include "Log.h"
#include "Transaction.h"
#include "UtcClock.h"
#include "rtl/DateTime.h"

namespace srv {
namespace {

using rtl::Variant;

const char* const kInsertSql =
    "INSERT INTO SESSAOOPER (DSHASHTOKEN, CDOPERADOR, DTEXPIRA, DTULTIMOUSO) VALUES (?, ?, ?, ?)";
// ValidateHash reads these columns by position, so their order must match its indexes 0 to 3.
const char* const kFindSql =
    "SELECT S.CDOPERADOR, O.NMOPERADOR, O.IDATIVOOPER, S.DTULTIMOUSO FROM SESSAOOPER S"
    " JOIN OPERADOR O ON O.CDOPERADOR = S.CDOPERADOR"
    " WHERE S.DSHASHTOKEN = ? AND S.DTEXPIRA > ?";
const char* const kTouchSql = "UPDATE SESSAOOPER SET DTEXPIRA = ?, DTULTIMOUSO = ? WHERE DSHASHTOKEN = ?";
const char* const kDeleteSql = "DELETE FROM SESSAOOPER WHERE DSHASHTOKEN = ?";
const char* const kDeleteOperatorSql = "DELETE FROM SESSAOOPER WHERE CDOPERADOR = ?";
const char* const kCountSql = "SELECT COUNT(*) FROM SESSAOOPER WHERE DTEXPIRA > ?";

}  // namespace

SessionStore::SessionStore(std::chrono::seconds ttl, std::chrono::seconds touch) : ttl_(ttl), touch_(touch) {
    // Idempotent; the random source must be ready before the first token.
    if (sodium_init() < 0) throw std::runtime_error("libsodium não pôde ser iniciada");
}

// Unkeyed and unsalted, so the same token gives the same text every time and can be looked up by
// equality. Changing it would orphan every stored session.
std::string SessionStore::Hash(const std::string& token) {
    unsigned char d[32];
    crypto_generichash(d, sizeof d, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr, 0);
    char hex[sizeof d * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, d, sizeof d);
    return std::string(hex, sizeof d * 2);
}

std::string SessionStore::NewToken() {
    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    char hex[sizeof raw * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    // The raw bytes and the hex buffer are wiped once copied; the returned string is the caller's
    // to protect.
    sodium_memzero(raw, sizeof raw);
    std::string token(hex, sizeof raw * 2);
    sodium_memzero(hex, sizeof hex);
    return token;
}

std::string SessionStore::Issue(sql::Connection& db, const OperatorIdentity& who) {
    std::string token = NewToken();
    const std::int64_t now = UnixSeconds();
    Transaction tx(db, Transaction::Mode::Write);
    db.Execute(kInsertSql, {Variant(Hash(token)), Variant(who.code), Variant(UtcAt(now + ttl_.count())),
                            Variant(UtcAt(now))});
    // Committed before the token is returned, so a caller never receives one whose row was not
    // stored.
    tx.Commit();
    return token;
}

std::optional<OperatorIdentity> SessionStore::Validate(sql::Connection& db, const std::string& operatorCode,
                                                       const std::string& token) {
    // NewToken makes 64 characters, so any other length is refused without a query.
    if (token.size() != 64) return std::nullopt;
    return ValidateHash(db, operatorCode, Hash(token));
}

std::optional<OperatorIdentity> SessionStore::ValidateHash(sql::Connection& db, const std::string& operatorCode,
                                                           const std::string& hash) {
    const std::int64_t now = UnixSeconds();
    // One statement: its own transaction, without a BEGIN and COMMIT of ours.
    const db::RowTable row = db.Select(kFindSql, {Variant(hash), Variant(UtcAt(now))});
    // A live token presented under another operator's code is refused like an unknown one, and its
    // row is left as it is.
    if (row.RowCount() != 1 || row.Text(0, 0) != operatorCode) return std::nullopt;
    if (row.Text(0, 2) != "S") {
        // Blocked since the login: none of the operator's sessions stays.
        RevokeOperator(db, operatorCode);
        return std::nullopt;
    }
    // A use within `touch_` of the one recorded writes nothing.
    if (touch_.count() > 0 && now - UnixSecondsAt(row.DateTime(0, 3)) < touch_.count())
        return OperatorIdentity{operatorCode, std::string(row.Text(0, 1))};
    try {
        Transaction tx(db, Transaction::Mode::Write);
        // An UPDATE cannot bring back a row revoked since the SELECT; it then matches nothing,
        // though this call still returns the identity.
        db.Execute(kTouchSql, {Variant(UtcAt(now + ttl_.count())), Variant(UtcAt(now)), Variant(hash)});
        tx.Commit();
    } catch (const rtl::EDatabaseError& e) {
        // The session is live; a database that takes no writes just now
        // (full, locked) keeps it from sliding, not from being used.
        LogWarning("sessão de " + operatorCode + " sem renovação da validade: " + e.what());
    }
    return OperatorIdentity{operatorCode, std::string(row.Text(0, 1))};
}

bool SessionStore::Revoke(sql::Connection& db, const std::string& token) {
    Transaction tx(db, Transaction::Mode::Write);
    // An unknown or already revoked token deletes no row and gives false, not an error.
    const bool existed = db.Execute(kDeleteSql, {Variant(Hash(token))}) > 0;
    tx.Commit();
    return existed;
}

long long SessionStore::RevokeOperator(sql::Connection& db, const std::string& operatorCode) {
    Transaction tx(db, Transaction::Mode::Write);
    const long long n = db.Execute(kDeleteOperatorSql, {Variant(operatorCode)});
    tx.Commit();
    return n;
}

long long SessionStore::Count(sql::Connection& db) {
    Transaction tx(db, Transaction::Mode::Read);
    // Uses the same strict comparison as the lookup, so a session expiring at this very second is
    // not counted.
    db::RowTable row = db.Select(kCountSql, {Variant(UtcAt(UnixSeconds()))});
    tx.Commit();
    return row.Integer(0, 0);
}

void SessionStore::Prepare(sql::Connection& db) {
    // These are the same constants ValidateHash runs, so a changed statement stays in step here.
    db.Prepare(kFindSql);
    db.Prepare(kTouchSql);
}

}  // namespace srv
