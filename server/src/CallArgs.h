#pragma once
// Reading a call's arguments: each wrong one is refused as "bad arguments"
// naming the method, in the texts the desktops show.
#include <string>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/Variant.h"

namespace srv {

[[noreturn]] void BadArgs(const std::string& method, const std::string& why);
void Arity(const std::string& method, const std::vector<rtl::Variant>& p, std::size_t n);
// A text argument without its outer blanks; null reads as the empty text.
std::string TextArg(const std::string& method, const std::vector<rtl::Variant>& p, std::size_t i, const char* name,
                    std::size_t maxLength);
// A date argument: a date-time or a day count; null is day 0.
rtl::TDateTime DateArg(const std::string& method, const std::vector<rtl::Variant>& p, std::size_t i,
                       const char* name);
// A company code as the screens write it: "1" is "01".
std::string CompanyCode(std::string code);

}  // namespace srv
