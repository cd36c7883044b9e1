// The control panel page and its help texts.
#include "engine/core/ui/ui_panel.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/core/modules/bw_qgl.h"
#include "engine/core/files/f_stream.h"
#include "engine/core/ui/ui_main.h"
#include "engine/render/fonts/gl_font.h"
#include "engine/render/main/gl_main.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/draw2d/gl_draw.h"
#include "kv/console.h"
#include "kv/zone_tags.h"
#include "kv/engine_exports.h"
#include "kv/version.h"


// --- Help texts ---

namespace {

// Loads help texts from a file into a linked list and runs the control panel, a UI page whose
// widgets stand for console variables. The page is built once; each run of the panel command then
// sets it up again, reloads the widgets from the variables and shows it. Widget actions write
// changes back through the console. Every tic the label under the mouse is matched with a help
// section, and a help window slides in from the left when one is found. The objects hold plain
// pointers to their records, so the containers of those records must not move them.
HelpSection* g_first = nullptr;
// New sections go at the tail, which keeps the list in file order; QH_Find depends on that order.
HelpSection* g_last = nullptr;
// Set after any attempt by QH_Init, even when the file is missing, so the file is not looked for
// again until QH_Shutdown.
bool g_loaded = false;

// What goes beyond these lengths is dropped, not carried over to the next line or value.
constexpr size_t kLineMax = 2047;
constexpr size_t kValueMax = 65535;

// Copies with malloc, to match the free calls in QH_Shutdown.
char* HeapCopy(const std::string& s) {
  char* p = static_cast<char*>(malloc(s.size() + 1));
  memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// False only when the file ends before a byte is read, so an empty line still counts and a last
// line without a line break is not lost.
bool ReadLine(FileStream* f, std::string* line) {
  line->clear();
  uint8_t c;
  bool any = false;
  while (F_ReadStream(&c, 1, f) == 1) {
    any = true;
    if (c == '\n') break;
    if (c == '\r') continue;
    // A full line is still read to its end, so the next call starts on a fresh line.
    if (line->size() < kLineMax) *line += static_cast<char>(c);
  }
  return any;
}

const char* SkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') p++;
  return p;
}

// Unescapes the value starting at p, reading continuation lines from f.
std::string ReadValue(const char* p, FileStream* f) {
  std::string out;
  // Lives outside the loop because p points into it while a continuation line is being read.
  std::string next;
  for (;;) {
    bool continued = false;
    for (; *p; p++) {
      if (*p != '\\') {
        if (out.size() < kValueMax) out += *p;
        continue;
      }
      char e = p[1];
      if (e == '\\' || e == 'n' || e == 'b') {
        // The \b escape becomes character 8, which UI_DrawWrappedText shows as a paragraph break.
        if (out.size() < kValueMax) out += e == '\\' ? '\\' : e == 'n' ? '\n' : '\b';
        p++;
        continue;
      }
      // A backslash followed by nothing but blanks joins the next line to this one.
      if (*SkipBlanks(p + 1) == 0) {
        continued = true;
        break;
      }
      if (e) p++;  // an unknown escape drops both characters
    }
    if (!continued || !ReadLine(f, &next)) break;
    // The indent of a continuation line is dropped: "one \" followed by "   two" gives "one two".
    p = SkipBlanks(next.c_str());
  }
  return out;
}

// Only the first letters count, in either case, and an unknown key is taken as a description.
int KeyType(const char* key) {
  if (!strncasecmp(key, "des", 3)) return QH_DESCRIPTION;
  if (!strncasecmp(key, "cv", 2)) return QH_CVAR;
  if (!strncasecmp(key, "def", 3)) return QH_DEFAULT;
  return QH_DESCRIPTION;
}

}  // namespace

// Adds the file's sections to those already in the list. Returns 0 only when the file cannot be
// opened.
int QH_ReadStrings(const char* path) {
  FileStream* f = F_OpenStream(path, "rt");
  if (!f) {
    Con_Log("QH_ReadStrings: %s not found.\n", path);
    return 0;
  }
  std::string line;
  HelpSection* section = nullptr;
  while (ReadLine(f, &line)) {
    const char* p = SkipBlanks(line.c_str());
    if (!*p || *p == '#') continue;
    if (*p == '[') {
      const char* end = strchr(p + 1, ']');
      // Without a closing bracket the rest of the line is the name.
      std::string name = end ? std::string(p + 1, end) : std::string(p + 1);
      // calloc leaves the unused entry texts null, so QH_Shutdown can pass every entry to free.
      section = static_cast<HelpSection*>(calloc(1, sizeof(HelpSection)));
      section->name = HeapCopy(name);
      section->prev = g_last;
      if (g_last) g_last->next = section;
      else g_first = section;
      g_last = section;
      continue;
    }
    const char* eq = strchr(p, '=');
    // Skips lines before the first section, lines without an equals sign, and entries for which
    // the section has no room.
    if (!section || !eq || section->count >= QH_MAX_ENTRIES) continue;
    // The key may keep blanks before the equals sign; KeyType looks only at its start.
    std::string key(p, eq);
    HelpEntry& e = section->entries[section->count++];
    e.type = KeyType(key.c_str());
    // ReadValue may read further lines from f, so the next ReadLine goes on after the whole value.
    e.text = HeapCopy(ReadValue(SkipBlanks(eq + 1), f));
  }
  F_CloseStream(f);
  g_loaded = true;  // so that QH_Shutdown frees what was read
  return 1;
}

void QH_Init() {
  if (g_loaded) return;
  QH_ReadStrings(">Data\\CPHelp.txt");
  g_loaded = true;
}

void QH_Shutdown() {
  if (!g_loaded) return;
  for (HelpSection* s = g_first; s;) {
    // Fetched before s is freed, as the link lies in the freed memory.
    HelpSection* next = s->next;
    for (HelpEntry& e : s->entries) free(e.text);
    free(s->name);
    free(s);
    s = next;
  }
  g_first = g_last = nullptr;
  g_loaded = false;
}

// Finds the first section whose name is the beginning of key, ignoring case: a section "Texture"
// also answers for "Texture quality". A longer, more exact name must therefore come earlier in the
// file, and an empty name would match every key.
HelpSection* QH_Find(const char* key) {
  if (!g_loaded || !key) return nullptr;
  for (HelpSection* s = g_first; s; s = s->next)
    if (!strncasecmp(s->name, key, strlen(s->name))) return s;
  return nullptr;
}

