#pragma once
#include "sql/SchemaModel.h"

namespace dbschema {

// The version a new database gets (its row of VERSAOESQUEMA); the
// definition's upgrades bring older ones here.
inline constexpr int kSchemaVersion = 5;

// The receivables database, defined once; each engine's dialect makes its
// DDL (sql::EngineDialect::SchemaStatements). To add a table, index, role
// or grant, add it to the lists in ReceivablesSchema.cpp.
const sql::schema::Definition& ReceivablesSchema();

}  // namespace dbschema
