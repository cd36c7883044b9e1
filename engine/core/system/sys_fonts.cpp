/*
 * Resolves a fontconfig pattern to a file path, setting up the library on first use and releasing
 * both patterns before returning.
 */
#include "engine/core/system/sys_fonts.h"

#include <fontconfig/fontconfig.h>

std::string Sys_FindFontFile(const char* pattern) {
  static bool inited = FcInit();
  if (!inited) return "";
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  if (!pat) return "";
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  std::string path;
  FcChar8* file = nullptr;
  // The string belongs to the match, so it is copied before that is destroyed.
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) path = reinterpret_cast<char*>(file);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pat);
  return path;
}
