/*
 * Copies a renegotiation's rows into side tables under an audit row number, and back, with INSERT
 * ... SELECT statements. Both directions take their column lists from the schema, so they name the
 * same columns in the same order. Each statement's text is built once, on first use, and run with
 * that call's values.
 */
#include "DeletedRows.h"

#include <algorithm>
#include <string>

#include "ReceivablesSchema.h"
#include "rtl/Exceptions.h"

namespace srv {
namespace {

using rtl::Variant;

// "P.A, P.B, ..." over every column of `table` as the schema defines it.
std::string ColumnsOf(const char* table, const char* alias = "") {
    const sql::schema::Table* t = dbschema::ReceivablesSchema().FindTable(table);
    if (!t) throw rtl::Exception(std::string("tabela fora do esquema: ") + table);
    std::string list;
    // With alias "S." the columns A and B give "S.A, S.B"; without an alias, "A, B".
    for (const auto& c : t->columns) list += (list.empty() ? "" : ", ") + std::string(alias) + c.name;
    return list;
}

// The audit row's number goes first, typed for engines that ask the type of
// a placeholder in a select list; then an account's kind (an SQL literal),
// for AUDITEXCCONTA.
std::string KeepSql(const char* kept, const char* source, const std::string& from, const char* kind = nullptr) {
    // The CAST placeholder comes before those in `from`, so the audit row number must be the first
    // value bound.
    return std::string("INSERT INTO ") + kept + " (NRSEQAUDITEXC, " + (kind ? "IDTIPOCONTA, " : "") +
           ColumnsOf(source) + ") SELECT CAST(? AS BIGINT), " + (kind ? std::string(kind) + ", " : "") +
           ColumnsOf(source, "S.") + " FROM " + from;
}

std::string RestoreSql(const char* table, const char* kept, const char* filter = "") {
    // NRSEQAUDITEXC and IDTIPOCONTA exist only in the kept tables; listing the live table's own
    // columns leaves them out of what is written back.
    return std::string("INSERT INTO ") + table + " (" + ColumnsOf(table) + ") SELECT " + ColumnsOf(table) + " FROM " +
           kept + " WHERE NRSEQAUDITEXC = ?" + filter;
}

}  // namespace

void KeepDeletedRows(sql::Connection& db, std::int64_t auditRow, const DeletedRenegotiation& reneg) {
    static const std::string hist =
        KeepSql("AUDITEXCRENEGO", "HISTRENEGOFIN",
                "HISTRENEGOFIN S WHERE S.CDCLIENTE = ? AND S.NRSEQHISTRENEGO = ? AND S.CDFILIALNF = ? AND S.NRLANCTONF = ?");
    static const std::string links =
        KeepSql("AUDITEXCVINCULO", "HISTRENEGOCONTA", "HISTRENEGOCONTA S WHERE S.CDCLIENTE = ? AND S.NRSEQHISTRENEGO = ?");
    // The replaced accounts are found through the live links, so this must run while
    // HISTRENEGOCONTA still holds them.
    static const std::string replaced =
        KeepSql("AUDITEXCCONTA", "CONTAREC",
                "HISTRENEGOCONTA L JOIN CONTAREC S ON S.CDFILIALNF = L.CDFILIALNF AND S.NRLANCTONF = L.NRLANCTONF "
                "AND S.NRSEQVENREC = L.NRSEQVENREC WHERE L.CDCLIENTE = ? AND L.NRSEQHISTRENEGO = ?",
                "'S'");
    static const std::string generated =
        KeepSql("AUDITEXCCONTA", "CONTAREC", "CONTAREC S WHERE S.CDFILIALNF = ? AND S.NRLANCTONF = ?", "'G'");
    const Variant id(auditRow);
    db.Execute(hist, {id, Variant(reneg.client), Variant(reneg.seq), Variant(reneg.branch), Variant(reneg.entry)});
    db.Execute(links, {id, Variant(reneg.client), Variant(reneg.seq)});
    db.Execute(replaced, {id, Variant(reneg.client), Variant(reneg.seq)});
    db.Execute(generated, {id, Variant(reneg.branch), Variant(reneg.entry)});
}

std::string AccountChanged(const char* now, const char* kept) {
    const sql::schema::Table& accounts = *dbschema::ReceivablesSchema().FindTable("CONTAREC");
    std::string condition;
    for (const auto& c : accounts.columns) {
        const bool key = std::find(accounts.primaryKey.begin(), accounts.primaryKey.end(), c.name) != accounts.primaryKey.end();
        // Key columns are what a caller joins on, and the deletion itself changes the status,
        // which the undo compares separately.
        if (key || c.name == "IDSTATREC") continue;
        // IS DISTINCT FROM counts two nulls as equal and a null against a value as different; with
        // <> either case would give null and a change to or from null would be missed.
        condition += (condition.empty() ? "" : " OR ") + std::string(now) + "." + c.name + " IS DISTINCT FROM " + kept +
                     "." + c.name;
    }
    return "(" + condition + ")";
}

long long RestoreRenegotiation(sql::Connection& db, std::int64_t auditRow) {
    static const std::string text = RestoreSql("HISTRENEGOFIN", "AUDITEXCRENEGO");
    return db.Execute(text, {Variant(auditRow)});
}

long long RestoreGeneratedAccounts(sql::Connection& db, std::int64_t auditRow) {
    // The replaced accounts, kept as 'S' in the same table, are still in CONTAREC; inserting them
    // too would repeat their keys.
    static const std::string text = RestoreSql("CONTAREC", "AUDITEXCCONTA", " AND IDTIPOCONTA = 'G'");
    return db.Execute(text, {Variant(auditRow)});
}

long long RestoreLinks(sql::Connection& db, std::int64_t auditRow) {
    static const std::string text = RestoreSql("HISTRENEGOCONTA", "AUDITEXCVINCULO");
    return db.Execute(text, {Variant(auditRow)});
}

}  // namespace srv
