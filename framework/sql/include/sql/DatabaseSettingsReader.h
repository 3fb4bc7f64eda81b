#pragma once
#include <QString>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sql/ConnectionSettings.h"

namespace sql {

// One setting of the database connection, spelled alike by every program:
// --db-path on the command line, REC_DB_PATH in the environment, PATH in the
// settings file (REC_DB_SETTINGS or --db-settings, INI keys without a group).
struct DatabaseOption {
    const char* name;       // the command-line option without its dashes
    const char* key;        // REC_DB_<key> and the settings-file key; null: command line only
    const char* olderName;  // the seeding tool's former spelling, still accepted there; or null
    const char* valueName;  // null: not offered on the command line (the password itself)
    const char* help;       // for --help
};
const std::vector<DatabaseOption>& DatabaseOptions();

// Reads the database settings of a program: what the program starts from,
// under the settings file, under the environment, under the command line.
// The password comes from the highest of them that gives one; within one,
// the password itself wins over its file. Values are checked alike wherever
// they come from.
class DatabaseSettingsReader {
public:
    enum class Spellings { Current, WithOlder };
    explicit DatabaseSettingsReader(Spellings spellings = Spellings::Current) : spellings_(spellings) {}

    // The option `name` (without dashes) is one of the database's.
    bool Accepts(std::string_view name) const { return Find(name) != nullptr; }
    // A command-line value for option `name`; a later one replaces it.
    // Refuses the password itself, which other users of the machine would
    // see. Throws rtl::EDatabaseError.
    void Set(std::string_view name, const QString& value);
    // Whether the command line gave option `name`.
    bool Given(std::string_view name) const { return given_.find(name) != given_.end(); }

    // Throws rtl::EDatabaseError, naming where an unusable value came from.
    ConnectionSettings Read(ConnectionSettings base = {}) const;

private:
    const DatabaseOption* Find(std::string_view name) const;

    Spellings spellings_;
    std::map<std::string, QString, std::less<>> given_;  // by option name
};

// The --help lines of the database options, the option's column `width`
// wide; each names its variable, and its older spelling where accepted.
std::string DatabaseOptionsUsage(DatabaseSettingsReader::Spellings spellings, int width);

}  // namespace sql
