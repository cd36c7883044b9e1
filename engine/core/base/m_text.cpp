/*
 * Scans for blanks and comment marks, writes escaped text and comment lines to a file, and wraps
 * text to a width. The scanners stop at the end byte, so they return a valid pointer even when
 * nothing is found. M_WrapWords gathers one output line at a time and adds it to the result when a
 * break falls.
 */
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

std::string M_WrapWords(const char* text, int width) {
  std::string out, line;
  if (width < 1) width = 1;
  auto flush = [&](bool lineBreak) {
    out += line;
    if (lineBreak) out += '\n';
    line.clear();
  };
  for (const char* p = text ? text : ""; *p;) {
    if (*p == '\n') {
      flush(true);
      p++;
      continue;
    }
    if (*p == ' ' || *p == '\t') {
      const char* blanks = p;
      while (*p == ' ' || *p == '\t') p++;
      const char* word = p;
      while (*p && *p != ' ' && *p != '\t' && *p != '\n') p++;
      size_t length = static_cast<size_t>(p - word);
      if (!length) {  // blanks at the end of a line stay
        line.append(blanks, word);
      } else if (!line.empty() && line.size() + static_cast<size_t>(word - blanks) + length > static_cast<size_t>(width)) {
        // With width 7, "abc defg" counts 3 + 1 + 4 = 8 and breaks, the blank giving way to the
        // line break; with width 8 it stays whole.
        flush(true);
        line.append(word, length);
      } else {
        line.append(blanks, p);
      }
      continue;
    }
    // Reached by the first word of a line alone, which has nothing before it to break at.
    line += *p++;
  }
  flush(false);
  return out;
}
