#pragma once
#include <string>

namespace srv {

// One line on stderr with time and level. Never pass a password or a token.
void LogInfo(const std::string& line);
void LogWarning(const std::string& line);
void LogError(const std::string& line);

}  // namespace srv
