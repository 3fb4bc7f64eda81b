#pragma once
// MessagePack with every header in its smallest form, written into a sink of
// bytes. The wire's messages and the data packets both write through it, so
// one value has one encoding everywhere.
//
// A sink has
//   char* Extend(std::size_t n)      room for n more bytes, already counted,
//                                    to be filled at once; n <= kMaxExtend;
//   void Append(std::string_view b)  bytes of any length.
// Short texts, the values most cells hold, go through one Extend: one size
// check for header and bytes together.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>

namespace rtl {

// Hidden: called per value, it is inlined or called directly within each
// library, never through a symbol table.
template <class Sink>
class [[gnu::visibility("hidden")]] MessagePackWriter {
public:
    // The most a single Extend asks for: a fixstr's header and 31 bytes.
    static constexpr std::size_t kMaxExtend = 32;

    explicit MessagePackWriter(Sink& out) : out_(out) {}

    void Nil() { *out_.Extend(1) = '\xc0'; }
    void Boolean(bool v) { *out_.Extend(1) = v ? '\xc3' : '\xc2'; }
    // Non-negative values take the unsigned forms, as other encoders write them.
    void Integer(std::int64_t v) {
        if (v >= 0) return Unsigned(static_cast<std::uint64_t>(v));
        if (v >= -32) return void(*out_.Extend(1) = static_cast<char>(v));
        if (v >= std::numeric_limits<std::int8_t>::min()) return Tagged<1>(0xd0, static_cast<std::uint8_t>(v));
        if (v >= std::numeric_limits<std::int16_t>::min()) return Tagged<2>(0xd1, static_cast<std::uint16_t>(v));
        if (v >= std::numeric_limits<std::int32_t>::min()) return Tagged<4>(0xd2, static_cast<std::uint32_t>(v));
        Tagged<8>(0xd3, static_cast<std::uint64_t>(v));
    }
    void Unsigned(std::uint64_t v) {
        if (v < 0x80) return void(*out_.Extend(1) = static_cast<char>(v));
        if (v <= 0xff) return Tagged<1>(0xcc, v);
        if (v <= 0xffff) return Tagged<2>(0xcd, v);
        if (v <= 0xffffffff) return Tagged<4>(0xce, v);
        Tagged<8>(0xcf, v);
    }
    void Float(double v) { Tagged<8>(0xcb, std::bit_cast<std::uint64_t>(v)); }
    void ArrayHeader(std::size_t n) {
        if (n < 16) return void(*out_.Extend(1) = static_cast<char>(0x90 | n));
        if (n <= 0xffff) return Tagged<2>(0xdc, n);
        Tagged<4>(0xdd, n);
    }
    // Always the 32-bit form, whatever `n`: a count that is filled in later.
    void Array32Header(std::uint32_t n) { Tagged<4>(0xdd, n); }
    [[gnu::always_inline]] void Text(std::string_view t) {
        const std::size_t n = t.size();
        if (n < 32) {
            char* at = out_.Extend(1 + n);
            at[0] = static_cast<char>(0xa0 | n);
            if (n) std::memcpy(at + 1, t.data(), n);
            return;
        }
        if (n <= 0xff) Tagged<1>(0xd9, n);
        else if (n <= 0xffff) Tagged<2>(0xda, n);
        else Tagged<4>(0xdb, n);
        out_.Append(t);
    }
    // The header alone: the bytes may follow later, or elsewhere.
    void BinaryHeader(std::size_t n) {
        if (n <= 0xff) Tagged<1>(0xc4, n);
        else if (n <= 0xffff) Tagged<2>(0xc5, n);
        else Tagged<4>(0xc6, n);
    }
    void Binary(std::string_view bytes) {
        BinaryHeader(bytes.size());
        out_.Append(bytes);
    }
    // fixext 8: a type and eight bytes, big-endian.
    void Extension8(std::int8_t type, std::uint64_t bits) {
        char* at = out_.Extend(10);
        at[0] = '\xd7';
        at[1] = static_cast<char>(type);
        BigEndian<8>(at + 2, bits);
    }

private:
    // `tag`, then the low `Size` bytes of `v`, big-endian.
    template <int Size>
    [[gnu::always_inline]] void Tagged(unsigned tag, std::uint64_t v) {
        char* at = out_.Extend(Size + 1);
        at[0] = static_cast<char>(tag);
        BigEndian<Size>(at + 1, v);
    }
    // One swap and one store: a loop of byte stores is not merged by every compiler.
    template <int Size>
    [[gnu::always_inline]] static void BigEndian(char* at, std::uint64_t v) {
        static_assert(Size == 1 || Size == 2 || Size == 4 || Size == 8);
        if constexpr (Size == 1) {
            at[0] = static_cast<char>(v);
        } else {
            using Word = std::conditional_t<Size == 2, std::uint16_t, std::conditional_t<Size == 4, std::uint32_t, std::uint64_t>>;
            auto w = static_cast<Word>(v);
            if constexpr (std::endian::native == std::endian::little) {
                if constexpr (Size == 2) w = __builtin_bswap16(w);
                else if constexpr (Size == 4) w = __builtin_bswap32(w);
                else w = __builtin_bswap64(w);
            }
            std::memcpy(at, &w, Size);
        }
    }

    Sink& out_;
};

}  // namespace rtl
