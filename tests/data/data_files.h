// Small readers for the data files under test: WAD directories, patches,
// the real IWADs' texture and flat names.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace datatest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot open " + path);
  Bytes b(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
  if (!in) throw std::runtime_error("cannot read " + path);
  return b;
}

inline std::string readText(const std::string& path) {
  const Bytes b = readFile(path);
  return std::string(b.begin(), b.end());
}

inline int u8(const Bytes& b, std::size_t at) { return b.at(at); }
inline int u16(const Bytes& b, std::size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
inline int s16(const Bytes& b, std::size_t at) { return static_cast<std::int16_t>(u16(b, at)); }
inline std::int32_t s32(const Bytes& b, std::size_t at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(u16(b, at)) |
                                   (static_cast<std::uint32_t>(u16(b, at + 2)) << 16));
}
// A NUL-padded name of up to n bytes.
inline std::string name(const Bytes& b, std::size_t at, std::size_t n) {
  std::string s(reinterpret_cast<const char*>(&b.at(at)), n);
  return s.substr(0, s.find('\0'));
}

struct Lump {
  std::string name;  // as stored, up to 8 characters
  Bytes data;
};

struct Wad {
  std::string magic;
  std::vector<Lump> lumps;

  const Lump* find(const std::string& n) const {
    for (auto it = lumps.rbegin(); it != lumps.rend(); ++it)
      if (it->name == n) return &*it;
    return nullptr;
  }
  int index(const std::string& n) const {
    for (int i = static_cast<int>(lumps.size()) - 1; i >= 0; --i)
      if (lumps[i].name == n) return i;
    return -1;
  }
};

// Reads a WAD file; throws when its header or directory points outside it.
inline Wad readWad(const std::string& path) {
  const Bytes b = readFile(path);
  if (b.size() < 12) throw std::runtime_error(path + ": shorter than a header");
  Wad w;
  w.magic.assign(b.begin(), b.begin() + 4);
  const std::int32_t count = s32(b, 4), dir = s32(b, 8);
  if (count < 0 || dir < 12 || static_cast<std::size_t>(dir) + 16u * count > b.size())
    throw std::runtime_error(path + ": directory outside the file");
  for (std::int32_t i = 0; i < count; ++i) {
    const std::size_t e = static_cast<std::size_t>(dir) + 16u * i;
    const std::int32_t pos = s32(b, e), size = s32(b, e + 4);
    if (pos < 0 || size < 0 || static_cast<std::size_t>(pos) + size > b.size())
      throw std::runtime_error(path + ": lump outside the file");
    w.lumps.push_back({name(b, e + 8, 8), Bytes(b.begin() + pos, b.begin() + pos + size)});
  }
  return w;
}

// A patch decoded into palette indexes, -1 where nothing is drawn.
struct Patch {
  int width = 0, height = 0, left = 0, top = 0;
  std::vector<int> pixels;
  int at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Decodes a patch; nullopt when it is not a well-formed one (columns or
// posts outside the lump or the picture, overlapping posts).
inline std::optional<Patch> decodePatch(const Bytes& b) {
  if (b.size() < 8) return std::nullopt;
  Patch p;
  p.width = s16(b, 0);
  p.height = s16(b, 2);
  p.left = s16(b, 4);
  p.top = s16(b, 6);
  if (p.width <= 0 || p.height <= 0 || p.height > 255 || b.size() < 8 + 4u * p.width) return std::nullopt;
  p.pixels.assign(static_cast<std::size_t>(p.width) * p.height, -1);
  for (int x = 0; x < p.width; ++x) {
    std::size_t at = static_cast<std::size_t>(s32(b, 8 + 4u * x));
    int lastEnd = 0;
    for (;;) {
      if (at >= b.size()) return std::nullopt;
      const int top = b[at];
      if (top == 255) break;
      if (at + 3 >= b.size()) return std::nullopt;
      const int length = b[at + 1];
      if (top < lastEnd || top + length > p.height || at + 4 + length > b.size()) return std::nullopt;
      for (int k = 0; k < length; ++k) p.pixels[static_cast<std::size_t>(top + k) * p.width + x] = b[at + 3 + k];
      lastEnd = top + length;
      at += 4 + length;
    }
  }
  return p;
}

// What a real IWAD holds: its lump names in directory order, its texture
// names in TEXTURE1 then TEXTURE2 order, its palette.
struct IwadNames {
  std::string file;
  std::vector<std::string> lumps;     // upper case
  std::vector<std::string> textures;  // upper case, texture number order
  Bytes playpal;

  int lumpIndex(const std::string& n) const {
    for (int i = static_cast<int>(lumps.size()) - 1; i >= 0; --i)
      if (lumps[i] == n) return i;
    return -1;
  }
  int textureIndex(const std::string& n) const {
    for (std::size_t i = 0; i < textures.size(); ++i)
      if (textures[i] == n) return static_cast<int>(i);
    return -1;
  }
  std::set<std::string> flats;  // lumps between F_START and F_END (FF_ forms too)
  bool hasFlat(const std::string& n) const { return flats.count(n) != 0; }
};

inline std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

inline IwadNames readIwadNames(const std::string& path) {
  const Wad w = readWad(path);
  IwadNames out;
  out.file = path;
  bool inFlats = false;
  for (const Lump& l : w.lumps) {
    const std::string n = upper(l.name);
    out.lumps.push_back(n);
    if (n == "F_START" || n == "FF_START") inFlats = true;
    else if (n == "F_END" || n == "FF_END") inFlats = false;
    else if (inFlats) out.flats.insert(n);
  }
  for (const char* list : {"TEXTURE1", "TEXTURE2"}) {
    const Lump* l = w.find(list);
    if (!l) continue;
    const std::int32_t count = s32(l->data, 0);
    for (std::int32_t i = 0; i < count; ++i)
      out.textures.push_back(upper(name(l->data, static_cast<std::size_t>(s32(l->data, 4 + 4 * i)), 8)));
  }
  if (const Lump* pal = w.find("PLAYPAL")) out.playpal = pal->data;
  return out;
}

}  // namespace datatest
