// The UI toolkit: pages, focus, input, layout, the drawing helpers, the
// mouse cursor and the uicolor command.
#include "engine/core/ui/ui_main.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/modules/bw_qgl.h"
#include "engine/core/console/con_msg.h"
#include "engine/core/ui/con_draw.h"
#include "engine/core/ui/ui_panel.h"
#include "engine/core/ui/con_startup.h"
#include "engine/core/input/i_input.h"
#include "engine/render/draw2d/gl_draw.h"
#include "engine/render/fonts/gl_font.h"
#include "engine/render/main/gl_main.h"
#include "engine/render/textures/gl_tex.h"
#include "kv/engine_exports.h"
#include "kv/zone_tags.h"

namespace {

// Runs one page of UI objects at a time: input goes from UI_Responder to the page's responder and
// on to a captured object, or to the objects in turn from the focused one. UI_Ticker and UI_Drawer
// go through the page's ticker and drawer in the same way. A page is prepared with UI_InitPage,
// and UI_Init must run before UI_SetPage, because the pixel layout depends on the font height
// measured there. The page, the mouse position and the colour table are shared file-wide, and the
// drawing helpers below read the colours at the moment they draw.
const UIColor kDefaultColors[UIC_COUNT] = {
    {1, 1, 1},           // text
    {0, 0, 0},           // shadow
    {0.28f, 0.28f, 0.33f},  // bglight
    {0.4f, 0.4f, 0.52f},    // bgmed
    {0.14f, 0.14f, 0.2f},   // bgdark
    {1, 1, 1},              // borhigh
    {0, 0, 0},              // bormed
    {0.25f, 0.25f, 0.55f},  // borlow
};
// In UIC_ order: CCmdUIColor uses the index of the matching name as the index into uiColors.
const char* const kColorNames[UIC_COUNT] = {"text", "shadow", "bglight", "bgmed",
                                            "bgdark", "borhigh", "bormed", "borlow"};

bool g_active = false;
UIPage* g_page = nullptr;
int g_mouseX = 0, g_mouseY = 0;
// False until the mouse moves on the current page, so a page that opens under a still cursor does
// not count as hovered.
bool g_mouseMoved = false;
bool g_useMouse = true;
// Zero until UI_Init has run; UI_AreaHeight and UI_ScreenY build on it.
int g_fontHeight = 0;
unsigned g_cursor = 0;
// The place and page tic at which the cursor last came to rest, kept by UI_DefaultTicker and read
// by UI_MouseResting.
int g_restX = 0, g_restY = 0, g_restTic = 0;

const int kCursorWidth = 16, kCursorHeight = 32;

// Turns an object pointer into its index on the page, or -1 when it lies outside the page's array;
// the callers use that to reject objects of other pages.
int Index(UIPage* page, const UIObject* ob) {
  if (!page || !page->objects || ob < page->objects || ob >= page->objects + page->count) return -1;
  return static_cast<int>(ob - page->objects);
}

// Every corner carries its own colour and alpha, and that is what makes the gradients in the
// helpers below.
void Vertex(const UIColor* c, float alpha, float x, float y) {
  qgl.QG_Color4f(c->r, c->g, c->b, alpha);
  qgl.QG_Vertex2f(x, y);
}

// Leaves g_cursor at 0 when the lump is absent or too short, which UI_End takes as nothing to
// delete.
void LoadCursor() {
  g_cursor = 0;
  int lump = W_FindNumForName("BWCURSOR");
  if (lump < 0) return;
  // The picture needs 16 * 32 * 4 = 2048 bytes; with a shorter lump the upload would read past its
  // end.
  if (W_LumpLength(lump) < kCursorWidth * kCursorHeight * 4) {
    Con_Log("UI_Init: BWCURSOR has %i bytes, fewer than a 16 x 32 RGBA picture; no cursor picture.\n",
            W_LumpLength(lump));
    return;
  }
  const void* pixels = W_CacheLumpNum(lump, ZONE_CACHE);
  g_cursor = qgl.QG_NewTexture();
  GL_ForgetBoundTexture();  // the library binds the new texture
  qgl.QG_TexImage(QGL_RGBA, kCursorWidth, kCursorHeight, 0, pixels);
  qgl.QG_TexParameter(QGL_MIN_FILTER, QGL_NEAREST);
  qgl.QG_TexParameter(QGL_MAG_FILTER, QGL_LINEAR);
  qgl.QG_TexParameter(QGL_WRAP_S, QGL_CLAMP);
  qgl.QG_TexParameter(QGL_WRAP_T, QGL_CLAMP);
}

}  // namespace