// Returns the first text of the type, or null when the section has none; the string still belongs
// to the section.
const char* QH_GetString(HelpSection* section, int type) {
  if (!g_loaded || !section) return nullptr;
  for (int i = 0; i < section->count; i++)
    if (section->entries[i].type == type && section->entries[i].text) return section->entries[i].text;
  return nullptr;
}

// --- The panel ---

namespace {

// Mark the widgets of the resolution settings, so that UI_FindObject can pick them out of their
// group. They use the bits left to the application.
constexpr uint32_t kResWidth = 0x10000000, kResHeight = 0x20000000, kResChange = 0x40000000,
                   kResList = 0x80000000;
// Category i is button i of the page and controls the objects of group 2 + i.
constexpr int kCategories = 11;

struct ToggleBinding {
  // Must stay the first field: an object's data points to the binding, and UI_SetPage reads that
  // address as the toggle's byte.
  uint8_t state;
  const char* name;
};

UIPage g_page;
// Must not grow once Build is done, since g_page keeps a pointer to its elements.
std::vector<UIObject> g_objects;
// One byte per category button, at most one of them set. It outlives the page, so the panel opens
// again on the category last used.
uint8_t g_chosen[kCategories];
// Build makes exactly 42 toggles and Builder::Toggle does not check the bound, so another toggle
// needs a larger array.
ToggleBinding g_toggles[42];
int g_toggleCount = 0;
// A deque, here and below, because push_back leaves the existing elements at their addresses and
// the objects point to them.
std::deque<UISliderData> g_sliders;
std::deque<UIListData> g_lists;
std::deque<std::vector<UIListItem>> g_items;
std::deque<UIEditData> g_edits;
std::deque<std::vector<char>> g_editText;

// The panel's copy of the logo texture.
unsigned g_logo = 0;
// Keeps LogoDrawer from searching for the picture on every frame after a failed attempt.
bool g_logoTried = false;

// Help state.
UIObject* g_helpLabel = nullptr;
HelpSection* g_helpSection = nullptr;
// The state the window is heading for; g_helpWidth follows it over several tics.
bool g_helpShown = false;
int g_helpWidth = 0;

UIObject* Objects() { return g_objects.data(); }

// --- Widget actions ---

void CategoryAction(UIObject* ob) {
  UIObject* list = Objects();
  memset(g_chosen, 0, sizeof g_chosen);
  // Clears the checks of all category buttons in group 1 before this one is set, so only one
  // category is chosen.
  UI_FlagGroup(list, 1, UIF_CHECKED, 0);
  *static_cast<uint8_t*>(ob->data) = 1;
  // The byte and the flag are both set, because UI_SetPage later derives the flag from the byte.
  ob->flags |= UIF_CHECKED;
  // Hides every settings group but the chosen one: with g_chosen[2] set, only group 4 stays
  // visible.
  for (int i = 0; i < kCategories; i++) UI_FlagGroup(list, 2 + i, UIF_HIDDEN, g_chosen[i] ? 0 : 1);
}

void ToggleAction(UIObject* ob) {
  auto* b = static_cast<ToggleBinding*>(ob->data);
  // The text shows the state, so the variable's name is taken from the binding.
  strcpy(ob->text, b->state ? "Yes" : "No");
  // This setting goes straight to the renderer and not through its variable.
  if (!strcmp(b->name, "rend-tex-filter-raw")) {
    GL_SetFilterMode(1, b->state);
  }
  else if (Con_FindVariable(b->name)) Con_SetInt(b->name, b->state ? 1 : 0);
}

void ListAction(UIObject* ob) {
  auto* d = static_cast<UIListData*>(ob->data);
  // Nothing is written without a selection or when the list has no variable.
  if (d->selection < 0 || !d->app) return;
  const char* name = static_cast<const char*>(d->app);
  int value = d->items[d->selection].data;
  // The mipmap mode is applied with the console command; the other lists just set their variable.
  if (!strcmp(name, "rend-tex-mipmap")) {
    char line[32];
    snprintf(line, sizeof line, "mipmap %i", value);
    Con_ExecuteLine(line, 0);
  } else {
    Con_SetInt(name, value);
  }
}

bool IsSecret(const char* name) {
  Cvar* var = Con_FindVariable(name);
  // A variable that does not exist counts as not secret.
  return var && (var->flags & CVF_SECRET);
}

// A secret (a password) is never shown in its box: the box starts empty and
// an empty box leaves the secret as it is.
void EditAction(UIObject* ob) {
  auto* d = static_cast<UIEditData*>(ob->data);
  if (!d->app) return;
  const char* name = static_cast<const char*>(d->app);
  bool secret = IsSecret(name);
  if (secret && !d->text[0]) return;
  Con_SetString(name, d->text);
  if (secret) d->text[0] = 0;  // the box shows it no longer
}

void SliderAction(UIObject* ob) {
  auto* d = static_cast<UISliderData*>(ob->data);
  const char* name = static_cast<const char*>(d->app);
  Cvar* var = name ? Con_FindVariable(name) : nullptr;
  if (!var) return;
  // The variable's own type decides, not the slider's mode. Floats are rounded to hundredths:
  // 1.237 becomes 123.7 + 0.5, cut to 124, so 1.24.
  if (var->type == CVT_FLOAT) Con_SetFloat(name, std::trunc(d->value * 100 + 0.5f) * 0.01f);
  else Con_SetInt(name, static_cast<int>(std::trunc(d->value + 0.5f)));
}

void FovAction(UIObject* ob) {
  // The button's label is its value: "95" sets 95 degrees.
  float fov = static_cast<float>(atof(ob->text));
  // The slider shows the value in its own record, so that is updated here too; otherwise it would
  // keep the old angle until the panel is opened again.
  for (UIObject* o = Objects(); o->type; o++)
    if (o->type == UI_SLIDER && o->data && static_cast<UISliderData*>(o->data)->app &&
        !strcmp(static_cast<const char*>(static_cast<UISliderData*>(o->data)->app), "rend-camera-fov"))
      static_cast<UISliderData*>(o->data)->value = fov;
  Con_SetFloat("rend-camera-fov", fov);
}

void ResetAction(UIObject*) { Con_ExecuteLine("texreset", 0); }

UIObject* FindInGroup(int group, uint32_t flag) { return UI_FindObject(Objects(), group, flag); }

// Gives 0 when the box is absent or does not start with a number.
int EditNumber(uint32_t flag, int group) {
  UIObject* ob = FindInGroup(group, flag);
  return ob ? atoi(static_cast<UIEditData*>(ob->data)->text) : 0;
}

void UpdateChangeButton(int group) {
  UIObject* button = FindInGroup(group, kResChange);
  if (!button) return;
  int w = EditNumber(kResWidth, group), h = EditNumber(kResHeight, group);
  snprintf(button->text, sizeof button->text, "Change To %i x %i", w, h);
  // There is nothing to change to when the boxes hold the current size.
  if (w == screenWidth && h == screenHeight) button->flags |= UIF_DISABLED;
  else button->flags &= ~UIF_DISABLED;
}

// Fills both the record's text and the object's copy, because UI_SetPage copies one to the other
// only when the page is set.
void SetEditText(UIObject* ob, const char* text) {
  auto* d = static_cast<UIEditData*>(ob->data);
  snprintf(d->text, d->maxLen + 1, "%s", text);
  snprintf(ob->text, sizeof ob->text, "%s", d->text);
}

void ResListAction(UIObject* ob) {
  auto* d = static_cast<UIListData*>(ob->data);
  if (d->selection >= 0) {
    // An item packs height * 65536 + width: 640 x 480 is 31457920, whose low 16 bits are 640 and
    // whose upper part is 480.
    int value = d->items[d->selection].data;
    char text[16];
    UIObject* w = FindInGroup(ob->group, kResWidth);
    UIObject* h = FindInGroup(ob->group, kResHeight);
    snprintf(text, sizeof text, "%i", value & 0xffff);
    if (w) SetEditText(w, text);
    snprintf(text, sizeof text, "%i", value >> 16);
    if (h) SetEditText(h, text);
  }
  // Runs without a selection too, so the button always agrees with the two boxes.
  UpdateChangeButton(ob->group);
}

void ResEditAction(UIObject* ob) { UpdateChangeButton(ob->group); }

void ChangeAction(UIObject* ob) {
  int w = EditNumber(kResWidth, ob->group), h = EditNumber(kResHeight, ob->group);
  // Sizes below 320 x 240, and the 0 of an unreadable box, are ignored.
  if (w < 320 || h < 240) return;
  ob->flags |= UIF_DISABLED;
  // Closes the UI first, so that its cursor texture is deleted while the old mode still stands.
  UI_End();
  GL_SetVideoMode(w, h, 0);
  g_logo = 0;  // the new mode starts the renderer library again, without textures
  g_logoTried = false;
  // Opening the panel again makes UI_Init measure the font and load the cursor, and UI_SetPage lay
  // out the page for the new size.
  Con_ExecuteLine("panel", 1);
}

void SetDefaultAction(UIObject* ob) {
  int w = EditNumber(kResWidth, ob->group), h = EditNumber(kResHeight, ob->group);
  // Stores the size only when both numbers are non-zero; the running mode does not change.
  if (!w || !h) return;
  Con_SetInt("vid-res-x", w);
  Con_SetInt("vid-res-y", h);
}

void CloseAction(UIObject*) { UI_End(); }

void ResBoxDrawer(UIObject* ob) {
  char text[80];
  // Two boxes share this drawer; the text given in Build tells which one is being drawn.
  if (!strcmp(ob->text, "default"))
    snprintf(text, sizeof text, "%i x %i", Con_GetInt("vid-res-x"), Con_GetInt("vid-res-y"));
  else snprintf(text, sizeof text, "Current resolution: %i x %i", screenWidth, screenHeight);
  UI_DrawShadowedText(text, ob->sx, ob->sy + ob->sh / 2, 0, 1, &uiColors[UIC_TEXT], 1);
}

// The logo of the start-up screen. That screen deletes its texture when the
// main loop starts, so the panel uploads the picture once for itself.
void LoadLogo() {
  // Set before the checks, so that a failure counts as an attempt as well.
  g_logoTried = true;
  if (!qgl.QG_NewTexture) return;
  int lump = W_FindNumForName("bwlogo");
  // One byte per pixel: 256 * 64 = 16384 bytes are needed.
  if (lump < 0 || W_LumpLength(lump) < 256 * 64) return;
  const void* pixels = W_CacheLumpNum(lump, ZONE_CACHE);
  g_logo = qgl.QG_NewTexture();
  GL_ForgetBoundTexture();  // the library binds the new texture
  qgl.QG_TexImage(QGL_LUMINANCE, 256, 64, 0, pixels);
  qgl.QG_TexParameter(QGL_MIN_FILTER, QGL_NEAREST);
  qgl.QG_TexParameter(QGL_MAG_FILTER, QGL_LINEAR);
  qgl.QG_TexParameter(QGL_WRAP_S, QGL_CLAMP);
  qgl.QG_TexParameter(QGL_WRAP_T, QGL_CLAMP);
}

void LogoQuad(int x, int y, int w, int h) {
  qgl.QG_Begin(QGL_QUADS);
  GL_QuadVertices(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w),
                  static_cast<float>(y + h), 0, 0, 1, 1);
  qgl.QG_End();
}

