#pragma once
#include <string>

namespace srv {

// One line on stderr with time and level; on the journal, with its priority
// instead of the time. Control characters and bytes that are not UTF-8 are
// escaped, so values from clients may be passed as they came. Never pass a
// password or a token.
void LogInfo(const std::string& line);
void LogWarning(const std::string& line);
void LogError(const std::string& line);

}  // namespace srv
