/*
 * Reads the schema version a database reports and turns away one below kSchemaVersion.
 * DatabaseVersion either returns a number or throws, so a version that cannot be read is not
 * mistaken for an old one.
 */
#include "SchemaVersion.h"

#include <string>

#include "ReceivablesSchema.h"
#include "rtl/Exceptions.h"

namespace dbschema {

int DatabaseVersion(sql::Connection& db) {
    db::RowTable rows;
    try {
        rows = db.Select("SELECT MAX(NRVERSAO) FROM VERSAOESQUEMA", {});
    } catch (const rtl::EDatabaseError& e) {
        const std::string message =
            std::string("Não foi possível ler a versão do esquema do banco (tabela VERSAOESQUEMA): ") + e.what();
        // What kept it from being read (a missing permission, a lost server) stays told.
        if (const auto* engine = dynamic_cast<const sql::EEngineError*>(&e))
            throw sql::EEngineError(message, engine->Kind(), engine->NativeCode());
        throw rtl::EDatabaseError(message);
    }
    // MAX without GROUP BY gives one row even for an empty table, with NULL in it, so the null
    // test is what catches an empty VERSAOESQUEMA.
    if (rows.RowCount() != 1 || rows.IsNull(0, 0))
        throw rtl::EDatabaseError("O banco não informa a versão do esquema: a tabela VERSAOESQUEMA está vazia.");
    return static_cast<int>(rows.Integer(0, 0));
}

void RequireCurrentSchema(sql::Connection& db) {
    const int version = DatabaseVersion(db);
    // Equal passes too; only a lower number goes on to the refusal.
    if (version >= kSchemaVersion) return;
    throw EOlderSchema("O banco de dados está na versão " + std::to_string(version) +
                              " do esquema e este programa precisa da versão " + std::to_string(kSchemaVersion) +
                              ": faça uma cópia de segurança do banco e atualize-o com rec-seed --upgrade "
                              "(com a mesma conexão: --db-engine, --db-path ou REC_DB_*); nenhuma linha se perde.");
}

}  // namespace dbschema
