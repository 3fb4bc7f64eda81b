/*
 * Looks an operator up by normalized code and, for a login, checks the password with libsodium.
 * Each lookup runs in a short read transaction that is committed before the password is verified,
 * so the slow step does not hold it open. Only a single row whose third column is S yields an
 * identity, made of the normalized code and the stored name.
 */
#include "Authenticator.h"

#include <sodium.h>

#include <mutex>

#include "Transaction.h"

namespace srv {
namespace {
const char* const kOperatorSql =
    "SELECT NMOPERADOR, DSHASHSENHA, IDATIVOOPER FROM OPERADOR WHERE CDOPERADOR = ?";

// A hash of a random password, verified when the operator does not exist.
// Empty when argon2id could not get its memory.
const std::string& DummyHash() {
    // Made once per process and then reused; an empty result is kept too, so a failure is not
    // tried again.
    static const std::string hash = [] {
        unsigned char raw[16];
        randombytes_buf(raw, sizeof raw);
        char out[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str(out, reinterpret_cast<const char*>(raw), sizeof raw,
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
            return std::string();
        sodium_memzero(raw, sizeof raw);
        return std::string(out);
    }();
    return hash;
}
}  // namespace

bool PrepareDummyHash() { return !DummyHash().empty(); }

std::string NormalizeOperatorCode(const std::string& code) {
    const auto a = code.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    // " Ana " becomes "ana"; a text of blanks only has already returned as the empty code.
    std::string s = code.substr(a, code.find_last_not_of(" \t") - a + 1);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::optional<OperatorIdentity> Authenticator::VerifyPassword(const std::string& operatorCode,
                                                              const std::string& password) {
    const std::string code = NormalizeOperatorCode(operatorCode);
    db::RowTable row;
    // An empty or overlong code skips the query but still goes on to the verification below, as an
    // unknown operator does.
    if (!code.empty() && code.size() <= 20) {
        Transaction tx(db_, Transaction::Mode::Read);
        row = db_.Select(kOperatorSql, {rtl::Variant(code)});
        tx.Commit();
    }
    const bool found = row.RowCount() == 1;
    const std::string hash = found ? std::string(row.Text(0, 1)) : DummyHash();
    const bool matches = !hash.empty() &&
                         crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
    // The row is tested first, because the status can be read only when there is one.
    if (!found || !matches || row.Text(0, 2) != "S") return std::nullopt;
    return OperatorIdentity{code, std::string(row.Text(0, 0))};
}

std::optional<OperatorIdentity> Authenticator::ActiveOperator(const std::string& operatorCode) {
    const std::string code = NormalizeOperatorCode(operatorCode);
    if (code.empty() || code.size() > 20) return std::nullopt;
    Transaction tx(db_, Transaction::Mode::Read);
    db::RowTable row = db_.Select(kOperatorSql, {rtl::Variant(code)});
    tx.Commit();
    if (row.RowCount() != 1 || row.Text(0, 2) != "S") return std::nullopt;
    return OperatorIdentity{code, std::string(row.Text(0, 0))};
}

}  // namespace srv
