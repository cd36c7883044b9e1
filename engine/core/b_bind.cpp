// Bindings of input events to console commands, and the game's actions.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/b_bind.h"
#include "engine/core/con_msg.h"

namespace {

struct Binding {
  InputEvent event;  // the type and data words that identify the event
  int32_t zero;      // stays 0
  std::string command;
};
// The order shows: B_Responder runs matching commands in it, and FindBinding returns the first
// match.
std::vector<Binding> bindings;  // in the order of creation

// Null until B_RegisterActions is called; the table ends at an entry with an empty name.
GameAction* actions = nullptr;  // the game module's table

struct KeyName {
  const char* name;
  int code;
};
// In this order: a text takes the first name it begins with, and an event
// is written with the first name of its code.
const KeyName kKeyNames[] = {
    {"pause", 157}, {"escape", 27}, {"esc", 27},     {"right", 128},  {"left", 129},   {"up", 130},
    {"down", 131},  {"enter", 13},  {"tab", 9},      {"shift", 158},  {"ctrl", 159},   {"alt", 160},
    {"ins", 161},   {"del", 162},   {"pgup", 163},   {"pgdown", 164}, {"pgdn", 164},   {"home", 165},
    {"end", 166},   {"bkspc", 127}, {"space", 32},   {"f10", 141},    {"f11", 142},    {"f12", 143},
    {"f1", 132},    {"f2", 133},    {"f3", 134},     {"f4", 135},     {"f5", 136},     {"f6", 137},
    {"f7", 138},    {"f8", 139},    {"f9", 140},     {"tilde", 96},   {"numlock", 144}, {"scrlock", 145},
    {"pad0", 155},  {"pad1", 152},  {"pad2", 153},   {"pad3", 154},   {"pad4", 149},   {"pad5", 150},
    {"pad6", 151},  {"pad7", 146},  {"pad8", 147},   {"pad9", 148},   {"pad,", 156},   {"pad-", 167},
    {"pad+", 168}};

// The index is data1 of a POV event, both when reading and when writing texts.
const char* const kHatNames[8] = {"F", "FR", "R", "BR", "B", "BL", "L", "FL"};

bool IsPrefix(char c) { return c == '+' || c == '-' || c == '*'; }

// Splits an event text into its prefix and name; true when a prefix was written.
bool SplitEventText(const char* text, char* prefix, const char** name) {
  // A lone "+" is the key itself, not a prefix, so the plus key can be bound; "++" is its press
  // with the prefix written out.
  if (strlen(text) > 1 && IsPrefix(text[0])) {
    *prefix = text[0];
    *name = text + 1;
    return true;
  }
  *prefix = '+';
  *name = text;
  return false;
}

// Button numbers 1..32; any other number gives an empty mask.
int ButtonMask(const char* number) {
  // Button 3 gives 1 << 2 = 4, and text without a number gives 0. The shift is unsigned because
  // button 32 needs the top bit.
  int n = atoi(number);
  return n >= 1 && n <= 32 ? static_cast<int>(1u << (n - 1)) : 0;
}

// The device prefixes are tried before the key names. Only keys have a repeat event; for the other
// devices any prefix but '+' means the release.
InputEvent ReadEvent(char prefix, const char* name) {
  InputEvent ev{};
  bool down = prefix == '+';
  if (!strncasecmp(name, "mb", 2)) {
    ev.type = down ? EV_MOUSE_BDOWN : EV_MOUSE_BUP;
    ev.data1 = ButtonMask(name + 2);
  } else if (!strncasecmp(name, "mw", 2)) {
    ev.type = down ? EV_MOUSE_BDOWN : EV_MOUSE_BUP;
    ev.data1 = !strcasecmp(name + 2, "up") ? MOUSE_WHEEL_UP : MOUSE_WHEEL_DOWN;
  } else if (!strncasecmp(name, "jb", 2)) {
    ev.type = down ? EV_JOY_BDOWN : EV_JOY_BUP;
    ev.data1 = ButtonMask(name + 2);
  } else if (!strncasecmp(name, "pov", 3)) {
    ev.type = down ? EV_POV_DOWN : EV_POV_UP;
    // Stays -1 for an unknown direction, which EventText writes without a hat name.
    ev.data1 = -1;
    for (int i = 0; i < 8; i++)
      if (!strcasecmp(name + 3, kHatNames[i])) ev.data1 = i;
  } else {
    ev.type = down ? EV_KEY_DOWN : prefix == '-' ? EV_KEY_UP : EV_KEY_REPEAT;
    // Text that matches no key name stands for its first character: "a" gives 97. The unsigned
    // cast keeps characters above 127 positive.
    ev.data1 = static_cast<unsigned char>(name[0]);
    for (const KeyName& k : kKeyNames) {
      // Only the beginning is compared, hence "f10" before "f1" in the table: the other way round
      // "f10" would be read as 132.
      if (!strncasecmp(name, k.name, strlen(k.name))) {
        ev.data1 = k.code;
        break;
      }
    }
  }
  return ev;
}

// The text of an event; empty for a key without a name or character.
std::string EventText(const InputEvent& ev) {
  char buf[B_EVENT_TEXT_SIZE] = "";
  switch (ev.type) {
    case EV_KEY_DOWN:
    case EV_KEY_UP:
    case EV_KEY_REPEAT: {
      char prefix = ev.type == EV_KEY_DOWN ? '+' : ev.type == EV_KEY_UP ? '-' : '*';
      for (const KeyName& k : kKeyNames) {
        if (k.code == ev.data1) {
          snprintf(buf, sizeof buf, "%c%s", prefix, k.name);
          return buf;
        }
      }
      // Space and code 127 have names and were found above. Codes with neither a name nor a
      // character here leave the text empty, which callers must expect.
      if (ev.data1 >= 33 && ev.data1 <= 127) snprintf(buf, sizeof buf, "%c%c", prefix, ev.data1);
      return buf;
    }
    case EV_MOUSE_BDOWN:
    case EV_MOUSE_BUP: {
      char prefix = ev.type == EV_MOUSE_BDOWN ? '+' : '-';
      uint32_t mask = static_cast<uint32_t>(ev.data1);
      // __builtin_ctz is undefined for 0, so an empty mask has to leave first.
      if (!mask) return buf;
      // The lowest set bit names the button: mask 4 gives bit 2 and "MB3". Further bits are not
      // written.
      int bit = __builtin_ctz(mask);
      if (bit == 12 || bit == 13) snprintf(buf, sizeof buf, "%cMW%s", prefix, bit == 12 ? "up" : "down");
      else snprintf(buf, sizeof buf, "%cMB%d", prefix, bit + 1);
      return buf;
    }
    case EV_JOY_BDOWN:
    case EV_JOY_BUP: {
      uint32_t mask = static_cast<uint32_t>(ev.data1);
      if (mask) snprintf(buf, sizeof buf, "%cJB%d", ev.type == EV_JOY_BDOWN ? '+' : '-', __builtin_ctz(mask) + 1);
      return buf;
    }
    case EV_POV_DOWN:
    case EV_POV_UP:
      snprintf(buf, sizeof buf, "%cPOV%s", ev.type == EV_POV_DOWN ? '+' : '-',
               ev.data1 >= 0 && ev.data1 < 8 ? kHatNames[ev.data1] : "");
      return buf;
    default:
      Con_FatalError("B_EventBuilder (->text): bad event type (%d).\n", ev.type);
  }
}

// Keys and POV directions must be equal, while button masks need only one bit in common: an event
// with mask 5 matches the bindings of button 1 and of button 3. An empty mask matches nothing.
bool EventsMatch(const InputEvent& a, const InputEvent& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case EV_KEY_DOWN:
    case EV_KEY_UP:
    case EV_KEY_REPEAT:
    case EV_POV_DOWN:
    case EV_POV_UP:
      return a.data1 == b.data1;
    case EV_MOUSE_BDOWN:
    case EV_MOUSE_BUP:
    case EV_JOY_BDOWN:
    case EV_JOY_BUP:
      return (a.data1 & b.data1) != 0;
    default:
      return false;
  }
}

