/*
 * Serialises a Model into the bytes of a QMD or MD2 file. Both writers append to an Out, first
 * zeros where the header values belong, then the skins, texture coordinates, frames, triangles and
 * commands, noting the offset at which each block starts. Once the sizes and offsets are known,
 * PutI32 writes them over the zeros. The helpers for frames, triangles and commands serve both
 * formats.
 */
#include "tools/modelwriter/model_writer.h"

#include <cstring>

namespace modelwriter {
namespace {

// A growing byte buffer that stores numbers low byte first, whatever the byte order of the host.
class Out {
 public:
  void I32(int32_t v) {
    // Shifting the unsigned value gives the two's complement bytes of negative numbers: -2 becomes
    // FE FF FF FF.
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
  }
  void I16(int16_t v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF));
  }
  void U8(uint8_t v) { b.push_back(v); }
  void F32(float f) {
    uint32_t v;
    // Copies the bits of the float; a cast would convert its value to an integer.
    memcpy(&v, &f, 4);
    I32(static_cast<int32_t>(v));
  }
  void Text(const std::string& s, size_t n) {
    // Exactly n bytes, the last one always 0: "skin" in 64 is 4 letters and 60 zeros, and a
    // 16-byte name keeps 15 characters.
    for (size_t k = 0; k < n; ++k) b.push_back(k < s.size() && k + 1 < n ? static_cast<uint8_t>(s[k]) : 0);
  }
  void Magic(const char* m) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(m[k]));
  }
  // Overwrites four bytes that must already exist; the buffer does not grow.
  void PutI32(size_t at, int32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
  }
  size_t Size() const { return b.size(); }
  std::vector<uint8_t> b;
};

// Each triangle takes 10 numbers: the count 3, then s, t and the vertex for each corner. A final 0
// ends the list, so the sample's four triangles give 41.
std::vector<int32_t> Commands(const Model& m, const std::vector<Triangle>& tris) {
  std::vector<int32_t> c;
  // The list is all int32, so floats go in as their bit patterns.
  auto f = [](float v) {
    int32_t i;
    memcpy(&i, &v, 4);
    return i;
  };
  for (const Triangle& t : tris) {
    c.push_back(3);
    for (int k = 0; k < 3; ++k) {
      const auto& st = m.texCoords[static_cast<size_t>(t.texCoords[k])];
      // Texel positions become fractions of the skin: 63 of 64 is 0.984375.
      c.push_back(f(static_cast<float>(st[0]) / static_cast<float>(m.skinWidth)));
      c.push_back(f(static_cast<float>(st[1]) / static_cast<float>(m.skinHeight)));
      c.push_back(t.vertices[k]);
    }
  }
  c.push_back(0);
  return c;
}

// A frame is 24 bytes of scale and translation, a 16-byte name, and 5 bytes a vertex for QMD or 4
// for MD2. The frame size in the header comes from the first frame, so every frame must have as
// many positions.
void WriteFrames(Out& o, const Model& m, bool qmd) {
  for (const Frame& fr : m.frames) {
    for (float v : fr.scale) o.F32(v);
    for (float v : fr.translate) o.F32(v);
    o.Text(fr.name, 16);
    for (size_t v = 0; v < fr.positions.size(); ++v) {
      for (uint8_t c : fr.positions[v]) o.U8(c);
      // MD2 keeps only the low byte of the normal, so the sample's 256 is written as 0 there.
      const uint16_t n = v < fr.normals.size() ? fr.normals[v] : 0;
      if (qmd)
        o.I16(static_cast<int16_t>(n));
      else
        o.U8(static_cast<uint8_t>(n));
    }
  }
}

void WriteTriangles(Out& o, const std::vector<Triangle>& tris) {
  for (const Triangle& t : tris) {
    for (int16_t v : t.vertices) o.I16(v);
    for (int16_t v : t.texCoords) o.I16(v);
  }
}

}  // namespace

Model SampleModel() {
  Model m;
  m.skins = {"skin"};
  m.texCoords = {{{0, 0}}, {{63, 0}}, {{0, 63}}, {{63, 63}}};
  Frame stand;
  stand.name = "stand";
  stand.translate[0] = -16;
  stand.translate[1] = -16;
  stand.positions = {{{0, 0, 0}}, {{32, 0, 0}}, {{0, 32, 0}}, {{16, 16, 32}}};
  stand.normals = {0, 128, 256, 0x7F << 9};
  // A copy, so the two frames differ only in the name and the last vertex.
  Frame move = stand;
  move.name = "move";
  move.positions[3] = {{20, 16, 30}};
  m.frames = {stand, move};
  // Wound so that the plane through corners 0, 2, 1 faces outwards.
  m.lods = {{{{0, 1, 2}, {0, 1, 2}}, {{0, 3, 1}, {0, 3, 1}}, {{1, 3, 2}, {1, 3, 2}}, {{2, 3, 0}, {2, 3, 0}}}};
  return m;
}

