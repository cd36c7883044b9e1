// The default key map as a QKM file.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace datagen {

struct KeyMaps {
  std::array<std::uint8_t, 256> plain{};  // keyboard scan code -> key code
  std::array<std::uint8_t, 256> shift{};  // key code -> key code with Shift
  std::array<std::uint8_t, 256> alt{};    // key code -> key code with Alt
};

// The engine's built-in maps.
KeyMaps defaultKeyMaps();

// The text that `dumpkeymap` writes for the maps, which `keymap` reads back.
std::string qkmText(const KeyMaps& maps);

}  // namespace datagen
