/*
 * Builds and checks CPF and CNPJ numbers, both of which end in two mod-11 check digits. The makers
 * draw a random base and append the check digits one at a time, because the second is computed
 * over the base plus the first. The validators recompute both digits with the same weight tables.
 */
#include "Documents.h"

#include "Random.h"

namespace seed {
namespace {

// Mod-11 check digit over `digits` with the given weights.
char CheckDigit(const std::string& digits, const int* weights, std::size_t count) {
    int sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += (digits[i] - '0') * weights[i];
    // A remainder of 0 or 1 gives digit 0, so the result stays a single digit. For base 123456789
    // the CPF sums are 210 (rest 1, digit 0) and then 255 (rest 2, digit 9), which gives
    // 12345678909.
    const int rest = sum % 11;
    return static_cast<char>('0' + (rest < 2 ? 0 : 11 - rest));
}

bool AllDigits(const std::string& text, std::size_t size) {
    if (text.size() != size) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

bool AllSame(const std::string& text) { return text.find_first_not_of(text[0]) == std::string::npos; }

constexpr int kCpfWeights1[] = {10, 9, 8, 7, 6, 5, 4, 3, 2};
constexpr int kCpfWeights2[] = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
constexpr int kCnpjWeights1[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
constexpr int kCnpjWeights2[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};

std::string RandomDigits(Random& random, std::size_t count) {
    std::string digits;
    // The count must be above zero: AllSame holds for an empty string, so the loop would not end.
    do {
        digits.clear();
        for (std::size_t i = 0; i < count; ++i) digits += static_cast<char>('0' + random.Between(0, 9));
    } while (AllSame(digits));  // 111.111.111-11 and the like are not issued
    return digits;
}

}  // namespace

std::string MakeCpf(Random& random) {
    std::string digits = RandomDigits(random, 9);
    digits += CheckDigit(digits, kCpfWeights1, 9);
    digits += CheckDigit(digits, kCpfWeights2, 10);
    return digits;
}

std::string MakeCnpj(Random& random) {
    std::string digits = RandomDigits(random, 8) + "0001";
    digits += CheckDigit(digits, kCnpjWeights1, 12);
    digits += CheckDigit(digits, kCnpjWeights2, 13);
    return digits;
}

bool IsValidCpf(const std::string& d) {
    // AllDigits goes first because it fixes the length that the indexing after it relies on.
    return AllDigits(d, 11) && !AllSame(d) && d[9] == CheckDigit(d, kCpfWeights1, 9) &&
           d[10] == CheckDigit(d, kCpfWeights2, 10);
}

bool IsValidCnpj(const std::string& d) {
    return AllDigits(d, 14) && !AllSame(d) && d[12] == CheckDigit(d, kCnpjWeights1, 12) &&
           d[13] == CheckDigit(d, kCnpjWeights2, 13);
}

}  // namespace seed