void LogoDrawer(UIObject* ob) {
  if (!g_logoTried) LoadLogo();
  if (!g_logo) return;
  GL_BindTexture(g_logo);
  // Draws the shadow, four pixels down and right: each picture pixel darkens the background by
  // half its brightness, so white halves it and black leaves it alone.
  qgl.QG_Func(QGL_BLENDING, QGL_ZERO, QGL_ONE_MINUS_SRC_COLOR);
  qgl.QG_Color4f(0.5f, 0.5f, 0.5f, 1);
  LogoQuad(ob->sx + 4, ob->sy + 4, ob->sw, ob->sh);
  // Adds the picture to the background, so its black parts do not show.
  qgl.QG_Func(QGL_BLENDING, QGL_ONE, QGL_ONE);
  qgl.QG_Color4f(1, 1, 1, 1);
  LogoQuad(ob->sx, ob->sy, ob->sw, ob->sh);
  // Puts back ordinary alpha blending for the objects drawn next.
  qgl.QG_Func(QGL_BLENDING, QGL_SRC_ALPHA, QGL_ONE_MINUS_SRC_ALPHA);
}

// --- The activation key box ---

int KeyBoxResponder(UIObject* ob, InputEvent* ev) {
  bool focused = ob->flags & UIF_FOCUS;
  if (ev->type == EV_MOUSE_BDOWN && UI_MouseInside(ob->sx, ob->sy, ob->sw, ob->sh)) {
    UI_Focus(ob);
    return 1;
  }
  if (ev->type != EV_KEY_DOWN) return 0;
  // Space and Enter only give the box the focus, so they cannot become the activation key. Esc and
  // Tab do not get here at all, as UI_DefaultResponder handles them first.
  if (ev->data1 == KEYCODE_SPACE || ev->data1 == KEYCODE_ENTER) {
    UI_Focus(ob);
    return 1;
  }
  // Without the focus a key must stay free for other objects.
  if (!focused) return 0;
  Con_SetInt("con-key-activate", ev->data1);
  return 1;
}

