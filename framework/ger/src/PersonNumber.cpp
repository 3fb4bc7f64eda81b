/*
 * Chooses the edit mask for a person type and lays a number into it; the text overloads convert to
 * QString and share one path.
 */
#include "ger/PersonNumber.h"

#include <QStringList>
#include <cctype>

namespace ger {

namespace {
QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

QString PictPess(char personType) {
    // toupper is undefined for negative values, hence the cast.
    switch (std::toupper(static_cast<unsigned char>(personType))) {
    case 'F': return QString::fromLatin1(kMascaraCpf);
    case 'J': return QString::fromLatin1(kMascaraCnpj);
    default: return {};
    }
}

QString PictPess(std::string_view personType) { return PictPess(FromUtf8(personType)); }

QString PictPess(const QString& personType) {
    const QString code = personType.trimmed();
    // Checked before narrowing to char, which could turn U+0146 into 'F' (0x46).
    if (code.size() != 1 || code[0].unicode() > 0x7f) return {};
    return PictPess(static_cast<char>(code[0].unicode()));
}

QString FormatInscricao(const QString& personType, const QString& number) {
    const QString mask = PictPess(personType);
    if (mask.isEmpty()) return number;
    // Both masks are "layout;0;blank": digits only, literals not stored.
    const QStringList parts = mask.split(QLatin1Char(';'));
    const QChar blank = parts.value(2).isEmpty() ? QChar(u' ') : parts[2][0];
    QString text;
    qsizetype at = 0;
    // Each 9 takes the next character, whatever it is, and other mask characters are copied: type
    // F with "1234" gives "123.4__.___-__".
    for (const QChar c : parts[0]) text += c != u'9' ? c : at < number.size() ? number[at++] : blank;
    return text;
}

QString FormatInscricao(std::string_view personType, std::string_view number) {
    return FormatInscricao(FromUtf8(personType), FromUtf8(number));
}

}  // namespace ger
