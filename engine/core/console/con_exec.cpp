// The execution buffer, the tokenizer and the execution of one command.
#include <strings.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/console/con_main.h"
#include "engine/core/console/con_msg.h"

int consoleSilent = 0;

namespace {

constexpr uint32_t kInUse = 0x80000000u;
constexpr int kCmdMax = 255;

struct ExecEntry {
  uint32_t when;  // bit 31: in use; low 31 bits: due tic
  char text[256];
  uint32_t line;  // the line it was queued for (see ExecLine)
};

std::vector<ExecEntry> execBuffer;
size_t execInUse = 0;  // entries of the buffer waiting to run
size_t execFree = 0;   // no entry below this one is free
uint32_t ownTics = 0;
uint32_t (*ticSource)() = nullptr;

// A line given to the console from outside (typed, bound to a key, read
// from a file, given on the command line, run by a map) and everything its
// commands queue in turn: aliases, after, repeat, the lines of the files
// it executes. The work one line may start is bounded.
struct ExecLine {
  std::string text;        // for messages
  std::string restricted;  // what ran it, when that may not run restricted commands
  uint32_t queued = 0;     // commands queued for it so far
  uint32_t waiting = 0;    // of those, still in the buffer
  int running = 0;         // its commands being run now (nested runs)
  bool warned = false;     // the message of a refusal was given
};
std::unordered_map<uint32_t, ExecLine> lines;
uint32_t nextLine = 1;
uint32_t runningLine = 0;  // the line of the command being run, 0 outside

// Case-insensitive names of the commands that write files or end the game,
// and of those that change the player's controls or aliases (which the
// player's keys then run without the restriction).
bool NameBefore(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; }
std::set<std::string, bool (*)(const std::string&, const std::string&)> restrictedCommands(NameBefore);
std::set<std::string, bool (*)(const std::string&, const std::string&)> controlCommands(NameBefore);

// Logs also while the console is silenced: a refusal is always on record.
void LogRefusal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void LogRefusal(const char* fmt, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  int silent = consoleSilent;
  consoleSilent = 0;
  Con_Log("%s", text);
  consoleSilent = silent;
}

std::string Shown(const std::string& text) { return text.size() > 60 ? text.substr(0, 57) + "..." : text; }

uint32_t NewLine(const char* text, const char* restricted) {
  uint32_t id = nextLine++;
  if (!nextLine) nextLine = 1;
  ExecLine& l = lines[id];
  l.text = text ? text : "";
  // A line started inside a restricted one keeps its restriction.
  if (restricted && *restricted) l.restricted = restricted;
  else if (runningLine && lines.count(runningLine)) l.restricted = lines[runningLine].restricted;
  return id;
}

void ReleaseIfDone(uint32_t id) {
  auto it = lines.find(id);
  if (it != lines.end() && !it->second.waiting && !it->second.running) lines.erase(it);
}

// false when the command is refused: its line has started CON_LINE_COMMANDS
// commands, or the buffer holds CON_MAX_QUEUED and the line has had its
// first CON_LINE_RESERVE (so a new line, such as a quit, always goes in).
bool Queue(const char* text, int delay, uint32_t id) {
  ExecLine& l = lines[id];
  if (l.queued >= static_cast<uint32_t>(CON_LINE_COMMANDS)) {
    if (!l.warned)
      LogRefusal("Console: \"%s\" started more than %d commands; the rest are not run.\n", Shown(l.text).c_str(),
                 CON_LINE_COMMANDS);
    l.warned = true;
    return false;
  }
  if (execInUse >= static_cast<size_t>(CON_MAX_QUEUED) && l.queued >= static_cast<uint32_t>(CON_LINE_RESERVE)) {
    if (!l.warned)
      LogRefusal("The console's execution buffer is full (%d commands waiting); \"%s\" is not queued.\n",
                 CON_MAX_QUEUED, Shown(l.text).c_str());
    l.warned = true;
    return false;
  }
  l.queued++;
  l.waiting++;
  ExecEntry* slot = nullptr;
  if (execInUse < execBuffer.size())
    for (; execFree < execBuffer.size(); execFree++)
      if (!(execBuffer[execFree].when & kInUse)) {
        slot = &execBuffer[execFree];
        break;
      }
  if (!slot) {
    execBuffer.push_back(ExecEntry{});
    slot = &execBuffer.back();
  }
  // A delay past the counter's 31 bits waits as long as they go (it wrapped
  // round to a tic already past, and ran at once).
  uint64_t due64 = static_cast<uint64_t>(Con_TicCounter() & ~kInUse) + static_cast<uint32_t>(delay < 0 ? 0 : delay);
  uint32_t due = due64 > ~kInUse ? ~kInUse : static_cast<uint32_t>(due64);
  slot->when = kInUse | due;
  slot->line = id;
  execInUse++;
  strncpy(slot->text, text, sizeof slot->text - 1);
  slot->text[sizeof slot->text - 1] = 0;
  return true;
}

struct CmdArgs {
  char buf[1024];
  int argc;
  char* argv[256];
};

// Splits the line into arguments. Blanks outside quotes separate; a backslash
// before a double quote or a backslash keeps that character literally; a
// quoted run is one argument ("" gives an empty one); an unclosed quote takes
// the rest of the line.
void Tokenize(const char* line, CmdArgs* args) {
  args->argc = 0;
  char* out = args->buf;
  // Room is kept for the zeros that end the last argument and the buffer.
  char* end = args->buf + sizeof args->buf - 2;
  const char* p = line;
  bool inArg = false;
  auto startArg = [&]() {
    if (!inArg && args->argc < 256) {
      args->argv[args->argc++] = out;
      inArg = true;
    }
  };
  auto endArg = [&]() {
    if (inArg) *out++ = 0;
    inArg = false;
  };
  while (*p && out < end) {
    char c = *p;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      endArg();
      p++;
    } else if (c == '\\' && (p[1] == '"' || p[1] == '\\')) {
      startArg();
      *out++ = p[1];
      p += 2;
    } else if (c == '"') {
      endArg();
      p++;
      inArg = false;
      startArg();
      while (*p && *p != '"' && out < end) {
        if (*p == '\\' && (p[1] == '"' || p[1] == '\\')) {
          *out++ = p[1];
          p += 2;
        } else {
          *out++ = *p++;
        }
      }
      if (*p == '"') p++;
      endArg();
    } else {
      startArg();
      *out++ = c;
      p++;
    }
  }
  if (inArg) *out++ = 0;
  *out = 0;
}

