#pragma once
// The data packets of REC22000.rdmRenegociacao: what each one's rows carry,
// in the order the server writes the fields.
#include "contract/FieldList.h"

namespace contract {

// The history list, one renegotiation a row (GetRenegociacao); a deletion
// sends its rows back (ExcluiRenegociacao).
struct RenegotiationList {
    static constexpr std::array kFields{
        Column("HISTRENEGOFIN", "DTHISTRENEGOFIN"), Column("HISTRENEGOFIN", "NRINSJURCLIE"),
        Column("HISTRENEGOFIN", "NMRAZSOCCLIE"),    Column("OPERADOR", "NMOPERADOR"),
        Column("HISTRENEGOFIN", "DSHISTRENEGOFIN"), Column("HISTRENEGOFIN", "IDTPIJURCLIE"),
        Column("HISTRENEGOFIN", "CDCLIENTE"),       Column("HISTRENEGOFIN", "NRSEQHISTRENEGO"),
        Column("HISTRENEGOFIN", "CDFILIALNF"),      Column("HISTRENEGOFIN", "NRLANCTONF"),
    };
};

// An account as the account grids show it.
struct Accounts {
    static constexpr std::array kFields{
        Column("CONTAREC", "DTATUAVENREC"), Column("CONTAREC", "NRSEQVENREC"), Column("CONTAREC", "NRPARCELAREC"),
        Column("CONTAREC", "DSCONTAREC"),   Column("CONTAREC", "VRATUAREC"),
    };
};

// The accounts a renegotiation replaced, by due date and sequence.
struct ReplacedAccounts {
    static constexpr auto kFields = Accounts::kFields;
};

// The accounts it generated, with their status and bank slip.
struct GeneratedAccounts {
    static constexpr auto kFields = Join(Accounts::kFields, std::array{Column("CONTAREC", "IDSTATREC"),
                                                                       Column("CONTAREC", "NRLANBOLREC"),
                                                                       Column("CONTAREC", "CDFILIBOLREC")});
};

// The sequence of each settled generated account.
struct SettledAccounts {
    static constexpr std::array kFields{Column("CONTAREC", "NRSEQVENREC")};
};

// One row, the count, when a generated account is on a real bank slip; no
// row otherwise.
struct RealSlips {
    static constexpr std::array kFields{Computed("QTD", db::FieldType::Float)};
};

// Deleted renegotiations, from their audit rows: who deleted which one when,
// its date and description, the totals of its accounts.
struct Deletions {
    static constexpr std::array kFields{
        NumberAsText("AUDITEXCLUSAO", "NRSEQAUDITEXC"),  Column("AUDITEXCLUSAO", "DTAUDITEXC"),
        Column("AUDITEXCLUSAO", "CDOPERADOR"),          Column("OPERADOR", "NMOPERADOR"),
        Column("HISTRENEGOFIN", "CDCLIENTE"),           Column("CLIENTE", "NMRAZSOCCLIE"),
        Column("HISTRENEGOFIN", "NRSEQHISTRENEGO"),     Column("HISTRENEGOFIN", "CDFILIALNF"),
        Column("HISTRENEGOFIN", "NRLANCTONF"),          Column("HISTRENEGOFIN", "DTHISTRENEGOFIN"),
        Column("HISTRENEGOFIN", "DSHISTRENEGOFIN"),     Computed("VRSUBSTITUIDO", db::FieldType::Float),
        Computed("VRGERADO", db::FieldType::Float),
    };
};

// The accounts of those deletions as they were: of which deletion, replaced
// ("S") or generated ("G").
struct DeletedAccounts {
    static constexpr auto kFields =
        Join(std::array{NumberAsText("AUDITEXCLUSAO", "NRSEQAUDITEXC"), Computed("IDTIPOCONTA", db::FieldType::String, 1)},
             Accounts::kFields);
};

}  // namespace contract
