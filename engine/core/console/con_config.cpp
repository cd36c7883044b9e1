// Configuration files: executing them and writing the main one back.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/console/con_main.h"
#include "engine/core/console/con_msg.h"
#include "engine/core/files/f_stream.h"
#include "platform/fs/fs_path.h"
#include "kv/version.h"

void Con_WriteQuoted(FILE* file, const char* text);

namespace {

constexpr size_t kLineMax = 511;
std::string configPath;
// The main file as it was read, when some of its lines failed: it may not be
// a configuration at all, so writing it back first keeps a copy.
std::string unreadConfig;

// Reads one line without its line feed; carriage returns are dropped.
// Returns false at the end of the file with nothing read.
bool ReadLine(FileStream* f, std::string* line, bool* tooLong) {
  line->clear();
  *tooLong = false;
  uint8_t c;
  bool any = false;
  while (F_ReadStream(&c, 1, f) == 1) {
    any = true;
    if (c == '\n') break;
    if (c == '\r') continue;
    if (line->size() >= kLineMax) *tooLong = true;
    else *line += static_cast<char>(c);
  }
  return any;
}

// The written file escapes line breaks inside quoted values as \n and \r;
// every other backslash pair is left for the tokenizer.
std::string DecodeLineBreaks(const std::string& line) {
  std::string out;
  bool inQuotes = false;
  for (size_t i = 0; i < line.size(); i++) {
    char c = line[i];
    if (c == '\\' && i + 1 < line.size()) {
      char n = line[i + 1];
      if (inQuotes && n == 'n') {
        out += '\n';
      } else if (inQuotes && n == 'r') {
        out += '\r';
      } else {
        out += c;
        out += n;
      }
      i++;
      continue;
    }
    if (c == '"') inQuotes = !inQuotes;
    out += c;
  }
  return out;
}

bool IsComment(const std::string& line) {
  size_t i = line.find_first_not_of(" \t");
  return i != std::string::npos && line[i] == '#';
}

}  // namespace

const char* Con_ConfigPath() { return configPath.c_str(); }
void Con_SetConfigPath(const char* path) { configPath = path ? path : ""; }

int Con_ExecuteFile(const char* path, int mainFile) {
  if (mainFile) configPath = path;
  bool failed = false;
  // Through the file streams, so that a BW_DIREC lump can stand for the file.
  FileStream* f = F_OpenStream(path, "rt");
  if (!f) return 0;
  // A file that a WAD's lump stands in for is the WAD's text, not the
  // player's: its lines may not write files or end the game.
  std::string restricted;
  if (!(f->flags & FSF_REAL_FILE)) {
    int direc = F_FindDirecPath(F_AbsolutePath(path).c_str());
    restricted = std::string("the file ") + path + (direc >= 0 ? std::string(" (the lump ") + F_DirecLump(direc) + ")" : "");
  }
  std::string line;
  bool tooLong;
  for (int lineNumber = 1; ReadLine(f, &line, &tooLong); lineNumber++) {
    if (tooLong) {
      Con_Log("%s(%d): line longer than %d characters, skipped\n", path, lineNumber,
              static_cast<int>(kLineMax));
      failed = true;
      continue;
    }
    if (IsComment(line)) continue;
    std::string command = mainFile ? DecodeLineBreaks(line) : line;
    if (!Con_ExecuteLineFrom(command.c_str(), mainFile, restricted.c_str())) {
      failed = true;
      char masked[600];
      Con_Log("%s(%d): error executing command\n  \"%s\"\n", path, lineNumber,
              Con_MaskSecrets(line.c_str(), masked, sizeof masked));
    }
  }
  F_CloseStream(f);
  if (mainFile) unreadConfig = failed ? path : "";
  return 1;
}

namespace {

void WriteVariables(FILE* f) {
  fputs("#\n# CONSOLE VARIABLES\n#\n\n", f);
  for (int i = 0; i < Con_VariableCount(); i++) {
    const Cvar* v = Con_VariableAt(i);
    if (v->type == CVT_NULL || (v->flags & CVF_NO_ARCHIVE)) continue;
    if (v->type < CVT_NULL || v->type > CVT_CHARPTR) continue;
    if (v->help) {
      const char* p = v->help;
      for (;;) {
        const char* nl = strchr(p, '\n');
        std::string part = nl ? std::string(p, nl) : std::string(p);
        fprintf(f, "# %s\n", part.c_str());
        if (!nl) break;
        p = nl + 1;
      }
    }
    fprintf(f, "%s ", v->name);
    if (v->flags & CVF_PROTECTED) fputs("force ", f);
    switch (v->type) {
      case CVT_BYTE: fprintf(f, "%d", *static_cast<uint8_t*>(v->ptr)); break;
      case CVT_INT: fprintf(f, "%d", *static_cast<int*>(v->ptr)); break;
      case CVT_FLOAT: fprintf(f, "%s", Con_FloatText(*static_cast<float*>(v->ptr))); break;
      case CVT_CHARPTR: {
        const char* text = *static_cast<char**>(v->ptr);
        Con_WriteQuoted(f, text ? text : "");
        break;
      }
    }
    fputs("\n\n", f);
  }
}

}  // namespace

void M_SaveDefaults() {
  // The new file is written beside the old one and renamed into place, so a
  // failure never leaves a truncated configuration behind.
  std::string target = FS_FindPath(configPath.c_str());
  std::string temp = target + ".new";
  FILE* f = fopen(temp.c_str(), "w");
  if (!f) {
    Con_Log("M_SaveDefaults: Can't open %s for writing.\n", configPath.c_str());
    return;
  }
  const char* ident = conGameIdentification ? conGameIdentification() : "";
  fprintf(f, "# %s / Brimwold Engine " KV_BASE_VERSION "\n", ident ? ident : "");
  fputs("# This configuration file is generated automatically. Each line is a\n", f);
  fputs("# console command. Lines beginning with # are comments. Use autoexec.cfg\n", f);
  fputs("# for your own startup commands.\n\n", f);
  WriteVariables(f);
  fputs("#\n# BINDINGS\n#\n\n", f);
  if (conInput.writeBindings) conInput.writeBindings(f);
  fputs("\n#\n# ALIASES\n#\n\n", f);
  Con_WriteAliases(f);
  bool ok = fflush(f) == 0 && !ferror(f);
  ok = fsync(fileno(f)) == 0 && ok;
  ok = fclose(f) == 0 && ok;
  // A main file with lines that failed is kept as "<name>.bak" first.
  if (ok && !unreadConfig.empty() && unreadConfig == configPath && FS_Exists(target.c_str())) {
    std::string backup = target + ".bak";
    if (rename(target.c_str(), backup.c_str()) == 0) {
      Con_Log("M_SaveDefaults: %s had lines that failed; the old file is kept as %s.\n", configPath.c_str(),
              backup.c_str());
      unreadConfig.clear();
    } else {
      Con_Log("M_SaveDefaults: Can't keep %s as %s (%s); the old file is not overwritten.\n",
              configPath.c_str(), backup.c_str(), strerror(errno));
      unlink(temp.c_str());
      return;
    }
  }
  if (!ok || rename(temp.c_str(), target.c_str()) != 0) {
    Con_Log("M_SaveDefaults: Can't write %s (%s); the old file is kept.\n", configPath.c_str(),
            strerror(errno));
    unlink(temp.c_str());
  }
}