int SetVariable(Cvar* var, CmdArgs* args) {
  bool force = false;
  const char* value = nullptr;
  if (args->argc == 2) {
    value = args->argv[1];
  } else if (args->argc == 3 && !strcasecmp(args->argv[1], "force")) {
    force = true;
    value = args->argv[2];
  } else {
    Con_PrintVariable(var, "");
    return 1;
  }
  if ((var->flags & CVF_PROTECTED) && !force) {
    Con_Print("%s is protected. You shouldn't change its value.\n", var->name);
    Con_Print("Use the command: '%s force %s' to modify it anyway.\n", var->name,
              (var->flags & CVF_SECRET) ? "********" : value);
    if (!conVarSilent) Con_PrintVariable(var, "");
    return 1;
  }
  if (var->type == CVT_CHARPTR) {
    Con_SetString(var->name, value);
  } else if (var->type != CVT_NULL) {
    float asFloat = 0;
    long asInt = 0;
    if (var->type == CVT_FLOAT) {
      asFloat = strtof(value, nullptr);
    } else {
      asInt = strtol(value, nullptr, 0);
      if (var->type == CVT_BYTE) asInt &= 0xFF;
      else asInt = static_cast<int>(static_cast<uint32_t>(asInt));
      asFloat = static_cast<float>(asInt);
    }
    if (!force) {
      bool lowOk = (var->flags & CVF_NO_MIN) || asFloat >= var->min;
      bool highOk = (var->flags & CVF_NO_MAX) || asFloat <= var->max;
      if (!lowOk || !highOk) {
        std::string lo = Con_FloatText(var->min);
        std::string hi = Con_FloatText(var->max);
        if (!(var->flags & (CVF_NO_MIN | CVF_NO_MAX)))
          Con_Print("Error: %s <= %s <= %s\n", lo.c_str(), var->name, hi.c_str());
        else if (!(var->flags & CVF_NO_MIN))
          Con_Print("Error: %s >= %s\n", var->name, lo.c_str());
        else
          Con_Print("Error: %s <= %s\n", var->name, hi.c_str());
        return 1;
      }
    }
    if (var->type == CVT_FLOAT) *static_cast<float*>(var->ptr) = asFloat;
    else if (var->type == CVT_BYTE) *static_cast<uint8_t*>(var->ptr) = static_cast<uint8_t>(asInt);
    else *static_cast<int*>(var->ptr) = static_cast<int>(asInt);
  }
  if (!conVarSilent) Con_PrintVariable(var, "");
  return 1;
}

int RunAlias(const char* expansion, CmdArgs* args) {
  std::string out;
  for (const char* p = expansion; *p; p++) {
    if (p[0] == '%' && p[1] >= '0' && p[1] <= '9') {
      int n = p[1] - '0';
      if (n == 0) {
        for (int i = 1; i < args->argc; i++) {
          out += ' ';
          out += args->argv[i];
        }
      } else if (n < args->argc) {
        out += args->argv[n];
      }
      p++;
      continue;
    }
    out += *p;
  }
  Con_QueueCommands(out.c_str(), 0);
  return 1;
}

}  // namespace

