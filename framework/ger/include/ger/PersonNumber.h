#pragma once
// CPF and CNPJ: the registration number of a natural or a legal person.
#include <QString>
#include <string_view>

namespace ger {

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

// The number as the screens show it: its characters laid into the mask of
// the person type ("123.456.789-09"), the positions it does not reach shown
// as "_" and what goes beyond the mask left out. A type without a mask shows
// the number as it is.
QString FormatInscricao(const QString& personType, const QString& number);
QString FormatInscricao(std::string_view personType, std::string_view number);

}  // namespace ger
