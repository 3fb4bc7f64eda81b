// GetExclusoes: the deletions of one company's renegotiations in a period,
// from the audit rows, with the accounts replaced and generated as they were.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "DeletionAudit.h"
#include "DeletionUndo.h"
#include "Failures.h"
#include "Period.h"
#include "RenegociacaoModule.h"
#include "SelectList.h"
#include "Transaction.h"
#include "contract/PacketRow.h"
#include "db/Packet.h"
#include "net/ServerResult.h"

namespace srv {
namespace {

using rtl::Variant;
using Params = std::vector<Variant>;

// With whether the deletion kept its rows whole, and its undo if any.
const char* const kDeletionsSql =
    "SELECT A.NRSEQAUDITEXC, A.DTAUDITEXC, A.CDOPERADOR, O.NMOPERADOR, A.DSCHAVEAUDIT, A.DSDADOSAUDIT, "
    "CASE WHEN EXISTS (SELECT 1 FROM AUDITEXCRENEGO K WHERE K.NRSEQAUDITEXC = A.NRSEQAUDITEXC) THEN 1 ELSE 0 END "
    "AS KEPT, D.DTDESFAZ, D.CDOPERADOR AS CDOPERDESFAZ, U.NMOPERADOR AS NMOPERDESFAZ "
    "FROM AUDITEXCLUSAO A LEFT JOIN OPERADOR O ON O.CDOPERADOR = A.CDOPERADOR "
    "LEFT JOIN AUDITDESFAZEXC D ON D.NRSEQAUDITEXC = A.NRSEQAUDITEXC "
    "LEFT JOIN OPERADOR U ON U.CDOPERADOR = D.CDOPERADOR "
    "WHERE A.NMTABELA = 'HISTRENEGOFIN' AND A.DTAUDITEXC >= ? AND A.DTAUDITEXC < ? AND A.DSDADOSAUDIT LIKE ? "
    "ORDER BY A.DTAUDITEXC, A.NRSEQAUDITEXC";
// Not limited to a company: these rows are matched to the company's deletions later, by key,
// instant and number.
const char* const kAccountsSql =
    "SELECT NRSEQAUDITEXC, DTAUDITEXC, NMTABELA, DSCHAVEAUDIT, DSDADOSAUDIT FROM AUDITEXCLUSAO "
    "WHERE NMTABELA IN ('HISTRENEGOCONTA', 'CONTAREC') AND DTAUDITEXC >= ? AND DTAUDITEXC < ? "
    "ORDER BY NRSEQAUDITEXC";
const char* const kClientSql = "SELECT NMRAZSOCCLIE FROM CLIENTE WHERE CDCLIENTE = ?";

// "NAME=value;NAME=value;..." with `last` taking the rest of the text.
std::map<std::string, std::string> Fields(const std::string& text, const char* last) {
    // With `last` "B", the text "A=1;B=x;y" gives A as "1" and B as "x;y"; without that rule the
    // second ";" would cut the value short. A repeated name keeps its later value, and a tail
    // without "=" is dropped.
    std::map<std::string, std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t eq = text.find('=', at);
        if (eq == std::string::npos) break;
        const std::string name = text.substr(at, eq - at);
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

int Number(const std::string& s, std::size_t at, std::size_t length) {
    // Digits only, no sign or blanks: position 3, length 2 of "31/12/2024" gives 12. A short text
    // or another character gives -1, which no parsed number can equal.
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
    int d, m, y, h = 0, n = 0, sec = 0;
    // A "-" in the fifth place marks the year-first form. A text too short for either form ends in
    // the other branch, where Number answers -1 and the date is refused. "31/12/2024 08:30:00" has
    // 19 characters and so brings its time; a shorter text keeps midnight.
    if (s.size() >= 10 && s[4] == '-') {
        y = Number(s, 0, 4), m = Number(s, 5, 2), d = Number(s, 8, 2);
    } else {
        d = Number(s, 0, 2), m = Number(s, 3, 2), y = Number(s, 6, 4);
        if (s.size() >= 19) h = Number(s, 11, 2), n = Number(s, 14, 2), sec = Number(s, 17, 2);
    }
    // The tests for -1 come before IsValidDate, so a part that failed to parse does not reach the
    // calendar check.
    if (d < 0 || m < 0 || y < 0 || h < 0 || n < 0 || sec < 0 || !rtl::IsValidDate(y, m, d) || h > 23 || n > 59 ||
        sec > 59)
        return std::nullopt;
    return rtl::TDateTime::FromDateTime(y, m, d, h, n, sec);
}

// The value counts days, so half a day becomes 43200 seconds. Rounding to whole seconds keeps
// small differences in the fraction from separating instants that were written as one.
bool SameSecond(rtl::TDateTime a, rtl::TDateTime b) {
    return std::llround(a.Value() * 86400.0) == std::llround(b.Value() * 86400.0);
}

struct Account {
    std::string kind;  // "S" replaced, "G" generated
    std::map<std::string, std::string> data;
};

}  // namespace

// Reads everything it needs in one read transaction, then joins deletions and accounts in memory.
// Each deletion becomes one row of the first packet, with totals and whether it can be undone; its
// accounts become rows of the second, tied to it by NRSEQAUDITEXC. No column links the two kinds
// of audit row, so the match rests on the key, the second and the order of their numbers.
template <>
rtl::Variant RenegociacaoModule::Serve<contract::GetExclusoes>(const OperatorIdentity& who,
                                                               const contract::GetExclusoes::Args& a) {
    using M = contract::GetExclusoes;
    const Period period = CompanyPeriod(a.company, a.start, a.end);

    Transaction tx(db_, Transaction::Mode::Read);
    RequireCompanyAccess(who, a.company);
    db::PacketWriter deletions(contract::Fields<contract::Deletions>());
    db::PacketWriter accounts(contract::Fields<contract::DeletedAccounts>());
    // Tested after the access check, so an operator without access to the company is refused for
    // an empty period too.
    if (period.Empty()) {
        tx.Commit();
        return net::MakeOkResult(contract::MakePayload<M>(deletions.Finish(), accounts.Finish()));
    }
    // The end is the day after the last one and is excluded, so every time of the last day is
    // inside the period.
    const Params range{Variant(period.from), Variant(period.dayAfterTo)};
    Params parentParams = range;
    // The ";" closes the code: without it, company 1 would also match the rows of company 10. The
    // pattern needs CDEMPRESA to be the first field of the audit text.
    parentParams.push_back(Variant("CDEMPRESA=" + a.company + ";%"));
    const db::RowTable parents = db_.Select(kDeletionsSql, parentParams);
    const db::RowTable children = db_.Select(kAccountsSql, range);
    // Columns are found by name once, p for the deletions and c for the accounts, so the loops
    // below do not depend on the order of the select lists.
    const std::size_t pSeq = ColumnOf(parents, "NRSEQAUDITEXC"), pWhen = ColumnOf(parents, "DTAUDITEXC"),
                      pOperator = ColumnOf(parents, "CDOPERADOR"), pOperatorName = ColumnOf(parents, "NMOPERADOR"),
                      pKey = ColumnOf(parents, "DSCHAVEAUDIT"), pData = ColumnOf(parents, "DSDADOSAUDIT"),
                      pKept = ColumnOf(parents, "KEPT"), pUndone = ColumnOf(parents, "DTDESFAZ"),
                      pUndoer = ColumnOf(parents, "CDOPERDESFAZ"), pUndoerName = ColumnOf(parents, "NMOPERDESFAZ");
    const std::size_t cSeq = ColumnOf(children, "NRSEQAUDITEXC"), cWhen = ColumnOf(children, "DTAUDITEXC"),
                      cTable = ColumnOf(children, "NMTABELA"), cKey = ColumnOf(children, "DSCHAVEAUDIT"),
                      cData = ColumnOf(children, "DSDADOSAUDIT");
    std::vector<std::string> clientNames;
    for (std::size_t r = 0; r < parents.RowCount(); ++r) {
        // The client's code exists only inside the key text, so the name takes a query for each
        // deletion. A name is pushed even when the client is not found, because clientNames is
        // read below by the same row index as parents.
        const auto key = Fields(std::string(parents.Text(r, pKey)), "");
        const db::RowTable name = db_.Select(kClientSql, {Variant(key.count("CDCLIENTE") ? key.at("CDCLIENTE") : "")});
        clientNames.push_back(name.RowCount() ? std::string(name.Text(0, 0)) : std::string());
    }
    // What follows uses only the tables already loaded, so the transaction need not stay open
    // while the packets are built.
    tx.Commit();

    contract::PacketRow<contract::Deletions> deletion;
    contract::PacketRow<contract::DeletedAccounts> account;
    for (std::size_t r = 0; r < parents.RowCount(); ++r) {
        const std::string seq = parents.AsString(r, pSeq);
        const rtl::TDateTime when = parents.DateTime(r, pWhen);
        const std::string auditKey(parents.Text(r, pKey));
        const auto key = Fields(auditKey, "");
        const auto data = Fields(std::string(parents.Text(r, pData)), "DSHISTRENEGOFIN");
        // A field absent from the audit text gives an empty string instead of an exception.
        auto value = [](const std::map<std::string, std::string>& m, const char* name) {
            const auto it = m.find(name);
            return it == m.end() ? std::string() : it->second;
        };
        // The accounts written with this deletion: same key, same instant,
        // just before its own row (the same renegotiation may be deleted
        // again, once undone, within the same second).
        const std::int64_t own = parents.Integer(r, pSeq);
        // The largest number below this one among listed deletions with the same key, or 0 for
        // none. With deletions 15 and 20 of one renegotiation, deletion 20 takes only accounts
        // numbered 16 to 19, and those up to 14 stay with deletion 15.
        std::int64_t before = 0;
        for (std::size_t p = 0; p < parents.RowCount(); ++p)
            if (parents.Text(p, pKey) == auditKey && parents.Integer(p, pSeq) < own)
                before = std::max(before, parents.Integer(p, pSeq));
        std::vector<Account> mine;
        double replaced = 0, generated = 0;
        // The mark after the key also ends it: a key ending in 1 does not take the accounts of one
        // ending in 12.
        const std::string prefix = auditKey + kAccountKeyMark;
        for (std::size_t c = 0; c < children.RowCount(); ++c) {
            const std::int64_t childSeq = children.Integer(c, cSeq);
            if (childSeq >= own || childSeq <= before || children.Text(c, cKey).substr(0, prefix.size()) != prefix ||
                !SameSecond(children.DateTime(c, cWhen), when))
                continue;
            // Accounts from CONTAREC were generated by the renegotiation; the query's other table,
            // HISTRENEGOCONTA, marks replaced ones. DSCONTAREC is passed as the last field because
            // a description may hold ";".
            Account a{children.Text(c, cTable) == "CONTAREC" ? "G" : "S",
                      Fields(std::string(children.Text(c, cData)), "DSCONTAREC")};
            // A missing or unreadable amount counts as 0 and the account is still listed.
            const double amount = std::strtod(value(a.data, "VRATUAREC").c_str(), nullptr);
            (a.kind == "G" ? generated : replaced) += amount;
            mine.push_back(std::move(a));
        }

        deletion.Set("NRSEQAUDITEXC", seq);
        deletion.Set("DTAUDITEXC", when);
        deletion.Set("CDOPERADOR", std::string(parents.Text(r, pOperator)));
        deletion.Set("NMOPERADOR", std::string(parents.Text(r, pOperatorName)));
        deletion.Set("CDCLIENTE", value(key, "CDCLIENTE"));
        deletion.Set("NMRAZSOCCLIE", clientNames[r]);
        deletion.Set("NRSEQHISTRENEGO", value(key, "NRSEQHISTRENEGO"));
        deletion.Set("CDFILIALNF", value(key, "CDFILIALNF"));
        deletion.Set("NRLANCTONF", value(key, "NRLANCTONF"));
        if (const auto date = AuditDate(value(data, "DTHISTRENEGOFIN"))) deletion.Set("DTHISTRENEGOFIN", *date);
        deletion.Set("DSHISTRENEGOFIN", value(data, "DSHISTRENEGOFIN"));
        // Sums of binary fractions drift: 0.1 + 0.2 gives 0.30000000000000004, which rounding to
        // cents turns back into 0.3.
        deletion.Set("VRSUBSTITUIDO", std::round(replaced * 100.0) / 100.0);
        deletion.Set("VRGERADO", std::round(generated * 100.0) / 100.0);
        // Undone is tested first, since an undone deletion may still have its kept rows and would
        // otherwise be offered for undoing again.
        if (!parents.IsNull(r, pUndone)) {
            // The joined name is null when the operator has no row or no name; the code stands in
            // for it.
            const std::string undoer(parents.Text(r, parents.IsNull(r, pUndoerName) ? pUndoer : pUndoerName));
            deletion.Set("IDDESFAZIVEL", std::string("N"));
            deletion.Set("DSSITDESFAZ", "Desfeita " + WhenAndWho({parents.DateTime(r, pUndone), undoer}) + ".");
        } else if (parents.Integer(r, pKept) == 0) {
            deletion.Set("IDDESFAZIVEL", std::string("N"));
            deletion.Set("DSSITDESFAZ", std::string(kNotKeptWhole));
        } else {
            deletion.Set("IDDESFAZIVEL", std::string("S"));
            deletion.Set("DSSITDESFAZ", std::string("Pode ser desfeita."));
        }
        deletion.WriteTo(deletions);

        // The deletion's number is repeated on each account, the only tie between the two packets.
        for (const Account& a : mine) {
            account.Set("NRSEQAUDITEXC", seq);
            account.Set("IDTIPOCONTA", a.kind);
            if (const auto due = AuditDate(value(a.data, "DTATUAVENREC"))) account.Set("DTATUAVENREC", *due);
            account.Set("NRSEQVENREC", value(a.data, "NRSEQVENREC"));
            account.Set("NRPARCELAREC", value(a.data, "NRPARCELAREC"));
            account.Set("DSCONTAREC", value(a.data, "DSCONTAREC"));
            account.Set("VRATUAREC", std::strtod(value(a.data, "VRATUAREC").c_str(), nullptr));
            account.WriteTo(accounts);
        }
    }
    return net::MakeOkResult(contract::MakePayload<M>(deletions.Finish(), accounts.Finish()));
}

}  // namespace srv
