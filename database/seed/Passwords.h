#pragma once
#include <string>

namespace seed {

// The operators' password: the first line of a file, or an environment
// variable's value. Throws rtl::Exception when missing or empty.
std::string PasswordFromFile(const std::string& path);
std::string PasswordFromEnvironment(const std::string& variable);

// An argon2id string (salted, with its limits) for storing; interactive limits.
std::string HashPassword(const std::string& password);
bool VerifyPassword(const std::string& hash, const std::string& password);

}  // namespace seed
