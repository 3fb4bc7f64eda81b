#include "SchemaCheck.h"

#include "ReceivablesSchema.h"
#include "SchemaVersion.h"
#include "rtl/Exceptions.h"
#include "sql/Connection.h"

namespace admin {

int RequireUsableSchema(const sql::ConnectionSettings& settings, const std::string& subject,
                        const std::string& advice) {
    int version = 0;
    try {
        sql::Connection db(settings, QStringLiteral("rec-admin-schema"));
        version = dbschema::DatabaseVersion(db);
    } catch (const rtl::EDatabaseError& e) {
        throw rtl::Exception(subject + " não é um banco deste sistema: " + e.what());
    }
    // Newer is accepted: a version only adds to the one before it.
    if (version < dbschema::kSchemaVersion)
        throw rtl::Exception(subject + " está na versão " + std::to_string(version) +
                             " do esquema e este programa precisa da versão " +
                             std::to_string(dbschema::kSchemaVersion) + ": " + advice);
    return version;
}

}  // namespace admin