void Con_SetTicSource(uint32_t (*now)()) { ticSource = now; }

uint32_t Con_TicCounter() { return ticSource ? ticSource() : ownTics; }

void Con_AdvanceOwnTics() { ownTics++; }

namespace {

// Splits the text at semicolons outside quotes and queues each command for
// the line; 0 when one was refused.
int QueueForLine(const char* text, int delay, uint32_t id) {
  if (!text) return 1;
  int queued = 1;
  const char* p = text;
  while (*p == ';') p++;
  std::string cmd;
  bool inQuotes = false;
  bool tooLong = false;
  auto finish = [&]() {
    if (tooLong) {
      Con_Print("Command too long (more than %d characters); not run.\n", kCmdMax);
      queued = 0;
    } else if (!cmd.empty() && !Queue(cmd.c_str(), delay, id)) {
      queued = 0;
    }
    cmd.clear();
    tooLong = false;
    inQuotes = false;
  };
  for (; *p; p++) {
    char c = *p;
    if (c == ';' && !inQuotes) {
      finish();
      while (p[1] == ';') p++;
      continue;
    }
    if (cmd.empty() && c == ' ') continue;
    if (c == '\\' && p[1] && (inQuotes || p[1] == '"')) {
      cmd += c;
      cmd += *++p;
    } else {
      if (c == '"') inQuotes = !inQuotes;
      cmd += c;
    }
    if (cmd.size() > static_cast<size_t>(kCmdMax)) tooLong = true;
  }
  finish();
  return queued;
}

// Takes every waiting entry of the lines out of the buffer.
void CancelLines(const std::set<uint32_t>& ids) {
  for (size_t i = 0; i < execBuffer.size(); i++) {
    ExecEntry& e = execBuffer[i];
    if (!(e.when & kInUse) || !ids.count(e.line)) continue;
    e.when &= ~kInUse;
    execInUse--;
    if (i < execFree) execFree = i;
    lines[e.line].waiting--;
  }
  for (uint32_t id : ids) ReleaseIfDone(id);
}

}  // namespace

int Con_QueueCommands(const char* text, int delay) {
  // Outside a running command the text is a line of its own.
  uint32_t id = runningLine ? runningLine : NewLine(text, nullptr);
  int queued = QueueForLine(text, delay, id);
  ReleaseIfDone(id);
  return queued;
}

int Con_RunBuffer() {
  int result = 1;
  int passes = 0;
  for (;;) {
    bool ran = false;
    std::set<uint32_t> ranLines;
    for (size_t i = 0; i < execBuffer.size(); i++) {
      ExecEntry& e = execBuffer[i];
      if (!(e.when & kInUse)) continue;
      if ((e.when & ~kInUse) > (Con_TicCounter() & ~kInUse)) continue;
      e.when &= ~kInUse;
      execInUse--;
      if (i < execFree) execFree = i;
      char line[256];
      memcpy(line, e.text, sizeof line);
      uint32_t id = e.line;
      ran = true;
      ranLines.insert(id);
      ExecLine& l = lines[id];
      l.waiting--;
      l.running++;
      uint32_t outer = runningLine;
      runningLine = id;
      if (!Con_Execute(line)) result = 0;
      runningLine = outer;
      lines[id].running--;
      ReleaseIfDone(id);
    }
    if (passes++ > 100) {
      // Only the lines that were still running are stopped: what other
      // lines queued (a quit among them) stays.
      for (uint32_t id : ranLines) {
        auto it = lines.find(id);
        LogRefusal("Console execution buffer overflow! Everything \"%s\" started is canceled.\n",
                   it == lines.end() ? "" : Shown(it->second.text).c_str());
      }
      CancelLines(ranLines);
      break;
    }
    if (!ran) break;
  }
  return result;
}

void Con_ClearExecBuffer() {
  execInUse = 0;
  execFree = 0;
  execBuffer.clear();
  execBuffer.shrink_to_fit();
  // The lines being run stay known until their commands return.
  for (auto it = lines.begin(); it != lines.end();) {
    it->second.waiting = 0;
    if (it->second.running) ++it;
    else it = lines.erase(it);
  }
}

void Con_RestrictCommand(const char* name) {
  if (name && *name) restrictedCommands.insert(name);
}

void Con_RestrictControlCommand(const char* name) {
  if (name && *name) controlCommands.insert(name);
}

void Con_ForgetRestrictions() {
  restrictedCommands.clear();
  controlCommands.clear();
}

