// The command line.
#include "engine/core/base/m_args.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/console/con_msg.h"
#include "platform/fs/fs_path.h"

namespace {

struct ArgAlias {
  char longName[ARG_ALIAS_LONG_MAX + 1];
  char shortName[ARG_ALIAS_SHORT_MAX + 1];
};

char** g_argv = nullptr;
char** g_words = nullptr;  // the heap copies made here; ArgvPtr callers may replace g_argv's
int g_argc = 0;       // words stored
int g_capacity = 0;   // words the vector has room for
// 0 means no option was found, which is unambiguous because index 0 holds the program path and
// searches start at 1.
int g_lastFound = 0;  // index of the option last found by ArgFind
std::vector<int> g_cut;  // indexes of the stored words that were cut
ArgAlias g_aliases[ARG_ALIAS_MAX];
int g_numAliases = 0;

// Count tallies words without storing them, Store empties the list and fills it, and StoreBehind
// appends a response file's words to those already stored.
enum class Mode { Count, Store, StoreBehind };

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool ReadWholeFile(const char* name, std::string* out) {
  FILE* f = FS_Open(name, "r");
  if (!f) return false;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  fclose(f);
  return true;
}

// Collects one word at *p: white space outside quotes ends it, a double
// quote opens or closes quotes, and two double quotes inside quotes give one.
// Characters beyond ARG_WORD_MAX are dropped; returns false when some were.
bool CollectWord(const char*& p, char* word) {
  int len = 0;
  bool quoted = false, whole = true;
  auto put = [&](char c) {
    // Scanning goes on past the limit, so the dropped tail of a long word is not taken for the
    // next word.
    if (len < ARG_WORD_MAX) word[len++] = c;
    else whole = false;
  };
  for (; *p; ++p) {
    char c = *p;
    if (quoted) {
      if (c == '"') {
        // Four quotes in a row trace as open, doubled pair, close, and give a word of one quote
        // character.
        if (p[1] == '"') {
          put('"');
          ++p;
        } else {
          quoted = false;
        }
      } else {
        put(c);
      }
    } else if (IsBlank(c)) {
      break;
    } else if (c == '"') {
      quoted = true;
    } else {
      put(c);
    }
  }
  word[len] = 0;
  return whole;
}

// Parses one text; returns the number of words it gave (response files
// included). depth is the number of response files around this text.
int ParseWords(const char* text, Mode mode, int depth) {
  if (mode == Mode::Store) g_argc = 0;
  int count = 0;
  char word[ARG_WORD_MAX + 1];
  const char* p = text;
  for (;;) {
    while (IsBlank(*p)) ++p;
    if (!*p) break;
    bool response = false;
    // The test comes before quotes are removed, so a quoted "@name" is an ordinary word.
    if (*p == '@') {
      response = true;
      ++p;
      while (IsBlank(*p)) ++p;
    }
    const bool whole = CollectWord(p, word);

    if (response) {
      std::string contents;
      if (!ReadWholeFile(word, &contents)) continue;
      // The command line is depth 0, so texts at depths 1 to 16 are parsed and a readable file
      // named at depth 16 is skipped. The message is tied to the counting pass because the same
      // text is parsed again for storing.
      if (depth >= ARG_RESPONSE_DEPTH_MAX) {
        if (mode == Mode::Count)
          Con_Log("ArgInit: Response file \"%s\" is nested more than %i deep; skipped.\n", word,
                  ARG_RESPONSE_DEPTH_MAX);
        continue;
      }
      // A nested text must not run in Store mode, which would reset g_argc and lose the words
      // before it.
      count += ParseWords(contents.c_str(), mode == Mode::Count ? Mode::Count : Mode::StoreBehind, depth + 1);
      continue;
    }
    // Ends this text alone; after a response file the caller goes on with its own next word.
    if (!strcmp(word, "--")) break;
    if (!word[0]) continue;
    ++count;
    // Response files are read afresh in the storing pass, so one that grew since the count must
    // not overrun the vector.
    if (mode != Mode::Count && g_argc < g_capacity) {
      if (!whole) g_cut.push_back(g_argc);
      g_argv[g_argc] = g_words[g_argc] = strdup(word);
      ++g_argc;
    }
  }
  return count;
}

bool AliasMatches(const char* option, const char* word) {
  for (int i = 0; i < g_numAliases; ++i)
    if (!strcasecmp(g_aliases[i].longName, option) && !strcasecmp(g_aliases[i].shortName, word)) return true;
  return false;
}

}  // namespace