// Starts with the same values as kDefaultColors, so the colours are usable before UI_ResetColors
// has been called.
UIColor uiColors[UIC_COUNT] = {
    {1, 1, 1}, {0, 0, 0}, {0.28f, 0.28f, 0.33f}, {0.4f, 0.4f, 0.52f},
    {0.14f, 0.14f, 0.2f}, {1, 1, 1}, {0, 0, 0}, {0.25f, 0.25f, 0.55f},
};

void UI_ResetColors() { std::copy(kDefaultColors, kDefaultColors + UIC_COUNT, uiColors); }

// --- Control ---

void UI_Init() {
  // A second call while the UI is open changes nothing, so the mouse stays where it is and the
  // cursor is not loaded twice.
  if (g_active) return;
  g_active = true;
  Con_StartupInit();
  // The font must be selected before it is measured, or the layout would follow the height of
  // whatever font was in use.
  FR_SelectFont(glTextFontId);
  g_fontHeight = FR_StringHeight("W");
  g_useMouse = !ArgPresent("-nomouse");
  LoadCursor();
  g_mouseMoved = false;
  // The cursor starts in the middle: 320, 240 on a 640 x 480 screen.
  g_mouseX = screenWidth / 2;
  g_mouseY = screenHeight / 2;
}

void UI_End() {
  // The part for an open UI is skipped on a repeated call, but the Shift release below is still
  // posted. g_page is kept: UI_Responder stops because of g_active, while UI_Ticker and UI_Drawer
  // test only the page.
  if (g_active) {
    g_active = false;
    if (g_cursor) qgl.QG_DeleteTextures(1, &g_cursor);
    GL_ForgetBoundTexture();
    g_cursor = 0;
    Con_StartupEnd();
  }
  // The UI ate the release of the Shift that may have opened or closed it.
  if (!shiftDown) {
    // Posted only when Shift is up by now; if it is still held, its real release is yet to come.
    InputEvent ev{};
    ev.type = EV_KEY_UP;
    ev.data1 = KEYCODE_SHIFT;
    BW_PostEvent(&ev);
  }
}

int UI_IsActive() { return g_active; }

UIPage* UI_CurrentPage() { return g_page; }

// Counts up to the closing UI_NONE object, which is not included; a null list gives 0.
int UI_CountObjects(UIObject* list) {
  int n = 0;
  if (list)
    while (list[n].type != UI_NONE) n++;
  return n;
}

void UI_InitPage(UIPage* page, UIObject* objects) {
  *page = UIPage{};
  // The whole page was just cleared, so a title, a previous page or handlers of its own must be
  // set after this call, as CCmdPanel does.
  page->objects = objects;
  page->focus = page->capture = -1;
  page->drawer = UI_DefaultDrawer;
  page->responder = UI_DefaultResponder;
  page->ticker = UI_DefaultTicker;
  page->count = UI_CountObjects(objects);

  UIObject* preferred = nullptr;
  for (int i = 0; i < page->count; i++) {
    UIObject* ob = &objects[i];
    ob->flags &= ~UIF_FOCUS;
    // These types only show or arrange things, so Tab and UI_Focus must pass them by.
    if (ob->type == UI_TEXT || ob->type == UI_BOX || ob->type == UI_META) ob->flags |= UIF_NO_FOCUS;
    // With several UIF_DEFAULT objects the last one wins.
    if (ob->flags & UIF_DEFAULT) preferred = ob;
    ob->timer = 0;
  }
  // Without a default object the first one that may take the focus gets it; if there is none,
  // focus stays -1.
  if (preferred) page->focus = Index(page, preferred);
  else
    for (int i = 0; i < page->count; i++)
      if (!(objects[i].flags & UIF_NO_FOCUS)) {
        page->focus = i;
        break;
      }
  if (page->focus >= 0) objects[page->focus].flags |= UIF_FOCUS;

  // Meta objects move and group the objects after them; they are emptied,
  // so that setting the page up again changes nothing more.
  UIObject meta{};
  // Objects before the first meta object keep their group and position.
  bool haveMeta = false;
  for (int i = 0; i < page->count; i++) {
    UIObject* ob = &objects[i];
    if (ob->type == UI_META) {
      // A new meta object replaces the one before it, so offsets do not add up: after metas with y
      // 60 and then y 120, the next objects move by 120, not 180.
      meta = *ob;
      haveMeta = true;
      // Group -1 means that the following objects keep their own group. Together with the zeroed
      // offsets this makes a second pass over the array add nothing.
      ob->group = -1;
      ob->flags = UIF_HIDDEN | UIF_NO_FOCUS;
      ob->x = ob->y = ob->w = ob->h = 0;
      continue;
    }
    if (!haveMeta) continue;
    if (meta.group != -1) ob->group = meta.group;
    ob->x += meta.x;
    ob->y += meta.y;
    ob->w += meta.w;
    ob->h += meta.h;
  }
}

