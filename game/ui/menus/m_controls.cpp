// The controls: their default bindings and the CONTROLS page, which lists
// the bindings and captures new ones. Every binding is made through the
// engine's binding commands; the game keeps no binding state of its own.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "game/rules/g_local.h"
#include "game/ui/menus/m_local.h"
#include "kv/bindings.h"
#include "kv/event.h"
#include "kv/imports.h"

const ControlDef controls[] = {
    {"left", CDF_ACTION, KEYCODE_LEFTARROW, 0, 0},
    {"right", CDF_ACTION, KEYCODE_RIGHTARROW, 0, 0},
    {"forward", CDF_ACTION, KEYCODE_UPARROW, 0, 0},
    {"backward", CDF_ACTION, KEYCODE_DOWNARROW, 0, 0},
    {"strafel", CDF_ACTION, ',', 0, 0},
    {"strafer", CDF_ACTION, '.', 0, 0},
    {"fire", CDF_ACTION, KEYCODE_CTRL, 1, 1},
    {"use", CDF_ACTION, KEYCODE_SPACE, 0, 4},
    {"strafe", CDF_ACTION, KEYCODE_ALT, 3, 2},
    {"speed", CDF_ACTION, KEYCODE_SHIFT, 0, 3},
    {"weap1", CDF_ACTION, 0, 0, 0},  // 10
    {"weapon2", CDF_ACTION, '2', 0, 0},
    {"weap3", CDF_ACTION, 0, 0, 0},
    {"weapon4", CDF_ACTION, '4', 0, 0},
    {"weapon5", CDF_ACTION, '5', 0, 0},
    {"weapon6", CDF_ACTION, '6', 0, 0},
    {"weapon7", CDF_ACTION, '7', 0, 0},
    {"weapon8", CDF_ACTION, '8', 0, 0},
    {"weapon9", CDF_ACTION, '9', 0, 0},
    {"nextwpn", CDF_ACTION, 0, 0, 0},
    {"prevwpn", CDF_ACTION, 0, 0, 0},  // 20
    {"mlook", CDF_ACTION, 'm', 0, 0},
    {"jlook", CDF_ACTION, 'j', 0, 0},
    {"lookup", CDF_ACTION, KEYCODE_PGDOWN, 0, 6},
    {"lookdown", CDF_ACTION, KEYCODE_DEL, 0, 7},
    {"lookcntr", CDF_ACTION, KEYCODE_END, 0, 0},
    {"jump", CDF_ACTION, 0, 0, 0},
    {"demostop", CDF_ACTION, 'o', 0, 0},
    {"HelpScreen", 0, KEYCODE_F1, 0, 0},
    {"SaveGame", 0, KEYCODE_F1 + 1, 0, 0},
    {"LoadGame", 0, KEYCODE_F1 + 2, 0, 0},  // 30
    {"SoundMenu", 0, KEYCODE_F1 + 3, 0, 0},
    {"QuickSave", 0, KEYCODE_F1 + 5, 0, 0},
    {"EndGame", 0, KEYCODE_F1 + 6, 0, 0},
    {"ToggleMsgs", 0, KEYCODE_F1 + 7, 0, 0},
    {"QuickLoad", 0, KEYCODE_F1 + 8, 0, 0},
    {"quit", 0, KEYCODE_F10, 0, 0},
    {"ToggleGamma", 0, KEYCODE_F11, 0, 0},
    {"spy", 0, KEYCODE_F12, 0, 0},
    {"viewsize -", CDF_REPEAT, '-', 0, 0},
    {"viewsize +", CDF_REPEAT, '=', 0, 0},  // 40
    {"sbsize -", CDF_REPEAT, 0, 0, 0},
    {"sbsize +", CDF_REPEAT, 0, 0, 0},
    {"pause", 0, 'p', 0, 0},
    {"screenshot", 0, 0, 0, 0},
    {"beginchat", 0, 't', 0, 0},
    {"beginchat 0", 0, 'g', 0, 0},
    {"beginchat 1", 0, 'i', 0, 0},
    {"beginchat 2", 0, 'b', 0, 0},
    {"beginchat 3", 0, 'r', 0, 0},
    {"msgrefresh", 0, KEYCODE_ENTER, 0, 0},  // 50
    {"weapon1", CDF_ACTION, '1', 0, 0},
    {"weapon3", CDF_ACTION, '3', 0, 0},
    {"automap", 0, KEYCODE_TAB, 0, 0},
    {"", 0, 0, 0, 0},
};

