#pragma once
#include "sql/SchemaModel.h"

namespace dbschema {

// The version a new database gets (its row of VERSAOESQUEMA); the
// definition's upgrades bring older ones here. Set in ReceivablesSchema.cpp
// with those upgrades.
extern const int kSchemaVersion;

// The receivables database, defined once; each engine's dialect makes its
// DDL (sql::EngineDialect::SchemaStatements). To add a table, index, role
// or grant, add it to the lists in ReceivablesSchema.cpp.
const sql::schema::Definition& ReceivablesSchema();

// A right an operator may be given (OPERADORDIREITO.CDDIREITO): undoing a
// deletion of a renegotiation.
inline constexpr char kRightUndoDeletion[] = "DESFAZEXCLUSAO";

}  // namespace dbschema
