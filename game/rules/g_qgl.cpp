/*
 * Fills gqgl by giving QGL_FetchTable a by-name lookup through BW_GetQGLProc.
 */
#include "game/rules/g_qgl.h"

#include "kv/imports.h"

QglTable gqgl;

const char* G_FetchRendererEntries() {
  return QGL_FetchTable(&gqgl, [](const char* name) { return BW_GetQGLProc(name); }, true);
}
