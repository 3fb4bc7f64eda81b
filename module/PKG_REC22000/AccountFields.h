#pragma once
// The fields of an account grid's data set, as every account grid of the
// module shows them: due date, account, instalment, description, amount.
#include <tuple>

#include "contract/DataSetFields.h"

template <contract::Packet P>
std::tuple<db::TDateTimeField*, db::TStringField*, db::TStringField*, db::TStringField*, db::TFloatField*>
DefineAccountFields(QObject* owner, db::TDataSet& set) {
    contract::DataSetFields<P> fields(owner, set);
    auto* due = fields.DateTime("DTATUAVENREC", "Vencimento");
    auto* account = fields.Text("NRSEQVENREC", "Conta");
    auto* instalment = fields.Text("NRPARCELAREC", "Parc.");
    auto* description = fields.Text("DSCONTAREC", "Descrição");
    auto* amount = fields.Float("VRATUAREC", "Valor");
    amount->SetDisplayFormat(QStringLiteral("#,##0.00"));
    return {due, account, instalment, description, amount};
}
