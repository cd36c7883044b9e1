// The system's fonts: the file of the font that a fontconfig pattern names.
#pragma once

#include <string>

// The file of the best match for the pattern (for example
// "DejaVu Sans Mono:pixelsize=13"); empty when there is none.
std::string Sys_FindFontFile(const char* pattern);
