// GetExclusoes: the deletions of one company's renegotiations in a period,
// from the audit rows, with the accounts replaced and generated as they were.
#include <cmath>
#include <cstdlib>
#include <map>

#include "CallArgs.h"
#include "DeletionAudit.h"
#include "Failures.h"
#include "Period.h"
#include "RenegociacaoModule.h"
#include "Transaction.h"
#include "db/Packet.h"
#include "net/ServerResult.h"

namespace srv {
namespace {

using rtl::Variant;
using Params = std::vector<Variant>;

// The date range is half open, so a deletion at the exact upper bound is left out. The LIKE takes
// a prefix of DSDADOSAUDIT, which keeps only rows whose data text begins with the wanted company.
// The LEFT JOIN keeps a deletion whose operator has no row in OPERADOR. GetExclusoes reads these
// columns by position, 0 to 5, so a change of order here must be made there too.
const char* const kDeletionsSql =
    "SELECT A.NRSEQAUDITEXC, A.DTAUDITEXC, A.CDOPERADOR, O.NMOPERADOR, A.DSCHAVEAUDIT, A.DSDADOSAUDIT "
    "FROM AUDITEXCLUSAO A LEFT JOIN OPERADOR O ON O.CDOPERADOR = A.CDOPERADOR "
    "WHERE A.NMTABELA = 'HISTRENEGOFIN' AND A.DTAUDITEXC >= ? AND A.DTAUDITEXC < ? AND A.DSDADOSAUDIT LIKE ? "
    "ORDER BY A.DTAUDITEXC, A.NRSEQAUDITEXC";
// This has no company filter: it brings the account rows of every company in the range, and
// GetExclusoes picks out each deletion's own by key and instant.
const char* const kAccountsSql =
    "SELECT DTAUDITEXC, NMTABELA, DSCHAVEAUDIT, DSDADOSAUDIT FROM AUDITEXCLUSAO "
    "WHERE NMTABELA IN ('HISTRENEGOCONTA', 'CONTAREC') AND DTAUDITEXC >= ? AND DTAUDITEXC < ? "
    "ORDER BY NRSEQAUDITEXC";
const char* const kClientSql = "SELECT NMRAZSOCCLIE FROM CLIENTE WHERE CDCLIENTE = ?";

// The order is a contract with GetExclusoes, which writes the values of a row one after another
// with no names; a field added or moved here needs the same change in its run of writes.
const std::vector<db::FieldDef>& DeletionFields() {
    static const std::vector<db::FieldDef> fields{
        {"NRSEQAUDITEXC", db::FieldType::String, 20},   {"DTAUDITEXC", db::FieldType::DateTime},
        {"CDOPERADOR", db::FieldType::String, 20},      {"NMOPERADOR", db::FieldType::String, 40},
        {"CDCLIENTE", db::FieldType::String, 21},       {"NMRAZSOCCLIE", db::FieldType::String, 50},
        {"NRSEQHISTRENEGO", db::FieldType::String, 10}, {"CDFILIALNF", db::FieldType::String, 4},
        {"NRLANCTONF", db::FieldType::String, 10},      {"DTHISTRENEGOFIN", db::FieldType::DateTime},
        {"DSHISTRENEGOFIN", db::FieldType::String, 200}, {"VRSUBSTITUIDO", db::FieldType::Float},
        {"VRGERADO", db::FieldType::Float},
    };
    return fields;
}

// One row per account. NRSEQAUDITEXC repeats the deletion's number and so links the row to its
// parent in the first packet.
const std::vector<db::FieldDef>& DeletedAccountFields() {
    static const std::vector<db::FieldDef> fields{
        {"NRSEQAUDITEXC", db::FieldType::String, 20}, {"IDTIPOCONTA", db::FieldType::String, 1},
        {"DTATUAVENREC", db::FieldType::DateTime},    {"NRSEQVENREC", db::FieldType::String, 2},
        {"NRPARCELAREC", db::FieldType::String, 2},   {"DSCONTAREC", db::FieldType::String, 200},
        {"VRATUAREC", db::FieldType::Float},
    };
    return fields;
}

// "NAME=value;NAME=value;..." with `last` taking the rest of the text.
std::map<std::string, std::string> Fields(const std::string& text, const char* last) {
    // "A=1;B=x;y" with `last` "B" gives A as "1" and B as "x;y"; with `last` "" B would end at the
    // semicolon and give "x". A repeated name keeps its last value, and a tail without '=' is
    // dropped.
    std::map<std::string, std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t eq = text.find('=', at);
        if (eq == std::string::npos) break;
        const std::string name = text.substr(at, eq - at);
        // Free text may hold ';' or '=', so the field that carries it must come last in the row
        // and be named by the caller.
        if (name == last) {
            out[name] = text.substr(eq + 1);
            break;
        }
        const std::size_t end = text.find(';', eq + 1);
        out[name] = text.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

// Reads exactly `length` digits from `at`: "07/03/2024" at 3 for 2 gives 3. Text that is too short
// or has any other character gives -1, which callers test as "not a number"; a sign or a space is
// refused as well.
int Number(const std::string& s, std::size_t at, std::size_t length) {
    if (at + length > s.size()) return -1;
    int v = 0;
    for (std::size_t i = at; i < at + length; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// "dd/mm/yyyy[ hh:nn:ss]" or "yyyy-mm-dd", as the audit rows write them.
std::optional<rtl::TDateTime> AuditDate(const std::string& s) {
    // The time parts start at zero, so a text with the date alone gives midnight.
    int d, m, y, h = 0, n = 0, sec = 0;
    // A '-' in the fifth place tells the two forms apart: "2024-03-07" has one there, "07/03/2024"
    // has a digit. The size test comes first, so a short or empty text is never indexed; it falls
    // to the other branch, where Number gives -1.
    if (s.size() >= 10 && s[4] == '-') {
        y = Number(s, 0, 4), m = Number(s, 5, 2), d = Number(s, 8, 2);
    } else {
        d = Number(s, 0, 2), m = Number(s, 3, 2), y = Number(s, 6, 4);
        if (s.size() >= 19) h = Number(s, 11, 2), n = Number(s, 14, 2), sec = Number(s, 17, 2);
    }
    // The negatives are ruled out before IsValidDate sees them. A text that fails gives no date,
    // which GetExclusoes writes as null instead of failing the whole list.
    if (d < 0 || m < 0 || y < 0 || h < 0 || n < 0 || sec < 0 || !rtl::IsValidDate(y, m, d) || h > 23 || n > 59 ||
        sec > 59)
        return std::nullopt;
    return rtl::TDateTime::FromDateTime(y, m, d, h, n, sec);
}

bool SameSecond(rtl::TDateTime a, rtl::TDateTime b) {
    // A TDateTime counts days in floating point, so equal instants may differ in the last bits.
    // Scaling by 86400 and rounding compares whole seconds: 0.5 becomes 43200 on both sides.
    return std::llround(a.Value() * 86400.0) == std::llround(b.Value() * 86400.0);
}

// One audited account while its deletion is being put together; `data` holds the fields parsed
// from DSDADOSAUDIT, still as text.
struct Account {
    std::string kind;  // "S" replaced, "G" generated
    std::map<std::string, std::string> data;
};

}  // namespace

// Returns two packets, the deletions and their accounts. All database reads happen inside one read
// transaction; the matching, parsing and writing follow it and work on the rows already in memory.
rtl::Variant RenegociacaoModule::GetExclusoes(const OperatorIdentity& who, const Params& p) {
    const std::string m = "GetExclusoes";
    Arity(m, p, 3);
    const rtl::TDateTime start = DateArg(m, p, 0, "a data inicial");
    const rtl::TDateTime end = DateArg(m, p, 1, "a data final");
    const std::string company = CompanyCode(TextArg(m, p, 2, "a empresa", 2));
    if (company.empty()) throw WorkFailure("Empresa deve ser informada.");
    // Number doubles as a check that both characters are digits, which also keeps the wildcards
    // '%' and '_' out of them before the company goes into the LIKE pattern.
    if (Number(company, 0, 2) < 0) BadArgs(m, "a empresa deve ter até dois dígitos.");
    const Period period = MakePeriod(start, end);

    Transaction tx(db_, Transaction::Mode::Read);
    RequireCompanyAccess(who, company);
    db::PacketWriter deletions(DeletionFields());
    db::PacketWriter accounts(DeletedAccountFields());
    // An empty period still answers with both packets, with their fields and no rows, so the
    // caller reads the same shape in either case. The access check above has already run.
    if (period.Empty()) {
        tx.Commit();
        return net::MakeOkResult(rtl::VarArrayOf({Variant(deletions.Finish()), Variant(accounts.Finish())}));
    }
    const Params range{Variant(period.from), Variant(period.dayAfterTo)};
    Params parentParams = range;
    // For company "01" the pattern is "CDEMPRESA=01;%"; the semicolon closes the value, so a
    // longer code that starts the same does not match.
    parentParams.push_back(Variant("CDEMPRESA=" + company + ";%"));
    const db::RowTable parents = db_.Select(kDeletionsSql, parentParams);
    const db::RowTable children = db_.Select(kAccountsSql, range);
    std::vector<std::string> clientNames;
    // Client names are looked up here, while the transaction is open, and kept by row:
    // clientNames[r] belongs to parent r, so exactly one entry must be pushed per row, an empty
    // one when the client is no longer found.
    for (std::size_t r = 0; r < parents.RowCount(); ++r) {
        const auto key = Fields(std::string(parents.Text(r, 4)), "");
        const db::RowTable name = db_.Select(kClientSql, {Variant(key.count("CDCLIENTE") ? key.at("CDCLIENTE") : "")});
        clientNames.push_back(name.RowCount() ? std::string(name.Text(0, 0)) : std::string());
    }
    tx.Commit();

    for (std::size_t r = 0; r < parents.RowCount(); ++r) {
        const std::string seq = parents.AsString(r, 0);
        const rtl::TDateTime when = parents.DateTime(r, 1);
        const std::string auditKey(parents.Text(r, 4));
        const auto key = Fields(auditKey, "");
        // DSHISTRENEGOFIN is free text and takes the rest of the row; the key above has no such
        // field, hence the empty `last`.
        const auto data = Fields(std::string(parents.Text(r, 5)), "DSHISTRENEGOFIN");
        auto value = [](const std::map<std::string, std::string>& m, const char* name) {
            const auto it = m.find(name);
            return it == m.end() ? std::string() : it->second;
        };
        // The accounts written with this deletion: same key, same instant.
        std::vector<Account> mine;
        double replaced = 0, generated = 0;
        // The mark after the key stops one key from matching another that merely starts with it: a
        // key ending in "=1" does not pick up the accounts of one ending in "=12".
        const std::string prefix = auditKey + kAccountKeyMark;
        for (std::size_t c = 0; c < children.RowCount(); ++c) {
            if (children.Text(c, 2).substr(0, prefix.size()) != prefix || !SameSecond(children.DateTime(c, 0), when))
                continue;
            Account a{children.Text(c, 1) == "CONTAREC" ? "G" : "S", Fields(std::string(children.Text(c, 3)), "DSCONTAREC")};
            // An absent amount reads as an empty text, which strtod turns into 0, so the account
            // is still listed and adds nothing to the sum.
            const double amount = std::strtod(value(a.data, "VRATUAREC").c_str(), nullptr);
            (a.kind == "G" ? generated : replaced) += amount;
            mine.push_back(std::move(a));
        }

        // From here the thirteen values follow DeletionFields in order; each needs a value or an
        // explicit null, or the later ones would land in the wrong fields.
        deletions.Text(seq);
        deletions.DateTime(when);
        deletions.Text(std::string(parents.Text(r, 2)));
        deletions.Text(std::string(parents.Text(r, 3)));
        deletions.Text(value(key, "CDCLIENTE"));
        deletions.Text(clientNames[r]);
        deletions.Text(value(key, "NRSEQHISTRENEGO"));
        deletions.Text(value(key, "CDFILIALNF"));
        deletions.Text(value(key, "NRLANCTONF"));
        if (const auto date = AuditDate(value(data, "DTHISTRENEGOFIN"))) deletions.DateTime(*date);
        else deletions.Null();
        deletions.Text(value(data, "DSHISTRENEGOFIN"));
        // The sums gather binary fractions: 0.1 + 0.2 gives 0.30000000000000004, which goes to
        // 30.000000000000004, rounds to 30 and comes out as 0.3.
        deletions.Float(std::round(replaced * 100.0) / 100.0);
        deletions.Float(std::round(generated * 100.0) / 100.0);

        // Accounts follow the order of their deletions and, within one, that of their audit
        // numbers; the seven values match DeletedAccountFields.
        for (const Account& a : mine) {
            accounts.Text(seq);
            accounts.Text(a.kind);
            if (const auto due = AuditDate(value(a.data, "DTATUAVENREC"))) accounts.DateTime(*due);
            else accounts.Null();
            accounts.Text(value(a.data, "NRSEQVENREC"));
            accounts.Text(value(a.data, "NRPARCELAREC"));
            accounts.Text(value(a.data, "DSCONTAREC"));
            accounts.Float(std::strtod(value(a.data, "VRATUAREC").c_str(), nullptr));
        }
    }
    return net::MakeOkResult(rtl::VarArrayOf({Variant(deletions.Finish()), Variant(accounts.Finish())}));
}

}  // namespace srv