void ArgInit(const char* text) {
  // Frees the old words first, so text must not point into them.
  ArgShutdown();
  if (!text) text = "";
  g_numAliases = 0;
  int count = ParseWords(text, Mode::Count, 0);
  g_capacity = count;
  g_argv = static_cast<char**>(calloc(count > 0 ? count : 1, sizeof(char*)));
  g_words = static_cast<char**>(calloc(count > 0 ? count : 1, sizeof(char*)));
  ParseWords(text, Mode::Store, 0);
}

std::string ArgJoinWords(int argc, char** argv) {
  std::string text;
  for (int i = 0; i < argc; ++i) {
    const char* w = argv[i];
    if (i) text += ' ';
    // The sign stays outside the quotes, or the parser would not see a response file: @r s.rsp
    // becomes @"r s.rsp".
    if (*w == '@') text += *w++;
    bool quote = !*w || strpbrk(w, " \t\r\n\"") != nullptr;
    if (!quote) {
      text += w;
      continue;
    }
    text += '"';
    for (; *w; ++w) {
      if (*w == '"') text += '"';
      text += *w;
    }
    text += '"';
  }
  return text;
}

void ArgInit(int argc, char** argv) { ArgInit(ArgJoinWords(argc, argv).c_str()); }

void ArgShutdown() {
  for (int i = 0; i < g_argc; ++i) free(g_words[i]);
  free(g_words);
  free(g_argv);
  g_argv = g_words = nullptr;
  g_argc = g_capacity = 0;
  g_lastFound = 0;
  g_numAliases = 0;
  g_cut.clear();
}

bool ArgWordCut(int index) {
  for (int i : g_cut)
    if (i == index) return true;
  return false;
}

const char* ArgAddAlias(const char* longName, const char* shortName) {
  if (g_numAliases >= ARG_ALIAS_MAX) return nullptr;
  ArgAlias& a = g_aliases[g_numAliases++];
  snprintf(a.longName, sizeof a.longName, "%s", longName);
  snprintf(a.shortName, sizeof a.shortName, "%s", shortName);
  return a.longName;
}

int ArgCount() { return g_argc; }

const char* Argv(int index) {
  if (index < 0 || index >= g_argc) Con_FatalError("Argv: There is no arg %i.\n", index);
  return g_argv[index];
}

char** ArgvPtr(int index) {
  if (index < 0 || index >= g_argc) Con_FatalError("ArgvPtr: There is no arg %i.\n", index);
  return &g_argv[index];
}

const char* ArgNextParam() {
  if (!g_lastFound || g_lastFound + 1 >= g_argc) return nullptr;
  // Moving the index lets repeated calls walk the words after the option; a following switch is
  // returned like any other word.
  return g_argv[++g_lastFound];
}

int ArgFind(const char* option) {
  for (int i = 1; i < g_argc; ++i) {
    if (!strcasecmp(g_argv[i], option) || AliasMatches(option, g_argv[i])) return g_lastFound = i;
  }
  return g_lastFound = 0;
}

int ArgFindWithParams(const char* option, int count) {
  int i = ArgFind(option);
  // With 6 words and the option at 1, four words follow, so a count of 4 passes and 5 fails. Even
  // on failure g_lastFound keeps the option's index.
  if (!i || count > g_argc - 1 - i) return 0;
  return i;
}

// Also moves the position that ArgNextParam reads from.
int ArgPresent(const char* option) { return ArgFind(option) != 0; }

int ArgIsSwitch(int index) { return index >= 0 && index < g_argc && g_argv[index][0] == '-'; }
