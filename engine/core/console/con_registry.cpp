// The console registry: commands, variables, aliases and the known words.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/console/con_main.h"
#include "engine/core/console/con_msg.h"

namespace {

struct Alias {
  char* name;
  char* expansion;
};

struct KnownWord {
  char word[64];
};

std::vector<Ccmd> commands;
std::vector<Cvar> variables;
std::vector<Alias> aliases;
std::vector<KnownWord> knownWords;
// Lines that `help` prints after a command's help text: its sub-commands.
std::vector<std::pair<const char*, const char*>> usages;

bool NameLess(const char* a, const char* b) { return strcasecmp(a, b) < 0; }

char* Dup(const char* s) { return strdup(s ? s : ""); }

}  // namespace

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

extern "C" void Con_RegisterCommands(const Ccmd* cmds) {
  for (; cmds->name; cmds++) Con_RegisterCommand(cmds);
}

extern "C" void Con_RegisterVariables(const Cvar* vars) {
  for (; vars->name; vars++) Con_RegisterVariable(vars);
}

extern "C" Cvar* Con_FindVariable(const char* name) {
  for (Cvar& v : variables)
    if (!strcasecmp(v.name, name)) return &v;
  return nullptr;
}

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

Ccmd* Con_FindCommand(const char* name) {
  for (Ccmd& c : commands)
    if (!strcasecmp(c.name, name)) return &c;
  return nullptr;
}

int Con_CommandCount() { return static_cast<int>(commands.size()); }
const Ccmd* Con_CommandAt(int i) { return &commands[i]; }
int Con_VariableCount() { return static_cast<int>(variables.size()); }
Cvar* Con_VariableAt(int i) { return &variables[i]; }
int Con_AliasCount() { return static_cast<int>(aliases.size()); }
const char* Con_AliasName(int i) { return aliases[i].name; }
const char* Con_AliasExpansion(int i) { return aliases[i].expansion; }
int Con_KnownWordCount() { return static_cast<int>(knownWords.size()); }
const char* Con_KnownWord(int i) { return knownWords[i].word; }

// --- Typed access ---

extern "C" int Con_GetInt(const char* name) {
  Cvar* v = Con_FindVariable(name);
  if (!v) return 0;
  if (v->type == CVT_INT) return *static_cast<int*>(v->ptr);
  if (v->type == CVT_BYTE) return *static_cast<uint8_t*>(v->ptr);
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
  if (!v || v->type != CVT_CHARPTR) return empty;
  char* text = *static_cast<char**>(v->ptr);
  return text ? text : empty;
}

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
  snprintf(buf, sizeof buf, "%f", value);
  char* end = buf + strlen(buf);
  if (strchr(buf, '.')) {
    while (end > buf && end[-1] == '0') *--end = 0;
    if (end > buf && end[-1] == '.') *--end = 0;
  }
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
  for (const Alias& a : aliases)
    if (!strcasecmp(a.name, name)) return a.expansion;
  return nullptr;
}

void Con_SetAlias(const char* name, const char* expansion) {
  for (size_t i = 0; i < aliases.size(); i++) {
    if (strcasecmp(aliases[i].name, name)) continue;
    if (!expansion || !*expansion) {
      free(aliases[i].name);
      free(aliases[i].expansion);
      aliases.erase(aliases.begin() + static_cast<long>(i));
    } else {
      free(aliases[i].expansion);
      aliases[i].expansion = Dup(expansion);
    }
    return;
  }
  if (!expansion) return;
  aliases.push_back({Dup(name), Dup(expansion)});
  std::stable_sort(aliases.begin(), aliases.end(),
                   [](const Alias& a, const Alias& b) { return NameLess(a.name, b.name); });
  Con_BuildKnownWords();
}

namespace {
void WriteQuoted(FILE* file, const char* text) {
  fputc('"', file);
  for (const char* p = text; *p; p++) {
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
  for (const Alias& a : aliases) {
    fputs("alias ", file);
    WriteQuoted(file, a.name);
    fputc(' ', file);
    WriteQuoted(file, a.expansion);
    fputc('\n', file);
  }
}

// --- Known words ---

void Con_BuildKnownWords() {
  knownWords.clear();
  auto add = [](const char* w) {
    KnownWord k{};
    strncpy(k.word, w, 63);
    knownWords.push_back(k);
  };
  for (const Ccmd& c : commands) add(c.name);
  for (const Cvar& v : variables)
    if (!(v.flags & CVF_HIDE)) add(v.name);
  for (const Alias& a : aliases) add(a.name);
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
  for (Alias& a : aliases) {
    free(a.name);
    free(a.expansion);
  }
  aliases.clear();
  aliases.shrink_to_fit();
  Con_ClearExecBuffer();
}
