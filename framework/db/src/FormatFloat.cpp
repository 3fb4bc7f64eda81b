// Number display formats: '0' a digit always shown, '#' a digit shown when
// significant, '.' the decimal separator, ',' anywhere in the integer part
// turns on thousands grouping, text in quotes and other characters are
// literal. Up to three sections "positive;negative;zero". Separators come from
// the default QLocale. Rounding is half away from zero on the value's 15
// significant digits, so 1.005 shows as 1.01 with two decimals.
#include <cmath>
#include <cstdio>
#include <string>

#include <QLocale>

#include "db/DataSet.h"

namespace db {

namespace {

struct Section {
    QString prefix;
    QString suffix;
    int intZeros = 0;     // integer digits always shown
    int minDecimals = 0;  // '0' after the point
    int maxDecimals = 0;  // '0' and '#' after the point
    bool grouping = false;
    bool hasDigits = false;
};

QStringList SplitSections(const QString& format) {
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            current += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            current += c;
        } else if (c == ';') {
            sections << current;
            current.clear();
        } else {
            current += c;
        }
    }
    sections << current;
    return sections;
}

Section ParseSection(const QString& text) {
    Section s;
    bool afterPoint = false;
    bool seenDigit = false;
    QString literal;
    QChar quote;
    for (QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            else literal += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '0' || c == '#') {
            if (!seenDigit) s.prefix += literal;
            literal.clear();
            seenDigit = true;
            if (afterPoint) {
                ++s.maxDecimals;
                if (c == '0') s.minDecimals = s.maxDecimals;
            } else if (c == '0') {
                ++s.intZeros;
            }
        } else if (c == '.' && !afterPoint) {
            afterPoint = true;
            if (!seenDigit) s.prefix += literal, literal.clear();
        } else if (c == ',' && !afterPoint) {
            s.grouping = true;
        } else {
            literal += c;
        }
    }
    if (seenDigit) s.suffix = literal;
    else s.prefix += literal;
    s.hasDigits = seenDigit || afterPoint;
    return s;
}

// Digits of |value| rounded to `decimals` places, as integer and fraction parts
// (the integer part without leading zeros).
void RoundedDigits(double value, int decimals, std::string& intPart, std::string& fracPart) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    // digits[0] is a spare place for a carry out of the first digit.
    char digits[17] = {'0'};
    digits[1] = buf[0];
    for (int i = 0; i < 14; ++i) digits[2 + i] = buf[2 + i];
    int count = 16;
    int exponent = std::atoi(buf + 17) + 1;  // digits after the spare: 0.ddd * 10^exponent
    const int keep = 1 + exponent + decimals;  // places kept, counting the spare
    if (keep < 1) {
        count = 1;  // rounds to zero
    } else if (keep < count) {
        if (digits[keep] >= '5') {
            int i = keep - 1;
            while (digits[i] == '9') digits[i--] = '0';
            ++digits[i];
        }
        count = keep;
    }
    intPart.clear();
    fracPart.clear();
    for (int i = 0; i <= exponent; ++i) intPart.push_back(i < count ? digits[i] : '0');
    for (int i = 0; i < decimals; ++i) {
        const int at = exponent + 1 + i;
        fracPart.push_back(at >= 0 && at < count ? digits[at] : '0');
    }
    const auto nonZero = intPart.find_first_not_of('0');
    if (nonZero == std::string::npos) intPart.clear();
    else intPart.erase(0, nonZero);
}

QString Apply(const Section& s, double value, bool withMinus) {
    std::string intPart, fracPart;
    RoundedDigits(value, s.maxDecimals, intPart, fracPart);
    while (int(fracPart.size()) > s.minDecimals && fracPart.back() == '0') fracPart.pop_back();
    std::string padded(intPart.size() < std::size_t(s.intZeros) ? std::size_t(s.intZeros) - intPart.size() : 0, '0');
    padded.append(intPart);
    intPart.swap(padded);

    const QLocale locale;
    QString number;
    const QString group = locale.groupSeparator();
    for (std::size_t i = 0; i < intPart.size(); ++i) {
        if (s.grouping && i > 0 && (intPart.size() - i) % 3 == 0) number += group;
        number += QChar(intPart[i]);
    }
    if (!fracPart.empty()) number += locale.decimalPoint() + QString::fromStdString(fracPart);
    return (withMinus ? locale.negativeSign() : QString()) + s.prefix + number + s.suffix;
}

bool RoundsToZero(const Section& s, double value) {
    std::string intPart, fracPart;
    RoundedDigits(value, s.maxDecimals, intPart, fracPart);
    return intPart.empty() && fracPart.find_first_not_of('0') == std::string::npos;
}

}  // namespace

QString FormatFloat(const QString& format, double value) {
    const QLocale locale;
    if (!std::isfinite(value) || format.isEmpty()) {
        QLocale plain = locale;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        return plain.toString(value, 'g', 15);
    }
    const QStringList texts = SplitSections(format);
    const Section positive = ParseSection(texts[0]);
    if (RoundsToZero(positive, value)) {
        if (texts.size() > 2 && !texts[2].isEmpty()) return Apply(ParseSection(texts[2]), 0, false);
        return Apply(positive, 0, false);
    }
    if (value < 0) {
        if (texts.size() > 1 && !texts[1].isEmpty()) return Apply(ParseSection(texts[1]), value, false);
        return Apply(positive, value, true);
    }
    return Apply(positive, value, false);
}

}  // namespace db
