// The console registry: commands, variables, aliases and the known words.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/console/con_main.h"
#include "engine/core/console/con_msg.h"

namespace {

// Holds the console's commands, variables, aliases and completion words, and gives typed access to
// the variables by name. Commands and variables sit in vectors kept sorted ignoring case, so a
// lookup is a binary search; aliases sit in a map with the same order. Registering copies the
// record but not what it points to, so names and storage must outlive the registry. The alias
// index and the known words are caches rebuilt on demand through stale flags. Con_Init registers
// the console's own records, and Con_Shutdown frees the texts the registry owns and empties it.
struct Alias {
  char* name;
  char* expansion;
};

struct NameLessThan {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

struct KnownWord {
  char word[64];
};

std::vector<Ccmd> commands;
std::vector<Cvar> variables;
// The aliases by name (ignoring case), and in that order by index once
// asked for: a start that reads thousands of aliases looks each up in
// logarithmic time.
std::map<std::string, Alias, NameLessThan> aliases;
// Points into the map's nodes, which stay put while other aliases come and go. An insertion or a
// removal makes the order stale, a new expansion does not.
std::vector<const Alias*> aliasOrder;
bool aliasOrderStale = false;
std::vector<KnownWord> knownWords;
bool knownWordsStale = false;  // rebuilt when next asked for
// Lines that `help` prints after a command's help text: its sub-commands.
std::vector<std::pair<const char*, const char*>> usages;

bool NameLess(const char* a, const char* b) { return strcasecmp(a, b) < 0; }

char* Dup(const char* s) { return strdup(s ? s : ""); }

}  // namespace

// The stable sort keeps records of equal name in the order they came, and FindSorted then returns
// the one registered first. Growing or sorting the vector moves records, so a pointer from an
// earlier lookup does not stay valid.
extern "C" void Con_RegisterCommand(const Ccmd* cmd) {
  commands.push_back(*cmd);
  std::stable_sort(commands.begin(), commands.end(),
                   [](const Ccmd& a, const Ccmd& b) { return NameLess(a.name, b.name); });
}

extern "C" void Con_RegisterVariable(const Cvar* var) {
  variables.push_back(*var);
  std::stable_sort(variables.begin(), variables.end(),
                   [](const Cvar& a, const Cvar& b) { return NameLess(a.name, b.name); });
}

// The array must end with a record whose name is null; that is the loop's only stop.
extern "C" void Con_RegisterCommands(const Ccmd* cmds) {
  for (; cmds->name; cmds++) Con_RegisterCommand(cmds);
}

extern "C" void Con_RegisterVariables(const Cvar* vars) {
  for (; vars->name; vars++) Con_RegisterVariable(vars);
}

// The first record of the name in an array sorted by name.
template <typename Record>
Record* FindSorted(std::vector<Record>& records, const char* name) {
  if (!name) return nullptr;
  // Finds the first record whose name is not less than the one asked for, which may be a
  // neighbour: with "con-dump" and "con-fps" stored, "con-e" lands on "con-fps", so equality is
  // tested next.
  auto it = std::lower_bound(records.begin(), records.end(), name,
                             [](const Record& r, const char* n) { return strcasecmp(r.name, n) < 0; });
  return it != records.end() && !strcasecmp(it->name, name) ? &*it : nullptr;
}

extern "C" Cvar* Con_FindVariable(const char* name) { return FindSorted(variables, name); }

// Keeps both pointers without copying, so the texts must live until Con_Shutdown clears the list.
// A second call for the same name replaces its lines.
void Con_SetCommandUsage(const char* name, const char* lines) {
  for (auto& u : usages)
    if (!strcasecmp(u.first, name)) {
      u.second = lines;
      return;
    }
  usages.emplace_back(name, lines);
}

const char* Con_CommandUsage(const char* name) {
  for (const auto& u : usages)
    if (!strcasecmp(u.first, name)) return u.second;
  return nullptr;
}

Ccmd* Con_FindCommand(const char* name) { return FindSorted(commands, name); }

int Con_CommandCount() { return static_cast<int>(commands.size()); }
const Ccmd* Con_CommandAt(int i) { return &commands[i]; }
int Con_VariableCount() { return static_cast<int>(variables.size()); }
Cvar* Con_VariableAt(int i) { return &variables[i]; }
namespace {
// Rebuilds the index first when an alias was added or removed, so listing n aliases by number
// walks the map once rather than n times. The number itself is not checked against the count.
const Alias& AliasAt(int i) {
  if (aliasOrderStale) {
    aliasOrder.clear();
    for (const auto& entry : aliases) aliasOrder.push_back(&entry.second);
    aliasOrderStale = false;
  }
  return *aliasOrder[static_cast<size_t>(i)];
}
void FreshKnownWords() {
  if (knownWordsStale) Con_BuildKnownWords();
}
}  // namespace

int Con_AliasCount() { return static_cast<int>(aliases.size()); }
const char* Con_AliasName(int i) { return AliasAt(i).name; }
const char* Con_AliasExpansion(int i) { return AliasAt(i).expansion; }
int Con_KnownWordCount() {
  FreshKnownWords();
  return static_cast<int>(knownWords.size());
}
const char* Con_KnownWord(int i) {
  FreshKnownWords();
  return knownWords[i].word;
}

// --- Typed access ---

extern "C" int Con_GetInt(const char* name) {
  Cvar* v = Con_FindVariable(name);
  if (!v) return 0;
  if (v->type == CVT_INT) return *static_cast<int*>(v->ptr);
  if (v->type == CVT_BYTE) return *static_cast<uint8_t*>(v->ptr);
  // Other types give the first bytes of their storage as they are, without conversion: a float 1.0
  // reads as 1065353216. memcpy avoids reading a float through an int pointer.
  int word;
  memcpy(&word, v->ptr, sizeof word);
  return word;
}

extern "C" float Con_GetFloat(const char* name) {
  Cvar* v = Con_FindVariable(name);
  if (!v || v->type != CVT_FLOAT) return 0.0f;
  return *static_cast<float*>(v->ptr);
}

extern "C" uint8_t Con_GetByte(const char* name) {
  Cvar* v = Con_FindVariable(name);
  if (!v) return 0;
  if (v->type == CVT_BYTE) return *static_cast<uint8_t*>(v->ptr);
  if (v->type == CVT_INT) return static_cast<uint8_t>(*static_cast<int*>(v->ptr));
  return 0;
}

extern "C" const char* Con_GetString(const char* name) {
  static const char empty[1] = "";
  Cvar* v = Con_FindVariable(name);
  // An unknown name, another type and a null pointer all give the static empty text, so callers
  // never get null.
  if (!v || v->type != CVT_CHARPTR) return empty;
  char* text = *static_cast<char**>(v->ptr);
  return text ? text : empty;
}

// Writes without looking at the record's minimum, maximum or protection flag; 511 stored in a byte
// becomes 255.
extern "C" void Con_SetInt(const char* name, int value) {
  Cvar* v = Con_FindVariable(name);
  if (!v) return;
  if (v->type == CVT_INT) *static_cast<int*>(v->ptr) = value;
  else if (v->type == CVT_BYTE) *static_cast<uint8_t*>(v->ptr) = static_cast<uint8_t>(value);
  else if (v->type == CVT_FLOAT) *static_cast<float*>(v->ptr) = static_cast<float>(value);
}

extern "C" void Con_SetFloat(const char* name, float value) {
  Cvar* v = Con_FindVariable(name);
  if (!v) return;
  // Truncation toward zero; a value outside the int range saturates.
  auto trunc = [](float f) -> int64_t {
    if (!(f == f)) return 0;
    // The bound lies just under 2^63, about 9.223e18, because converting a float outside the
    // int64_t range is undefined.
    if (f >= 9.2e18f) return INT64_MAX;
    if (f <= -9.2e18f) return INT64_MIN;
    return static_cast<int64_t>(f);
  };
  if (v->type == CVT_INT) *static_cast<int*>(v->ptr) = static_cast<int>(static_cast<uint32_t>(trunc(value)));
  else if (v->type == CVT_BYTE) *static_cast<uint8_t*>(v->ptr) = static_cast<uint8_t>(trunc(value));
  else if (v->type == CVT_FLOAT) *static_cast<float*>(v->ptr) = value;
}

extern "C" void Con_SetString(const char* name, const char* text) {
  Cvar* v = Con_FindVariable(name);
  if (!v) return;
  if (v->type != CVT_CHARPTR) Con_FatalError("Con_SetString: cvar is not of type char*.\n");
  char** slot = static_cast<char**>(v->ptr);
  // The other name of the same storage may hold the engine's copy.
  bool owned = false;
  // Ownership can be marked on any name that shares the storage, so all are searched and unmarked.
  // If "new-name" was set before and "OldName" is set now, the mark moves from the first to the
  // second. Text without a mark, such as a literal default, is not freed.
  for (Cvar& other : variables)
    if (other.type == CVT_CHARPTR && other.ptr == v->ptr && (other.flags & CVF_CAN_FREE)) {
      owned = true;
      other.flags &= ~CVF_CAN_FREE;
    }
  if (owned) free(*slot);
  v->flags |= CVF_CAN_FREE;
  *slot = Dup(text);
}

// --- Printing variables ---

const char* Con_FloatText(float value) {
  static char buf[128];
  // "%f" gives six decimals: 0.6 becomes "0.600000" and is trimmed to "0.6", 90 becomes
  // "90.000000", then "90". The buffer is static, so the next call overwrites the text.
  snprintf(buf, sizeof buf, "%f", value);
  char* end = buf + strlen(buf);
  if (strchr(buf, '.')) {
    while (end > buf && end[-1] == '0') *--end = 0;
    if (end > buf && end[-1] == '.') *--end = 0;
  }
  // A negative zero, or a negative too small for six decimals, ends up as "-0" after the trimming.
  if (!strcmp(buf, "-0")) strcpy(buf, "0");
  return buf;
}

void Con_PrintVariable(const Cvar* var, const char* prefix) {
  char equals = (var->flags & CVF_PROTECTED) ? ':' : '=';
  Con_Print("%s", prefix);
  if (var->type != CVT_NULL && (var->flags & CVF_SECRET)) {
    Con_Print("%s %c ********\n", var->name, equals);
    return;
  }
  switch (var->type) {
    case CVT_NULL: Con_Print("%s", var->name); break;
    case CVT_BYTE: Con_Print("%s %c %d", var->name, equals, *static_cast<uint8_t*>(var->ptr)); break;
    case CVT_INT: Con_Print("%s %c %d", var->name, equals, *static_cast<int*>(var->ptr)); break;
    case CVT_FLOAT:
      Con_Print("%s %c %s", var->name, equals, Con_FloatText(*static_cast<float*>(var->ptr)));
      break;
    case CVT_CHARPTR: {
      const char* text = *static_cast<char**>(var->ptr);
      Con_Print("%s %c %s", var->name, equals, text ? text : "");
      break;
    }
    default: Con_Print("%s (bad type!)", var->name); break;
  }
  Con_Print("\n");
}

// --- Aliases ---

const char* Con_FindAlias(const char* name) {
  if (!name) return nullptr;
  auto it = aliases.find(name);
  return it == aliases.end() ? nullptr : it->second.expansion;
}

void Con_SetAlias(const char* name, const char* expansion) {
  if (!name) return;
  auto it = aliases.find(name);
  if (it != aliases.end()) {
    // Null or empty deletes the alias. The struct has no destructor, so both texts are freed
    // before the entry goes.
    if (!expansion || !*expansion) {
      free(it->second.name);
      free(it->second.expansion);
      aliases.erase(it);
      aliasOrderStale = true;
    } else {
      // The node and its name stay, so pointers in the sorted index remain good and the spelling
      // first used is kept.
      free(it->second.expansion);
      it->second.expansion = Dup(expansion);
    }
    return;
  }
  if (!expansion) return;
  aliases.emplace(name, Alias{Dup(name), Dup(expansion)});
  aliasOrderStale = true;
  knownWordsStale = true;
}

namespace {
void WriteQuoted(FILE* file, const char* text) {
  fputc('"', file);
  for (const char* p = text; *p; p++) {
    // The backslash goes in front and the character itself follows through the last branch: a"b
    // comes out as "a\"b".
    if (*p == '"' || *p == '\\') fputc('\\', file);
    // Line breaks would end the line at reading; the main configuration
    // file's reader turns these escapes back into the characters.
    if (*p == '\n') fputs("\\n", file);
    else if (*p == '\r') fputs("\\r", file);
    else fputc(*p, file);
  }
  fputc('"', file);
}
}  // namespace

void Con_WriteQuoted(FILE* file, const char* text) { WriteQuoted(file, text); }

void Con_WriteAliases(FILE* file) {
  for (const auto& [key, a] : aliases) {
    fputs("alias ", file);
    WriteQuoted(file, a.name);
    fputc(' ', file);
    WriteQuoted(file, a.expansion);
    fputc('\n', file);
  }
}

// --- Known words ---

void Con_BuildKnownWords() {
  knownWordsStale = false;
  knownWords.clear();
  // Longer names are cut to 63 characters; the zeroed struct supplies the terminator that strncpy
  // leaves out then.
  auto add = [](const char* w) {
    KnownWord k{};
    strncpy(k.word, w, 63);
    knownWords.push_back(k);
  };
  for (const Ccmd& c : commands) add(c.name);
  for (const Cvar& v : variables)
    if (!(v.flags & CVF_HIDE)) add(v.name);
  for (const auto& entry : aliases) add(entry.second.name);
  // A word that is a command, a variable and an alias appears three times, in that order, since
  // the stable sort keeps the order of adding.
  std::stable_sort(knownWords.begin(), knownWords.end(),
                   [](const KnownWord& a, const KnownWord& b) { return NameLess(a.word, b.word); });
}

// --- Life cycle ---

void Con_Init() {
  Con_ResetBuffer();
  Con_ResetInput();
  conPanel = ConPanel{};
  conPanel.openHeight = 90;
  conPanel.bgTurn = 20;
  Con_RegisterCommands(consoleCCmds);
  Con_RestrictControlCommand("alias");
  Con_RegisterVariables(consoleCVars);
}

// --- Links to the services above ---

ConInputLinks conInput{};
const char* (*conGameIdentification)() = nullptr;

void Con_SetInputLinks(const ConInputLinks& links) { conInput = links; }

ConRemoteLinks conRemote{};
void Con_SetRemoteLinks(const ConRemoteLinks& links) { conRemote = links; }
void Con_SetGameIdentification(const char* (*identification)()) { conGameIdentification = identification; }

void Con_Shutdown() {
  Con_ClearBuffer();
  Con_FreeHistory();
  knownWords.clear();
  knownWords.shrink_to_fit();
  // Names may share one text, so before it is freed the mark is taken off each later variable that
  // holds the same pointer; otherwise the loop would free it twice.
  for (size_t i = 0; i < variables.size(); i++) {
    Cvar& v = variables[i];
    if (v.type != CVT_CHARPTR || !(v.flags & CVF_CAN_FREE)) continue;
    char* text = *static_cast<char**>(v.ptr);
    for (size_t j = i + 1; j < variables.size(); j++)
      if (variables[j].type == CVT_CHARPTR && *static_cast<char**>(variables[j].ptr) == text)
        variables[j].flags &= ~CVF_CAN_FREE;
    free(text);
    *static_cast<char**>(v.ptr) = nullptr;
    v.flags &= ~CVF_CAN_FREE;
  }
  variables.clear();
  variables.shrink_to_fit();
  commands.clear();
  usages.clear();
  commands.shrink_to_fit();
  for (auto& entry : aliases) {
    free(entry.second.name);
    free(entry.second.expansion);
  }
  aliases.clear();
  aliasOrder.clear();
  aliasOrder.shrink_to_fit();
  aliasOrderStale = false;
  knownWordsStale = false;
  Con_ClearExecBuffer();
  Con_ForgetRestrictions();
}
