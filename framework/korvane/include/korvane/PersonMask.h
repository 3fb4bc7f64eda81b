#pragma once
#include <QString>
#include <string_view>

namespace korvane {

// Edit mask of a registration number for a person-type code:
//   'F' (natural person)  -> CPF  "999.999.999-99;0;_"
//   'J' (legal person)    -> CNPJ "99.999.999/9999-99;0;_"
// Case and outer blanks of the code are ignored. Any other code gets the empty
// mask, which leaves the raw number as it is when formatted.
QString PictPess(char personType);
QString PictPess(std::string_view personType);
QString PictPess(const QString& personType);
inline QString PictPess(const char* personType) { return PictPess(std::string_view(personType)); }

inline constexpr const char* kMascaraCpf = "999.999.999-99;0;_";
inline constexpr const char* kMascaraCnpj = "99.999.999/9999-99;0;_";

}  // namespace korvane