void KeyBoxDrawer(UIObject* ob) {
  bool focused = ob->flags & UIF_FOCUS;
  int v = UI_SmallUnit();
  // The border colours change places with the focus, so the box looks sunken while it waits for a
  // key.
  UI_DrawShadedFrame(ob->sx, ob->sy, ob->sw, ob->sh, v, &uiColors[focused ? UIC_BRD_LOW : UIC_BRD_HI],
                     &uiColors[UIC_BRD_MED], &uiColors[focused ? UIC_BRD_HI : UIC_BRD_LOW], 1);
  char text[16];
  snprintf(text, sizeof text, "%i", Con_GetByte("con-key-activate"));
  UI_DrawShadowedText(text, ob->sx + ob->sw / 2, ob->sy + ob->sh / 2, 1, 1, &uiColors[UIC_TEXT], 1);
}

// --- Labels and help ---

bool IsLabel(const UIObject* ob) {
  // Only the texts of the visible category pass, since the other groups are hidden. The limits
  // follow the groups 2 to 12 and the label column at x 300.
  return ob->type == UI_TEXT && !(ob->flags & UIF_HIDDEN) && ob->group >= 2 && ob->group <= 12 && ob->x >= 280;
}

bool OnLabelRow(const UIObject* ob) {
  int mx = UI_MouseX(), my = UI_MouseY();
  // The row reaches to the right edge of the screen, so pointing at the widget beside a label
  // counts as well. The lower edge is excluded, so touching rows do not both match.
  return mx >= ob->sx && mx < screenWidth && my >= ob->sy && my < ob->sy + ob->sh;
}

UIObject* AreaBox() {
  for (UIObject* o = Objects(); o->type; o++)
    if (o->type == UI_BOX && !strcmp(o->text, "area")) return o;
  return nullptr;
}

void Panel_Ticker(UIPage* page) {
  // Goes first because it updates the tic count and rest position that UI_MouseResting reads
  // below.
  UI_DefaultTicker(page);
  UIObject* area = AreaBox();
  if (area && UI_MouseInside(area->sx, area->sy, area->sw, area->sh) && Con_GetByte("ui-panel-help")) {
    UIObject* label = nullptr;
    for (UIObject* o = Objects(); o->type; o++)
      if (IsLabel(o) && OnLabelRow(o)) {
        label = o;
        break;
      }
    HelpSection* s = label ? QH_Find(label->text) : nullptr;
    // When the mouse is inside the area but on no label, neither branch runs and the window stays
    // as it is, so crossing a gap between rows does not close it.
    if (label && s) {
      g_helpLabel = label;
      g_helpSection = s;
      // The mouse has to rest to open the window; once open, it follows the mouse to other labels
      // with help at once.
      if (UI_MouseResting(page)) g_helpShown = true;
    } else if (label) {
      g_helpShown = false;
    }
  } else {
    g_helpShown = false;
  }
  int d = screenWidth * 290 / 1000;
  // Covers half the remaining distance each tic, but at least 4 pixels so that it arrives. At a
  // screen width of 640, d is 185 and the width goes 92, 138, 161, 173, 179, 183, 185.
  if (g_helpShown) g_helpWidth += std::max((d - g_helpWidth) / 2, 4);
  else g_helpWidth -= std::max(g_helpWidth / 2, 4);
  // The minimum step can overshoot either end, so the width is held between 0 and d.
  g_helpWidth = std::min(std::max(g_helpWidth, 0), d);
}

void Panel_Drawer(UIPage* page) {
  UI_DefaultDrawer(page);
  // The label outlives g_helpShown, so the window still has its text while it slides out.
  if (g_helpWidth <= 0 || !g_helpLabel) return;
  int d = screenWidth * 290 / 1000;
  int b = 2 * UI_Unit() / 3;
  // The window starts off the left edge and moves right as g_helpWidth grows. At full width x0 is
  // -b, which leaves the left border off the screen.
  int x0 = g_helpWidth - d - b, y0 = UI_ScreenY(0), h = UI_ScreenH(920);
  UI_DrawVerticalGradient(x0, y0, d, h, &uiColors[UIC_BGMED], &uiColors[UIC_BGLIGHT], 1, 0.9f);
  UI_DrawShadedFrame(x0, y0, d, h, b, &uiColors[UIC_BRD_HI], &uiColors[UIC_BRD_MED], &uiColors[UIC_BRD_LOW], 1);
  int x = x0 + 2 * b, y = y0 + 2 * b, w = d - 4 * b, ih = h - 4 * b;
  int fh = UI_FontHeight();
  int off = screenWidth / 320;
  UI_DrawWrappedText(g_helpLabel->text, x + off, y + off, w, ih, &uiColors[UIC_SHADOW], 1);
  UI_DrawWrappedText(g_helpLabel->text, x, y, w, ih, &uiColors[UIC_TEXT], 1);
  // One line is allowed for the label, and the rule is drawn under it.
  y += 3 + fh;
  UI_DrawLine(x, y, x + w, y, &uiColors[UIC_TEXT], nullptr, 0.5f, 0);
  y += 2;
  struct {
    int type;
    const char* prefix;
  } lines[] = {{QH_CVAR, "CVar: "}, {QH_DEFAULT, "Default: "}};
  for (auto& l : lines) {
    const char* text = QH_GetString(g_helpSection, l.type);
    // A missing text takes no room, so what follows moves up.
    if (!text) continue;
    UI_DrawShadowedText(l.prefix, x, y, 0, 0, &uiColors[UIC_TEXT], 0.5f);
    int pw = FR_StringWidth(l.prefix);
    UI_DrawWrappedText(text, x + pw, y, w - pw, ih, &uiColors[UIC_TEXT], 1);
    // Each of these texts gets one line, however far it wraps.
    y += fh;
  }
  y += fh;
  y += fh / 2;
  if (const char* des = QH_GetString(g_helpSection, QH_DESCRIPTION))
    UI_DrawWrappedText(des, x, y, w, y0 + h - 2 * b - y, &uiColors[UIC_TEXT], 1);
}

