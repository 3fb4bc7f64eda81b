#pragma once

namespace support {

// Built with sanitizers (REC_SANITIZE): their shadow memory and their own
// core-dump setting stand in the way of tests that measure either.
#ifdef REC_SANITIZED
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace support
