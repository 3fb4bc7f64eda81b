/*
 * Keeps one row per idempotency key with the outcome of the write it came with, and rebuilds the
 * answer from that row on a resend. The caller checks the key, computes the digest and asks
 * FirstOutcome before doing the work, then records success or failure once. The key is the table's
 * primary key, which settles a race between two attempts.
 */
#include "IdempotencyLog.h"

#include <sodium.h>

#include <cctype>

#include "Failures.h"
#include "Transaction.h"
#include "UtcClock.h"
#include "net/Message.h"
#include "net/ServerResult.h"
#include "rtl/DateTime.h"
#include "rtl/Utf8.h"

namespace srv {
namespace {

using rtl::Variant;

const char* const kFindSql =
    "SELECT CDOPERADOR, NMMETODO, NRSITUACAO, DSMENSAGEM, DSHASHPEDIDO FROM CHAMADAIDEMP WHERE DSCHAVEIDEMP = ?";
const char* const kInsertSql =
    "INSERT INTO CHAMADAIDEMP (DSCHAVEIDEMP, CDOPERADOR, NMMETODO, NRSITUACAO, DSMENSAGEM, DTREGISTRO, DSHASHPEDIDO)"
    " VALUES (?, ?, ?, ?, ?, ?, ?)";

}  // namespace

std::string RequestDigest(const std::string& method, const rtl::VariantArray& arguments) {
    std::string encoded;
    net::AppendValue(encoded, Variant(method));
    net::AppendValue(encoded, rtl::VarArrayOf(arguments));
    unsigned char d[32];
    crypto_generichash(d, sizeof d, reinterpret_cast<const unsigned char*>(encoded.data()), encoded.size(), nullptr,
                       0);
    // 32 bytes give 64 hex digits; the 65th place is for the terminator, which the returned string
    // leaves out.
    char hex[sizeof d * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, d, sizeof d);
    return std::string(hex, sizeof d * 2);
}

std::string CheckIdempotencyKey(const Variant& value) {
    if (value.GetKind() != Variant::Kind::Text) throw WorkFailure("Chave de idempotência inválida: deve ser texto.");
    const std::string& key = value.AsText();
    bool ok = key.size() >= 16 && key.size() <= 64;
    // The cast matters: isalnum is undefined for a negative char, which a byte of accented text
    // can be.
    for (char c : key) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '-');
    if (!ok) throw WorkFailure("Chave de idempotência inválida: use de 16 a 64 letras, dígitos ou '-'.");
    return key;
}

IdempotentCall::IdempotentCall(sql::Connection& db, std::string operatorCode, std::string method, std::string key,
                               std::string digest)
    : db_(db),
      operator_(std::move(operatorCode)),
      method_(std::move(method)),
      key_(std::move(key)),
      digest_(std::move(digest)) {}

std::optional<Variant> IdempotentCall::FirstOutcome() {
    Transaction tx(db_, Transaction::Mode::Read);
    db::RowTable row = db_.Select(kFindSql, {Variant(key_)});
    tx.Commit();
    if (row.RowCount() == 0) return std::nullopt;
    if (row.Text(0, 0) != operator_ || row.Text(0, 1) != method_)
        throw WorkFailure("Chave de idempotência já usada em outra operação.");
    // A row recorded before keys were bound has no digest and is answered as before.
    if (!row.IsNull(0, 4) && row.Text(0, 4) != digest_)
        throw WorkFailure("Chave de idempotência já usada em outro pedido, com outros dados: nada foi alterado. "
                          "Atualize a lista e peça a operação novamente.");
    const std::int64_t status = row.Integer(0, 2);
    // Status 0 marks success. The payload is not recorded, so a resend gets a null one.
    if (status == 0) return net::MakeOkResult(Variant());
    return net::MakeFailResult(std::string(row.Text(0, 3)), status);
}

// Opens no transaction of its own: the caller must hold a write transaction and commit it.
void IdempotentCall::Insert(std::int64_t status, const std::string& message) {
    const std::string text(rtl::CutUtf8(message, 2000));
    const std::int64_t now = UnixSeconds();
    db_.Execute(kInsertSql, {Variant(key_), Variant(operator_), Variant(method_), Variant(status),
                             text.empty() ? Variant() : Variant(text), Variant(UtcAt(now)), Variant(digest_)});
}

// If another attempt recorded the key first, this insert fails and the caller must not commit, so
// the write is not applied twice.
void IdempotentCall::RecordSuccess() { Insert(0, {}); }

Variant IdempotentCall::RecordFailure(const std::string& message, std::int64_t status) {
    // The transaction is scoped to the try block, so it has ended before the handler's
    // FirstOutcome opens its own to read the row that won.
    try {
        Transaction tx(db_, Transaction::Mode::Write);
        Insert(status, message);
        tx.Commit();
    } catch (const rtl::EDatabaseError&) {
        // Another attempt with this key recorded its outcome meanwhile.
        if (auto first = FirstOutcome()) return *first;
        // No row for the key means the insert failed for another reason, which the caller must
        // see.
        throw;
    }
    return net::MakeFailResult(message, status);
}

}  // namespace srv