void AreaDrawer(UIObject* ob) {
  int v = UI_SmallUnit();
  UI_DrawVerticalGradient(ob->sx, ob->sy, ob->sw, ob->sh, &uiColors[UIC_BGMED], nullptr, 0.6f, 0);
  UI_DrawShadedFrame(ob->sx, ob->sy, ob->sw, ob->sh, v, &uiColors[UIC_BRD_HI], &uiColors[UIC_BRD_MED],
                     &uiColors[UIC_BRD_LOW], 1);
  if (!Con_GetByte("ui-panel-tips")) return;
  int fh = UI_FontHeight();
  for (UIObject* o = Objects(); o->type; o++) {
    // Only rows with a help section are marked, and the row whose help is open gets a brighter
    // mark.
    if (!IsLabel(o) || !QH_Find(o->text)) continue;
    bool shown = g_helpShown && o == g_helpLabel;
    UI_DrawHorizontalGradient(ob->sx, o->sy + o->sh / 2 - fh / 2, 2 * fh, fh,
                              &uiColors[shown ? UIC_BRD_HI : UIC_BGMED], nullptr, shown ? 0.45f : 0.9f, 0);
  }
}

// --- Building the page ---

struct Builder {
  int row = 0;
  // All in thousandths of the usable area: row 3 starts at 20 + 3 * 60 = 200.
  static constexpr int kRowH = 60, kTop = 20, kLabelX = 300, kWidgetX = 660, kWidgetW = 320;

  UIObject& Add(int type, int x, int y, int w, int h, const char* text = "") {
    UIObject ob{};
    ob.type = type;
    ob.x = x, ob.y = y, ob.w = w, ob.h = h;
    snprintf(ob.text, sizeof ob.text, "%s", text);
    // Sets the handlers for the type first; the actions below and the callers' own drawers and
    // responders come on top.
    UI_SetWidgetHandlers(&ob);
    switch (type) {
      case UI_EDIT: ob.action = EditAction; break;
      case UI_LIST: ob.action = ListAction; break;
      case UI_SLIDER: ob.action = SliderAction; break;
      default: break;
    }
    g_objects.push_back(ob);
    // The reference holds until the vector has to grow, which the reserve in Build puts off to 300
    // objects.
    return g_objects.back();
  }
  int Y() const { return kTop + row * kRowH; }
  void Category(int group) {
    row = 0;
    // The meta object hands its group to everything after it until the next one, so the objects
    // here need no group of their own.
    UIObject& m = Add(UI_META, 0, 0, 0, 0);
    m.group = group;
  }
  void Label(const char* text) { Add(UI_TEXT, kLabelX, Y(), kWidgetX - kLabelX - 10, kRowH - 5, text); }
  void Slider(const char* label, const char* var, float min, float max, float step, int floatMode,
              const char* minText = nullptr) {
    Label(label);
    // The value starts at the minimum and is replaced by Bind. The const_cast only fits the name
    // into a void pointer; the panel just reads it.
    g_sliders.push_back(UISliderData{min, max, min, step, floatMode, const_cast<char*>(var), minText, 0, 0, 0});
    Add(UI_SLIDER, kWidgetX, Y(), kWidgetW, kRowH - 10).data = &g_sliders.back();
    row++;
  }
  void Toggle(const char* label, const char* var) {
    Label(label);
    // The object's text holds the variable's name for now; Bind uses it to find the binding and
    // then writes Yes or No over it.
    Add(UI_TOGGLE, kWidgetX, Y(), kWidgetW / 2, kRowH - 10, var).action = ToggleAction;
    g_toggles[g_toggleCount++] = ToggleBinding{0, var};
    row++;
  }
  UIObject& List(const char* label, const char* var, std::vector<UIListItem> items, int rows = 3) {
    if (label) Label(label);
    // The items move to their lasting place before their address is taken.
    g_items.push_back(std::move(items));
    UIListData d{};
    d.items = g_items.back().data();
    d.count = static_cast<int>(g_items.back().size());
    d.app = const_cast<char*>(var);
    d.selection = -1;
    g_lists.push_back(d);
    // The list covers several rows: 3 rows make it 3 * 60 - 10 = 170 high.
    UIObject& ob = Add(UI_LIST, kWidgetX, Y(), kWidgetW, rows * kRowH - 10);
    ob.data = &g_lists.back();
    row += rows;
    return ob;
  }
  UIObject& Edit(const char* label, const char* var, int maxLen) {
    Label(label);
    // The buffer has one byte more than maxLen, for the terminator.
    g_editText.emplace_back(maxLen + 1, 0);
    g_edits.push_back(UIEditData{g_editText.back().data(), maxLen, const_cast<char*>(var), 0});
    UIObject& ob = Add(UI_EDIT, kWidgetX, Y(), kWidgetW, kRowH - 10);
    ob.data = &g_edits.back();
    row++;
    return ob;
  }
  // Does not move on to the next row, so that several buttons can share one; the caller raises
  // row.
  UIObject& Button(const char* text, void (*action)(UIObject*), int x = kWidgetX, int w = kWidgetW) {
    UIObject& ob = Add(UI_BUTTON, x, Y(), w, kRowH - 10, text);
    ob.action = action;
    return ob;
  }
};

