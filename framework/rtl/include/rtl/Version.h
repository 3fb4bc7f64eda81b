#pragma once
#include <string>

namespace rtl {

// This build's version, the one its packages carry.
const char* Version();
// What `PROGRAM --version` prints: "PROGRAM VERSION" and a line break.
std::string VersionText(const char* program);

}  // namespace rtl
