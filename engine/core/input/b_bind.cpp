// Bindings of input events to console commands, and the game's actions.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/input/b_bind.h"
#include "engine/core/input/b_event.h"

namespace {

struct Binding {
  InputEvent event;  // the type and data words that identify the event
  int32_t zero;      // stays 0
  std::string command;
};
std::vector<Binding> bindings;  // in the order of creation

GameAction* actions = nullptr;  // the game module's table

Binding* FindBinding(const InputEvent& ev) {
  for (Binding& b : bindings)
    if (B_EventsMatch(b.event, ev)) return &b;
  return nullptr;
}

}  // namespace

extern "C" GameAction* B_RegisterActions(GameAction* table) {
  actions = table;
  return table;
}

int B_SetAction(const char* text, int explicitFlag) {
  if (!actions || !text || (explicitFlag && !text[0])) return 0;
  char name[9] = "";
  strncpy(name, explicitFlag ? text + 1 : text, 8);
  for (GameAction* a = actions; a->name[0]; a++) {
    if (strncmp(name, a->name, 8)) continue;
    a->on = explicitFlag ? text[0] == '+' : !a->on;
    return 1;
  }
  return 0;
}

int B_IsAction(const char* name) {
  if (!actions || !name) return 0;
  for (GameAction* a = actions; a->name[0]; a++)
    if (!strncmp(name, a->name, 8)) return 1;
  return 0;
}

void B_ReleaseActions() {
  if (!actions) return;
  for (GameAction* a = actions; a->name[0]; a++) a->on = 0;
}

int B_Responder(InputEvent* ev) {
  if (ev->type == EV_MOUSE || ev->type == EV_JOY_AXIS) return 0;
  // A command may change the bindings: take the matching ones first.
  std::vector<std::string> commands;
  for (const Binding& b : bindings)
    if (B_EventsMatch(b.event, *ev)) commands.push_back(b.command);
  for (const std::string& c : commands) Con_ExecuteLine(c.c_str(), 1);
  return 0;
}

extern "C" void B_EventBuilder(char* text, InputEvent* event, int direction) {
  if (direction) {
    char prefix;
    const char* name;
    B_SplitEventText(text, &prefix, &name);
    *event = B_ReadEvent(prefix, name);
    return;
  }
  snprintf(text, B_EVENT_TEXT_SIZE, "%s", B_EventText(*event).c_str());
}

void B_SetBinding(const InputEvent* ev, const char* command) {
  if (!command) {
    for (size_t i = 0; i < bindings.size();) {
      if (B_EventsMatch(bindings[i].event, *ev)) bindings.erase(bindings.begin() + static_cast<long>(i));
      else i++;
    }
    return;
  }
  if (Binding* b = FindBinding(*ev)) {
    b->command = command;
    return;
  }
  bindings.push_back(Binding{*ev, 0, command});
}

void B_DeleteBindingsOfCommand(const char* command) {
  for (size_t i = 0; i < bindings.size();) {
    if (!strcasecmp(bindings[i].command.c_str(), command)) bindings.erase(bindings.begin() + static_cast<long>(i));
    else i++;
  }
}

void B_ClearBindings() {
  bindings.clear();
  bindings.shrink_to_fit();
}

int B_BindingCount() { return static_cast<int>(bindings.size()); }

extern "C" int B_EventsForCommand(const char* command, char* buffer, int size) {
  int count = 0, used = 0;
  bool full = !buffer || size <= 0;
  if (!full) buffer[0] = 0;
  for (const Binding& b : bindings) {
    if (strcasecmp(b.command.c_str(), command)) continue;
    count++;
    // Whole texts only: from the first that does not fit on, they are left out.
    std::string text = B_EventText(b.event);
    int need = static_cast<int>(text.size()) + (used ? 1 : 0);
    if (full || used + need >= size) {
      full = true;
      continue;
    }
    snprintf(buffer + used, static_cast<size_t>(size - used), "%s%s", used ? " " : "", text.c_str());
    used += need;
  }
  return count;
}

