// Event texts: reading and writing the names of input events, and the
// match of a binding's event.
#include "engine/core/input/b_event.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/console/con_msg.h"
#include "kv/bindings.h"

namespace {

// Converts between the written names of input events and InputEvent records, and decides whether
// an incoming event satisfies a bound one. B_SplitEventText separates the prefix from the name,
// B_ReadEvent builds an event from those two pieces, and B_EventText goes the other way. Both
// directions share the key table and the hat names, so a new key needs just one entry. Nothing is
// kept between calls.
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

// The index is the hat angle in steps of 45 degrees, as the joystick reader posts it: 90 / 45 = 2
// is "R".
const char* const kHatNames[8] = {"F", "FR", "R", "BR", "B", "BL", "L", "FL"};

bool IsPrefix(char c) { return c == '+' || c == '-' || c == '*'; }

// Button numbers 1..32; any other number gives an empty mask.
int ButtonMask(const char* number) {
  // atoi gives 0 when no digits follow, so a bare "mb" ends with an empty mask.
  int n = atoi(number);
  // The range check keeps the shift within 0..31, and the unsigned 1 lets button 32 use the top
  // bit. Button 3 gives 1 << 2 = 4.
  return n >= 1 && n <= 32 ? static_cast<int>(1u << (n - 1)) : 0;
}

}  // namespace

// Splits an event text into its prefix and name; true when a prefix was written.
bool B_SplitEventText(const char* text, char* prefix, const char** name) {
  // The length test keeps a lone "-" as the key itself, while "--" is the release of that key. The
  // name returned points into the text, so the text must outlive it.
  if (strlen(text) > 1 && IsPrefix(text[0])) {
    *prefix = text[0];
    *name = text + 1;
    return true;
  }
  *prefix = '+';
  *name = text;
  return false;
}

InputEvent B_ReadEvent(char prefix, const char* name) {
  InputEvent ev{};
  // Buttons and hats have no repeat type, so for them "*" reads as a release.
  bool down = prefix == '+';
  if (!strncasecmp(name, "mb", 2)) {
    ev.type = down ? EV_MOUSE_BDOWN : EV_MOUSE_BUP;
    ev.data1 = ButtonMask(name + 2);
  } else if (!strncasecmp(name, "mw", 2)) {
    ev.type = down ? EV_MOUSE_BDOWN : EV_MOUSE_BUP;
    // Whatever follows "mw" other than "up" counts as wheel down.
    ev.data1 = !strcasecmp(name + 2, "up") ? MOUSE_WHEEL_UP : MOUSE_WHEEL_DOWN;
  } else if (!strncasecmp(name, "jb", 2)) {
    ev.type = down ? EV_JOY_BDOWN : EV_JOY_BUP;
    ev.data1 = ButtonMask(name + 2);
  } else if (!strncasecmp(name, "pov", 3)) {
    ev.type = down ? EV_POV_DOWN : EV_POV_UP;
    ev.data1 = -1;
    for (int i = 0; i < 8; i++)
      if (!strcasecmp(name + 3, kHatNames[i])) ev.data1 = i;
  } else {
    ev.type = down ? EV_KEY_DOWN : prefix == '-' ? EV_KEY_UP : EV_KEY_REPEAT;
    // Fallback for names outside the table: the first character, its case kept, so "a" is 97 and
    // "A" is 65. The cast keeps bytes above 127 from going negative.
    ev.data1 = static_cast<unsigned char>(name[0]);
    for (const KeyName& k : kKeyNames) {
      // Only the table name's length is compared, so "f10" must stand before "f1"; otherwise it
      // would read as 132 instead of 141.
      if (!strncasecmp(name, k.name, strlen(k.name))) {
        ev.data1 = k.code;
        break;
      }
    }
  }
  return ev;
}

// The text of an event; empty for a key without a name or character.
std::string B_EventText(const InputEvent& ev) {
  char buf[B_EVENT_TEXT_SIZE] = "";
  switch (ev.type) {
    case EV_KEY_DOWN:
    case EV_KEY_UP:
    case EV_KEY_REPEAT: {
      char prefix = ev.type == EV_KEY_DOWN ? '+' : ev.type == EV_KEY_UP ? '-' : '*';
      // The table goes before the character range because some codes are in both: 96 is written
      // "tilde", not as its character.
      for (const KeyName& k : kKeyNames) {
        if (k.code == ev.data1) {
          snprintf(buf, sizeof buf, "%c%s", prefix, k.name);
          return buf;
        }
      }
      if (ev.data1 >= 33 && ev.data1 <= 127) snprintf(buf, sizeof buf, "%c%c", prefix, ev.data1);
      return buf;
    }
    case EV_MOUSE_BDOWN:
    case EV_MOUSE_BUP: {
      char prefix = ev.type == EV_MOUSE_BDOWN ? '+' : '-';
      uint32_t mask = static_cast<uint32_t>(ev.data1);
      // __builtin_ctz is undefined for 0, so an empty mask leaves here with an empty text.
      if (!mask) return buf;
      // Only the lowest button is written: mask 6 gives bit 1, hence "MB2".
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

bool B_EventsMatch(const InputEvent& a, const InputEvent& b) {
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
      // One event can carry several buttons: mask 5 matches bindings of button 1 and of button 3.
      // An empty mask matches nothing.
      return (a.data1 & b.data1) != 0;
    default:
      return false;
  }
}

// Picks the types whose data1 is a button mask; hat events hold a direction there and are left
// out.
bool B_IsButtonEvent(const InputEvent& ev) {
  return ev.type == EV_MOUSE_BDOWN || ev.type == EV_MOUSE_BUP || ev.type == EV_JOY_BDOWN || ev.type == EV_JOY_BUP;
}
