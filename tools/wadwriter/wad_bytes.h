// Little-endian field writers shared by the WAD writer's files.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tools/wadwriter/wad_writer.h"

namespace wad::detail {

inline void put8(Bytes& out, unsigned v) { out.push_back(static_cast<std::uint8_t>(v)); }

inline void put16(Bytes& out, int v) {
  const auto u = static_cast<std::uint16_t>(v);
  out.push_back(static_cast<std::uint8_t>(u & 0xFF));
  out.push_back(static_cast<std::uint8_t>(u >> 8));
}

inline void put32(Bytes& out, std::int64_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF));
}

// An 8-byte name field: the characters as given, NUL-padded, not terminated
// when 8 long.
inline void putName(Bytes& out, std::string_view name, const char* what) {
  if (name.size() > 8)
    throw std::invalid_argument(std::string(what) + " \"" + std::string(name) +
                                "\" is longer than 8 characters");
  for (std::size_t i = 0; i < 8; ++i) out.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
}

}  // namespace wad::detail