namespace {
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}
}  // namespace

void B_WriteBindings(FILE* file) {
  for (const Binding& b : bindings) {
    std::string text = B_EventText(b.event);
    if (text.empty()) continue;  // a key without a name cannot be read back
    // A key name that the console would split or unquote (";", a quote, a
    // backslash, a blank) is written in quotes, so that it reads back.
    std::string name = text;
    if (text.find_first_of(";\"\\ ") != std::string::npos) name = '"' + Escaped(text) + '"';
    fprintf(file, "bind %s \"%s\"\n", name.c_str(), Escaped(b.command).c_str());
  }
}

int CCmdBind(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    Con_Print("Usage: %s (event) (cmd)\n", argv[0]);
    return 1;
  }
  bool safe = !strncasecmp(argv[0], "safe", 4);
  bool repeat = !strcasecmp(argv[0], "bindr") || !strcasecmp(argv[0], "safebindr");
  const char* command = argc == 3 ? argv[2] : nullptr;
  char prefix;
  const char* name;
  bool prefixWritten = B_SplitEventText(argv[1], &prefix, &name);

  if (!command && !prefixWritten) {
    for (char p : {'+', '-', '*'}) {
      InputEvent ev = B_ReadEvent(p, name);
      B_SetBinding(&ev, nullptr);
    }
    return 1;
  }
  if (command && command[0] != '+' && command[0] != '-' && !prefixWritten) {
    // A game action follows the key: on while it is down, off when it comes up.
    std::string off = std::string("-") + command;
    if (B_SetAction(off.c_str(), 1)) {
      InputEvent down = B_ReadEvent('+', name), up = B_ReadEvent('-', name);
      if (safe && (FindBinding(up) || FindBinding(down))) return 0;  // either half bound: the key is taken
      B_SetBinding(&up, off.c_str());
      B_SetBinding(&down, (std::string("+") + command).c_str());
      return 1;
    }
  }
  // "+name" and "-name" switch a game action and nothing else: one that
  // the game does not have can never work, so the binding says so (and is
  // kept, as the line asks).
  if (command && actions && (command[0] == '+' || command[0] == '-') && !strpbrk(command, " \t;") &&
      !B_IsAction(command + 1))
    Con_Print("%s: no such action.\n", command);
  InputEvent ev = B_ReadEvent(prefix, name);
  if (B_IsButtonEvent(ev) && !ev.data1) return 0;  // no such button
  if (safe && FindBinding(ev)) return 0;
  B_SetBinding(&ev, command);
  if (repeat && ev.type == EV_KEY_DOWN) {
    ev.type = EV_KEY_REPEAT;
    B_SetBinding(&ev, command);
  }
  return 1;
}

int CCmdClearBindings(int, char**) {
  B_ClearBindings();
  Con_Print("All bindings cleared.\n");
  return 1;
}

int CCmdDeleteBind(int argc, char** argv) {
  if (argc == 1) {
    Con_Print("Usage: %s (cmd) ...\n", argv[0]);
    return 1;
  }
  for (int i = 1; i < argc; i++) B_DeleteBindingsOfCommand(argv[i]);
  return 1;
}

int CCmdListBindings(int argc, char** argv) {
  for (const Binding& b : bindings) {
    std::string text = B_EventText(b.event);
    const char* name = text.empty() ? "" : text.c_str() + 1;
    if (argc >= 2 && strncasecmp(name, argv[1], strlen(argv[1]))) continue;
    Con_Print("%-8s : %s\n", text.c_str(), b.command.c_str());
  }
  Con_Print("There are %d bindings.\n", static_cast<int>(bindings.size()));
  return 1;
}

int CCmdListActions(int, char**) {
  Con_Print("Action commands registered by the game DLL:\n");
  if (actions)
    for (const GameAction* a = actions; a->name[0]; a++) Con_Print("  %.12s\n", a->name);
  return 1;
}
