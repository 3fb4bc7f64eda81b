#pragma once
// Whether a text inside a packet being decoded is well-formed UTF-8. Rows
// mix texts of every length and of ASCII or accented letters at random, so
// the work is laid out by the text's length alone, in windows of 32 bytes
// read whole from the packet: what the bytes hold never decides a branch,
// and a branch on the length follows the one on the text's header.
#include <cstdint>
#include <string_view>

#include "rtl/Utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace db {

// The exact check, for what the windows leave: characters of three or four
// bytes, C0/C1, texts too near the packet's end to read a window.
[[gnu::noinline]] inline bool PacketTextIsUtf8Slowly(const char* s, std::uint32_t n) {
    return rtl::IsValidUtf8(std::string_view(s, n));
}

#if defined(__SSE2__)
namespace packettext {

// Of 32 bytes, one bit each: high bit set, continuation (80-BF), lead of a
// two-byte character (C2-DF).
struct Window {
    std::uint64_t high, cont, lead;
};

[[gnu::always_inline]] inline void Half(const unsigned char* p, unsigned& high, unsigned& cont, unsigned& lead) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    high = unsigned(_mm_movemask_epi8(v));
    cont = unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_set1_epi8(-64), v)));
    // C2-DF moved to 0-29: no other byte lands there.
    const __m128i moved = _mm_add_epi8(v, _mm_set1_epi8(62));
    lead = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(moved, _mm_set1_epi8(29)), moved)));
}

[[gnu::always_inline]] inline Window Read(const unsigned char* p) {
    unsigned h0, c0, l0, h1, c1, l1;
    Half(p, h0, c0, l0);
    Half(p + 16, h1, c1, l1);
    return {h0 | std::uint64_t(h1) << 16, c0 | std::uint64_t(c1) << 16, l0 | std::uint64_t(l1) << 16};
}

[[gnu::always_inline]] inline std::uint64_t High(const unsigned char* p) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    return unsigned(_mm_movemask_epi8(a)) | std::uint64_t(unsigned(_mm_movemask_epi8(b))) << 16;
}

}  // namespace packettext
#endif

// `readable` is the packet's end: a window may read past the text, never
// past it.
[[gnu::always_inline]] inline bool PacketTextIsUtf8(const char* s, std::uint32_t n, const char* readable) {
#if defined(__SSE2__)
    using packettext::Window;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    const std::uint64_t span = n <= 32 ? 32 : (std::uint64_t(n) + 31) / 32 * 32;
    if (std::uint64_t(readable - s) < span) return PacketTextIsUtf8Slowly(s, n);
    if (n <= 32) {
        const std::uint64_t in = (std::uint64_t(1) << n) - 1;
        if ((packettext::High(p) & in) == 0) return true;  // codes and plain names
        const Window w = packettext::Read(p);
        if ((w.high & ~(w.cont | w.lead) & in) != 0) return PacketTextIsUtf8Slowly(s, n);
        // Each continuation right after a lead, and no lead last: a lead's
        // bit moved on lands on its continuation, or past the text.
        return ((w.cont & in) ^ ((w.lead & in) << 1)) == 0;
    }
    std::uint64_t other = 0, bad = 0, carry = 0;
    std::uint32_t left = n;
    for (; left > 32; left -= 32, p += 32) {
        const Window w = packettext::Read(p);
        other |= w.high & ~(w.cont | w.lead);
        bad |= w.cont ^ (((w.lead << 1) | carry) & 0xFFFFFFFFu);
        carry = w.lead >> 31;
    }
    const std::uint64_t in = (std::uint64_t(1) << left) - 1;
    const Window w = packettext::Read(p);
    other |= w.high & ~(w.cont | w.lead) & in;
    bad |= (w.cont & in) ^ (((w.lead & in) << 1) | carry);
    if (other != 0) return PacketTextIsUtf8Slowly(s, n);
    return bad == 0;
#else
    (void)readable;
    return PacketTextIsUtf8Slowly(s, n);
#endif
}

}  // namespace db
