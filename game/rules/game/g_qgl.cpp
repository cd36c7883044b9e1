#include "game/rules/game/g_qgl.h"

#include "kv/imports.h"

QglTable gqgl;

const char* G_FetchRendererEntries() {
  // Every entry is asked for: one the library lacks stays NULL and does not
  // keep the later ones from being fetched.
  gqgl = QglTable{};
  const char* missing = nullptr;
#define KV_FETCH_QGL(ret, name, params, game)                                 \
  if (game) {                                                                 \
    gqgl.name = reinterpret_cast<name##_t>(BW_GetQGLProc(#name));            \
    if (!gqgl.name && !missing) missing = #name;                              \
  }
  QGL_ENTRY_POINTS(KV_FETCH_QGL)
#undef KV_FETCH_QGL
  return missing;
}
