// A renderer library stand-in that records what the engine asks of it:
// textures made (the new texture is left bound, as the library does),
// binds, texture parameters, colours and the vertices of each primitive.
#pragma once

#include <cstdint>
#include <array>
#include <map>
#include <vector>

struct FakeTexture {
  int format = 0, width = 0, height = 0, mipmap = 0;
  std::vector<uint8_t> data;
  std::map<int, int> params;
};

struct FakePrimitive {
  int mode;
  unsigned texture;          // bound when it began
  uint8_t color[4];          // the colour when it began
  std::vector<float> xy, st; // two floats a vertex
  std::vector<float> xyz;    // three floats a vertex given in 3D
  std::vector<uint8_t> rgba; // the colour of each 3D vertex
};

struct FakeQgl {
  unsigned bound = 0;
  unsigned nextName = 1;
  int binds = 0;  // library bind calls
  std::map<unsigned, FakeTexture> textures;
  std::vector<FakePrimitive> primitives;
  uint8_t color[4] = {255, 255, 255, 255};
  int maxTextureSize = 256;
  // QG_Func calls in order: {function, param1, param2}.
  std::vector<std::array<int, 3>> funcs;
  // Capabilities switched off and on, in order (negative: disabled).
  std::vector<int> switches;
};

extern FakeQgl fakeQgl;
// Installs the stand-in as the engine's library table, starting empty.
void InstallFakeQgl();