// The pointer leads into the vector, so adding or erasing a binding invalidates it.
Binding* FindBinding(const InputEvent& ev) {
  for (Binding& b : bindings)
    if (EventsMatch(b.event, ev)) return &b;
  return nullptr;
}

bool IsButtonEvent(const InputEvent& ev) {
  return ev.type == EV_MOUSE_BDOWN || ev.type == EV_MOUSE_BUP || ev.type == EV_JOY_BDOWN || ev.type == EV_JOY_BUP;
}

}  // namespace

// Keeps the pointer rather than a copy: the on flags are written straight into the caller's table,
// which must stay alive and end with an empty name.
extern "C" GameAction* B_RegisterActions(GameAction* table) {
  actions = table;
  return table;
}

// With explicitFlag the first character is the sign, '+' for on and anything else for off; without
// it the action is toggled. Returns 1 only when the name is found.
int B_SetAction(const char* text, int explicitFlag) {
  if (!actions || !text || (explicitFlag && !text[0])) return 0;
  // Nine zeroed bytes keep the name terminated after strncpy copies up to 8. Longer names are
  // compared by their first 8 characters.
  char name[9] = "";
  strncpy(name, explicitFlag ? text + 1 : text, 8);
  for (GameAction* a = actions; a->name[0]; a++) {
    if (strncmp(name, a->name, 8)) continue;
    a->on = explicitFlag ? text[0] == '+' : !a->on;
    return 1;
  }
  return 0;
}

void B_ReleaseActions() {
  if (!actions) return;
  for (GameAction* a = actions; a->name[0]; a++) a->on = 0;
}

int B_Responder(InputEvent* ev) {
  // EventsMatch refuses these types anyway; leaving here saves walking the bindings for each
  // movement.
  if (ev->type == EV_MOUSE || ev->type == EV_JOY_AXIS) return 0;
  // A command may change the bindings: take the matching ones first.
  std::vector<std::string> commands;
  for (const Binding& b : bindings)
    if (EventsMatch(b.event, *ev)) commands.push_back(b.command);
  for (const std::string& c : commands) Con_ExecuteLine(c.c_str(), 1);
  return 0;
}

