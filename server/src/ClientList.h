#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace srv {

inline constexpr std::size_t kMaxClientCodeLength = 21;

// The client list a filter sends: codes separated by ";", blanks around a
// code ignored, empty items dropped, duplicates removed (first one kept).
// Empty means every client. Throws WorkFailure for a code over 21 characters,
// a code with control characters, or more than `maxCodes` codes.
std::vector<std::string> ParseClientList(const std::string& text, std::size_t maxCodes);

}  // namespace srv
