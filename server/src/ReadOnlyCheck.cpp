#include "ReadOnlyCheck.h"

#include <unistd.h>

#include <filesystem>

#include "sql/Connection.h"

namespace srv {

std::optional<std::string> ReadOnlyReason(const sql::ConnectionSettings& database) {
    if (database.engine == sql::Engine::SQLite) {
        const std::filesystem::path file = database.path.toStdString();
        if (::access(file.c_str(), W_OK) != 0) return "sem permissão de escrita no arquivo " + file.string();
        // Writes also create the journal beside the file.
        const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : ".";
        if (::access(dir.c_str(), W_OK | X_OK) != 0) return "sem permissão de escrita na pasta " + dir.string();
        return std::nullopt;
    }
    try {
        sql::Connection db(database, "rec-server-read-only-check");
        db::RowTable row = db.Select("SELECT MON$READ_ONLY FROM MON$DATABASE", {});
        if (row.RowCount() == 1 && row.Value(0, 0).AsFloat() != 0.0) return "banco Firebird marcado como somente leitura";
    } catch (const std::exception&) {
        // Not knowing is no reason to warn: the calls report real failures.
    }
    return std::nullopt;
}

}  // namespace srv
