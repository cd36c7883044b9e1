// The model readers: MD2 (68-byte header, texture coordinates, triangles,
// frames, GL commands, skin names) and QMD (header, chunks, info, skins,
// texture coordinates, frames, levels of detail).
#include "engine/render/model/r_modelfile.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace {

// Reads MD2 and QMD files from memory into the arrays of a ModelFile. R_ReadModel chooses the
// parser by the magic; each parser fills ModelInfo, has CheckInfo compare it with the file size,
// and then lets the Read functions allocate and copy. That order matters because Reader's value
// accessors do no bounds checks. A failure travels up as false with a reason, and R_ReadModel then
// releases whatever was allocated so far. MD2 normals are computed from the triangles at the end,
// while QMD normals are unpacked from the file.
constexpr size_t SKIN_NAME = 64;
// Three floats, three floats and 16 characters: 12 + 12 + 16 bytes.
constexpr size_t FRAME_HEAD = 40;  // scale, translation, name

// A little-endian view of the file's bytes, which it does not own. The caller must establish with
// Fits, or a size test, that a position is valid before reading there.
class Reader {
 public:
  Reader(const uint8_t* d, size_t n) : data_(d), size_(n) {}
  size_t size() const { return size_; }
  // True when count records of elem bytes at offset lie in the file.
  bool Fits(int64_t offset, int64_t count, int64_t elem) const {
    if (offset < 0 || count < 0 || elem < 0) return false;
    // Negative values are gone by now, and the operands come from 32-bit fields or positions in
    // the file, so the 64-bit sum can't wrap. Ten records of 12 bytes at 100 need a size of at
    // least 220.
    return static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) * static_cast<uint64_t>(elem) <= size_;
  }
  int32_t I32(size_t at) const {
    // The top byte is made unsigned before the shift, as a value of 0x80 or more would not fit a
    // signed int.
    uint32_t v = data_[at] | data_[at + 1] << 8 | data_[at + 2] << 16 | static_cast<uint32_t>(data_[at + 3]) << 24;
    return static_cast<int32_t>(v);
  }
  int16_t I16(size_t at) const { return static_cast<int16_t>(data_[at] | data_[at + 1] << 8); }
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(data_[at] | data_[at + 1] << 8); }
  uint8_t U8(size_t at) const { return data_[at]; }
  float F32(size_t at) const {
    uint32_t v = static_cast<uint32_t>(I32(at));
    float f;
    memcpy(&f, &v, 4);
    return f;
  }
  // Stops at a zero byte, after n bytes or when out is full, and terminates the text in each case.
  // A 16-byte name without a zero keeps 15 characters in a 16-byte buffer. room must be at least
  // 1.
  void Text(size_t at, size_t n, char* out, size_t room) const {
    size_t k = 0;
    for (; k < n && k + 1 < room && data_[at + k]; ++k) out[k] = static_cast<char>(data_[at + k]);
    out[k] = 0;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

// The memory is zeroed, so after a failure halfway the pointers not yet filled are null and
// R_FreeModelData can pass them to free. A count of 0 asks for one element.
template <typename T>
T* Alloc(int64_t count) {
  return static_cast<T*>(calloc(static_cast<size_t>(count > 0 ? count : 1), sizeof(T)));
}

// Returns false so that callers can report and leave in one statement; error may be null.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

void ReadSkins(const Reader& r, ModelFile* mf) {
  mf->skins = Alloc<ModelSkin>(mf->info.numSkins);
  for (int i = 0; i < mf->info.numSkins; ++i) {
    r.Text(static_cast<size_t>(mf->info.offsetSkins) + i * SKIN_NAME, SKIN_NAME, mf->skins[i].path,
           sizeof(mf->skins[i].path));
    // Zero would be a valid registry index, so "none" has to be stored explicitly.
    mf->skins[i].id = -1;
  }
}

void ReadTexCoords(const Reader& r, ModelFile* mf) {
  // Each coordinate is a pair of 16-bit values, matching the 4 bytes per record tested in
  // CheckInfo.
  mf->texCoords = Alloc<int16_t>(int64_t(mf->info.numTexCoords) * 2);
  for (int i = 0; i < mf->info.numTexCoords * 2; ++i)
    mf->texCoords[i] = r.I16(static_cast<size_t>(mf->info.offsetTexCoords) + 2 * i);
}

// The frames; the vertex records are 4 bytes (MD2: x, y, z, normal index)
// or 5 (QMD: x, y, z, packed normal).
bool ReadFrames(const Reader& r, ModelFile* mf, bool qmd, float aspect, std::string* error) {
  const ModelInfo& in = mf->info;
  mf->frames = Alloc<ModelFrame>(in.numFrames);
  const size_t vsize = qmd ? 5 : 4;
  for (int f = 0; f < in.numFrames; ++f) {
    // Steps by the file's own frame size, which may exceed what the vertices need; the surplus is
    // skipped.
    const size_t at = static_cast<size_t>(in.offsetFrames) + static_cast<size_t>(f) * in.frameSize;
    ModelFrame& fr = mf->frames[f];
    float scale[3], move[3];
    for (int k = 0; k < 3; ++k) {
      scale[k] = r.F32(at + 4 * k);
      move[k] = r.F32(at + 12 + 4 * k);
    }
    r.Text(at + 24, 16, fr.name, sizeof(fr.name));
    fr.vertices = Alloc<ModelVertex>(in.numVertices);
    for (int v = 0; v < in.numVertices; ++v) {
      const size_t p = at + FRAME_HEAD + v * vsize;
      ModelVertex& mv = fr.vertices[v];
      // Expands a byte to a coordinate: scale 0.5, translation -20 and byte 100 give 30.
      for (int k = 0; k < 3; ++k) mv.xyz[k] = scale[k] * r.U8(p + k) + move[k];
      // Applied after the translation, so the whole height is stretched about zero and not just
      // the vertex's distance from the frame's origin.
      mv.xyz[2] *= aspect;
      if (qmd) {
        const uint16_t n = r.U16(p + 3);
        // The low nine bits are the yaw in 512 steps per turn: 128 is a quarter turn.
        const double yaw = (n & 0x1FF) * std::numbers::pi / 256;
        // The upper seven bits are the pitch, with 0 straight down and 127 straight up.
        const double pitch = (((n >> 9) & 0x7F) / 127.0 - 0.5) * std::numbers::pi;
        mv.norm[0] = static_cast<float>(cos(yaw) * cos(pitch));
        mv.norm[1] = static_cast<float>(sin(yaw) * cos(pitch));
        mv.norm[2] = static_cast<float>(sin(pitch));
      } else if (r.U8(p + 3) >= MD2_NORMALS) {
        // The index is checked but not stored, as R_ModelRenormal supplies the normals of MD2
        // models.
        return Fail(error, "frame " + std::to_string(f) + " vertex " + std::to_string(v) + " has normal " +
                               std::to_string(r.U8(p + 3)) + " of " + std::to_string(MD2_NORMALS));
      }
    }
  }
  return true;
}

// One level's triangles and commands, every index checked.
bool ReadLod(const Reader& r, ModelFile* mf, int level, std::string* error) {
  const ModelLodInfo& li = mf->lodInfo[level];
  const std::string where = "level " + std::to_string(level) + ": ";
  // A triangle record is three 16-bit vertex indices followed by three 16-bit coordinate indices,
  // 12 bytes in all.
  if (!r.Fits(li.offsetTriangles, li.numTriangles, 12)) return Fail(error, where + "triangles outside the file");
  if (!r.Fits(li.offsetGlCommands, li.numGlCommands, 4)) return Fail(error, where + "commands outside the file");
  ModelLod& lod = mf->lods[level];
  lod.triangles = Alloc<ModelTriangle>(li.numTriangles);
  for (int t = 0; t < li.numTriangles; ++t) {
    const size_t at = static_cast<size_t>(li.offsetTriangles) + 12 * static_cast<size_t>(t);
    for (int k = 0; k < 3; ++k) {
      const int16_t v = r.I16(at + 2 * k), s = r.I16(at + 6 + 2 * k);
      // MarkVertexUse and R_ModelRenormal index their arrays with these values without testing
      // them again.
      if (v < 0 || v >= mf->info.numVertices || s < 0 || s >= mf->info.numTexCoords)
        return Fail(error, where + "triangle " + std::to_string(t) + " names a vertex or coordinate out of range");
      lod.triangles[t].vertexIndices[k] = v;
      lod.triangles[t].textureIndices[k] = s;
    }
  }
  lod.glCommands = Alloc<int32_t>(li.numGlCommands);
  for (int i = 0; i < li.numGlCommands; ++i)
    lod.glCommands[i] = r.I32(static_cast<size_t>(li.offsetGlCommands) + 4 * static_cast<size_t>(i));
  // Walk the list: every run stays inside it and names vertices there, and a
  // 0 ends it.
  if (li.numGlCommands) {
    int64_t i = 0;
    for (;;) {
      // Reached when the runs fill the list exactly and leave no room for the closing 0.
      if (i >= li.numGlCommands) return Fail(error, where + "command list without its end");
      // The sign tells strips from fans and doesn't affect the length. Widening comes before the
      // absolute value because the lowest 32-bit integer has no positive counterpart.
      const int64_t n = std::llabs(static_cast<int64_t>(lod.glCommands[i++]));
      if (!n) break;
      // A list of 3, nine words and 0 has 11 entries: after the count i is 1, 1 + 9 stays within
      // 11, and the next count read is the 0 at index 10.
      if (i + 3 * n > li.numGlCommands) return Fail(error, where + "command run past the list");
      for (int64_t k = 0; k < n; ++k) {
        // The vertex is the third word of each triple; the first two are texture coordinates and
        // are not checked.
        const int32_t v = lod.glCommands[i + 3 * k + 2];
        if (v < 0 || v >= mf->info.numVertices) return Fail(error, where + "command names vertex " + std::to_string(v));
      }
      i += 3 * n;
    }
  }
  return true;
}

// Checks the info values against the file, for vertex records of vsize bytes.
bool CheckInfo(const Reader& r, const ModelInfo& in, size_t vsize, std::string* error) {
  if (in.skinWidth < 0 || in.skinHeight < 0) return Fail(error, "negative skin size");
  if (in.numSkins < 0 || in.numVertices < 0 || in.numTexCoords < 0 || in.numFrames < 0)
    return Fail(error, "negative count");
  if (in.numFrames < 1) return Fail(error, "no frames");
  // Triangles store their indices as signed 16-bit numbers.
  if (in.numVertices > 32767 || in.numTexCoords > 32767) return Fail(error, "more vertices than triangles can name");
  // For 100 QMD vertices the record must have at least 40 + 5 * 100 = 540 bytes. The sign is
  // tested first because the cast would turn a negative size into a huge one.
  if (in.frameSize < 0 || static_cast<uint64_t>(in.frameSize) < FRAME_HEAD + vsize * static_cast<uint64_t>(in.numVertices))
    return Fail(error, "frame size " + std::to_string(in.frameSize) + " too small for its vertices");
  if (!r.Fits(in.offsetSkins, in.numSkins, SKIN_NAME)) return Fail(error, "skins outside the file");
  if (!r.Fits(in.offsetTexCoords, in.numTexCoords, 4)) return Fail(error, "texture coordinates outside the file");
  // A frame takes at least 40 bytes, so this also limits numFrames by the file size before
  // ReadFrames allocates.
  if (!r.Fits(in.offsetFrames, in.numFrames, in.frameSize)) return Fail(error, "frames outside the file");
  return true;
}

// Needs the triangles of all kept levels. A vertex used by levels 0 and 2 ends up with 1 | 4 = 5.
void MarkVertexUse(ModelFile* mf) {
  mf->vertexUsage = Alloc<uint8_t>(mf->info.numVertices);
  for (int l = 0; l < mf->info.numLODs && l < MODEL_MAX_LODS; ++l)
    for (int t = 0; t < mf->lodInfo[l].numTriangles; ++t)
      for (int16_t v : mf->lods[l].triangles[t].vertexIndices) mf->vertexUsage[v] |= static_cast<uint8_t>(1 << l);
}

bool ReadMd2(const Reader& r, float aspect, ModelFile* mf, std::string* error) {
  // The header is 17 words of 4 bytes, and the reads below rely on this test.
  if (r.size() < 68) return Fail(error, "header cut short");
  ModelInfo& in = mf->info;
  in.skinWidth = r.I32(8);
  in.skinHeight = r.I32(12);
  in.frameSize = r.I32(16);
  in.numSkins = r.I32(20);
  in.numVertices = r.I32(24);
  in.numTexCoords = r.I32(28);
  const int32_t numTris = r.I32(32), numCmds = r.I32(36);
  in.numFrames = r.I32(40);
  in.offsetSkins = r.I32(44);
  in.offsetTexCoords = r.I32(48);
  const int32_t offTris = r.I32(52);
  in.offsetFrames = r.I32(56);
  const int32_t offCmds = r.I32(60);
  in.offsetEnd = r.I32(64);
  // MD2 has a single level, stored as level 0 so that both formats share ReadLod and
  // MarkVertexUse.
  in.numLODs = 1;
  mf->lodInfo[0] = {numTris, numCmds, offTris, offCmds};
  // These two counts are not part of ModelInfo, so CheckInfo does not see them.
  if (numTris < 0 || numCmds < 0) return Fail(error, "negative count");
  if (!CheckInfo(r, in, 4, error)) return false;
  ReadSkins(r, mf);
  ReadTexCoords(r, mf);
  if (!ReadLod(r, mf, 0, error) || !ReadFrames(r, mf, false, aspect, error)) return false;
  MarkVertexUse(mf);
  // The format's normal table is not in the program: the normals come from
  // the triangles.
  R_ModelRenormal(mf);
  return true;
}

bool ReadQmd(const Reader& r, float aspect, ModelFile* mf, std::string* error) {
  if (r.size() < 12) return Fail(error, "header cut short");
  mf->version = r.I32(4);
  mf->flags = r.I32(8);
  ModelInfo& in = mf->info;
  bool haveInfo = false;
  size_t at = 12;
  for (;;) {
    // The end mark is a type word without a length, so 4 bytes are tested first and the full
    // 8-byte chunk header after it.
    if (!r.Fits(static_cast<int64_t>(at), 1, 4)) return Fail(error, "chunks without their end");
    const int32_t type = r.I32(at);
    if (type == 0) break;
    if (!r.Fits(static_cast<int64_t>(at), 1, 8)) return Fail(error, "chunk header cut short");
    const int32_t length = r.I32(at + 4);
    // The length excludes the 8-byte chunk header.
    if (length < 0 || !r.Fits(static_cast<int64_t>(at) + 8, length, 1))
      return Fail(error, "chunk of type " + std::to_string(type) + " runs past the file");
    if (type == 1) {
      // Thirteen 32-bit values, in the order of ModelInfo's fields. If there are several info
      // chunks, the last one counts.
      if (length < 52) return Fail(error, "info chunk cut short");
      int32_t v[13];
      for (int k = 0; k < 13; ++k) v[k] = r.I32(at + 8 + 4 * k);
      in = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12]};
      haveInfo = true;
    }
    // Chunks of other types are skipped by their length. Each step moves at least 8 bytes, so the
    // loop ends even with empty chunks.
    at += 8 + static_cast<size_t>(length);
  }
  if (!haveInfo) return Fail(error, "no info chunk");
  if (in.numLODs < 1) return Fail(error, "no levels of detail");
  if (!CheckInfo(r, in, 5, error)) return false;
  // Tests the table for all levels the file claims, before the number is cut to those kept.
  if (!r.Fits(in.offsetLODs, in.numLODs, 16)) return Fail(error, "levels of detail outside the file");
  ReadSkins(r, mf);
  ReadTexCoords(r, mf);
  if (!ReadFrames(r, mf, true, aspect, error)) return false;
  // Only the first four levels are kept.
  if (in.numLODs > MODEL_MAX_LODS) in.numLODs = MODEL_MAX_LODS;
  for (int l = 0; l < in.numLODs; ++l) {
    const size_t p = static_cast<size_t>(in.offsetLODs) + 16 * static_cast<size_t>(l);
    mf->lodInfo[l] = {r.I32(p), r.I32(p + 4), r.I32(p + 8), r.I32(p + 12)};
    if (!ReadLod(r, mf, l, error)) return false;
  }
  MarkVertexUse(mf);
  return true;
}

