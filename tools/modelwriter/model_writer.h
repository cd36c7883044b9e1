// Writes model files (QMD and MD2) field by field, for test fixtures and
// the kvmodelwrite tool.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace modelwriter {

struct Frame {
  std::string name;  // at most 15 characters are kept
  float scale[3] = {1, 1, 1};
  float translate[3] = {0, 0, 0};
  std::vector<std::array<uint8_t, 3>> positions;
  std::vector<uint16_t> normals;  // QMD packed normal, MD2 normal index; 0 when short
};

struct Triangle {
  int16_t vertices[3];
  int16_t texCoords[3];
};

struct Model {
  int skinWidth = 64, skinHeight = 64;
  std::vector<std::string> skins;
  std::vector<std::array<int16_t, 2>> texCoords;
  std::vector<Frame> frames;
  // One triangle list per level of detail (MD2 writes the first only); the
  // command lists are made from them: one strip of three per triangle.
  std::vector<std::vector<Triangle>> lods;
  int vertexCount() const { return frames.empty() ? 0 : static_cast<int>(frames[0].positions.size()); }
};

// A tetrahedron of four vertices and four triangles in two frames, "stand"
// and "move", 32 units tall, skin "skin"; its faces look outwards.
Model SampleModel();

std::vector<uint8_t> WriteQmd(const Model& m);
std::vector<uint8_t> WriteMd2(const Model& m);

// Byte offsets of the info values in a written QMD (for tests that damage
// a file): the info chunk body starts here.
constexpr size_t QMD_INFO_AT = 12 + 8;

}  // namespace modelwriter