// Turns the layout into pixels for the present screen size, so a page has to be set again after a
// change of video mode. It also loads the widgets' shown state from their records, which must
// therefore be filled in before.
void UI_SetPage(UIPage* page) {
  g_page = page;
  g_mouseMoved = false;
  if (!page) return;
  for (int i = 0; i < page->count; i++) {
    UIObject* ob = &page->objects[i];
    ob->sx = UI_ScreenX(ob->x);
    ob->sy = UI_ScreenY(ob->y);
    ob->sw = UI_ScreenW(ob->w);
    ob->sh = UI_ScreenH(ob->h);
    if (ob->type == UI_EDIT && ob->data) {
      auto* d = static_cast<UIEditData*>(ob->data);
      if (d->text) {
        // strncpy writes no terminator when the source has 255 characters or more, hence the next
        // line.
        strncpy(ob->text, d->text, 255);
        ob->text[255] = 0;
      }
    } else if (ob->type == UI_TOGGLE && ob->data) {
      // The data of a toggle is read as a single byte, so a larger record must have its state byte
      // first.
      if (*static_cast<uint8_t*>(ob->data)) ob->flags |= UIF_CHECKED;
      else ob->flags &= ~UIF_CHECKED;
    } else if (ob->type == UI_LIST && ob->data) {
      auto* d = static_cast<UIListData*>(ob->data);
      // Two units of the height go to the border: with a unit of 5, a box 100 pixels high and rows
      // of 12, (100 - 10) / 12 gives 7 full rows.
      d->numVis = (ob->sh - 2 * UI_Unit()) / UIList_RowHeight(ob);
      UIList_ShowSelection(ob);
      UIList_UpdateColumns(ob);
    }
  }
}

// Returns 1 for every event while a page is open, whether or not an object used it, so the caller
// can keep it from the rest of the program.
int UI_Responder(InputEvent* ev) {
  if (!g_active || !g_page) return 0;
  if (ev->type == EV_MOUSE) {
    if (ev->data1 || ev->data2) g_mouseMoved = true;
    // Mouse events carry relative motion. The inner max keeps the upper bound from going below 0,
    // since std::clamp needs its bounds in order.
    g_mouseX = std::clamp(g_mouseX + ev->data1, 0, std::max(screenWidth - 1, 0));
    g_mouseY = std::clamp(g_mouseY + ev->data2, 0, std::max(screenHeight - 1, 0));
  }
  if (g_page->responder) g_page->responder(g_page, ev);
  return 1;
}

void UI_Ticker() {
  if (g_page && g_page->ticker) g_page->ticker(g_page);
}

void UI_Drawer() {
  if (!g_page) return;
  if (g_page->drawer) g_page->drawer(g_page);
  // The cursor comes last so that it lies on top of the page.
  UI_DrawMouse(g_mouseX, g_mouseY);
}

void UI_Focus(UIObject* ob) {
  if (!ob) {
    Con_FatalError("UI_Focus: Tried to set focus on NULL.\n");
    return;
  }
  // An object that takes no focus is ignored quietly, so callers need not test for it.
  if (ob->flags & UIF_NO_FOCUS) return;
  int index = Index(g_page, ob);
  if (index < 0) return;  // not on the current page
  // The page's index and the UIF_FOCUS flag have to change together; otherwise two objects would
  // show as focused.
  if (g_page->focus >= 0) g_page->objects[g_page->focus].flags &= ~UIF_FOCUS;
  g_page->focus = index;
  ob->flags |= UIF_FOCUS;
}

void UI_Capture(UIObject* ob) {
  if (!g_page) return;
  if (!ob) {
    g_page->capture = -1;
    return;
  }
  // A captured object gets all the page's events, so one without a responder would block the page.
  if (!ob->responder) return;
  int index = Index(g_page, ob);
  if (index < 0) return;
  g_page->capture = index;
  UI_Focus(ob);
}