void Normalize(float* v) {
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector stays zero, so a triangle without area adds nothing to its vertices.
  if (len <= 0) return;
  for (int k = 0; k < 3; ++k) v[k] /= len;
}

}  // namespace

bool R_ReadModel(const uint8_t* data, size_t size, float aspect, ModelFile* mf, std::string* error) {
  // Overwrites the pointers without freeing them, so mf must not still own arrays from an earlier
  // read.
  memset(mf, 0, sizeof(*mf));
  Reader r(data, size);
  // Covers the magic and version words read below, before either parser makes its own size test.
  if (size < 12) return Fail(error, "file header cut short");
  mf->magic = r.I32(0);
  bool ok;
  if (mf->magic == MD2_MAGIC) {
    mf->version = r.I32(4);
    ok = ReadMd2(r, aspect, mf, error);
  } else if (mf->magic == QMD_MAGIC) {
    ok = ReadQmd(r, aspect, mf, error);
  } else {
    return Fail(error, "not a model file");
  }
  if (!ok) {
    // R_FreeModelData clears the whole structure. The magic is put back, so a caller can tell a
    // damaged model from a file of another kind.
    const int32_t magic = mf->magic;
    R_FreeModelData(mf);
    mf->magic = magic;
  }
  return ok;
}

void R_FreeModelData(ModelFile* mf) {
  // Uses numFrames as it was when the frames were allocated, so that count must not change during
  // the model's life.
  if (mf->frames)
    for (int f = 0; f < mf->info.numFrames; ++f) free(mf->frames[f].vertices);
  free(mf->frames);
  free(mf->skins);
  free(mf->texCoords);
  for (ModelLod& lod : mf->lods) {
    free(lod.triangles);
    free(lod.glCommands);
  }
  free(mf->vertexUsage);
  // Clears the file name and loaded mark too, and leaves null pointers, so a second call has
  // nothing to free.
  memset(mf, 0, sizeof(*mf));
}

