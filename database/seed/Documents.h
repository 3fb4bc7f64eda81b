#pragma once
#include <string>

namespace seed {

class Random;

// Registration numbers as raw digits with valid check digits.
std::string MakeCpf(Random& random);   // 11 digits
std::string MakeCnpj(Random& random);  // 14 digits, head office "0001"
bool IsValidCpf(const std::string& digits);
bool IsValidCnpj(const std::string& digits);

}  // namespace seed
