#pragma once
// Layout constants of data and change packets (see docs/packets.md).
#include <cstdint>
#include <string_view>

namespace db::packet {

inline constexpr std::string_view kDataTag = "RECDATA";
inline constexpr std::string_view kChangeTag = "RECDELTA";
inline constexpr std::uint64_t kVersion = 1;

inline constexpr std::uint32_t kDataItems = 4;    // tag, version, fields, rows
inline constexpr std::uint32_t kChangeItems = 5;  // ... and the change marks
inline constexpr std::uint32_t kFieldItems = 3;   // name, type, size

inline constexpr std::uint64_t kMaxFieldSize = 1u << 24;

}  // namespace db::packet