void R_ModelRenormal(ModelFile* mf) {
  const int nv = mf->info.numVertices;
  const ModelLod& lod = mf->lods[0];
  const int nt = mf->lodInfo[0].numTriangles;
  if (!lod.triangles || nv <= 0) return;
  float* sum = Alloc<float>(int64_t(nv) * 3);
  for (int f = 0; f < mf->info.numFrames; ++f) {
    ModelVertex* vs = mf->frames[f].vertices;
    // The sums start again for each frame, because the vertices move while the triangles stay the
    // same.
    memset(sum, 0, sizeof(float) * 3 * static_cast<size_t>(nv));
    for (int t = 0; t < nt; ++t) {
      const int16_t* ix = lod.triangles[t].vertexIndices;
      const float* a = vs[ix[0]].xyz;
      // The third corner comes before the second, which sets the side the normal points to.
      // Corners (0,0,0), (1,0,0) and (0,1,0) give (0,0,-1).
      const float* b = vs[ix[2]].xyz;
      const float* c = vs[ix[1]].xyz;
      const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const float w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
      // Brought to unit length before adding, so large and small triangles count the same.
      Normalize(n);
      for (int16_t v : lod.triangles[t].vertexIndices)
        for (int k = 0; k < 3; ++k) sum[3 * v + k] += n[k];
    }
    for (int v = 0; v < nv; ++v) {
      float* s = &sum[3 * v];
      // A vertex in no triangle, or one whose normals cancel out, keeps the normal it had.
      if (!s[0] && !s[1] && !s[2]) continue;
      // The direction of the sum equals that of the mean, so no division by the number of
      // triangles is needed.
      Normalize(s);
      memcpy(vs[v].norm, s, sizeof(float) * 3);
    }
  }
  free(sum);
}
