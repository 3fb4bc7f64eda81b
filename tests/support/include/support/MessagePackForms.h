#pragma once
// MessagePack headers at each boundary between forms, as other encoders
// write them: one table for the writer and for the wire's encoder above it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace support {

struct IntegerForm {
    std::int64_t value;
    const char* header;  // hex
};
inline constexpr IntegerForm kIntegerForms[] = {
    {0, "00"}, {127, "7f"}, {128, "cc80"}, {255, "ccff"}, {256, "cd0100"}, {65535, "cdffff"},
    {65536, "ce00010000"}, {4294967295, "ceffffffff"}, {4294967296, "cf0000000100000000"},
    {INT64_MAX, "cf7fffffffffffffff"},
    {-1, "ff"}, {-32, "e0"}, {-33, "d0df"}, {-128, "d080"}, {-129, "d1ff7f"}, {-32768, "d18000"},
    {-32769, "d2ffff7fff"}, {INT32_MIN, "d280000000"}, {std::int64_t{INT32_MIN} - 1, "d3ffffffff7fffffff"},
    {INT64_MIN, "d38000000000000000"},
};

// A text or binary of `length` bytes, an array of `length` elements.
struct LengthForm {
    std::size_t length;
    const char* header;  // hex
};
inline constexpr LengthForm kTextForms[] = {
    {0, "a0"}, {31, "bf"}, {32, "d920"}, {255, "d9ff"}, {256, "da0100"}, {65535, "daffff"}, {65536, "db00010000"},
};
inline constexpr LengthForm kArrayForms[] = {
    {0, "90"}, {15, "9f"}, {16, "dc0010"}, {65535, "dcffff"}, {65536, "dd00010000"},
};
inline constexpr LengthForm kBinaryForms[] = {
    {0, "c400"}, {255, "c4ff"}, {256, "c50100"}, {65535, "c5ffff"}, {65536, "c600010000"},
};

// Bytes as lower-case hex, two digits a byte.
inline std::string Hex(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

}  // namespace support