bool Con_IsRestricted(const char* name) { return name && restrictedCommands.count(name); }

const char* Con_RestrictedSource() {
  if (!runningLine) return nullptr;
  auto it = lines.find(runningLine);
  return it == lines.end() || it->second.restricted.empty() ? nullptr : it->second.restricted.c_str();
}

int Con_Execute(const char* line) {
  CmdArgs args;
  Tokenize(line, &args);
  if (args.argc == 0) return 1;
  const char* word = args.argv[0];
  if (args.argc == 1) {
    if (word[0] == '+' || word[0] == '-') {
      if (conInput.setAction && conInput.setAction(word, 1)) return 1;
      Con_Print("%s: no such action.\n", word);
      return 0;
    }
    if (strlen(word) <= 8 && conInput.setAction && conInput.setAction(word, 0)) return 1;
  }
  // A restricted line runs here, under its restriction, never as the
  // logged-in user's command on the server.
  if (!Con_RestrictedSource() && conRemote.forward && conRemote.forward(line, consoleSilent)) return 1;
  if (Ccmd* cmd = Con_FindCommand(word)) {
    // The handler may register more commands, which moves the record.
    std::string name = cmd->name;
    if (const char* source = Con_RestrictedSource(); source && Con_IsRestricted(name.c_str())) {
      LogRefusal("%s: refused: %s may not write files or end the game.\n", name.c_str(), source);
      return 0;
    }
    if (const char* source = Con_RestrictedSource(); source && controlCommands.count(name)) {
      LogRefusal("%s: refused: %s may not change the controls or the aliases.\n", name.c_str(), source);
      return 0;
    }
    int result = cmd->func(args.argc, args.argv);
    if (!result) Con_Print("Error: '%s' failed.\n", name.c_str());
    return result;
  }
  if (Cvar* var = Con_FindVariable(word)) return SetVariable(var, &args);
  if (const char* expansion = Con_FindAlias(word)) {
    std::string copy = expansion;
    return RunAlias(copy.c_str(), &args);
  }
  Con_Print("%s: no such command or variable.\n", word);
  return 0;
}

int Con_ExecuteLineFrom(const char* text, int silent, const char* restricted) {
  // Inside a running command (a file it executes) the text belongs to that
  // command's line, unless it comes from a source of its own.
  bool own = !runningLine || (restricted && *restricted);
  uint32_t id = own ? NewLine(text, restricted) : runningLine;
  if (silent) consoleSilent = 1;
  int queued = QueueForLine(text, 0, id);
  if (own) lines[id].running++;  // kept while its commands run
  int result = Con_RunBuffer() && queued;
  if (own) {
    lines[id].running--;
    ReleaseIfDone(id);
  }
  if (silent) consoleSilent = 0;
  return result;
}

extern "C" int Con_ExecuteLine(const char* text, int silent) { return Con_ExecuteLineFrom(text, silent, nullptr); }

extern "C" int Con_ExecuteFormatted(int silent, const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n >= static_cast<int>(sizeof buf)) {
    Con_Print("Command text too long (more than %d characters); not run.\n",
              static_cast<int>(sizeof buf) - 1);
    return 0;
  }
  return Con_ExecuteLine(buf, silent);
}

const char* Con_MaskSecrets(const char* line, char* buffer, size_t size) {
  // Each command of the line that names a secret variable keeps only its name.
  std::string out;
  const char* p = line;
  bool masked = false;
  while (*p) {
    const char* start = p;
    bool inQuotes = false;
    while (*p && (*p != ';' || inQuotes)) {
      if (*p == '\\' && p[1]) p++;
      else if (*p == '"') inQuotes = !inQuotes;
      p++;
    }
    std::string cmd(start, p);
    size_t w0 = cmd.find_first_not_of(" \t");
    std::string word;
    if (w0 != std::string::npos) {
      size_t w1 = cmd.find_first_of(" \t\"", w0);
      word = cmd.substr(w0, w1 == std::string::npos ? std::string::npos : w1 - w0);
    }
    // The remote-console login takes the password as its argument.
    bool secret = !strcasecmp(word.c_str(), "login");
    if (!secret && !word.empty() && !Con_FindCommand(word.c_str())) {
      Cvar* var = Con_FindVariable(word.c_str());
      secret = var && (var->flags & CVF_SECRET);
    }
    if (secret && cmd.find_first_not_of(" \t", w0 + word.size()) != std::string::npos) {
      out += cmd.substr(0, w0 + word.size()) + " ********";
      masked = true;
    } else {
      out += cmd;
    }
    if (*p == ';') out += *p++;
  }
  if (!masked) return line;
  snprintf(buffer, size, "%s", out.c_str());
  return buffer;
}