namespace {

constexpr int kNumControls = static_cast<int>(std::size(controls)) - 1;
static_assert(kNumControls == 54);

// An item that chooses control c, a heading, and a blank line.
constexpr MenuItem Control(const char* text, int c) { return {MIT_BUTTON, text, SCControlConfig, c, nullptr}; }
constexpr MenuItem Heading(const char* text) { return {MIT_INERT, text, nullptr, 0, nullptr}; }
constexpr MenuItem kBlank = {MIT_INERT, nullptr, nullptr, 0, nullptr};

MenuItem controlItems[] = {
    Heading("PLAYER ACTIONS"),
    Control("LEFT :", 0),
    Control("RIGHT :", 1),
    Control("FORWARD :", 2),
    Control("BACKWARD :", 3),
    Control("STRAFE LEFT :", 4),
    Control("STRAFE RIGHT :", 5),
    Control("FIRE :", 6),
    Control("USE :", 7),
    Control("JUMP : ", 26),
    Control("STRAFE :", 8),  // 10
    Control("SPEED :", 9),
    Control("LOOK UP :", 23),
    Control("LOOK DOWN :", 24),
    Control("LOOK CENTER :", 25),
    Control("MOUSE LOOK :", 21),
    Control("JOYSTICK LOOK :", 22),
    Control("NEXT WEAPON :", 19),
    Control("PREV WEAPON :", 20),
    Control("FIST/CHAINSAW :", 51),
    Control("FIST :", 10),  // 20
    Control("CHAINSAW :", 17),
    Control("PISTOL :", 11),
    Control("SUPER SG/SHOTGUN :", 52),
    Control("SHOTGUN :", 12),
    Control("SUPER SHOTGUN :", 18),
    Control("CHAINGUN :", 13),
    Control("ROCKET LAUNCHER :", 14),
    Control("PLASMA RIFLE :", 15),
    Control("BFG 9000 :", 16),
    kBlank,  // 30
    kBlank,
    Heading("MENU HOTKEYS"),
    Control("HELP :", 28),
    Control("SOUND MENU :", 31),
    Control("LOAD GAME :", 30),
    Control("SAVE GAME :", 29),
    Control("QUICK LOAD :", 35),
    Control("QUICK SAVE :", 32),
    Control("END GAME :", 33),
    Control("QUIT :", 36),  // 40
    Control("MESSAGES ON/OFF:", 34),
    Control("GAMMA CORRECTION :", 37),
    Control("SPY MODE :", 38),
    kBlank,
    Heading("SCREEN"),
    Control("SMALLER VIEW :", 39),
    Control("LARGER VIEW :", 40),
    Control("SMALLER STATBAR :", 41),
    Control("LARGER STATBAR :", 42),
    kBlank,  // 50
    Heading("MISCELLANEOUS"),
    Control("PAUSE :", 43),
    Control("SCREENSHOT :", 44),
    Control("CHAT :", 45),
    Control("GREEN CHAT :", 46),
    Control("INDIGO CHAT :", 47),
    Control("BROWN CHAT :", 48),
    Control("RED CHAT :", 49),
    Control("MSG REFRESH :", 50),
};
static_assert(std::size(controlItems) == 60);

// Room for the names of every event bound to one command.
constexpr int kEventListSize = 512;

// The command whose bindings belong to the control: actions are bound as
// "+name" on the press (the engine adds "-name" on the release).
std::string LookupName(const ControlDef& control) {
  return (control.flags & CDF_ACTION) ? std::string("+") + control.command : std::string(control.command);
}

std::string EventsFor(const std::string& command, int* count) {
  char list[kEventListSize];
  *count = B_EventsForCommand(command.c_str(), list, sizeof list);
  return *count ? list : "";
}

// An event name as an argument of a console line. Keys such as ';' or '"'
// would otherwise end the command or open a quote, so those are quoted.
std::string EventArgument(const char* name) {
  if (!strpbrk(name, ";\"\\ ")) return name;
  std::string quoted = "\"";
  for (const char* p = name; *p; p++) {
    if (*p == '"' || *p == '\\') quoted += '\\';
    quoted += *p;
  }
  return quoted + '"';
}

bool ListHas(const std::string& list, const char* word) {
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(' ', start);
    if (end == std::string::npos) end = list.size();
    if (end - start == strlen(word) && !strncasecmp(list.c_str() + start, word, end - start)) return true;
    start = end + 1;
  }
  return false;
}

// Binds one default event of a control unless the event is bound already.
void SafeBind(const ControlDef& control, InputEvent ev) {
  char name[B_EVENT_TEXT_SIZE] = "";
  B_EventBuilder(name, &ev, 0);
  if (!name[0]) return;
  std::string line = std::string((control.flags & CDF_REPEAT) ? "safebindr" : "safebind") + " " +
                     EventArgument(name + 1) + " \"" + control.command + "\"";
  Con_ExecuteLine(line.c_str(), 1);
}

