// WAD files: header, lump data and directory.
#include "tools/wadwriter/wad_writer.h"

#include <cstdio>
#include <stdexcept>

#include "tools/wadwriter/wad_bytes.h"

namespace wad {

using detail::put32;
using detail::putName;

// Throws before touching lumps_, so a rejected name leaves the writer as it was. Duplicate names
// are kept as separate lumps, in call order.
Writer& Writer::add(std::string_view name, Bytes data) {
  if (name.size() > 8)
    throw std::invalid_argument("lump name \"" + std::string(name) + "\" is longer than 8 characters");
  lumps_.push_back({std::string(name), std::move(data)});
  return *this;
}

Writer& Writer::addMap(std::string_view name, const MapDesc& map) {
  // Built before the first add, so a map description that throws leaves no stray marker behind.
  MapLumps m = buildMap(map);
  add(name);
  add("THINGS", std::move(m.things));
  add("LINEDEFS", std::move(m.linedefs));
  add("SIDEDEFS", std::move(m.sidedefs));
  add("VERTEXES", std::move(m.vertexes));
  add("SEGS", std::move(m.segs));
  add("SSECTORS", std::move(m.ssectors));
  add("NODES", std::move(m.nodes));
  add("SECTORS", std::move(m.sectors));
  add("REJECT", std::move(m.reject));
  add("BLOCKMAP", std::move(m.blockmap));
  return *this;
}

Writer& Writer::addGLMap(std::string_view name, const MapDesc& map) {
  MapLumps m = buildMap(map);
  // The prefix counts toward the 8-character limit, so the map name can have at most 5: "MAP01"
  // just fits as "GL_MAP01".
  add("GL_" + std::string(name));
  add("GL_VERT", std::move(m.glVert));
  add("GL_SEGS", std::move(m.glSegs));
  add("GL_SSECT", std::move(m.glSsect));
  add("GL_NODES", std::move(m.glNodes));
  return *this;
}

Bytes Writer::image(bool iwad) const {
  std::size_t dataSize = 0;
  for (const Lump& l : lumps_) dataSize += l.data.size();
  // Offsets and sizes are stored in 32 bits; this cap keeps them within the signed range. Each
  // directory entry takes 16 bytes.
  if (12 + dataSize + 16 * lumps_.size() > 0x7FFFFFFF)
    throw std::invalid_argument("WAD file larger than 2 GB");

  Bytes out;
  out.reserve(12 + dataSize + 16 * lumps_.size());
  const char* magic = iwad ? "IWAD" : "PWAD";
  out.insert(out.end(), magic, magic + 4);
  put32(out, static_cast<std::int64_t>(lumps_.size()));
  // The directory starts right after the data: lumps of 0 and 10 bytes put it at 22, and both have
  // offset 12.
  put32(out, static_cast<std::int64_t>(12 + dataSize));

  std::vector<std::int64_t> offsets;
  for (const Lump& l : lumps_) {
    offsets.push_back(static_cast<std::int64_t>(out.size()));
    out.insert(out.end(), l.data.begin(), l.data.end());
  }
  for (std::size_t i = 0; i < lumps_.size(); ++i) {
    put32(out, offsets[i]);
    put32(out, static_cast<std::int64_t>(lumps_[i].data.size()));
    putName(out, lumps_[i].name, "lump name");
  }
  return out;
}

static void writeFile(const std::string& path, const Bytes& data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + path);
  const bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose comes first in the test so the handle is closed even after a short write; it also
  // flushes, so its failure counts as a write error.
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

// The image is complete before the file is opened, so the size error cannot truncate an existing
// file.
void Writer::save(const std::string& path, bool iwad) const { writeFile(path, image(iwad)); }

void saveLump(const std::string& path, const Bytes& data) { writeFile(path, data); }

}  // namespace wad
