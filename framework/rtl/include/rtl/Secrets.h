#pragma once
#include <string>

namespace rtl {

// A password from where a person put it, never from the command line.
// `what` names it in messages ("do operador", "do banco"). Throws
// rtl::Exception when it cannot be read.

// The first line of the file at `path`, without its line ending.
std::string SecretFromFile(const std::string& path, const std::string& what);
// The value of the environment variable `name`.
std::string SecretFromVariable(const std::string& name, const std::string& what);

}  // namespace rtl
