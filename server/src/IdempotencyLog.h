#pragma once
#include <optional>
#include <string>

#include "rtl/Variant.h"
#include "sql/Connection.h"

namespace srv {

// The first outcome of a write sent with an idempotency key (CHAMADAIDEMP).
// A client that lost the answer sends the write again, perhaps to another
// server of the same database; the resend is answered with what the first
// attempt gave and changes nothing.
//
// The success of a write is recorded inside the write's own transaction
// (RecordSuccess before its commit), so the changes and the record are kept
// or lost together. A refusal of the work is recorded on its own afterwards.
//
// A key is bound to its request: the digest of the method and its
// arguments is recorded with it, and the key sent with another request is
// refused without changing anything (that refusal is not the key's outcome).
class IdempotentCall {
public:
    // `digest`: RequestDigest of the call.
    IdempotentCall(sql::Connection& db, std::string operatorCode, std::string method, std::string key,
                   std::string digest);

    // The recorded [status, message, payload] of this key, if any. A key
    // recorded for another operator, method or request is refused
    // (WorkFailure).
    std::optional<rtl::Variant> FirstOutcome();
    // Inside the write's transaction, just before it commits.
    void RecordSuccess();
    // After the write's transaction was rolled back for `message` with
    // `status`; returns what to answer (the first outcome when another
    // attempt got there first).
    rtl::Variant RecordFailure(const std::string& message, std::int64_t status);

    // Keys older than this are forgotten (a resend comes within minutes).
    static constexpr int kKeepDays = 7;

private:
    void Insert(std::int64_t status, const std::string& message);

    sql::Connection& db_;
    std::string operator_, method_, key_, digest_;
};

// The digest a key is bound to: BLAKE2b-256, in hex, of the method and its
// arguments but the key, as the wire encodes them.
std::string RequestDigest(const std::string& method, const rtl::VariantArray& arguments);

// A key as the client sends it: 16 to 64 letters, digits or '-'; throws
// WorkFailure otherwise.
std::string CheckIdempotencyKey(const rtl::Variant& value);

}  // namespace srv
