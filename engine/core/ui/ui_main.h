// The engine's own user interface: full-screen pages of objects (texts,
// buttons, toggles, edit boxes, lists, sliders) drawn in 2D and operated
// with the keyboard and an optional mouse cursor. While it is active it owns
// the screen and the input.
//
// A page is a static array of UIObjects ended by an object of type 0, laid
// out in thousandths of the usable screen area.
#pragma once

#include <cstdint>

#include "kv/event.h"

// Object types.
enum {
  UI_NONE = 0,  // ends the array
  UI_TEXT = 1,
  UI_BOX = 2,     // drawn by its own drawer
  UI_CUSTOM = 3,  // own drawer and responder
  UI_BUTTON = 4,
  UI_TOGGLE = 5,
  UI_EDIT = 6,
  UI_LIST = 7,
  UI_SLIDER = 8,
  UI_META = 9,  // layout modifier of the objects after it (UI_InitPage)
};

// Object flags; the bits from 0x10000000 up are the application's.
enum : uint32_t {
  UIF_HIDDEN = 0x1,      // not drawn, not ticked, takes no events
  UIF_DISABLED = 0x2,    // drawn dim, takes no events
  UIF_NO_TICK = 0x4,
  UIF_ACTIVE = 0x8,      // pressed button, grabbed list or slider part
  UIF_CHECKED = 0x10,    // toggle: checked; edit box: editing
  UIF_FOCUS = 0x20,
  UIF_NO_FOCUS = 0x40,
  UIF_DEFAULT = 0x80,    // takes the focus when the page is set up
  UIF_LEFT_ALIGN = 0x100,
};

struct UIObject;
struct UIPage;

struct UIObject {
  int type;
  int group;
  uint32_t flags;
  int x, y, w, h;  // thousandths of the usable area
  char text[256];
  void (*drawer)(UIObject* ob);
  int (*responder)(UIObject* ob, InputEvent* ev);  // 1 when it used the event
  void (*ticker)(UIObject* ob);
  void (*action)(UIObject* ob);
  void* data;  // the widget's record; a toggle's byte
  int timer;   // tics since the last reset
  int sx, sy, sw, sh;  // pixels, computed by UI_SetPage
};

struct UIPage {
  UIObject* objects;
  char title[128];
  int focus;    // index, -1 when none
  int capture;  // index, -1 when none; the captured object receives every event
  void (*drawer)(UIPage* page);
  int (*responder)(UIPage* page, InputEvent* ev);
  void (*ticker)(UIPage* page);
  UIPage* previous;  // opened again by Esc
  int tics;
  int count;
};

// The eight UI colours, in the order of the uicolor command.
struct UIColor {
  float r, g, b;
};
enum { UIC_TEXT, UIC_SHADOW, UIC_BGLIGHT, UIC_BGMED, UIC_BGDARK, UIC_BRD_HI, UIC_BRD_MED, UIC_BRD_LOW, UIC_COUNT };
extern UIColor uiColors[UIC_COUNT];
// Puts every colour back to its default.
void UI_ResetColors();

// --- Control ---
void UI_Init();
void UI_End();
int UI_IsActive();
void UI_InitPage(UIPage* page, UIObject* objects);
void UI_SetPage(UIPage* page);  // NULL leaves no page
UIPage* UI_CurrentPage();
int UI_Responder(InputEvent* ev);
void UI_Ticker();
void UI_Drawer();
void UI_Focus(UIObject* ob);
void UI_Capture(UIObject* ob);  // NULL ends the capture
int UI_CountObjects(UIObject* list);
// Operation: 0 clear, 1 set, 2 toggle the flags of every object of the group.
void UI_FlagGroup(UIObject* list, int group, uint32_t flags, int operation);
UIObject* UI_FindObject(UIObject* list, int group, uint32_t flags);
int UI_MouseInside(int x, int y, int w, int h);
int UI_MouseResting(UIPage* page);
int UI_FontHeight();
// The mouse position in pixels and the mouse-in-use flag.
int UI_MouseX();
int UI_MouseY();
void UI_SetMouse(int x, int y);
int UI_MouseInUse();

// The default page functions.
void UI_DefaultDrawer(UIPage* page);
int UI_DefaultResponder(UIPage* page, InputEvent* ev);
void UI_DefaultTicker(UIPage* page);

// --- Geometry (pixels) ---
int UI_AreaWidth();
int UI_AreaHeight();
int UI_ScreenX(int x);
int UI_ScreenY(int y);
int UI_ScreenW(int w);
int UI_ScreenH(int h);
int UI_Unit();       // u = screen width / 120
int UI_SmallUnit();  // v = screen width / 240