// Walks to the closing object instead of using a page's count, so it works on a list that belongs
// to no page yet.
void UI_FlagGroup(UIObject* list, int group, uint32_t flags, int operation) {
  for (UIObject* ob = list; ob && ob->type != UI_NONE; ob++) {
    if (ob->group != group) continue;
    if (operation == 0) ob->flags &= ~flags;
    else if (operation == 1) ob->flags |= flags;
    else if (operation == 2) ob->flags ^= flags;
  }
}

// All the given bits must be set in the object; with flags 0 the first object of the group is
// returned.
UIObject* UI_FindObject(UIObject* list, int group, uint32_t flags) {
  for (UIObject* ob = list; ob && ob->type != UI_NONE; ob++)
    if (ob->group == group && (ob->flags & flags) == flags) return ob;
  return nullptr;
}

// Both edges count as inside: x 10 and w 5 accept 10 to 15.
int UI_MouseInside(int x, int y, int w, int h) {
  return g_mouseX >= x && g_mouseX <= x + w && g_mouseY >= y && g_mouseY <= y + h;
}

// True once the cursor has been at rest for 17 tics of this page, counted from g_restTic.
int UI_MouseResting(UIPage* page) { return g_mouseMoved && page->tics - g_restTic >= 17; }

int UI_FontHeight() { return g_fontHeight; }
int UI_MouseX() { return g_mouseX; }
int UI_MouseY() { return g_mouseY; }
// Sets the position as given; it is clamped to the screen at the next mouse event. This does not
// count as a movement for UI_MouseResting.
void UI_SetMouse(int x, int y) {
  g_mouseX = x;
  g_mouseY = y;
}
int UI_MouseInUse() { return g_useMouse; }

// --- The default page functions ---

int UI_DefaultResponder(UIPage* page, InputEvent* ev) {
  // Capture comes before everything else, so even Esc and Tab go to the captured object.
  if (page->capture >= 0) {
    UIObject* ob = &page->objects[page->capture];
    return ob->responder ? ob->responder(ob, ev) : 0;
  }
  if (ev->type == EV_KEY_DOWN && ev->data1 == KEYCODE_ESCAPE) {
    UIPage* previous = page->previous;
    // Going back to a null page leaves no page, and then the whole UI is closed.
    UI_SetPage(previous);
    if (!previous) UI_End();
    return 1;
  }
  if ((ev->type == EV_KEY_DOWN || ev->type == EV_KEY_REPEAT) && ev->data1 == KEYCODE_TAB) {
    int n = page->count, step = shiftDown ? -1 : 1;
    // Without a focus the start lies just outside the array, so that the first step lands on
    // object 0 going forward or on the last one going backward.
    int start = page->focus < 0 ? (step > 0 ? -1 : n) : page->focus;
    for (int i = 1; i <= n; i++) {
      // The remainder of a negative number is negative in C++, so n is added: with 5 objects,
      // stepping back from 0 gives (-1 % 5 + 5) % 5 = 4.
      int index = ((start + step * i) % n + n) % n;
      UIObject* ob = &page->objects[index];
      if (ob->flags & (UIF_HIDDEN | UIF_DISABLED | UIF_NO_FOCUS)) continue;
      UI_Focus(ob);
      break;
    }
    return 1;
  }
  // The focused object is offered the event first, then the others in order with wrap-around,
  // until one uses it.
  int n = page->count, start = page->focus < 0 ? 0 : page->focus;
  for (int i = 0; i < n; i++) {
    UIObject* ob = &page->objects[(start + i) % n];
    if ((ob->flags & (UIF_HIDDEN | UIF_DISABLED)) || !ob->responder) continue;
    if (ob->responder(ob, ev)) {
      // If the responder has opened another page, UI_Focus finds the object outside it and leaves
      // the new page's focus alone.
      UI_Focus(ob);
      return 1;
    }
  }
  return 0;
}

void UI_DefaultTicker(UIPage* page) {
  for (int i = 0; i < page->count; i++) {
    UIObject* ob = &page->objects[i];
    // The timer of a hidden or non-ticking object stands still as well.
    if (ob->flags & (UIF_HIDDEN | UIF_NO_TICK)) continue;
    if (ob->ticker) ob->ticker(ob);
    ob->timer++;
  }
  page->tics++;
  // Small jitter does not restart the rest time: from a rest at 100, moving to 102 keeps it and
  // 103 starts it anew.
  if (std::abs(g_mouseX - g_restX) > 2 || std::abs(g_mouseY - g_restY) > 2) {
    g_restX = g_mouseX;
    g_restY = g_mouseY;
    g_restTic = page->tics;
  }
}

