// Text scanning and the writers used for the configuration file.
//
// Exports declared in kv/engine_exports.h: M_SkipBlanks (141), M_FindBlank (142).
#pragma once

#include <cstdio>
#include <string>

#include "kv/engine_exports.h"

// 1 when the first character that is not white space is "#".
int M_IsCommentLine(const char* text);

// The text with a backslash before every double quote and every backslash.
void M_WriteEscaped(FILE* file, const char* text);

// Each line of the text as "# %s\n"; empty lines are skipped.
void M_WriteCommentLines(FILE* file, const char* text);

// The text with its blanks turned into line breaks where needed so that no
// line is longer than width characters; only a single word longer than that
// stands on a line of its own. Line breaks in the text are kept.
std::string M_WrapWords(const char* text, int width);