std::vector<uint8_t> WriteQmd(const Model& m) {
  Out o;
  o.Magic("QMDM");
  o.I32(1);  // version
  o.I32(0);  // flags
  o.I32(1);  // info chunk
  // The chunk's length: 13 values of 4 bytes.
  o.I32(52);
  const size_t info = o.Size();
  for (int k = 0; k < 13; ++k) o.I32(0);
  o.I32(0);  // end of the chunks
  const int nv = m.vertexCount();
  const int frameSize = 40 + 5 * nv;
  const size_t skinsAt = o.Size();
  for (const std::string& s : m.skins) o.Text(s, 64);
  const size_t stAt = o.Size();
  for (const auto& st : m.texCoords) {
    o.I16(st[0]);
    o.I16(st[1]);
  }
  const size_t framesAt = o.Size();
  WriteFrames(o, m, true);
  const size_t lodsAt = o.Size();
  // Reserves 16 bytes for each level of detail, since the offsets of its triangles and commands
  // are not known yet.
  for (size_t l = 0; l < m.lods.size(); ++l)
    for (int k = 0; k < 4; ++k) o.I32(0);
  for (size_t l = 0; l < m.lods.size(); ++l) {
    const size_t trisAt = o.Size();
    WriteTriangles(o, m.lods[l]);
    const size_t cmdsAt = o.Size();
    const std::vector<int32_t> cmds = Commands(m, m.lods[l]);
    for (int32_t c : cmds) o.I32(c);
    // The entry of level l holds triangle count, command count, triangle offset and command
    // offset.
    const size_t entry = lodsAt + 16 * l;
    o.PutI32(entry, static_cast<int32_t>(m.lods[l].size()));
    o.PutI32(entry + 4, static_cast<int32_t>(cmds.size()));
    o.PutI32(entry + 8, static_cast<int32_t>(trisAt));
    o.PutI32(entry + 12, static_cast<int32_t>(cmdsAt));
  }
  const int32_t values[13] = {m.skinWidth,
                              m.skinHeight,
                              frameSize,
                              static_cast<int32_t>(m.skins.size()),
                              nv,
                              static_cast<int32_t>(m.texCoords.size()),
                              static_cast<int32_t>(m.frames.size()),
                              static_cast<int32_t>(m.lods.size()),
                              static_cast<int32_t>(skinsAt),
                              static_cast<int32_t>(stAt),
                              static_cast<int32_t>(framesAt),
                              static_cast<int32_t>(lodsAt),
                              static_cast<int32_t>(o.Size())};
  // The order of values is the file's field order; info is 20 here, the same as QMD_INFO_AT.
  for (int k = 0; k < 13; ++k) o.PutI32(info + 4 * k, values[k]);
  return o.b;
}

std::vector<uint8_t> WriteMd2(const Model& m) {
  Out o;
  o.Magic("IDP2");
  o.I32(8);
  // 15 values after the 8 bytes of magic and version make a header of 68 bytes.
  for (int k = 0; k < 15; ++k) o.I32(0);
  const std::vector<Triangle> none;
  // Without any level of detail the file has no triangles, and its command list is the single 0.
  // none is a named object so that the reference stays valid to the end.
  const std::vector<Triangle>& tris = m.lods.empty() ? none : m.lods[0];
  const size_t skinsAt = o.Size();
  for (const std::string& s : m.skins) o.Text(s, 64);
  const size_t stAt = o.Size();
  for (const auto& st : m.texCoords) {
    o.I16(st[0]);
    o.I16(st[1]);
  }
  const size_t trisAt = o.Size();
  WriteTriangles(o, tris);
  const size_t framesAt = o.Size();
  WriteFrames(o, m, false);
  const size_t cmdsAt = o.Size();
  const std::vector<int32_t> cmds = Commands(m, tris);
  for (int32_t c : cmds) o.I32(c);
  const int32_t values[15] = {m.skinWidth,
                              m.skinHeight,
                              40 + 4 * m.vertexCount(),
                              static_cast<int32_t>(m.skins.size()),
                              m.vertexCount(),
                              static_cast<int32_t>(m.texCoords.size()),
                              static_cast<int32_t>(tris.size()),
                              static_cast<int32_t>(cmds.size()),
                              static_cast<int32_t>(m.frames.size()),
                              static_cast<int32_t>(skinsAt),
                              static_cast<int32_t>(stAt),
                              static_cast<int32_t>(trisAt),
                              static_cast<int32_t>(framesAt),
                              static_cast<int32_t>(cmdsAt),
                              static_cast<int32_t>(o.Size())};
  // The values start right after magic and version, at byte 8.
  for (int k = 0; k < 15; ++k) o.PutI32(8 + 4 * k, values[k]);
  return o.b;
}

}  // namespace modelwriter
