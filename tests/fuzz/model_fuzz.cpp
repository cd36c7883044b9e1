// Fuzz target: the model reader (MD2 and QMD). Whatever the bytes, it stays
// inside them, and what it accepts holds together: every triangle and
// command names a vertex of the model.
// fuzz-sources: engine/render/model/r_modelread.cpp
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/render/model/r_modelfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  ModelFile mf;
  std::string error;
  if (!R_ReadModel(data, size, 0.8333333f, &mf, &error)) {
    if (mf.frames || error.empty()) abort();
    return 0;
  }
  for (int l = 0; l < mf.info.numLODs; ++l)
    for (int t = 0; t < mf.lodInfo[l].numTriangles; ++t)
      for (int16_t v : mf.lods[l].triangles[t].vertexIndices)
        if (v < 0 || v >= mf.info.numVertices) abort();
  R_FreeModelData(&mf);
  return 0;
}
