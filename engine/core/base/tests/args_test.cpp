// The command line: word parsing, response files, option queries, aliases.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/core/base/m_args.h"
#include "kv_test.h"

namespace {

std::vector<std::string> Words() {
  std::vector<std::string> out;
  for (int i = 0; i < ArgCount(); ++i) out.push_back(Argv(i));
  return out;
}

class Args : public ::testing::Test {
 protected:
  // The argument state is global, so it would otherwise carry over into the next test.
  void TearDown() override { ArgShutdown(); }
  // Writes the files into the temporary folder and parses the text; "{d}"
  // in the text and in the files stands for the folder.
  void Parse(std::string text, const std::map<std::string, std::string>& files = {}) {
    for (const auto& [name, contents] : files) {
      FILE* f = fopen(dir.file(name).c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::string c = Expand(contents);
      fwrite(c.data(), 1, c.size(), f);
      fclose(f);
    }
    ArgInit(Expand(text).c_str());
  }
  std::string Expand(std::string s) {
    // The search restarts at the front after each replacement, which ends because the folder's
    // path is expected to hold no "{d}" itself.
    for (size_t at; (at = s.find("{d}")) != std::string::npos;) s.replace(at, 3, dir.path());
    return s;
  }
  // gtest builds a new fixture, and with it a new TempDir, for each test; the cases inside one
  // test share the folder.
  TempDir dir;
};

TEST_F(Args, SplitsTheTextIntoWords) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> words;
  };
  // 89 characters over the limit of 511; the word after it checks that the tail is thrown away and
  // not split off.
  const std::string longWord(600, 'x');
  const Case cases[] = {
      {"blanks of every kind", "prog \t-a\r\n  b  ", {"prog", "-a", "b"}},
      {"quotes keep blanks", "prog -file \"My Maps\\a.wad\" -x", {"prog", "-file", "My Maps\\a.wad", "-x"}},
      {"quotes inside a word", "pre\"fix more\"post", {"prefix morepost"}},
      {"doubled quotes inside quotes", "prog \"say \"\"hi\"\"\"", {"prog", "say \"hi\""}},
      {"a quote alone", "prog \"\"\"\"", {"prog", "\""}},
      {"empty words dropped", "prog \"\" a \"\"", {"prog", "a"}},
      {"unclosed quote runs to the end", "prog \"a b", {"prog", "a b"}},
      {"-- ends the options", "prog -file a.wad -- -nosound", {"prog", "-file", "a.wad"}},
      {"quoted -- too", "prog a \"--\" b", {"prog", "a"}},
      {"long word cut at 511", "prog " + longWord + " next", {"prog", std::string(511, 'x'), "next"}},
      {"empty text", "   ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArgInit(c.text.c_str());
    EXPECT_EQ(Words(), c.words);
  }
}

TEST_F(Args, ExpandsResponseFiles) {
  struct Case {
    const char* name;
    std::string text;
    std::map<std::string, std::string> files;
    std::vector<std::string> words;
  };
  // In the nested case "--" stops inner.rsp before -never, yet -b and -z still follow from the
  // texts around it. The last case writes cfg.rsp again over the one left by the first case, under
  // a name that differs in case from the one asked for.
  const Case cases[] = {
      {"quoted path in a response file",
       "prog @{d}/cfg.rsp -x",
       {{"cfg.rsp", "-file \"My Maps\\a.wad\"\r\n"}},
       {"prog", "-file", "My Maps\\a.wad", "-x"}},
      {"-- ends only the response file",
       "prog @{d}/a.rsp -c",
       {{"a.rsp", "-a -- -b"}},
       {"prog", "-a", "-c"}},
      {"blanks after @ and a quoted name",
       "prog @ \"{d}/my file.rsp\" -c",
       {{"my file.rsp", "-in"}},
       {"prog", "-in", "-c"}},
      {"nested response files",
       "prog @{d}/outer.rsp -z",
       {{"outer.rsp", "-a\n@{d}/inner.rsp\n-b"}, {"inner.rsp", "-i1 -i2 --\n-never"}},
       {"prog", "-a", "-i1", "-i2", "-b", "-z"}},
      {"missing response file skipped", "prog @{d}/none.rsp -c", {}, {"prog", "-c"}},
      {"empty response file", "prog @{d}/e.rsp -c", {{"e.rsp", ""}}, {"prog", "-c"}},
      {"path layer finds the name regardless of case", "prog @{d}/CFG.RSP", {{"cfg.rsp", "-q"}}, {"prog", "-q"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parse(c.text, c.files);
    EXPECT_EQ(Words(), c.words);
  }
}

TEST_F(Args, SelfIncludingResponseFilesStopWithAMessage) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::vector<std::string> tail;  // after the repeated words
  };
  const Case cases[] = {
      {"names itself", {{"self.rsp", "-a @{d}/self.rsp"}}, {"-end"}},
      {"through another", {{"self.rsp", "-a @{d}/b.rsp"}, {"b.rsp", "-a @{d}/self.rsp"}}, {"-end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    Parse("prog @{d}/self.rsp -end", c.files);
    std::string log = testing::internal::GetCapturedStdout();
    std::vector<std::string> want{"prog"};
    // The files parsed at depths 1 to 16 give one -a each, and the reference found in the
    // sixteenth is skipped. The two-file loop alternates between its files but gives the same
    // count.
    want.insert(want.end(), ARG_RESPONSE_DEPTH_MAX, "-a");
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(Words(), want);
    EXPECT_NE(log.find("nested more than 16 deep"), std::string::npos) << log;
    // Equal first and last positions mean a single message, though the text is parsed once for
    // counting and once for storing.
    EXPECT_EQ(log.find("nested"), log.rfind("nested")) << "logged once: " << log;
  }
}

TEST_F(Args, JoinedMainWordsParseBackTheSame) {
  // The joiner doubles inner quotes: the last command becomes "echo ""a b""; quit" in the joined
  // text.
  std::vector<std::vector<std::string>> sets = {
      {"/opt/kv/Kelvarne", "-file", "My Maps/a.wad", "-x"},
      {"/path with space/Kelvarne", "say \"hi\"", "\"", "\"\"", "tab\there", "end\""},
      {"prog", "-cmd", "echo \"a b\"; quit"},
  };
  for (const auto& words : sets) {
    std::vector<char*> argv;
    // The cast matches main()'s signature; the words are just read, and the strings outlive the
    // call.
    for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    ArgInit(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(Words(), words) << ArgJoinWords(static_cast<int>(argv.size()), argv.data());
  }
  // Empty words vanish, and "@" words stay response files.
  Parse("", {{"r s.rsp", "-from-file"}});
  // Parse served here to write the file; the words it parsed are replaced by the ArgInit below.
  std::string resp = "@";
  resp += dir.file("r s.rsp");
  std::vector<char*> argv{const_cast<char*>("prog"), const_cast<char*>(""), resp.data()};
  ArgInit(3, argv.data());
  EXPECT_EQ(Words(), (std::vector<std::string>{"prog", "-from-file"}));
}

TEST_F(Args, FindLooksFromLongNamesToAliases) {
  ArgInit("prog -W 640 -height 480 -gl");
  // Added after ArgInit, which clears the table; aliases are consulted at search time, so the
  // order still works.
  ArgAddAlias("-width", "-w");
  ArgAddAlias("-height", "-h");

  // Matches -W through its alias -w, as case is ignored there too.
  EXPECT_EQ(ArgFind("-width"), 1);
  EXPECT_STREQ(ArgNextParam(), "640");
  EXPECT_STREQ(ArgNextParam(), "-height");
  EXPECT_EQ(ArgFind("-HEIGHT"), 3);
  EXPECT_EQ(ArgFind("-h"), 0) << "a short name does not find its long name";
  EXPECT_EQ(ArgNextParam(), nullptr) << "after a failed search";
  EXPECT_EQ(ArgPresent("-w"), 1);
  EXPECT_EQ(ArgPresent("-nosound"), 0);
  EXPECT_EQ(ArgFind("prog"), 0) << "the program path is no option";

  EXPECT_EQ(ArgFind("-gl"), 5);
  EXPECT_EQ(ArgNextParam(), nullptr) << "at the end";
  EXPECT_EQ(ArgFindWithParams("-gl", 1), 0);
  EXPECT_EQ(ArgFindWithParams("-gl", 0), 5);
  // Index 1 of 6 words leaves four behind it, the following switches included.
  EXPECT_EQ(ArgFindWithParams("-width", 3), 1);
  EXPECT_EQ(ArgFindWithParams("-width", 4), 1);
  EXPECT_EQ(ArgFindWithParams("-width", 5), 0);
}

TEST_F(Args, AliasTableHoldsAtMost256CutNames) {
  ArgInit("prog -abcdef -s255 -s256 -0123456789012345678901234567890123");
  for (int i = 0; i < 256; ++i) {
    // 32 and 8 bytes are the alias limits plus the end byte, so none of these names is cut.
    char longName[32], shortName[8];
    snprintf(longName, sizeof longName, "-long%d", i);
    snprintf(shortName, sizeof shortName, "-s%d", i);
    ASSERT_NE(ArgAddAlias(longName, shortName), nullptr) << i;
  }
  // The table is full, so -long256 stays unknown although -s256 is on the command line.
  EXPECT_EQ(ArgAddAlias("-long256", "-s256"), nullptr);
  EXPECT_EQ(ArgFind("-long255"), 2);
  EXPECT_EQ(ArgFind("-long256"), 0);

  // Names are cut to 31 and 7 characters.
  ArgInit("prog -abcdef -0123456789");
  ArgAddAlias("-0123456789012345678901234567890123", "-abcdefghij");
  // The long name was cut to the hyphen and 30 digits, and the short one to "-abcdef", the word at
  // index 1.
  EXPECT_EQ(ArgFind("-012345678901234567890123456789"), 1);
  ArgInit("prog -abcdefg");
  EXPECT_EQ(ArgFind("-abcdefghij"), 0) << "ArgInit clears the aliases";
}

TEST_F(Args, IndexQueries) {
  ArgInit("prog -x y");
  struct Case {
    int index;
    int isSwitch;
  };
  // Out-of-range indexes give 0 here, while Argv and ArgvPtr treat them as fatal.
  for (Case c : {Case{-1, 0}, Case{0, 0}, Case{1, 1}, Case{2, 0}, Case{3, 0}})
    EXPECT_EQ(ArgIsSwitch(c.index), c.isSwitch) << c.index;

  EXPECT_FATAL(Argv(3), "Argv: There is no arg 3.\n");
  EXPECT_FATAL(Argv(-1), "Argv: There is no arg -1.\n");
  EXPECT_FATAL(ArgvPtr(3), "ArgvPtr: There is no arg 3.\n");

  // Static storage that must never reach free(): the slot is replaced, but ArgShutdown frees the
  // heap copy of "y" kept in g_words.
  static char replacement[] = "-other";
  *ArgvPtr(2) = replacement;
  EXPECT_STREQ(Argv(2), "-other");
  EXPECT_EQ(ArgFind("-other"), 2);
  ArgShutdown();
  EXPECT_EQ(ArgCount(), 0);
}

}  // namespace