// Binds the captured event to the control being grabbed, or removes the
// binding when this very event was bound to it.
void BindGrabbed(InputEvent* ev) {
  char name[B_EVENT_TEXT_SIZE] = "";
  B_EventBuilder(name, ev, 0);
  if (!name[0]) {  // a key without a name cannot be bound: wait for another
    S_PlaySoundLocal(SFX_MENU_REFUSE, nullptr);
    return;
  }
  const ControlDef& control = *grabbing;
  int count;
  std::string bound = EventsFor(LookupName(control), &count);
  std::string command = ListHas(bound, name) ? "\"\"" : std::string("\"") + control.command + "\"";
  std::string line = std::string((control.flags & CDF_REPEAT) ? "bindr" : "bind") + " " + EventArgument(name + 1) +
                     " " + command;
  Con_ExecuteLine(line.c_str(), 0);
  grabbing = nullptr;
  S_PlaySoundLocal(SFX_MENU_CHOOSE, nullptr);
}

}  // namespace

MenuPage controlsPage = {
    32, 40, M_DrawControlsPage, static_cast<int32_t>(std::size(controlItems)), controlItems,
    1,  MENU_OPTIONS,           hu_font_a,                                        8,
    0,  16,
};

void M_DefaultBindings() {
  for (const ControlDef* c = controls; c->command[0]; c++) {
    int count;
    EventsFor(LookupName(*c), &count);
    if (count) continue;
    if (c->defKey) SafeBind(*c, InputEvent{EV_KEY_DOWN, c->defKey, 0, 0, 0, 0, 0});
    if (c->defMouse) SafeBind(*c, InputEvent{EV_MOUSE_BDOWN, 1 << (c->defMouse - 1), 0, 0, 0, 0, 0});
    if (c->defJoy) SafeBind(*c, InputEvent{EV_JOY_BDOWN, 1 << (c->defJoy - 1), 0, 0, 0, 0, 0});
  }
}

// A grab already running is kept: the request that would start a second
// one (a repeated Enter reaching the menu, say) is ignored.
void SCControlConfig(intptr_t option) {
  if (grabbing || option < 0 || option >= kNumControls) return;
  grabbing = &controls[option];
}

// The text shown beside a control on the page.
std::string M_ControlBindingText(const ControlDef& control) {
  int count;
  std::string list = EventsFor(LookupName(control), &count);
  std::string text;
  if (!count) {
    text = "NONE";
  } else {
    size_t start = 0;
    while (start < list.size()) {
      size_t end = list.find(' ', start);
      if (end == std::string::npos) end = list.size();
      std::string word = list.substr(start, end - start);
      start = end + 1;
      if (word.empty()) continue;
      if (word[0] == '+') word.erase(0, 1);
      else if (word[0] == '*' && (control.flags & CDF_REPEAT)) continue;
      if (!text.empty()) text += ' ';
      text += word;
    }
  }
  for (char& ch : text) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  if (grabbing == &control) text += text.empty() ? "..." : " ...";
  return text;
}

void M_DrawControlsPage() {
  const MenuPage& page = controlsPage;
  M_DrawTitle("CONTROLS", page.y - 28);
  char pageLine[40];
  snprintf(pageLine, sizeof pageLine, "PAGE %i/%i", page.firstItem / page.numVisItems + 1,
           page.itemCount / page.numVisItems + 1);
  M_DrawText(160 - M_TextWidth(pageLine, hu_font_a) / 2, page.y - 14, pageLine, hu_font_a, 1, 0, 0);
  for (int i = 0; i < page.numVisItems && page.firstItem + i < page.itemCount; i++) {
    const MenuItem& item = page.items[page.firstItem + i];
    if (item.type == MIT_INERT || item.option < 0 || item.option >= kNumControls) continue;
    std::string text = M_ControlBindingText(controls[item.option]);
    M_DrawText(page.x + 134, page.y + i * page.lineHeight, text.c_str(), hu_font_a, 1, 1, 1);
  }
}

int G_PrivilegedResponder(InputEvent* ev) {
  if (grabbing) {
    if (ev->type == EV_KEY_DOWN && ev->data1 == KEYCODE_ESCAPE) {
      grabbing = nullptr;
      return 1;
    }
    if (ev->type == EV_KEY_DOWN || ev->type == EV_MOUSE_BDOWN || ev->type == EV_JOY_BDOWN ||
        ev->type == EV_POV_DOWN) {
      BindGrabbed(ev);
      return 1;
    }
  }
  // The developer's F1 screenshot; the key's release and repeats are eaten too.
  bool keyEvent = ev->type == EV_KEY_DOWN || ev->type == EV_KEY_UP || ev->type == EV_KEY_REPEAT;
  if (devParm && keyEvent && ev->data1 == MKEY_F1) {
    if (ev->type == EV_KEY_DOWN) G_RequestScreenShot();
    return 1;
  }
  return 0;
}
