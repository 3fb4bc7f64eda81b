#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace seed {

// The schema scripts of database/schema, built into the tool.
std::string_view SQLiteSchema();
std::string_view FirebirdSchema();

// The statements of a script, without comments and terminators. Follows
// "SET TERM x ;" so PSQL bodies with inner ';' stay whole.
std::vector<std::string> SplitScript(std::string_view script);

}  // namespace seed