void UI_DefaultDrawer(UIPage* page) {
  // The start-up screen's background.
  UI_DrawVerticalGradient(0, 0, screenWidth, screenHeight, &uiColors[UIC_BGDARK], &uiColors[UIC_BGLIGHT], 1, 1);
  UI_DrawPageTitle(page);
  // Array order is drawing order, so a background box must come before the objects that lie on it.
  for (int i = 0; i < page->count; i++) {
    UIObject* ob = &page->objects[i];
    if (!(ob->flags & UIF_HIDDEN) && ob->drawer) ob->drawer(ob);
  }
  if (page->focus < 0) return;
  UIObject* ob = &page->objects[page->focus];
  // An edit box that is being edited gets no focus frame.
  if (ob->type == UI_EDIT && (ob->flags & UIF_CHECKED)) return;
  // A triangle wave of 30 tics: t rises to 1 at tic 15 and falls again, so tic 20 gives 1.33,
  // folded to 0.67.
  float t = (page->tics % 30) / 15.0f;
  if (t > 1) t = 2 - t;
  UIColor mid;
  UI_MixColors(&uiColors[UIC_TEXT], &uiColors[UIC_BRD_MED], &mid, t);
  // The frame runs one pixel outside the object on each side.
  UI_DrawFrame(ob->sx - 1, ob->sy - 1, ob->sw + 2, ob->sh + 2, 1, &uiColors[UIC_SHADOW], &mid, &uiColors[UIC_TEXT]);
}

// --- Geometry ---

int UI_Unit() { return screenWidth / 120; }
int UI_SmallUnit() { return screenWidth / 240; }
// Leaves a margin of two units left and right: at 640 pixels the unit is 5 and the area 620 wide.
int UI_AreaWidth() { return screenWidth - 4 * UI_Unit(); }
int UI_AreaHeight() { return screenHeight - 6 * UI_Unit() - g_fontHeight; }
// Multiplies before dividing, as x / 1000 would be 0 in whole numbers. At 640 pixels, x 500 gives
// 310 + 10 = 320.
int UI_ScreenX(int x) { return x * UI_AreaWidth() / 1000 + 2 * UI_Unit(); }
// Starts two units below the title bar, which is the font height plus two units high. At 640 x 480
// with a font of 10, the area is 440 high and runs from 30 to 470.
int UI_ScreenY(int y) { return y * UI_AreaHeight() / 1000 + g_fontHeight + 4 * UI_Unit(); }
int UI_ScreenW(int w) { return w * UI_AreaWidth() / 1000; }
int UI_ScreenH(int h) { return h * UI_AreaHeight() / 1000; }

// --- Drawing helpers ---

void UI_MixColors(const UIColor* a, const UIColor* b, UIColor* dest, float t) {
  // t 0 gives a and 1 gives b; t is not clamped. Each component is read before it is written, so
  // dest may be a or b itself.
  dest->r = (1 - t) * a->r + t * b->r;
  dest->g = (1 - t) * a->g + t * b->g;
  dest->b = (1 - t) * a->b + t * b->b;
}

void UI_SetColorA(const UIColor* color, float alpha) { qgl.QG_Color4f(color->r, color->g, color->b, alpha); }

void UI_UseColor(const UIColor* color) { qgl.QG_Color3f(color->r, color->g, color->b); }

void UI_DrawVerticalGradient(int x, int y, int w, int h, const UIColor* top, const UIColor* bottom, float topAlpha,
                             float bottomAlpha) {
  if (!bottom) bottom = top;
  // Texturing is off while plain colours are drawn and always on afterwards, whatever it was
  // before; the text and cursor drawing that follows counts on that.
  qgl.QG_Disable(QGL_TEXTURING);
  qgl.QG_Begin(QGL_QUADS);
  Vertex(top, topAlpha, static_cast<float>(x), static_cast<float>(y));
  Vertex(top, topAlpha, static_cast<float>(x + w), static_cast<float>(y));
  Vertex(bottom, bottomAlpha, static_cast<float>(x + w), static_cast<float>(y + h));
  Vertex(bottom, bottomAlpha, static_cast<float>(x), static_cast<float>(y + h));
  qgl.QG_End();
  qgl.QG_Enable(QGL_TEXTURING);
}

