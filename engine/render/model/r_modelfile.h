// Model files in memory, and the reader of the two model formats: MD2 and
// the engine's own QMD. The reader works on the file's bytes and checks
// every count, offset and index against them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int MODEL_MAX_LODS = 4;
constexpr int MD2_NORMALS = 162;  // entries of the format's normal table

struct ModelInfo {
  int32_t skinWidth, skinHeight;
  int32_t frameSize;  // bytes per frame record
  int32_t numSkins, numVertices, numTexCoords, numFrames, numLODs;
  int32_t offsetSkins, offsetTexCoords, offsetFrames, offsetLODs, offsetEnd;
};

struct ModelSkin {
  char path[256];  // the skin name from the file, then the resolved path
  int32_t id;      // skin registry index, -1 none
};

struct ModelVertex {
  float xyz[3];
  float norm[3];
};

struct ModelFrame {
  char name[16];
  ModelVertex* vertices;  // numVertices
};

struct ModelTriangle {
  int16_t vertexIndices[3];
  int16_t textureIndices[3];
};

struct ModelLodInfo {
  int32_t numTriangles, numGlCommands, offsetTriangles, offsetGlCommands;
};

struct ModelLod {
  ModelTriangle* triangles;
  int32_t* glCommands;  // the MD2 command list form: n, then |n| x {s, t, vertex}
};

struct ModelFile {
  int32_t loaded;
  char fileName[256];
  int32_t magic, version, flags;
  ModelInfo info;
  ModelSkin* skins;
  int16_t* texCoords;  // numTexCoords pairs s, t
  ModelFrame* frames;
  ModelLodInfo lodInfo[MODEL_MAX_LODS];
  ModelLod lods[MODEL_MAX_LODS];
  uint8_t* vertexUsage;  // per vertex: bit i set when level i uses it
};

// File magics as little-endian words.
constexpr int32_t MD2_MAGIC = 0x32504449;  // "IDP2"
constexpr int32_t QMD_MAGIC = 0x4D444D51;  // "QMDM"

// Reads a whole model file into mf (zeroed first; loaded and fileName are
// left to the caller). Vertex z is multiplied by aspect. False, with the
// reason in error and nothing kept, for a file of another magic or a
// damaged one.
bool R_ReadModel(const uint8_t* data, size_t size, float aspect, ModelFile* mf, std::string* error);
// Frees the arrays of a model file read by R_ReadModel.
void R_FreeModelData(ModelFile* mf);
// Recomputes every vertex normal from the level-0 triangles: the mean of the
// normals of the triangles that use it; unused vertices keep theirs.
void R_ModelRenormal(ModelFile* mf);
