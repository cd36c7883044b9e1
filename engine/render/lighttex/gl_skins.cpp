// Model skins: the registry and the skin textures.
#include "engine/render/lighttex/gl_skins.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>

#include "engine/core/base/m_args.h"
#include "engine/core/console/con_main.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/render/textures/gl_tex.h"
#include "kv/qgl.h"

namespace {

// A deque keeps every entry in place, so that the texture manager can clear
// the texture names where they are.
std::deque<SkinEntry> g_skins;
// Shiny skins whose file did not load: not tried again every frame.
std::deque<int> g_shinyFailed;

// Absolute, with either separator taken.
std::string FullPath(const char* path) {
  // Separators become forward slashes before the path is made absolute, so a definition written
  // with backslashes and one written with slashes give the same entry.
  std::string given = path;
  for (char& c : given)
    if (c == '\\') c = '/';
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(given, ec);
  // If the absolute path can't be made, the path as given is used; otherwise "." and ".." parts
  // are folded without touching the disk, so the file need not exist yet.
  std::string full = ec ? given : p.lexically_normal().string();
  // 255 characters and the terminator fill SkinEntry::path. The cut comes before the search,
  // because an uncut longer name would never equal its stored form and would be added again on
  // each call.
  if (full.size() > 255) full.resize(255);
  return full;
}

unsigned Upload(const ImageFile& image, int wrapS) {
  UploadImage up{image.pixels, image.width, image.height, image.comps == 4, 1, 1, 0};
  unsigned name = GL_UploadTexture(&up);
  qgl.QG_TexParameter(QGL_MIN_FILTER, GL_MipmapFilter(texMipmapMode));
  qgl.QG_TexParameter(QGL_MAG_FILTER, QGL_LINEAR);
  qgl.QG_TexParameter(QGL_WRAP_S, wrapS);
  qgl.QG_TexParameter(QGL_WRAP_T, QGL_CLAMP);
  return name;
}

}  // namespace

SkinEntry* SkinTex(const char* path) {
  if (!path || !path[0]) return nullptr;
  const std::string full = FullPath(path);
  for (SkinEntry& e : g_skins)
    if (!strcasecmp(e.path, full.c_str())) return &e;
  // The entry's address goes to callers and, through its tex field, to the texture manager, so it
  // must not move when later skins are added.
  SkinEntry& e = g_skins.emplace_back();
  snprintf(e.path, sizeof(e.path), "%s", full.c_str());
  e.tex = 0;
  if (ArgPresent("-verbose")) Con_Log("SkinTex: %s => %i\n", path, static_cast<int>(g_skins.size() - 1));
  return &e;
}

// Goes through SkinTex, so asking for the index of a new path also registers it.
int GL_SkinIndex(const char* path) {
  SkinEntry* e = SkinTex(path);
  if (!e) return -1;
  // Entries are matched by address, since a deque isn't one block and subtracting pointers would
  // give no index.
  for (size_t i = 0; i < g_skins.size(); i++)
    if (&g_skins[i] == e) return static_cast<int>(i);
  return -1;
}

SkinEntry* GL_GetSkinEntry(int index) {
  if (index < 0 || static_cast<size_t>(index) >= g_skins.size()) return nullptr;
  return &g_skins[static_cast<size_t>(index)];
}

int GL_SkinCount() { return static_cast<int>(g_skins.size()); }

unsigned GL_PrepareSkin(ModelFile* mf, int skin) {
  if (!mf || mf->info.numSkins <= 0 || !mf->skins) return 0;
  if (skin < 0 || skin >= mf->info.numSkins) skin = 0;
  SkinEntry* e = GL_GetSkinEntry(mf->skins[skin].id);
  if (!e) return 0;
  // Clearing the texture memory sets tex back to 0 through the address tracked below, which makes
  // the next call load the image again.
  if (!e->tex) {
    ImageFile image;
    if (!R_LoadSkinImage(mf, skin, &image)) {
      Con_FatalError("GL_PrepareSkin: %s not found.\n", mf->skins[skin].path);
      return 0;
    }
    e->tex = Upload(image, QGL_CLAMP);
    free(image.pixels);
    GL_TrackTexture(TEXSET_OTHER, &e->tex);
  }
  return e->tex;
}

unsigned GL_PrepareShinySkin(StateModel* md, int sub) {
  if (!md || sub < 0 || sub >= MODEL_MAX_SUBS) return 0;
  const int index = md->sub[sub].shinySkin;
  SkinEntry* e = GL_GetSkinEntry(index);
  if (!e) return 0;
  if (!e->tex) {
    // Reached while the skin has no texture, so the search costs nothing for loaded skins.
    for (int failed : g_shinyFailed)
      if (failed == index) return 0;
    ImageFile image;
    if (!GL_LoadImageCK(e->path, &image, 1)) {
      if (ArgPresent("-verbose")) Con_Log("GL_PrepareShinySkin: %s not found.\n", e->path);
      g_shinyFailed.push_back(index);
      return 0;
    }
    // Shiny skins repeat in S, where ordinary skins clamp.
    e->tex = Upload(image, QGL_REPEAT);
    free(image.pixels);
    GL_TrackTexture(TEXSET_OTHER, &e->tex);
  }
  return e->tex;
}

// Indices start from 0 again afterwards. The failed list holds indices, so it has to go with the
// entries or it would block whichever new skins get those numbers.
void GL_ClearSkinRegistry() {
  g_skins.clear();
  g_shinyFailed.clear();
}