void UI_DrawHorizontalGradient(int x, int y, int w, int h, const UIColor* left, const UIColor* right, float leftAlpha,
                               float rightAlpha) {
  if (!right) right = left;
  qgl.QG_Disable(QGL_TEXTURING);
  qgl.QG_Begin(QGL_QUADS);
  Vertex(left, leftAlpha, static_cast<float>(x), static_cast<float>(y));
  Vertex(right, rightAlpha, static_cast<float>(x + w), static_cast<float>(y));
  Vertex(right, rightAlpha, static_cast<float>(x + w), static_cast<float>(y + h));
  Vertex(left, leftAlpha, static_cast<float>(x), static_cast<float>(y + h));
  qgl.QG_End();
  qgl.QG_Enable(QGL_TEXTURING);
}

void UI_DrawLine(int x1, int y1, int x2, int y2, const UIColor* c1, const UIColor* c2, float alpha1, float alpha2) {
  if (!c2) c2 = c1;
  qgl.QG_Disable(QGL_TEXTURING);
  qgl.QG_Begin(QGL_LINES);
  Vertex(c1, alpha1, static_cast<float>(x1), static_cast<float>(y1));
  Vertex(c2, alpha2, static_cast<float>(x2), static_cast<float>(y2));
  qgl.QG_End();
  qgl.QG_Enable(QGL_TEXTURING);
}

// Shades from c1 at the top left through c2 at the other two corners to c3 at the bottom right.
// The four edges are trapezoids that meet along the corner diagonals, so no pixel area is covered
// twice and a translucent frame has even corners.
void UI_DrawShadedFrame(int x, int y, int w, int h, int border, const UIColor* c1, const UIColor* c2,
                        const UIColor* c3, float alpha) {
  float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
  float x1 = static_cast<float>(x + w), y1 = static_cast<float>(y + h), b = static_cast<float>(border);
  qgl.QG_Disable(QGL_TEXTURING);
  qgl.QG_Begin(QGL_QUADS);
  // Top edge.
  Vertex(c1, alpha, x0, y0);
  Vertex(c2, alpha, x1, y0);
  Vertex(c2, alpha, x1 - b, y0 + b);
  Vertex(c1, alpha, x0 + b, y0 + b);
  // Left edge.
  Vertex(c1, alpha, x0, y0);
  Vertex(c1, alpha, x0 + b, y0 + b);
  Vertex(c2, alpha, x0 + b, y1 - b);
  Vertex(c2, alpha, x0, y1);
  // Bottom edge.
  Vertex(c2, alpha, x0, y1);
  Vertex(c2, alpha, x0 + b, y1 - b);
  Vertex(c3, alpha, x1 - b, y1 - b);
  Vertex(c3, alpha, x1, y1);
  // Right edge.
  Vertex(c2, alpha, x1, y0);
  Vertex(c3, alpha, x1, y1);
  Vertex(c3, alpha, x1 - b, y1 - b);
  Vertex(c2, alpha, x1 - b, y0 + b);
  qgl.QG_End();
  qgl.QG_Enable(QGL_TEXTURING);
}

void UI_DrawFrame(int x, int y, int w, int h, int border, const UIColor* c1, const UIColor* c2, const UIColor* c3) {
  UI_DrawShadedFrame(x, y, w, h, border, c1, c2, c3, 1);
}

void UI_DrawShadowedText(const char* text, int x, int y, int centerX, int centerY, const UIColor* color,
                         float alpha) {
  if (centerX) x -= FR_StringWidth(text) / 2;
  if (centerY) y -= FR_StringHeight(text) / 2;
  // The shadow offset grows with the screen: 2 pixels at 640. It is drawn first, so the text
  // covers it.
  int offset = screenWidth / 320;
  UI_SetColorA(&uiColors[UIC_SHADOW], alpha * 0.6f);
  FR_DrawString(text, x + offset, y + offset);
  UI_SetColorA(color, alpha);
  FR_DrawString(text, x, y);
}

