#pragma once
// The data packets of REC22000.rdmRenegociacao: what each one's rows carry,
// in the order the server writes the fields.
#include "contract/FieldList.h"

namespace contract {

// The history list, one renegotiation a row (GetRenegociacao); a deletion
// sends its rows back (ExcluiRenegociacao). After the screen's own fields,
// the amounts of its accounts: replaced, generated, and generated less replaced.
struct RenegotiationList {
    static constexpr auto kFields =
        Join(Columns("HISTRENEGOFIN", {"DTHISTRENEGOFIN", "NRINSJURCLIE", "NMRAZSOCCLIE"}), Columns("OPERADOR", {"NMOPERADOR"}),
             Columns("HISTRENEGOFIN",
                     {"DSHISTRENEGOFIN", "IDTPIJURCLIE", "CDCLIENTE", "NRSEQHISTRENEGO", "CDFILIALNF", "NRLANCTONF",
                      "VRSUBSTITUIDO", "VRGERADO"}),
             std::array{Computed("VRDIFERENCA", db::FieldType::Float)});
};

// An account as the account grids show it.
struct Accounts {
    static constexpr auto kFields =
        Columns("CONTAREC", {"DTATUAVENREC", "NRSEQVENREC", "NRPARCELAREC", "DSCONTAREC", "VRATUAREC"});
};

// The accounts a renegotiation replaced, by due date and sequence.
struct ReplacedAccounts {
    static constexpr auto kFields = Accounts::kFields;
};

// The accounts it generated, with their status and bank slip.
struct GeneratedAccounts {
    static constexpr auto kFields = Join(Accounts::kFields, Columns("CONTAREC", {"IDSTATREC", "NRLANBOLREC", "CDFILIBOLREC"}));
};

// The sequence of each settled generated account.
struct SettledAccounts {
    static constexpr auto kFields = Columns("CONTAREC", {"NRSEQVENREC"});
};

// One row, the count, when a generated account is on a real bank slip; no
// row otherwise.
struct RealSlips {
    static constexpr std::array kFields{Computed("QTD", db::FieldType::Float)};
};

// Deleted renegotiations, from their audit rows: who deleted which one when,
// its date and description, the totals of its accounts; whether it may be
// undone ("S" or "N"), and the sentence that says so, or when it was
// undone, or why it cannot be.
struct Deletions {
    static constexpr auto kFields = Join(
        std::array{NumberAsText("AUDITEXCLUSAO", "NRSEQAUDITEXC")}, Columns("AUDITEXCLUSAO", {"DTAUDITEXC", "CDOPERADOR"}),
        Columns("OPERADOR", {"NMOPERADOR"}), Columns("HISTRENEGOFIN", {"CDCLIENTE"}), Columns("CLIENTE", {"NMRAZSOCCLIE"}),
        Columns("HISTRENEGOFIN", {"NRSEQHISTRENEGO", "CDFILIALNF", "NRLANCTONF", "DTHISTRENEGOFIN", "DSHISTRENEGOFIN"}),
        std::array{Computed("VRSUBSTITUIDO", db::FieldType::Float), Computed("VRGERADO", db::FieldType::Float),
                   Computed("IDDESFAZIVEL", db::FieldType::String, 1), Computed("DSSITDESFAZ", db::FieldType::String, 200)});
};

// The accounts of those deletions as they were: of which deletion, replaced
// ("S") or generated ("G").
struct DeletedAccounts {
    static constexpr auto kFields =
        Join(std::array{NumberAsText("AUDITEXCLUSAO", "NRSEQAUDITEXC"), Computed("IDTIPOCONTA", db::FieldType::String, 1)},
             Accounts::kFields);
};

}  // namespace contract
