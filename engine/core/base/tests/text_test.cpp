// Text scanning and the configuration-file writers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/core/base/m_text.h"

namespace {

// Checks the text scanners, the word wrapper and the writers for escaped strings and comment
// lines. The scanners return pointers into the text they are given, so calls can be chained to
// step from word to word. The writers print to a FILE, which Written turns into a string for
// comparison.
TEST(Text, BlanksAndComments) {
  const char* list = " \t\r\nalpha beta\tgamma";
  const char* word = M_SkipBlanks(list);
  EXPECT_STREQ(word, "alpha beta\tgamma");
  EXPECT_STREQ(M_FindBlank(word), " beta\tgamma");
  EXPECT_STREQ(M_FindBlank(M_SkipBlanks(M_FindBlank(word)) ), "\tgamma");
  EXPECT_STREQ(M_FindBlank("last"), "");
  EXPECT_STREQ(M_SkipBlanks("  "), "");

  struct Case {
    const char* text;
    int comment;
  } cases[] = {{"# x", 1}, {" \t#", 1}, {"a # b", 0}, {"", 0}, {"  ", 0}};
  for (const Case& c : cases) EXPECT_EQ(M_IsCommentLine(c.text), c.comment) << c.text;
}

std::string Written(void (*write)(FILE*, const char*), const char* text) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  write(f, text);
  // Closing the stream brings buf and len up to date, so it must come before they are read; the
  // buffer is then ours to free.
  fclose(f);
  std::string out(buf, len);
  free(buf);
  return out;
}

TEST(Text, WordsWrapAtBlanksOnly) {
  struct Case {
    const char* text;
    int width;
    const char* want;
  } cases[] = {
      {"short line", 20, "short line"},
      {"No IWAD has been specified! Are you sure?", 16, "No IWAD has been\nspecified! Are\nyou sure?"},
      {"exactly ten", 11, "exactly ten"},
      {"a unbreakableword b", 5, "a\nunbreakableword\nb"},
      {"kept\nbreaks and more", 9, "kept\nbreaks\nand more"},
      {"trailing  ", 8, "trailing  "},
      {"", 10, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(M_WrapWords(c.text, c.width), c.want) << c.text;
}

TEST(Text, Writers) {
  EXPECT_EQ(Written(M_WriteEscaped, "say \"C:\\x\""), "say \\\"C:\\\\x\\\"");
  // Empty lines are dropped, not written as a bare "# ".
  EXPECT_EQ(Written(M_WriteCommentLines, "first\n\nsecond\nthird"), "# first\n# second\n# third\n");
  EXPECT_EQ(Written(M_WriteCommentLines, ""), "");
}

}  // namespace
