// rec-schema-script ENGINE: the schema's DDL as a script for the engine's own
// command-line tool (sqlite3, isql-fb), for administrators who create a
// database by hand. The build installs one script per engine.
#include <cstdio>
#include <string>

#include "ReceivablesSchema.h"
#include "rtl/Exceptions.h"
#include "sql/ConnectionSettings.h"
#include "sql/EngineDialect.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("uso: rec-schema-script sqlite|firebird\n", stderr);
        return 2;
    }
    try {
        const auto& dialect = sql::DialectOf(sql::ParseEngine(QString::fromLocal8Bit(argv[1])));
        const auto statements = dialect.SchemaStatements(dbschema::ReceivablesSchema());
        std::printf("-- Receivables schema for %s, generated from its one definition.\n\n%s", dialect.Name(),
                    dialect.ScriptText(statements).c_str());
        return 0;
    } catch (const rtl::Exception& e) {
        std::fprintf(stderr, "rec-schema-script: %s\n", e.what());
        return 1;
    }
}