std::vector<UIListItem> Items(std::initializer_list<std::pair<const char*, int>> list) {
  std::vector<UIListItem> out;
  for (auto& [text, value] : list) {
    UIListItem item{};
    snprintf(item.text, sizeof item.text, "%s", text);
    item.data = value;
    out.push_back(item);
  }
  return out;
}

void Build() {
  g_objects.reserve(300);
  Builder b;
  static const char* names[kCategories] = {"Video",  "Audio",    "Input",   "Graphics",  "Lights", "Halos",
                                           "Textures", "Objects", "Particles", "Network", "Console"};
  // These must be the first objects of the page, in the order of the groups, as CCmdPanel takes
  // them by index.
  for (int i = 0; i < kCategories; i++) {
    // Lights to Objects and Particles are set in under Graphics.
    bool indented = i >= 4 && i <= 8;
    UIObject& ob = b.Add(UI_TOGGLE, indented ? 30 : 0, i * 60, indented ? 220 : 250, 55, names[i]);
    ob.group = 1;
    ob.flags = UIF_LEFT_ALIGN;
    ob.data = &g_chosen[i];
    ob.action = CategoryAction;
  }
  b.Add(UI_BUTTON, 0, 920, 250, 70, "Close Panel (Esc)").action = CloseAction;
  b.Add(UI_BOX, 0, 700, 250, 180).drawer = LogoDrawer;
  // Added before the settings so that it is drawn behind them. AreaBox finds it by its text.
  UIObject& area = b.Add(UI_BOX, 270, 0, 730, 1000, "area");
  area.drawer = AreaDrawer;

  // Video.
  b.Category(2);
  b.Slider("Gamma correction", "vid-gamma", 0.1f, 3, 0.01f, 1);
  b.Slider("Display contrast", "vid-contrast", 0, 5, 0.01f, 1);
  b.Slider("Display brightness", "vid-bright", -2, 2, 0.01f, 1);
  std::vector<UIListItem> modes;
  static const int sizes[][2] = {{320, 240},  {400, 300},  {512, 384},  {640, 480},   {800, 600},
                                 {1024, 768}, {1152, 864}, {1280, 960}, {1280, 1024}, {1600, 1200}};
  for (auto& s : sizes) {
    UIListItem item{};
    snprintf(item.text, sizeof item.text, "%i x %i", s[0], s[1]);
    // The same packing that ResListAction takes apart.
    item.data = s[1] * 65536 + s[0];
    modes.push_back(item);
  }
  // Has no variable, so Bind passes it over; CCmdPanel selects its row instead.
  UIObject& resList = b.List(nullptr, nullptr, modes, 4);
  resList.flags |= kResList;
  resList.action = ResListAction;
  UIObject& ew = b.Edit("Horizontal resolution", nullptr, 40);
  ew.flags |= kResWidth;
  ew.action = ResEditAction;
  UIObject& eh = b.Edit("Vertical resolution", nullptr, 40);
  eh.flags |= kResHeight;
  eh.action = ResEditAction;
  b.Label("Default resolution");
  b.Add(UI_BOX, Builder::kWidgetX, b.Y(), 160, Builder::kRowH - 10, "default").drawer = ResBoxDrawer;
  b.Button("Set Default", SetDefaultAction, Builder::kWidgetX + 170, 150);
  b.row++;
  b.Add(UI_BOX, Builder::kLabelX, b.Y(), 350, Builder::kRowH - 10).drawer = ResBoxDrawer;
  b.Button("Change To", ChangeAction).flags |= kResChange;
  b.row++;

  // Audio.
  b.Category(3);
  b.Slider("Sound volume", "sound-volume", 0, 255, 5, 0);
  b.Slider("Music volume", "music-volume", 0, 255, 5, 0);
  b.List("Preferred music source", "music-source", Items({{"MUS lumps", 0}, {"External files", 1}, {"CD", 2}}));
  b.Toggle("16-bit sound effects", "sound-16bit");
  b.List("Sound effects sample rate", "sound-rate",
         Items({{"11025 Hz (1x)", 11025}, {"22050 Hz (2x)", 22050}, {"44100 Hz (4x)", 44100}}));
  b.Toggle("3D sounds", "sound-3d");
  b.Slider("General reverb strength", "sound-reverb-volume", 0, 1, 0.1f, 1);
  b.Toggle("Show status of channels", "sound-info");

  // Input.
  b.Category(4);
  b.Toggle("Invert mouse Y axis", "input-mouse-y-inverse");
  b.Toggle("Disable mouse X axis", "input-mouse-x-disable");
  b.Toggle("Disable mouse Y axis", "input-mouse-y-disable");
  b.Toggle("Enable joystick", "input-joy");
  b.Slider("Joystick sensitivity", "input-joy-sensi", 0, 9, 1, 0);
  b.Slider("Joystick dead zone (%)", "input-joy-deadzone", 0, 90, 1, 0);
  b.Slider("Key repeat delay", "input-key-wait1", 5, 35, 1, 0);
  b.Slider("Key repeat rate", "input-key-wait2", 2, 35, 1, 0);
  b.Toggle("Print scancodes of pressed keys", "input-key-show-scancodes");

  // Graphics.
  b.Category(5);
  b.Toggle("Smooth camera movement", "rend-camera-smooth");
  b.Slider("Field Of View angle", "rend-camera-fov", 1, 179, 1, 1);
  static const char* fovs[] = {"90", "95", "100", "110"};
  // Buttons 75 wide, 80 apart, all in one row.
  for (int i = 0; i < 4; i++) b.Button(fovs[i], FovAction, Builder::kWidgetX + i * 80, 75);
  b.row++;
  b.Slider("Sky sphere radius", "rend-sky-distance", 1, 10000, 100, 1);
  b.Toggle("Always render full sky", "rend-sky-full");
  b.Toggle("Objects cast shadows", "rend-shadow");
  b.Slider("Shadow darkness factor", "rend-shadow-darkness", 0, 1, 0.1f, 1);
  b.Slider("Shadow visible distance", "rend-shadow-far", 0, 3000, 50, 0);
  b.Slider("Maximum shadow radius", "rend-shadow-radius-max", 0, 128, 8, 0);
  b.Toggle("Print triangle counts", "rend-info-tris");

  // Lights.
  b.Category(6);
  b.Toggle("Enable dynamic lights", "rend-light");
  // The numbers are the variable's values, not row numbers, so they may have gaps, like the 3
  // here.
  b.List("Blending mode", "rend-light-blend", Items({{"Multiply", 0}, {"Add", 1}, {"Process wo/rendering", 3}}), 2);
  b.Slider("Dynamic light brightness", "rend-light-bright", 0, 1, 0.1f, 1);
  b.Slider("Dynamic light radius factor", "rend-light-radius-scale", 0.1f, 10, 0.01f, 1);
  b.Slider("Maximum dynamic light radius", "rend-light-radius-max", 64, 512, 8, 0);
  b.Slider("Maximum number of dynamic lights", "rend-light-num", 0, 2000, 10, 0, "Unlimited");
  b.Toggle("Clip dynamic lights", "rend-light-clip");
  b.Slider("Lightpoly edge shrink units", "rend-light-shrink", 0, 1, 0.01f, 1, "Disabled");
  b.Slider("Ambient light level", "rend-light-ambient", 0, 255, 5, 0);
  b.Toggle("Enable glowing textures", "rend-glow");
  b.Toggle("Floor/ceiling glow on walls", "rend-glow-wall");
  b.Slider("Floor/ceiling glow height", "rend-glow-height", 0, 1024, 8, 0);

  // Halos.
  b.Category(7);
  b.Slider("Number of flares per halo", "rend-halo", 0, 5, 1, 0, "None");
  b.Slider("Halo brightness", "rend-halo-bright", 0, 100, 1, 0);
  b.Slider("Halo size factor", "rend-halo-size", 0, 100, 1, 0);
  b.Slider("Occlusion fade speed", "rend-halo-occlusion", 1, 256, 1, 0);
  b.Slider("Minimum halo radius", "rend-halo-radius-min", 1, 80, 1, 1);
  b.Slider("Flare visibility limitation", "rend-halo-secondary-limit", 0, 10, 0.01f, 1);
  b.Slider("Halo fading start", "rend-halo-dim-near", 0, 200, 1, 1);
  b.Slider("Halo fading end", "rend-halo-dim-far", 0, 200, 1, 1);
  b.Slider("Z magnification divisor", "rend-halo-zmag-div", 1, 200, 1, 1);

  // Textures.
  b.Category(8);
  b.Toggle("Enable textures", "rend-tex");
  b.List("Mipmapping and texture filter", "rend-tex-mipmap",
         Items({{"No filter, no mip", 0},
                {"Linear filter, no mip", 1},
                {"No filter, near mip", 2},
                {"Linear filter, near mip", 3},
                {"No filter, linear mip", 4},
                {"Linear filter, linear mip", 5}}));
  b.Slider("Texture quality", "rend-tex-quality", 0, 8, 1, 0);
  b.Toggle("Bilinear filtering for sprites", "rend-tex-filter-sprite");
  b.Toggle("Bilinear filtering for raw screens", "rend-tex-filter-raw");
  b.Toggle("Enable detail textures", "rend-tex-detail");
  b.Slider("Detail texture scaling factor", "rend-tex-detail-scale", 0.1f, 32, 0.1f, 1);
  b.Slider("Detail texture contrast", "rend-tex-detail-strength", 0, 2, 0.01f, 1);
  b.Slider("Detail texture max distance", "rend-tex-detail-far", 1, 1000, 10, 1);
  b.Label("Force texture reset");
  b.Button("Reset!", ResetAction);
  b.row++;

  // Objects.
  b.Category(9);
  b.Toggle("Enable 3D models", "rend-model");
  b.Toggle("Interpolate between frames", "rend-model-inter");
  b.Slider("3D model visibility limit", "rend-model-distance", 0, 3000, 10, 0, "Unlimited");
  b.Toggle("Precache 3D models", "rend-model-precache");
  b.Slider("Max dynamic lights on 3D models", "rend-model-lights", 0, 10, 1, 0);
  b.Slider("LOD level zero distance", "rend-model-lod", 0, 1000, 10, 1, "No LOD");
  b.Toggle("Precache sprites (slow)", "rend-sprite-precache");
  b.Toggle("Disable Z-writes for sprites", "rend-sprite-noz");
  b.Toggle("Additive blending for sprites", "rend-sprite-blend");
  b.Toggle("Sprites lit by dynamic lights", "rend-sprite-lit");
  b.List("Align sprites to...", "rend-sprite-align",
         Items({{"Camera", 0}, {"View plane", 1}, {"Camera (limited)", 2}, {"View plane (limited)", 3}}), 2);
  b.Toggle("Smooth actor rotation", "rend-mobj-smooth-turn");
  b.List("Smooth actor movement", "rend-mobj-smooth-move",
         Items({{"Disabled", 0}, {"Models only", 1}, {"Models and sprites", 2}}), 2);

  // Particles.
  b.Category(10);
  b.Toggle("Enable particle effects", "rend-particle");
  b.Slider("Maximum number of particles", "rend-particle-max", 0, 10000, 100, 0, "Unlimited");
  b.Slider("Spawn rate factor", "rend-particle-rate", 0.1f, 10, 0.1f, 1);
  b.Slider("Near diffusion factor", "rend-particle-diffuse", 0, 20, 0.1f, 1);
  b.Slider("Near clip distance", "rend-particle-visible-near", 0, 1000, 10, 0, "Disabled");

  // Network.
  b.Category(11);
  b.Toggle("Continuous screen refresh", "net-nosleep");
  b.Toggle("Show development info", "net-dev");
  b.Toggle("Print packet queue info", "net-queue-show");
  b.Slider("Maximum queued packets", "net-queue-packets", 0, 16, 1, 0);
  b.Slider("Cl-to-sv pos transmit tics", "client-pos-interval", 0, 70, 1, 0);
  b.Edit("Server login password", "server-password", 100);
  b.Toggle("Print sv-to-cl delta info", "server-delta-show");
  b.Toggle("Print delta generation timing", "server-refresh-show");
  b.Toggle("Print debug info in console", "server-latencies");
  b.Slider("Frame interval tics", "server-frame-interval", 0, 35, 1, 0);
  b.Slider("Unack'd frame resend tics", "server-frame-resend", 0, 140, 1, 0);
  b.Slider("Maximum client pos inaccuracy", "server-dif-max", 0, 256, 8, 0);
  b.Slider("Block range for forced sector deltas", "server-sector-min", 0, 16, 1, 0);
  b.Slider("Block limit for full sector deltas", "server-sector-full", 0, 16, 1, 0);
  b.Slider("Max block range for sector deltas", "server-sector-max", 0, 16, 1, 0);

  // Console.
  b.Category(12);
  b.Toggle("Display FPS counter", "con-fps");
  b.Toggle("Display progress bar", "con-progress");
  b.Toggle("Display Control Panel help window", "ui-panel-help");
  b.Toggle("Silent console variables", "con-var-silent");
  b.Toggle("Dump messages to Kelvarne.out", "con-dump");
  b.Toggle("Show ASCII codes of pressed keys", "con-key-show");
  // Moves the list down by 60: row 6 lies at 380, so it appears at 440.
  UIObject& m1 = b.Add(UI_META, 0, 60, 0, 0);
  m1.group = 12;
  b.List("Command completion with Tab", "con-completion", Items({{"List with values", 0}, {"Cycle through", 1}}), 1);
  // Goes back to row 6; the next meta object adds 120, which puts the first slider at 500, right
  // below the list.
  b.row--;
  UIObject& m2 = b.Add(UI_META, 0, 120, 0, 0);
  m2.group = 12;
  b.Slider("Background translucency", "con-alpha", 0, 100, 5, 0);
  b.Slider("Background light", "con-light", 0, 100, 5, 0);
  b.Toggle("Console text has shadows", "con-text-shadow");
  b.Label("Activation key");
  UIObject& key = b.Add(UI_CUSTOM, Builder::kWidgetX, b.Y(), 100, Builder::kRowH - 10);
  key.drawer = KeyBoxDrawer;
  key.responder = KeyBoxResponder;
  b.row++;
  b.Add(UI_TEXT, Builder::kWidgetX, b.Y(), Builder::kWidgetW, Builder::kRowH - 10, "Focus the box, press a key.");

  // The closing object of type 0, at which every loop over the list stops.
  g_objects.push_back(UIObject{});
}

