/*
 * Chooses an edit mask from a one-letter code; the text overloads reduce their input to a single
 * character and end in the char overload.
 */
#include "korvane/PersonMask.h"

#include <cctype>

namespace korvane {

QString PictPess(char personType) {
    switch (std::toupper(static_cast<unsigned char>(personType))) {
    case 'F': return QString::fromLatin1(kMascaraCpf);
    case 'J': return QString::fromLatin1(kMascaraCnpj);
    default: return {};
    }
}

QString PictPess(std::string_view personType) {
    return PictPess(QString::fromUtf8(personType.data(), static_cast<qsizetype>(personType.size())));
}

QString PictPess(const QString& personType) {
    const QString code = personType.trimmed();
    // The range test must precede the narrowing: U+0146 cut to one byte would read as 'F'.
    if (code.size() != 1 || code[0].unicode() > 0x7f) return {};
    return PictPess(static_cast<char>(code[0].unicode()));
}

}  // namespace korvane
