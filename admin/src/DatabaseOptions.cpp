/*
 * Hands names and values on to sql::DatabaseSettingsReader, so which database options exist is
 * decided there and not here.
 */
#include "DatabaseOptions.h"

#include "rtl/Exceptions.h"
#include "sql/DatabaseSettingsReader.h"

namespace admin {

bool IsDatabaseOption(const std::string& name) {
    return sql::DatabaseSettingsReader().Accepts(name);
}

std::string DatabaseOptionsHelp() {
    return sql::DatabaseOptionsUsage(sql::DatabaseSettingsReader::Spellings::Current, 26);
}

sql::ConnectionSettings ReadDatabaseSettings(const std::map<std::string, std::string>& given) {
    sql::DatabaseSettingsReader reader;
    for (const auto& [name, value] : given)
        if (reader.Accepts(name)) reader.Set(name, QString::fromStdString(value));
    sql::ConnectionSettings settings = reader.Read();
    if (settings.path.isEmpty()) throw rtl::Exception("Banco de dados não informado: use --db-path ou REC_DB_PATH.");
    return settings;
}

}  // namespace admin