// --- Drawing helpers (pixels) ---
void UI_MixColors(const UIColor* a, const UIColor* b, UIColor* dest, float t);
void UI_SetColorA(const UIColor* color, float alpha);
void UI_UseColor(const UIColor* color);
// bottom (or right) NULL: the same as top (or left).
void UI_DrawVerticalGradient(int x, int y, int w, int h, const UIColor* top, const UIColor* bottom, float topAlpha,
                             float bottomAlpha);
void UI_DrawHorizontalGradient(int x, int y, int w, int h, const UIColor* left, const UIColor* right, float leftAlpha,
                               float rightAlpha);
void UI_DrawLine(int x1, int y1, int x2, int y2, const UIColor* c1, const UIColor* c2, float alpha1, float alpha2);
void UI_DrawShadedFrame(int x, int y, int w, int h, int border, const UIColor* c1, const UIColor* c2,
                        const UIColor* c3, float alpha);
void UI_DrawFrame(int x, int y, int w, int h, int border, const UIColor* c1, const UIColor* c2, const UIColor* c3);
void UI_DrawShadowedText(const char* text, int x, int y, int centerX, int centerY, const UIColor* color,
                         float alpha);
// Returns the y reached.
int UI_DrawWrappedText(const char* text, int x, int y, int w, int h, const UIColor* color, float alpha);
// Copies the characters of text whose glyph widths together stay within width.
void UI_ClipText(char* dest, const char* text, int width);
void UI_ButtonColor(int pressed, UIColor* dest);
// Arrow: 0 none, 1 up, 2 down, 3 left, 4 right.
void UI_DrawButton(int x, int y, int w, int h, int border, float alpha, const UIColor* color, int pressed,
                   int disabled, int arrow);
void UI_DrawTitle(const char* text, int height);
void UI_DrawPageTitle(UIPage* page);
void UI_DrawMouse(int x, int y);

// The console's rulers in the UI style.
void Con_DrawRuler(float y, int lineHeight, float alpha, int width);
void Con_DrawRulerWide(float y, int lineHeight, float alpha);

// The uicolor command.
int CCmdUIColor(int argc, char** argv);
// Registers the UI's console commands (font, panel, uicolor) and variables,
// and gives the console the start-up screen to draw its messages on.
void UI_Register();

// --- Widgets ---
struct UIEditData {
  char* text;  // maxLen + 1 bytes
  int maxLen;
  void* app;  // the page owner's
  int cursor;
};

struct UIListItem {
  char text[256];  // columns separated by tabs, at most 10
  int data;
};

#define UI_MAX_COLUMNS 10
struct UIListData {
  UIListItem* items;
  int count;
  void* app;
  int selection;  // -1 none
  int first;      // first visible row
  int itemHeight; // the font height when smaller
  int numVis;     // visible rows, computed
  uint8_t upPressed, thumbGrabbed, downPressed, pad;
  int column[UI_MAX_COLUMNS];  // column x positions, computed
};

struct UISliderData {
  float min, max, value, step;
  int floatMode;  // 0: whole numbers
  void* app;
  const char* minText;  // shown at the minimum instead of the number, or NULL
  uint8_t leftPressed, thumbGrabbed, rightPressed;
};

// Gives the object the drawer, responder and ticker of its widget type.
void UI_SetWidgetHandlers(UIObject* ob);
void UIText_Drawer(UIObject* ob);
void UIButton_Drawer(UIObject* ob);
int UIButton_Responder(UIObject* ob, InputEvent* ev);
void UIEdit_Drawer(UIObject* ob);
int UIEdit_Responder(UIObject* ob, InputEvent* ev);
void UIList_Drawer(UIObject* ob);
int UIList_Responder(UIObject* ob, InputEvent* ev);
void UIList_Ticker(UIObject* ob);
void UIList_UpdateColumns(UIObject* ob);
int UIList_ThumbPos(UIObject* ob);
int UIList_FindItem(UIObject* ob, int value);
// The row height and the scroll button size of a list.
int UIList_RowHeight(UIObject* ob);
int UIList_ButtonSize(UIObject* ob);
// Moves the first visible row so that the selection is visible.
void UIList_ShowSelection(UIObject* ob);
void UISlider_Drawer(UIObject* ob);
int UISlider_Responder(UIObject* ob, InputEvent* ev);
void UISlider_Ticker(UIObject* ob);
int UISlider_ThumbPos(UIObject* ob);
