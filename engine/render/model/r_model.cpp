// The model file slots, the search path and the frame lookups.
#include "engine/render/model/r_model.h"

#include "engine/render/model/r_modeldefs.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/base/m_args.h"
#include "engine/core/base/m_misc.h"
#include "engine/core/console/con_main.h"
#include "engine/core/files/f_stream.h"
#include "kv/engine_exports.h"

// About 0.833. R_LoadModel passes it to R_ReadModel, so a change affects models loaded afterwards
// and not those already in a slot.
float modelAspect = 1 / 1.2f;

namespace {

// Slot 0 stays empty, as index 0 stands for the dummy and doubles as the failure result of
// R_LoadModel. The slots own their models until R_FreeModels.
ModelFile* slots[MAX_MODELS];
std::string modelPath;

// Built on first use and kept for good. It has no frames, so R_ModelFrame refuses every frame
// number for it.
ModelFile* Dummy() {
  static ModelFile dummy = [] {
    ModelFile m{};
    m.loaded = 1;
    snprintf(m.fileName, sizeof(m.fileName), "Dummy-Dummy");
    return m;
  }();
  return &dummy;
}

bool Verbose() { return ArgPresent("-verbose") != 0; }

// A dot before the last separator belongs to a directory, so "models.v2\ogre" has no extension.
// The result points into the argument and is valid only as long as that string is.
const char* Extension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t sep = path.find_last_of("\\/");
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return nullptr;
  return path.c_str() + dot + 1;
}

// Needs a path with an extension; without a dot the whole path would be dropped. TryCandidate
// checks that first.
std::string WithExtension(const std::string& path, const char* ext) {
  return path.substr(0, path.find_last_of('.') + 1) + ext;
}

// Relative to the base directory unless absolute.
std::string Resolved(const std::string& candidate) {
  char out[M_PATH_MAX + 1];
  M_PrefixBaseDir(candidate.c_str(), out);
  return out;
}

bool TryCandidate(const std::string& candidate, std::string* found) {
  const std::string path = Resolved(candidate);
  const char* ext = Extension(path);
  std::vector<std::string> tries;
  // A name ending in md2 prefers a qmd file beside it: "ogre.md2" tries "ogre.qmd" first. A qmd
  // name tries itself and then the md2.
  if (ext && !strcasecmp(ext, "md2")) {
    tries = {WithExtension(path, "qmd"), path};
  } else {
    tries = {path};
    if (ext && !strcasecmp(ext, "qmd")) tries.push_back(WithExtension(path, "md2"));
  }
  for (const std::string& t : tries)
    if (F_FileExists(t.c_str())) {
      *found = t;
      return true;
    }
  return false;
}

// The whole file; false when it does not open.
bool ReadWhole(const char* path, std::vector<uint8_t>* bytes) {
  FileStream* f = F_OpenStream(path, "rb");
  if (!f) return false;
  uint8_t chunk[4096];
  // Reads until nothing more comes; an empty file leaves no bytes and still counts as read.
  for (int n; (n = F_ReadStream(chunk, sizeof(chunk), f)) > 0;) bytes->insert(bytes->end(), chunk, chunk + n);
  F_CloseStream(f);
  return true;
}

}  // namespace

void R_ClearModelPath() { modelPath.clear(); }

// The path is one string with spaces between directories, and R_FindModelFile splits it there.
// Directories at the front are searched first.
void R_AddModelPath(const char* directory, int atEnd) {
  if (!directory || !directory[0]) return;
  if (modelPath.empty())
    modelPath = directory;
  else if (atEnd)
    modelPath += std::string(" ") + directory;
  else
    modelPath = std::string(directory) + " " + modelPath;
}

const char* R_ModelPath() { return modelPath.c_str(); }

int R_FindModelFile(const char* name, char* outPath, size_t outSize) {
  if (!name || !name[0]) return 0;
  // The name as given comes before the directories of the model path.
  std::vector<std::string> candidates = {name};
  size_t at = 0;
  while (at < modelPath.size()) {
    const size_t end = modelPath.find(' ', at);
    std::string dir = modelPath.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? modelPath.size() : end + 1;
    if (dir.empty()) continue;
    // Uses one kind of separator, so the test below sees a trailing one in either form and doesn't
    // add a second.
    for (char& c : dir)
      if (c == '/') c = '\\';
    if (dir.back() != '\\') dir += '\\';
    candidates.push_back(dir + name);
  }
  std::string found;
  for (const std::string& c : candidates)
    if (TryCandidate(c, &found)) {
      if (outPath) snprintf(outPath, outSize, "%s", found.c_str());
      return 1;
    }
  return 0;
}