// A setting whose variable is not in this program is disabled.
void Available(UIObject* ob, const char* name) {
  if (Con_FindVariable(name)) ob->flags &= ~UIF_DISABLED;
  else ob->flags |= UIF_DISABLED;
}

void Bind() {
  for (UIObject* ob = Objects(); ob->type; ob++) {
    // Passes over the category buttons and the objects in no category. The groups come from the
    // meta objects, so UI_InitPage must have run.
    if (ob->group < 2) continue;
    if (ob->type == UI_TOGGLE) {
      // True only the first time, while the text is still the variable's name; later the binding
      // is already in data.
      if (strcmp(ob->text, "Yes") && strcmp(ob->text, "No"))
        for (int i = 0; i < g_toggleCount; i++)
          if (!strcmp(g_toggles[i].name, ob->text)) ob->data = &g_toggles[i];
      auto* b = static_cast<ToggleBinding*>(ob->data);
      if (!b) continue;
      // Any non-zero value counts as on.
      b->state = Con_GetByte(b->name) ? 1 : 0;
      strcpy(ob->text, b->state ? "Yes" : "No");
      Available(ob, b->name);
    } else if (ob->type == UI_LIST) {
      auto* d = static_cast<UIListData*>(ob->data);
      if (!d->app) continue;
      const char* name = static_cast<const char*>(d->app);
      // Looks for the row that holds the variable's value, not for a row number.
      d->selection = UIList_FindItem(ob, Con_GetInt(name));
      Available(ob, name);
    } else if (ob->type == UI_EDIT) {
      auto* d = static_cast<UIEditData*>(ob->data);
      if (!d->app) continue;
      const char* name = static_cast<const char*>(d->app);
      snprintf(d->text, d->maxLen + 1, "%s", IsSecret(name) ? "" : Con_GetString(name));
      Available(ob, name);
    } else if (ob->type == UI_SLIDER) {
      auto* d = static_cast<UISliderData*>(ob->data);
      const char* name = static_cast<const char*>(d->app);
      // Whole-number sliders read the variable as an integer, so the value shown has no fraction.
      d->value = d->floatMode ? Con_GetFloat(name) : static_cast<float>(Con_GetInt(name));
      Available(ob, name);
    }
  }
}

}  // namespace

