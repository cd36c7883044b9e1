#include "engine/core/base/m_text.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

const char* M_SkipBlanks(const char* text) {
  while (*text && IsBlank(*text)) text++;
  return text;
}

const char* M_FindBlank(const char* text) {
  while (*text && !IsBlank(*text)) text++;
  return text;
}

int M_IsCommentLine(const char* text) {
  while (*text && isspace(static_cast<unsigned char>(*text))) text++;
  return *text == '#';
}

void M_WriteEscaped(FILE* file, const char* text) {
  for (; *text; text++) {
    if (*text == '"' || *text == '\\') fputc('\\', file);
    fputc(*text, file);
  }
}

void M_WriteCommentLines(FILE* file, const char* text) {
  while (*text) {
    const char* end = strchr(text, '\n');
    size_t n = end ? size_t(end - text) : strlen(text);
    if (n) fprintf(file, "# %s\n", std::string(text, n).c_str());
    text += n;
    if (*text == '\n') text++;
  }
}