// A nonzero direction reads the text into the event, zero writes the event as text. For writing,
// the buffer needs room for B_EVENT_TEXT_SIZE bytes.
extern "C" void B_EventBuilder(char* text, InputEvent* event, int direction) {
  if (direction) {
    char prefix;
    const char* name;
    SplitEventText(text, &prefix, &name);
    *event = ReadEvent(prefix, name);
    return;
  }
  snprintf(text, B_EVENT_TEXT_SIZE, "%s", EventText(*event).c_str());
}

// A null command removes all matching bindings. Otherwise the first match gets the new command and
// keeps its place and its own event, or a new binding goes to the end.
void B_SetBinding(const InputEvent* ev, const char* command) {
  if (!command) {
    // The index moves on only when nothing was erased, since erasing shifts the next binding into
    // this place.
    for (size_t i = 0; i < bindings.size();) {
      if (EventsMatch(bindings[i].event, *ev)) bindings.erase(bindings.begin() + static_cast<long>(i));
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

// Returns the number of all bindings of the command, including those whose text was left out, so a
// null buffer can be used just to count.
extern "C" int B_EventsForCommand(const char* command, char* buffer, int size) {
  int count = 0, used = 0;
  bool full = !buffer || size <= 0;
  if (!full) buffer[0] = 0;
  for (const Binding& b : bindings) {
    if (strcasecmp(b.command.c_str(), command)) continue;
    count++;
    // Whole texts only: from the first that does not fit on, they are left out.
    std::string text = EventText(b.event);
    // The separating space counts too, and >= keeps room for the terminator. With size 6, "+a"
    // fits, but adding "+tab" needs 2 + 5 = 7, so the buffer stays "+a" and the result is 2.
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

void B_WriteBindings(FILE* file) {
  for (const Binding& b : bindings) {
    std::string text = EventText(b.event);
    if (text.empty()) continue;  // a key without a name cannot be read back
    std::string quoted;
    for (char c : b.command) {
      // Escaped so that the command stays one quoted argument when the line is read back as a bind
      // command.
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    fprintf(file, "bind %s \"%s\"\n", text.c_str(), quoted.c_str());
  }
}

int CCmdBind(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    Con_Print("Usage: %s (event) (cmd)\n", argv[0]);
    return 1;
  }
  // One handler serves several commands and tells them apart by argv[0]: names beginning with
  // "safe" leave a taken event alone, and the two ending in "r" also bind the key's repeat.
  bool safe = !strncasecmp(argv[0], "safe", 4);
  bool repeat = !strcasecmp(argv[0], "bindr") || !strcasecmp(argv[0], "safebindr");
  const char* command = argc == 3 ? argv[2] : nullptr;
  char prefix;
  const char* name;
  bool prefixWritten = SplitEventText(argv[1], &prefix, &name);

  if (!command && !prefixWritten) {
    // A name without a prefix clears the press, the release and the repeat together.
    for (char p : {'+', '-', '*'}) {
      InputEvent ev = ReadEvent(p, name);
      B_SetBinding(&ev, nullptr);
    }
    return 1;
  }
  if (command && command[0] != '+' && command[0] != '-' && !prefixWritten) {
    // A game action follows the key: on while it is down, off when it comes up.
    std::string off = std::string("-") + command;
    // This call both tests whether the command is an action and switches that action off. For a
    // key w and an action forward, the bindings become "-w" to "-forward" and "+w" to "+forward".
    if (B_SetAction(off.c_str(), 1)) {
      InputEvent down = ReadEvent('+', name), up = ReadEvent('-', name);
      if (safe && FindBinding(up)) return 0;
      B_SetBinding(&up, off.c_str());
      B_SetBinding(&down, (std::string("+") + command).c_str());
      return 1;
    }
  }
  InputEvent ev = ReadEvent(prefix, name);
  // EventsMatch finds nothing for an empty mask, so such a binding could neither run nor be
  // replaced.
  if (IsButtonEvent(ev) && !ev.data1) return 0;  // no such button
  if (safe && FindBinding(ev)) return 0;
  B_SetBinding(&ev, command);
  // Without a command this removes the repeat binding along with the press.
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
    std::string text = EventText(b.event);
    // Skips the prefix character, so the filter "f1" lists "+f1" and "-f1", and "+f10" as well.
    const char* name = text.empty() ? "" : text.c_str() + 1;
    if (argc >= 2 && strncasecmp(name, argv[1], strlen(argv[1]))) continue;
    Con_Print("%-8s : %s\n", text.c_str(), b.command.c_str());
  }
  // The total covers all bindings, not just those the filter let through.
  Con_Print("There are %d bindings.\n", static_cast<int>(bindings.size()));
  return 1;
}

// Prints only the heading while no action table is registered.
int CCmdListActions(int, char**) {
  Con_Print("Action commands registered by the game DLL:\n");
  if (actions)
    for (const GameAction* a = actions; a->name[0]; a++) Con_Print("  %.12s\n", a->name);
  return 1;
}
