#pragma once
#include <vector>

#include "rtl/Variant.h"

namespace seed {

// The tables the demo data fills, in an order that satisfies the foreign keys.
enum class Table { Empresa, Cliente, Operador, OperadorEmpresa, OperadorDireito, Boleto, Conta, Hist, HistConta };
inline constexpr int kTableCount = 9;

// The INSERT statement of a table, with '?' placeholders in column order.
const char* InsertText(Table table);

// Where generated rows go: a database being seeded.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void Insert(Table table, const std::vector<rtl::Variant>& values) = 0;
};

// A new database being built with the schema: kept only once committed.
class DatabaseSink : public Sink {
public:
    virtual void Commit() = 0;
};

}  // namespace seed
