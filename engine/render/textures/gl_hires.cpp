// High-resolution image files.
#include "engine/render/textures/gl_hires.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>

#include "engine/core/base/m_misc.h"
#include "engine/render/images/img_files.h"
#include "engine/core/files/f_stream.h"
#include "platform/fs/fs_path.h"

// Set by GL_ReadTextureOptions. texDir2 is searched ahead of texDir and is empty unless -texdir2
// was given.
std::string texDir, texDir2;
bool noHighTex = false;
bool bigMTex = false;
// Turns a model image's name into a path. While it is null, LoadImage fails for calls with
// useModelPath set.
int (*glFindModelFile)(const char* name, std::string* found) = nullptr;

namespace {

// Whether each searched directory exists, learnt on first use: a directory
// that is not there holds no file, so its candidates are not tried. The
// options' reading starts it over.
std::map<std::string, bool> g_dirExists;

bool DirectoryExists(const std::string& dir) {
  if (dir.empty()) return true;  // the current directory
  auto it = g_dirExists.find(dir);
  if (it != g_dirExists.end()) return it->second;
  bool exists = FS_IsDirectory(dir.c_str());
  g_dirExists[dir] = exists;
  return exists;
}

// Resolved with the engine's path rules, slashes as backslashes, trailing
// blanks trimmed, one backslash at the end.
std::string NormalizeDir(const char* dir) {
  char resolved[M_PATH_MAX + 1];
  M_ResolvePath(dir, resolved);
  std::string s = resolved;
  for (char& c : s)
    if (c == '/') c = '\\';
  while (!s.empty() && isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  // The closing backslash matters because GL_FindHighResImage joins directory and file name
  // without adding a separator.
  if (s.empty() || s.back() != '\\') s += '\\';
  return s;
}

// The text after the last dot in lower case, so "WALL.PNG" gives "png". With no dot the result is
// empty, which Decode turns down.
std::string LowerExtension(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Pixel buffers for PCX and TGA: width x height x 4 bytes, the sides checked.
uint8_t* ImageBuffer(int width, int height) {
  // Checking the sides first keeps a damaged header from asking for a negative or huge block. The
  // buffer comes from malloc, so it is released with free.
  if (width <= 0 || height <= 0 || width > IMG_MAX_SIDE || height > IMG_MAX_SIDE) return nullptr;
  return static_cast<uint8_t*>(malloc(static_cast<size_t>(width) * height * 4));
}

// Picks the reader by extension alone, not by content. On success the caller owns the returned
// pixels; on failure the result is null, any buffer made here has been freed and out is untouched.
uint8_t* Decode(const std::string& path, ImageFile* out) {
  std::string ext = LowerExtension(path);
  int w = 0, h = 0;
  if (ext == "pcx") {
    if (!PCX_QuerySize(path.c_str(), &w, &h)) return nullptr;
    uint8_t* buf = ImageBuffer(w, h);
    if (!buf) return nullptr;
    if (!PCX_Load(path.c_str(), w, h, buf)) {
      free(buf);
      return nullptr;
    }
    out->width = w;
    out->height = h;
    out->comps = 3;
    return buf;
  }
  if (ext == "tga") {
    if (!getTGASize(path.c_str(), &w, &h)) return nullptr;
    uint8_t* buf = ImageBuffer(w, h);
    if (!buf) return nullptr;
    FileStream* f = F_OpenStream(path.c_str(), "rb");
    // kind is 0 both when the file can't be opened and when it can't be read, so one test below
    // covers both, after the stream is closed.
    int kind = f ? loadTGA32_rgba8888(f, w, h, buf) : 0;
    if (f) F_CloseStream(f);
    if (!kind) {
      free(buf);
      return nullptr;
    }
    out->width = w;
    out->height = h;
    // Only kind 3 counts as having an alpha channel.
    out->comps = kind == 3 ? 4 : 3;
    return buf;
  }
  if (ext == "png") {
    int comps = 0;
    uint8_t* buf = PNG_Load(path.c_str(), &w, &h, &comps);
    if (!buf) return nullptr;
    out->width = w;
    out->height = h;
    out->comps = comps;
    return buf;
  }
  return nullptr;
}

// Cyan and magenta become transparent black; the result has 4 components.
uint8_t* ApplyColorKeys(uint8_t* pixels, ImageFile* img) {
  size_t count = static_cast<size_t>(img->width) * img->height;
  // Three components leave no room for alpha, so the image moves to a new buffer with alpha 255
  // and the old one is freed. The caller must go on with the returned pointer.
  if (img->comps == 3) {
    auto* wide = static_cast<uint8_t*>(malloc(count * 4));
    for (size_t i = 0; i < count; i++) {
      memcpy(wide + i * 4, pixels + i * 3, 3);
      wide[i * 4 + 3] = 255;
    }
    free(pixels);
    pixels = wide;
    img->comps = 4;
  }
  for (size_t i = 0; i < count; i++) {
    uint8_t* p = pixels + i * 4;
    // Only the exact colours match: 0,255,255 is cleared, 1,255,255 stays as it is.
    bool cyan = p[0] == 0 && p[1] == 255 && p[2] == 255;
    bool magenta = p[0] == 255 && p[1] == 0 && p[2] == 255;
    if (cyan || magenta) p[0] = p[1] = p[2] = p[3] = 0;
  }
  return pixels;
}

}  // namespace

void GL_ReadTextureOptions(const char* defaultDir) {
  // The directories may differ after this, so what was learnt about the old ones is dropped.
  g_dirExists.clear();
  bigMTex = ArgPresent("-bigmtex");
  noHighTex = ArgPresent("-nohightex");
  const char* dir = defaultDir;
  // ArgNextParam gives the parameter of the option just found, so the two calls belong together.
  // -texdir takes the place of defaultDir.
  if (ArgFindWithParams("-texdir", 1)) dir = ArgNextParam();
  texDir = NormalizeDir(dir ? dir : "");
  // Emptied first, so that reading the options again without -texdir2 does not keep the earlier
  // directory.
  texDir2.clear();
  if (ArgFindWithParams("-texdir2", 1)) texDir2 = NormalizeDir(ArgNextParam());
}

// Decodes one image, applies the colour keys if the name asks for them and notes whether it has
// alpha. out is reset first, so nothing of an earlier image remains after a failure. The return
// value and out->pixels are the same buffer, to be freed once.
uint8_t* LoadImage(const char* name, ImageFile* out, int useModelPath) {
  *out = ImageFile{};
  std::string path = name;
  if (useModelPath && (!glFindModelFile || !glFindModelFile(name, &path))) return nullptr;
  uint8_t* pixels = Decode(path, out);
  if (!pixels) return nullptr;
  if (ArgPresent("-verbose")) Con_Log("LoadImage: %s (%ix%i)\n", path.c_str(), out->width, out->height);
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  // The mark is looked for in the name asked for, not in the path the model search found, and in
  // any letter case.
  if (lower.find("-ck.") != std::string::npos) pixels = ApplyColorKeys(pixels, out);
  if (out->comps == 4) {
    size_t count = static_cast<size_t>(out->width) * out->height;
    // Runs after the colour keys so that keyed pixels count as alpha; it stops at the first pixel
    // below 255.
    for (size_t i = 0; i < count && !out->hasAlpha; i++)
      if (pixels[i * 4 + 3] < 255) out->hasAlpha = 1;
  }
  out->pixels = pixels;
  return pixels;
}

// Prefers the colour-keyed version: for "WALL.png" it tries "WALL-ck.png" and then the plain file.
// A name without a dot goes straight to the plain load.
uint8_t* GL_LoadImageCK(const char* name, ImageFile* out, int useModelPath) {
  std::string s = name;
  size_t dot = s.rfind('.');
  if (dot != std::string::npos) {
    std::string keyed = s.substr(0, dot) + "-ck" + s.substr(dot);
    if (uint8_t* p = LoadImage(keyed.c_str(), out, useModelPath)) return p;
  }
  return LoadImage(name, out, useModelPath);
}

uint8_t* GL_FindHighResImage(const char* name, const char* dir2, const char* dir1, const char* prefix, ImageFile* out,
                             int colorKeys) {
  *out = ImageFile{};
  if (noHighTex) return nullptr;
  static const char* const kExtensions[] = {"png", "tga", "pcx"};
  for (const char* ext : kExtensions) {
    // The directories are the inner loop, so the format outranks the directory: a png in dir1 is
    // taken before a tga in dir2. A file that fails to decode is passed over and the search goes
    // on.
    for (const char* dir : {dir2, dir1}) {
      // A null or empty directory stands for the current one, which is still searched.
      if (!DirectoryExists(dir ? dir : "")) continue;
      std::string path = std::string(dir ? dir : "") + prefix + name + "." + ext;
      uint8_t* p = colorKeys ? GL_LoadImageCK(path.c_str(), out, 0) : LoadImage(path.c_str(), out, 0);
      if (p) return p;
    }
  }
  return nullptr;
}

uint8_t* GL_LoadHighResTexture(const char* name, ImageFile* out) {
  // Lump names may fill all 8 characters without a terminating zero; the ninth byte supplies it,
  // and longer names are cut.
  char n[9] = {};
  strncpy(n, name, 8);
  return GL_FindHighResImage(n, texDir2.c_str(), texDir.c_str(), "", out, 1);
}

uint8_t* GL_LoadHighResFlat(const char* name, ImageFile* out) {
  char n[9] = {};
  strncpy(n, name, 8);
  // The prefix keeps flats apart from textures of the same name: FLOOR0_1 is looked for as
  // "Flat-FLOOR0_1.png". With colorKeys 0 no "-ck" file is tried.
  return GL_FindHighResImage(n, texDir2.c_str(), texDir.c_str(), "Flat-", out, 0);
}