int UI_DrawWrappedText(const char* text, int x, int y, int w, int h, const UIColor* color, float alpha) {
  // Measures the font itself when UI_Init has not done so yet.
  int lineHeight = g_fontHeight ? g_fontHeight : FR_StringHeight("W");
  int cx = x, cy = y;
  char word[256];
  UI_SetColorA(color, alpha);
  const char* p = text;
  while (p && *p) {
    int len = 0;
    while (*p && *p != ' ' && *p != '\n' && *p != 8) {
      char c = *p++;
      // Characters beyond 255 of one word are dropped but still read, so the loop moves on.
      if (len < 255) word[len++] = c;
      if (c == '-') break;  // the hyphen stays with its word
    }
    word[len] = 0;
    int width = FR_StringWidth(word);
    // A word at the start of a line is drawn there even when it is wider than the box, as a new
    // line would not help.
    if (cx > x && cx + width > x + w) {
      cx = x;
      cy += lineHeight;
    }
    // Stops before a line that would not fit whole: with h 25 and lines of 10, two are drawn and
    // the third, ending at 30, is not.
    if (cy + lineHeight > y + h) return cy;
    FR_DrawString(word, cx, cy);
    cx += width;
    if (*p == ' ') {
      cx += FR_GlyphWidth(' ');
      p++;
    } else if (*p == '\n') {
      cx = x;
      cy += lineHeight;
      p++;
    } else if (*p == 8) {
      // Character 8 is a paragraph break of one and a half lines; the \b escape in the help texts
      // produces it.
      cx = x;
      cy += lineHeight * 3 / 2;
      p++;
    }
  }
  return cy;
}

void UI_ClipText(char* dest, const char* text, int width) {
  int sum = 0, i = 0;
  for (; text[i]; i++) {
    // The cast keeps characters above 127 from turning into negative glyph numbers where char is
    // signed.
    sum += FR_GlyphWidth(static_cast<uint8_t>(text[i]));
    if (sum > width) break;
    dest[i] = text[i];
  }
  // At worst all of text is copied, so dest needs room for its length plus 1.
  dest[i] = 0;
}

void UI_ButtonColor(int pressed, UIColor* dest) {
  // A pressed button takes 90% of the text colour, a released one 50%; with the default white and
  // black it lights up when pressed.
  UI_MixColors(&uiColors[UIC_TEXT], &uiColors[UIC_SHADOW], dest, pressed ? 0.1f : 0.5f);
}

void UI_DrawButton(int x, int y, int w, int h, int border, float alpha, const UIColor* color, int pressed,
                   int disabled, int arrow) {
  const UIColor* hi = &uiColors[UIC_BRD_HI];
  const UIColor* med = &uiColors[UIC_BRD_MED];
  const UIColor* low = &uiColors[UIC_BRD_LOW];
  // Swapping the light and dark border colours makes a pressed button look sunken.
  UI_DrawShadedFrame(x, y, w, h, border, pressed ? low : hi, med, pressed ? hi : low, alpha);
  UIColor fill;
  if (color) fill = *color;
  else UI_ButtonColor(pressed, &fill);
  UI_DrawVerticalGradient(x + border, y + border, w - 2 * border, h - 2 * border, &fill, nullptr,
                          disabled ? 0.2f : alpha, 0);
  if (arrow < 1 || arrow > 4) return;
  // The arrow is sized by the smaller inner dimension, so it fits in flat and tall buttons alike:
  // 22 pixels give a side of 8. The 0.866 makes the triangle equilateral.
  float side = 0.36363637f * std::min(w - 2 * border, h - 2 * border);
  float half = side / 2, tall = 0.866f * side, shift = pressed ? 2.0f : 0.0f;
  float cx = x + w / 2.0f + shift, cy = y + h / 2.0f + shift;
  float a = disabled ? alpha * 0.2f : alpha;
  // The corners, apex first.
  float px[3], py[3];
  switch (arrow) {
    case 1:  // up
      px[0] = cx, px[1] = cx - half, px[2] = cx + half;
      py[0] = cy - tall / 2, py[1] = py[2] = cy + tall / 2;
      break;
    case 2:  // down
      px[0] = cx, px[1] = cx + half, px[2] = cx - half;
      py[0] = cy + tall / 2, py[1] = py[2] = cy - tall / 2;
      break;
    case 3:  // left
      px[0] = cx - tall / 2, px[1] = px[2] = cx + tall / 2;
      py[0] = cy, py[1] = cy - half, py[2] = cy + half;
      break;
    default:  // right
      px[0] = cx + tall / 2, px[1] = px[2] = cx - tall / 2;
      py[0] = cy, py[1] = cy + half, py[2] = cy - half;
      break;
  }
  qgl.QG_Disable(QGL_TEXTURING);
  qgl.QG_Begin(QGL_TRIANGLES);
  Vertex(hi, a, px[0], py[0]);
  Vertex(med, a, px[1], py[1]);
  Vertex(low, a, px[2], py[2]);
  qgl.QG_End();
  qgl.QG_Enable(QGL_TEXTURING);
}

