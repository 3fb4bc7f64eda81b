/*
 * Writes one AUDITEXCLUSAO row for each account tied to a renegotiation, with its key and main
 * values flattened into text. AuditDeletedAccounts reads the replaced accounts through their links
 * and the generated ones by branch and entry, and Write turns each result row into text. Write
 * reads by position, so both selects must list the same eight columns in the same order.
 */
#include "DeletionAudit.h"

#include <cstdio>

#include "rtl/Utf8.h"

namespace srv {
namespace {

using rtl::Variant;

const char* const kReplacedNow =
    "SELECT A.CDFILIALNF, A.NRLANCTONF, A.NRSEQVENREC, A.NRPARCELAREC, A.DTATUAVENREC, A.VRATUAREC, "
    "A.IDSTATREC, A.DSCONTAREC FROM HISTRENEGOCONTA L JOIN CONTAREC A ON A.CDFILIALNF = L.CDFILIALNF "
    "AND A.NRLANCTONF = L.NRLANCTONF AND A.NRSEQVENREC = L.NRSEQVENREC "
    "WHERE L.CDCLIENTE = ? AND L.NRSEQHISTRENEGO = ?";
const char* const kGeneratedNow =
    "SELECT CDFILIALNF, NRLANCTONF, NRSEQVENREC, NRPARCELAREC, DTATUAVENREC, VRATUAREC, IDSTATREC, DSCONTAREC "
    "FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ?";
const char* const kInsert =
    "INSERT INTO AUDITEXCLUSAO (DTAUDITEXC, CDOPERADOR, NMTABELA, DSCHAVEAUDIT, DSDADOSAUDIT) VALUES (?, ?, ?, ?, ?)";

// Fifteen significant digits hide binary noise: 0.1 is written as "0.1", where seventeen digits
// would give 0.10000000000000001.
std::string Amount(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

void Write(sql::Connection& db, const std::string& operatorCode, rtl::TDateTime when, const char* table,
           const DeletedRenegotiation& reneg, const db::RowTable& rows) {
    for (std::size_t r = 0; r < rows.RowCount(); ++r) {
        // Account 1/20/3 gives the renegotiation's key followed by ";CONTA=1/20/3"; the deletion
        // list finds an account's deletion by that beginning.
        const std::string key = reneg.auditKey + kAccountKeyMark + std::string(rows.Text(r, 0)) + "/" +
                                std::string(rows.Text(r, 1)) + "/" + std::string(rows.Text(r, 2));
        // The description goes last: it is the one value that may hold ';'.
        const std::string data = "NRSEQVENREC=" + std::string(rows.Text(r, 2)) +
                                 ";NRPARCELAREC=" + std::string(rows.Text(r, 3)) +
                                 ";DTATUAVENREC=" + (rows.IsNull(r, 4) ? std::string() : rows.DateTime(r, 4).ToIsoDate()) +
                                 ";VRATUAREC=" + Amount(rows.Float(r, 5)) +
                                 ";IDSTATREC=" + std::string(rows.Text(r, 6)) +
                                 ";DSCONTAREC=" + std::string(rows.Text(r, 7));
        // With the description last, a text over the limit loses the end of the description before
        // it loses an amount or a date.
        db.Execute(kInsert, {Variant(when), Variant(operatorCode), Variant(table),
                             Variant(std::string(rtl::CutUtf8(key, 200))), Variant(std::string(rtl::CutUtf8(data, 2000)))});
    }
}

}  // namespace

void AuditDeletedAccounts(sql::Connection& db, const std::string& operatorCode, rtl::TDateTime when,
                          const DeletedRenegotiation& reneg) {
    const db::RowTable replaced = db.Select(kReplacedNow, {Variant(reneg.client), Variant(reneg.seq)});
    const db::RowTable generated = db.Select(kGeneratedNow, {Variant(reneg.branch), Variant(reneg.entry)});
    Write(db, operatorCode, when, "HISTRENEGOCONTA", reneg, replaced);
    Write(db, operatorCode, when, "CONTAREC", reneg, generated);
}

}  // namespace srv