int R_LoadModel(const char* name) {
  char path[256];
  if (!R_FindModelFile(name, path, sizeof(path))) {
    if (Verbose()) Con_Log("  %s not found.\n", name ? name : "");
    return 0;
  }
  // Compared by the path found, not the name asked for, so two names that lead to the same file
  // share a slot.
  for (int i = 1; i < MAX_MODELS; ++i)
    if (slots[i] && !strcasecmp(slots[i]->fileName, path)) return i;
  int index = 0;
  for (int i = 1; i < MAX_MODELS && !index; ++i)
    if (!slots[i]) index = i;
  if (!index) {
    Con_Log("R_LoadModel: No room for %s.\n", path);
    return 0;
  }
  std::vector<uint8_t> bytes;
  if (!ReadWhole(path, &bytes)) {
    if (Verbose()) Con_Log("  %s not found.\n", path);
    return 0;
  }
  auto* mf = static_cast<ModelFile*>(calloc(1, sizeof(ModelFile)));
  std::string why;
  if (!R_ReadModel(bytes.data(), bytes.size(), modelAspect, mf, &why)) {
    // A model file that does not hold together is refused with its fault;
    // another magic is no model.
    if (mf->magic == MD2_MAGIC || mf->magic == QMD_MAGIC || Verbose())
      Con_Log("R_LoadModel: %s: %s.\n", path, why.c_str());
    free(mf);
    return 0;
  }
  // Each skin's file beside the model or on the model path.
  for (int i = 0; i < mf->info.numSkins; ++i) {
    char skinName[256];
    // R_FindModelSkin writes its result into the skin's own path, so the name it looks for must be
    // a copy.
    snprintf(skinName, sizeof(skinName), "%s", mf->skins[i].path);
    mf->skins[i].id = R_FindModelSkin(skinName, path, mf->skins[i].path, sizeof(mf->skins[i].path));
    // A missing skin is only reported; the model is still loaded.
    if (mf->skins[i].id < 0 && Verbose()) Con_Log("  %s (%s, #%i) not found.\n", skinName, name, i);
  }
  if (ArgPresent("-renorm")) R_ModelRenormal(mf);
  mf->loaded = 1;
  snprintf(mf->fileName, sizeof(mf->fileName), "%s", path);
  // Filled last, so a failed load leaves the slot free.
  slots[index] = mf;
  return index;
}

// Index 0 gives the dummy. An index out of range or an empty slot gives NULL, which callers must
// check.
ModelFile* R_ModelForIndex(int index) {
  if (index == 0) return Dummy();
  if (index < 0 || index >= MAX_MODELS) return nullptr;
  return slots[index];
}

// Returns 0 for an unknown name, a missing model and index 0 alike, so the result can't be told
// from a real frame 0.
int R_ModelFrameNumber(int index, const char* frameName) {
  ModelFile* mf = index ? R_ModelForIndex(index) : nullptr;
  if (!mf || !frameName) return 0;
  for (int i = 0; i < mf->info.numFrames; ++i)
    if (!strcasecmp(mf->frames[i].name, frameName)) return i;
  return 0;
}

ModelFrame* R_ModelFrame(int index, int frame) {
  ModelFile* mf = R_ModelForIndex(index);
  if (!mf || frame < 0 || frame >= mf->info.numFrames) {
    Con_Log("R_ModelFrame: Model %i has no frame %i.\n", index, frame);
    return nullptr;
  }
  return &mf->frames[frame];
}

void R_GetModelBounds(int index, int frame, float min[3], float max[3]) {
  ModelFile* mf = R_ModelForIndex(index);
  if (!mf || frame < 0 || frame >= mf->info.numFrames) {
    Con_FatalError("R_GetModelBounds: bad model/frame.\n");
    return;
  }
  // These zeros remain for a model without vertices; otherwise the first vertex replaces them, so
  // the origin does not widen the bounds.
  for (int k = 0; k < 3; ++k) min[k] = max[k] = 0;
  const ModelFrame& fr = mf->frames[frame];
  for (int v = 0; v < mf->info.numVertices; ++v)
    for (int k = 0; k < 3; ++k) {
      const float c = fr.vertices[v].xyz[k];
      if (!v || c < min[k]) min[k] = c;
      if (!v || c > max[k]) max[k] = c;
    }
}

void R_FreeModels() {
  // The model definitions go first, while the models are still in their slots.
  R_FreeModelDefs();
  for (int i = 1; i < MAX_MODELS; ++i) {
    if (!slots[i]) continue;
    R_FreeModelData(slots[i]);
    free(slots[i]);
    // An empty slot can be filled again by R_LoadModel, and a second call here skips it.
    slots[i] = nullptr;
  }
}
