#include "IdempotencyLog.h"

#include <atomic>
#include <chrono>
#include <cctype>

#include "Failures.h"
#include "Transaction.h"
#include "UtcClock.h"
#include "net/ServerResult.h"
#include "rtl/DateTime.h"
#include "rtl/Utf8.h"

namespace srv {
namespace {

using rtl::Variant;

const char* const kFindSql =
    "SELECT CDOPERADOR, NMMETODO, NRSITUACAO, DSMENSAGEM FROM CHAMADAIDEMP WHERE DSCHAVEIDEMP = ?";
const char* const kInsertSql =
    "INSERT INTO CHAMADAIDEMP (DSCHAVEIDEMP, CDOPERADOR, NMMETODO, NRSITUACAO, DSMENSAGEM, DTREGISTRO)"
    " VALUES (?, ?, ?, ?, ?, ?)";
const char* const kPurgeSql = "DELETE FROM CHAMADAIDEMP WHERE DTREGISTRO < ?";

std::atomic<std::int64_t> lastPurgeS{0};

}  // namespace

std::string CheckIdempotencyKey(const Variant& value) {
    if (value.GetKind() != Variant::Kind::Text) throw WorkFailure("Chave de idempotência inválida: deve ser texto.");
    const std::string& key = value.AsText();
    bool ok = key.size() >= 16 && key.size() <= 64;
    for (char c : key) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '-');
    if (!ok) throw WorkFailure("Chave de idempotência inválida: use de 16 a 64 letras, dígitos ou '-'.");
    return key;
}

IdempotentCall::IdempotentCall(sql::Connection& db, std::string operatorCode, std::string method, std::string key)
    : db_(db), operator_(std::move(operatorCode)), method_(std::move(method)), key_(std::move(key)) {}

std::optional<Variant> IdempotentCall::FirstOutcome() {
    Transaction tx(db_, Transaction::Mode::Read);
    db::RowTable row = db_.Select(kFindSql, {Variant(key_)});
    tx.Commit();
    if (row.RowCount() == 0) return std::nullopt;
    if (row.Text(0, 0) != operator_ || row.Text(0, 1) != method_)
        throw WorkFailure("Chave de idempotência já usada em outra operação.");
    const std::int64_t status = row.Integer(0, 2);
    if (status == 0) return net::MakeOkResult(Variant());
    return net::MakeFailResult(std::string(row.Text(0, 3)), status);
}

void IdempotentCall::Insert(std::int64_t status, const std::string& message) {
    const std::string text(rtl::CutUtf8(message, 2000));
    const std::int64_t now = UnixSeconds();
    db_.Execute(kInsertSql, {Variant(key_), Variant(operator_), Variant(method_), Variant(status),
                             text.empty() ? Variant() : Variant(text), Variant(UtcAt(now))});
    std::int64_t last = lastPurgeS.load();
    if (now - last >= 3600 && lastPurgeS.compare_exchange_strong(last, now))
        db_.Execute(kPurgeSql, {Variant(UtcAt(now - kKeepDays * 86400LL))});
}

void IdempotentCall::RecordSuccess() { Insert(0, {}); }

Variant IdempotentCall::RecordFailure(const std::string& message, std::int64_t status) {
    try {
        Transaction tx(db_, Transaction::Mode::Write);
        Insert(status, message);
        tx.Commit();
    } catch (const rtl::EDatabaseError&) {
        // Another attempt with this key recorded its outcome meanwhile.
        if (auto first = FirstOutcome()) return *first;
        throw;
    }
    return net::MakeFailResult(message, status);
}

}  // namespace srv