int CCmdPanel(int argc, char** argv) {
  // Built once only: the widgets' records and the chosen category last until the program ends.
  if (g_objects.empty()) Build();
  UIObject* list = Objects();
  g_helpLabel = nullptr;
  g_helpSection = nullptr;
  g_helpShown = false;
  g_helpWidth = 0;

  // Clears the page and hands out the groups, so the title, ticker and drawer are set after it.
  UI_InitPage(&g_page, list);
  snprintf(g_page.title, sizeof g_page.title, "%s", "Brimwold " KV_BASE_VERSION " Control Panel");
  g_page.ticker = Panel_Ticker;
  g_page.drawer = Panel_Drawer;

  UIObject* chosen = nullptr;
  UIObject* video = nullptr;
  for (int i = 0; i < kCategories; i++) {
    UIObject* button = &list[i];
    if (!video) video = button;
    // A name given to the command decides, in any case of letters; without one the remembered
    // category is used. Video is the choice when nothing matches.
    if (argc >= 2 ? !strcasecmp(button->text, argv[1]) : g_chosen[i] != 0) chosen = button;
  }
  if (!chosen) chosen = video;
  CategoryAction(chosen);

  // Must come before UI_SetPage, which copies the edit texts and toggle states from the records.
  Bind();

  if (UIObject* res = UI_FindObject(list, 2, kResList)) {
    auto* d = static_cast<UIListData*>(res->data);
    // Selects the current screen size; if the list does not have it, 640 x 480 is selected.
    d->selection = UIList_FindItem(res, screenHeight * 65536 + screenWidth);
    if (d->selection < 0) d->selection = UIList_FindItem(res, 480 * 65536 + 640);
    // Fills the two boxes and the text of the change button from the selected row.
    ResListAction(res);
  }

  // Must come before UI_SetPage, which needs the font height for the layout.
  UI_Init();
  UI_SetPage(&g_page);
  // Works only now, because UI_Focus accepts objects of the current page only.
  UI_Focus(chosen);
  return 1;
}