void UI_DrawTitle(const char* text, int height) {
  int u = UI_Unit();
  UI_DrawVerticalGradient(0, 0, screenWidth, height, &uiColors[UIC_BGMED], &uiColors[UIC_BGLIGHT], 0.7f, 1);
  // A shadow one unit high that fades out below the bar.
  UI_DrawVerticalGradient(0, height, screenWidth, u, &uiColors[UIC_SHADOW], &uiColors[UIC_BGDARK], 1, 0);
  UI_SetColorA(&uiColors[UIC_TEXT], 1);
  FR_DrawString(text, u, height / 2 - FR_StringHeight(text) / 2);
}

void UI_DrawPageTitle(UIPage* page) {
  // UI_ScreenY counts on this height when it places the top of the usable area.
  int u = UI_Unit(), height = g_fontHeight + 2 * u;
  UI_DrawTitle(page->title, height);
  if (g_useMouse) return;
  const char* hint = "(Move with Tab/S-Tab)";
  UI_SetColorA(&uiColors[UIC_TEXT], 0.5f);
  FR_DrawString(hint, screenWidth - u - FR_StringWidth(hint), height / 2 - FR_StringHeight(hint) / 2);
}

void UI_DrawMouse(int x, int y) {
  if (!g_useMouse) return;
  GL_BindTexture(g_cursor);
  qgl.QG_Color3f(1, 1, 1);
  qgl.QG_Begin(QGL_QUADS);
  // The picture is drawn at its own 16 x 32 size, shifted so that the mouse position is one pixel
  // in from its top left corner.
  GL_QuadVertices(static_cast<float>(x - 1), static_cast<float>(y - 1), static_cast<float>(x + 15),
                  static_cast<float>(y + 31), 0, 0, 1, 1);
  qgl.QG_End();
}

void Con_DrawRuler(float y, int lineHeight, float alpha, int width) {
  // A bar 6 pixels high with a border of 3, so the upper and lower edges meet and leave no hole.
  // It is centred in the line: a line height of 20 puts it 8 pixels below y.
  UI_DrawShadedFrame(5, static_cast<int>(y) + (lineHeight - 6) / 2 + 1, width - 10, 6, 3, &uiColors[UIC_TEXT],
                     &uiColors[UIC_BGDARK], &uiColors[UIC_BGLIGHT], alpha);
}

void Con_DrawRulerWide(float y, int lineHeight, float alpha) { Con_DrawRuler(y, lineHeight, alpha, screenWidth); }

// --- The uicolor command ---

int CCmdUIColor(int argc, char** argv) {
  if (argc == 5) {
    for (int i = 0; i < UIC_COUNT; i++) {
      if (strcasecmp(argv[1], kColorNames[i])) continue;
      // strtod gives 0 for text that is not a number, and the values are stored without a range
      // check.
      uiColors[i].r = static_cast<float>(strtod(argv[2], nullptr));
      uiColors[i].g = static_cast<float>(strtod(argv[3], nullptr));
      uiColors[i].b = static_cast<float>(strtod(argv[4], nullptr));
      return 1;
    }
    Con_Print("Unknown UI object '%s'.\n", argv[1]);
    return 0;
  }
  Con_Print("%s (object) (red) (green) (blue)\n", argv[0]);
  Con_Print("Possible objects are:\n");
  Con_Print(" text, shadow, bglight, bgmed, bgdark, borhigh, bormed, borlow\n");
  Con_Print("Color values must in range 0..1.\n");
  return 1;
}

namespace {
uint8_t uiPanelHelp = 1, uiPanelTips = 1;
}

void UI_Register() {
  static const Ccmd commands[] = {{"font", CCmdFont, "Modify console font settings."},
                                  {"panel", CCmdPanel, "Open the Brimwold Control Panel."},
                                  {"uicolor", CCmdUIColor, "Change Brimwold user interface colors."},
                                  {nullptr, nullptr, nullptr}};
  // Each table ends with an empty entry; static storage keeps the tables in place after this
  // function returns.
  static const Cvar variables[] = {
      {"ui-panel-help", 0, CVT_BYTE, &uiPanelHelp, 0, 1, "1=Enable help window in Control Panel."},
      {"ui-panel-tips", 0, CVT_BYTE, &uiPanelTips, 0, 1, "1=Show help indicators in Control Panel."},
      {nullptr, 0, 0, nullptr, 0, 0, nullptr}};
  Con_RegisterCommands(commands);
  Con_RegisterVariables(variables);
  Con_SetStartupScreen(Con_DrawStartupScreen);
}
