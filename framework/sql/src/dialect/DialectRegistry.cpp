/*
 * Keeps one dialect object per listed engine, built on first use and kept until exit, so
 * references stay valid; looking up an engine outside the list throws.
 */
#include "FirebirdEngineDialect.h"
#include "SQLiteEngineDialect.h"

namespace sql {

const std::vector<const EngineDialect*>& AllDialects() {
    static const SQLiteEngineDialect sqlite;
    static const FirebirdEngineDialect firebird;
    static const std::vector<const EngineDialect*> all{&sqlite, &firebird};
    return all;
}

const EngineDialect& DialectOf(Engine engine) {
    for (const EngineDialect* dialect : AllDialects())
        if (dialect->GetEngine() == engine) return *dialect;
    throw rtl::EDatabaseError("Tipo de banco de dados desconhecido.");
}

}  // namespace sql
