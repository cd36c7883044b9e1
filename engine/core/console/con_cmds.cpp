// The engine's own console commands.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/console/con_main.h"
#include "kv/version.h"

namespace {

// Implements the console commands listed in consoleCCmds; a handler receives the arguments with
// the command's own name in argv[0]. Where several names share a handler, it compares argv[0]
// without regard to case to choose the action. The handlers work through the console's command,
// variable, alias and queue functions and print their results. They return 1 even after printing a
// usage text; only CCmdAddSub can return 0, for a variable that is unknown or not numeric. A row
// of nulls ends the table.
bool Is(const char* a, const char* b) { return !strcasecmp(a, b); }

// Without an argument every name matches. Otherwise only as many characters as the argument has
// are compared, ignoring case, so "list" matches "listcmds" and "listvars".
bool MatchesPrefix(const char* name, int argc, char** argv) {
  return argc < 2 || !strncasecmp(name, argv[1], strlen(argv[1]));
}

int CCmdHelp(int argc, char** argv) {
  if (Is(argv[0], "clear")) {
    Con_ClearBuffer();
    return 1;
  }
  if (argc != 2) {
    Con_PrintWithFlags(CBLF_RULER | CBLF_CENTER | CBLF_YELLOW, "-=- Brimwold " KV_BASE_VERSION " Console -=-\n");
    Con_Print("Keys:\n");
    Con_Print("Tilde         Open/close the console.\n");
    Con_Print("Shift-Tilde   Switch between half and full screen mode.\n");
    Con_Print("PageUp/Down   Scroll up/down two lines.\n");
    Con_Print("Ins/Del       Move console window up/down one line.\n");
    Con_Print("Shift-Ins/Del Move console window three lines at a time.\n");
    Con_Print("Home          Jump to the beginning of the buffer.\n");
    Con_Print("End           Jump to the end of the buffer.\n");
    Con_Print("\n");
    Con_Print("Type \"listcmds\" to see a list of available commands.\n");
    Con_Print("Type \"help (what)\" to see information about (what).\n");
    // Con_PrintText adds the ruler before the text, so this closes the key list with a ruler
    // followed by an empty line.
    Con_PrintWithFlags(CBLF_RULER, "\n");
    return 1;
  }
  if (!strcmp(argv[1], "(what)")) {
    Con_Print("You've got to be kidding!\n");
    return 1;
  }
  // Commands are looked up before variables, so a name used by both shows the command's help.
  if (Ccmd* cmd = Con_FindCommand(argv[1])) {
    Con_Print("%s\n", cmd->help ? cmd->help : "");
    if (const char* usage = Con_CommandUsage(cmd->name)) Con_Print("%s", usage);
    return 1;
  }
  if (Cvar* var = Con_FindVariable(argv[1])) {
    // A variable's help text is printed as it stands, without a line feed.
    Con_Print("%s", var->help ? var->help : "");
    return 1;
  }
  Con_Print("There's no help about '%s'.\n", argv[1]);
  return 1;
}

int CCmdListCmds(int argc, char** argv) {
  Con_Print("Console commands:\n");
  for (int i = 0; i < Con_CommandCount(); i++) {
    const Ccmd* c = Con_CommandAt(i);
    if (MatchesPrefix(c->name, argc, argv)) Con_Print("  %s\n", c->name);
  }
  return 1;
}

int CCmdListVars(int argc, char** argv) {
  Con_Print("Console variables:\n");
  for (int i = 0; i < Con_VariableCount(); i++) {
    const Cvar* v = Con_VariableAt(i);
    if (!(v->flags & CVF_HIDE) && MatchesPrefix(v->name, argc, argv)) Con_PrintVariable(v, "  ");
  }
  return 1;
}

int CCmdListAliases(int argc, char** argv) {
  Con_Print("Aliases:\n");
  for (int i = 0; i < Con_AliasCount(); i++)
    if (MatchesPrefix(Con_AliasName(i), argc, argv))
      Con_Print("  %s == %s\n", Con_AliasName(i), Con_AliasExpansion(i));
  return 1;
}

int CCmdAlias(int argc, char** argv) {
  if (argc == 3) {
    Con_SetAlias(argv[1], argv[2]);
  } else if (argc == 2) {
    // A null expansion is the request to delete. An unknown alias is passed over without a
    // message.
    if (Con_FindAlias(argv[1])) {
      Con_SetAlias(argv[1], nullptr);
      Con_Print("Alias '%s' deleted.\n", argv[1]);
    }
  } else {
    Con_Print("Usage: %s (alias) (cmd)\n", argv[0]);
    Con_Print("Example: alias bigfont \"font size 3\".\n");
    Con_Print("Use %%1-%%9 to pass the alias arguments to the command.\n");
  }
  return 1;
}

int CCmdBackgroundTurn(int argc, char** argv) {
  if (argc == 2) {
    // Con_Ticker adds bgTurn * 0.0001 to the angle on each call, so a speed of 0 would leave the
    // background at whatever angle it had reached; the angle is therefore reset too. Text that is
    // not a number also reads as 0.
    conPanel.bgTurn = atoi(argv[1]);
    if (!conPanel.bgTurn) conPanel.bgAngle = 0;
  } else {
    Con_Print("Usage: bgturn (speed)\n");
    Con_Print("Negative speeds are allowed. Default: 20.\n");
    Con_Print("Current bgturn = %d.\n", conPanel.bgTurn);
  }
  return 1;
}

int CCmdExec(int argc, char** argv) {
  if (argc == 1) {
    Con_Print("Usage: %s (file) ...\n", argv[0]);
    return 1;
  }
  for (int i = 1; i < argc; i++) {
    std::string file = argv[i];  // executing may reuse the argument buffer
    Con_Print("Parsing %s.\n", file.c_str());
    // Passing 0 for mainFile leaves the configuration path alone and the lines undecoded. The
    // result is not looked at, so a file that cannot be opened does not stop the ones after it.
    Con_ExecuteFile(file.c_str(), 0);
  }
  return 1;
}

int CCmdAfter(int argc, char** argv) {
  if (argc != 3) {
    Con_Print("Usage: %s (tics) (cmd)\n", argv[0]);
    Con_Print("For example, '%s 35 \"echo End\"'.\n", argv[0]);
    return 1;
  }
  // Text that is not a number gives a delay of 0, the same as a negative one.
  int delay = atoi(argv[1]);
  Con_QueueCommands(argv[2], delay < 0 ? 0 : delay);
  return 1;
}

int CCmdRepeat(int argc, char** argv) {
  if (argc != 4) {
    Con_Print("Usage: %s (count) (interval) (cmd)\n", argv[0]);
    Con_Print("For example, '%s 10 35 \"screenshot\".\n", argv[0]);
    return 1;
  }
  int count = atoi(argv[1]);
  int interval = atoi(argv[2]);
  // A count past what the buffer holds stops at the first command refused.
  for (int k = 1; k <= count; k++) {
    // Each copy is queued up front with its own delay, and the first one waits too: a count of 3
    // and an interval of 35 give delays of 35, 70 and 105. The product is formed as a long and
    // held to the range of an int before it is narrowed. A count of 0 or less queues nothing.
    long delay = static_cast<long>(k) * interval;
    if (!Con_QueueCommands(argv[3], delay < 0 ? 0 : static_cast<int>(delay > 0x7FFFFFFF ? 0x7FFFFFFF : delay))) break;
  }
  return 1;
}

int CCmdEcho(int argc, char** argv) {
  for (int i = 1; i < argc; i++) Con_Print("%s\n", argv[i]);
  return 1;
}

int CCmdAddSub(int argc, char** argv) {
  bool withValue = Is(argv[0], "add") || Is(argv[0], "sub");
  if (argc == 1 || (withValue && argc < 3)) {
    Con_Print("Usage: %s (cvar) %s(force)\n", argv[0], withValue ? "(val) " : "");
    Con_Print("Use force to make cvars go off limits.\n");
    return 1;
  }
  // The word "force" follows the value when the command takes one: it is argv[3] in "add x 5
  // force" but argv[2] in "inc x force".
  int forceAt = withValue ? 3 : 2;
  bool force = argc > forceAt && Is(argv[forceAt], "force");
  Cvar* var = Con_FindVariable(argv[1]);
  // Rejects string variables as well as unknown names, since the reads below handle only these
  // three types.
  if (!var || (var->type != CVT_BYTE && var->type != CVT_INT && var->type != CVT_FLOAT)) return 0;
  // The type decides how ptr is read: a byte variable must be read as a single byte, or its
  // neighbours in memory would become part of the value.
  float value = var->type == CVT_FLOAT  ? *static_cast<float*>(var->ptr)
                : var->type == CVT_INT ? static_cast<float>(*static_cast<int*>(var->ptr))
                                       : static_cast<float>(*static_cast<uint8_t*>(var->ptr));
  // The last branch takes every name not tested before it, so a further name given to this handler
  // in the table needs its own test here, or it would subtract.
  if (Is(argv[0], "inc")) value += 1;
  else if (Is(argv[0], "dec")) value -= 1;
  else if (Is(argv[0], "add")) value += strtof(argv[2], nullptr);
  else value -= strtof(argv[2], nullptr);
  // Each limit applies unless its own flag lifts it. With a max of 10, adding 5 to 9 gives 14,
  // which is cut to 10; with "force" the 14 goes on to Con_SetFloat.
  if (!force) {
    if (!(var->flags & CVF_NO_MAX) && value > var->max) value = var->max;
    if (!(var->flags & CVF_NO_MIN) && value < var->min) value = var->min;
  }
  Con_SetFloat(var->name, value);
  return 1;
}

}  // namespace

// The console's own commands; every other service registers its own.
const Ccmd consoleCCmds[] = {
    {"add", CCmdAddSub, "Add something to a cvar."},
    {"after", CCmdAfter, "Execute the specified command after a delay."},
    {"alias", CCmdAlias, "Create aliases for a (set of) console commands."},
    {"bgturn", CCmdBackgroundTurn, "Set console background rotation speed."},
    {"clear", CCmdHelp, "Clear the console buffer."},
    {"dec", CCmdAddSub, "Subtract 1 from a cvar."},
    {"echo", CCmdEcho, "Echo the parameters on separate lines."},
    {"exec", CCmdExec, "Loads and executes a file containing console commands."},
    {"help", CCmdHelp, "Show information about the console."},
    {"inc", CCmdAddSub, "Add 1 to a cvar."},
    {"listaliases", CCmdListAliases, "List all aliases and their expanded forms."},
    {"listcmds", CCmdListCmds, "List all console commands."},
    {"listvars", CCmdListVars, "List all console variables and their values."},
    {"repeat", CCmdRepeat, "Repeat a command at given intervals."},
    {"sub", CCmdAddSub, "Subtract something from a cvar."},
    {nullptr, nullptr, nullptr}};
