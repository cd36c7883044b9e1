// The standard widgets of the UI toolkit: texts, buttons, toggles, edit
// boxes, lists and sliders.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/input/i_input.h"
#include "engine/core/ui/ui_main.h"
#include "engine/render/fonts/gl_font.h"

namespace {

// A disabled widget is drawn at a fifth of the normal opacity. The drawers pass this factor to
// their drawing calls, some scaling it further.
float Alpha(const UIObject* ob) { return ob->flags & UIF_DISABLED ? 0.2f : 1.0f; }

const UIColor* Col(int which) { return &uiColors[which]; }

bool KeyPress(const InputEvent* ev) { return ev->type == EV_KEY_DOWN || ev->type == EV_KEY_REPEAT; }

bool PressInside(const UIObject* ob, const InputEvent* ev) {
  return ev->type == EV_MOUSE_BDOWN && UI_MouseInside(ob->sx, ob->sy, ob->sw, ob->sh);
}

// Requires a fresh key press, unlike KeyPress, which also accepts repeats. Holding Space or Enter
// therefore cannot flip a toggle over and over.
bool Triggered(const UIObject* ob, const InputEvent* ev) {
  return PressInside(ob, ev) ||
         (ev->type == EV_KEY_DOWN && (ev->data1 == KEYCODE_SPACE || ev->data1 == KEYCODE_ENTER));
}

// dest must hold max + 1 bytes, because the terminator is written at index max. A null src gives
// an empty string.
void CopyText(char* dest, const char* src, size_t max) {
  strncpy(dest, src ? src : "", max);
  dest[max] = 0;
}

// --- Lists ---

UIListData* ListData(UIObject* ob) { return static_cast<UIListData*>(ob->data); }

bool HasScrollBar(const UIListData* d) { return d->numVis < d->count; }

// The text of column c of a row (tabs separate the columns).
void Column(const char* text, int c, char* out) {
  // Skips c tabs to reach the column: with "a<tab>b<tab>c" and c = 1, the result is "b". If the
  // row has too few tabs, text becomes null and out is left empty. A cell is cut at 255
  // characters, so out must hold 256 bytes.
  for (int i = 0; i < c && text; i++) {
    text = strchr(text, '\t');
    if (text) text++;
  }
  int n = 0;
  if (text)
    while (text[n] && text[n] != '\t' && n < 255) n++;
  if (text) memcpy(out, text, n);
  out[n] = 0;
}

// One more than the number of tabs, so an empty text still has one column. The cap keeps callers
// inside arrays of UI_MAX_COLUMNS; columns past it are neither measured nor drawn.
int ColumnCount(const char* text) {
  int n = 1;
  for (const char* p = text; *p; p++)
    if (*p == '\t') n++;
  return std::min(n, UI_MAX_COLUMNS);
}

// --- Sliders ---

UISliderData* SliderData(UIObject* ob) { return static_cast<UISliderData*>(ob->data); }

// The arrows and the thumb share this width: the height inside the frame, but at least three small
// units so that a low slider stays usable.
int SliderButtonSize(const UIObject* ob) {
  int v = UI_SmallUnit();
  return std::max(ob->sh - 2 * v, 3 * v);
}

float Rounded(const UISliderData* d, float value) { return d->floatMode ? value : std::round(value); }

// std::clamp needs its bounds in order, so a max below min is raised to min. With min 5 and max 3,
// any value becomes 5.
float Clamped(const UISliderData* d, float value) { return std::clamp(value, d->min, std::max(d->min, d->max)); }

}  // namespace

// --- Text ---

void UIText_Drawer(UIObject* ob) {
  UI_DrawShadowedText(ob->text, ob->sx, ob->sy + ob->sh / 2, 0, 1, Col(UIC_TEXT), Alpha(ob));
}

// --- Buttons and toggles ---

int UIButton_Responder(UIObject* ob, InputEvent* ev) {
  // A push button works in two steps: the press captures input and sets UIF_ACTIVE, and the
  // release runs the action. A mouse release outside the button cancels it, while a key release
  // counts wherever the pointer is.
  if (ob->flags & UIF_ACTIVE) {
    if (ev->type != EV_MOUSE_BUP && ev->type != EV_KEY_UP) return 0;
    // Capture and the active flag are dropped before the action runs, so a capture taken by the
    // action itself is not undone here.
    UI_Capture(nullptr);
    ob->flags &= ~UIF_ACTIVE;
    if (ev->type == EV_KEY_UP || UI_MouseInside(ob->sx, ob->sy, ob->sw, ob->sh))
      if (ob->action) ob->action(ob);
    return 1;
  }
  if (!Triggered(ob, ev)) return 0;
  if (ob->type == UI_BUTTON) {
    UI_Capture(ob);
    ob->flags |= UIF_ACTIVE;
    ob->timer = 0;
  } else {
    // A toggle changes at the press and takes no capture. Its data, if set, points to a single
    // byte, which is written before the action so that the action can read the new state.
    ob->flags ^= UIF_CHECKED;
    if (ob->data) *static_cast<uint8_t*>(ob->data) = (ob->flags & UIF_CHECKED) ? 1 : 0;
    if (ob->action) ob->action(ob);
    ob->timer = 0;
  }
  return 1;
}

void UIButton_Drawer(UIObject* ob) {
  bool active = ob->flags & UIF_ACTIVE, checked = ob->flags & UIF_CHECKED, down = active || checked;
  float t = 0.5f;
  // After a press the mix restarts at 0 and climbs back to the resting 0.5 by timer value 8; at 3
  // it is 0.2. A checked toggle is held at 0.1 at most.
  if (active) t = std::min(ob->timer / 15.0f, 0.5f);
  if (checked) t = std::min(t, 0.1f);
  UIColor fill;
  UI_MixColors(Col(UIC_TEXT), Col(UIC_SHADOW), &fill, t);
  int b = UI_Unit() * 2 / 3;
  float alpha = Alpha(ob);
  UI_DrawVerticalGradient(ob->sx + b, ob->sy + b, ob->sw - 2 * b, ob->sh - 2 * b, &fill, nullptr, alpha, 0);
  // When the button is down, the high and low border colours change places and the label moves by
  // 2 in both directions, which makes it look pushed in.
  UI_DrawShadedFrame(ob->sx, ob->sy, ob->sw, ob->sh, b, Col(down ? UIC_BRD_LOW : UIC_BRD_HI), Col(UIC_BRD_MED),
                     Col(down ? UIC_BRD_HI : UIC_BRD_LOW), alpha);
  bool left = ob->flags & UIF_LEFT_ALIGN;
  int shift = down ? 2 : 0;
  int x = left ? ob->sx + 2 * b : ob->sx + ob->sw / 2;
  UI_DrawShadowedText(ob->text, x + shift, ob->sy + ob->sh / 2 + shift, !left, 1, Col(UIC_TEXT), alpha);
}

// --- Edit boxes ---

namespace {
// Reloads the visible text from the stored one. After Escape this throws the typing away; after
// Enter the stored text is already the new one. ob->text must hold 256 bytes.
void EndEditing(UIObject* ob) {
  auto* d = static_cast<UIEditData*>(ob->data);
  if (d && d->text) CopyText(ob->text, d->text, 255);
  ob->flags &= ~UIF_CHECKED;
  UI_Capture(nullptr);
}

int EditMax(const UIEditData* d) { return d ? std::min(std::max(d->maxLen, 0), 255) : 255; }
}  // namespace

// UIF_CHECKED marks editing. Typing changes just ob->text, the working copy; d->text receives it
// on Enter. Starting an edit loads the stored text and puts the cursor at its end.
int UIEdit_Responder(UIObject* ob, InputEvent* ev) {
  auto* d = static_cast<UIEditData*>(ob->data);
  int dummyCursor = 0;
  int& cursor = d ? d->cursor : dummyCursor;
  if (!(ob->flags & UIF_CHECKED)) {
    if (!Triggered(ob, ev)) return 0;
    ob->flags |= UIF_CHECKED;
    ob->timer = 0;
    UI_Capture(ob);
    if (d && d->text) CopyText(ob->text, d->text, 255);
    cursor = static_cast<int>(strlen(ob->text));
    return 1;
  }
  // While editing, events other than key presses are not taken, so a mouse click does not end the
  // edit. Key presses are all consumed, even those without effect.
  if (!KeyPress(ev)) return 0;
  int len = static_cast<int>(strlen(ob->text));
  // The cursor is kept in the widget's data between events, so it is brought back into the text
  // before it is used as an offset in the moves below.
  cursor = std::clamp(cursor, 0, len);
  int key = ev->data1;
  switch (key) {
    case KEYCODE_ENTER:
      if (d && d->text && d->maxLen > 0) {
        // d->text must hold maxLen + 1 bytes: with maxLen 8 and 10 characters typed, 8 are copied
        // and the terminator goes to index 8.
        memset(d->text, 0, d->maxLen);
        strncpy(d->text, ob->text, d->maxLen);
        d->text[std::min(len, d->maxLen)] = 0;
      }
      // Runs after the new text is stored but before EndEditing reloads it, so a change the action
      // makes to d->text also shows up in the box.
      if (ob->action) ob->action(ob);
      EndEditing(ob);
      break;
    case KEYCODE_ESCAPE: EndEditing(ob); break;
    case KEYCODE_BACKSPACE:
      if (cursor > 0) {
        cursor--;
        // The count takes in the terminator: in "abc" with the cursor moved from 3 to 2, one byte,
        // the zero at index 3, moves down to index 2.
        memmove(ob->text + cursor, ob->text + cursor + 1, len - cursor);
      }
      break;
    case KEYCODE_DEL:
      if (cursor < len) memmove(ob->text + cursor, ob->text + cursor + 1, len - cursor);
      break;
    case KEYCODE_RIGHTARROW:
      if (cursor < len) cursor++;
      break;
    case KEYCODE_LEFTARROW:
      if (cursor > 0) cursor--;
      break;
    case KEYCODE_HOME: cursor = 0; break;
    case KEYCODE_END: cursor = len; break;
    default:
      if ((key >= 32 && key <= 127) || (key >= 169 && key <= 255)) {
        int ch = BW_KeyToText(key);
        // EditMax is at most 255, so the text and its terminator still fit in 256 bytes after the
        // insertion. The move is one byte longer than the tail in order to carry the terminator
        // along.
        if (len < EditMax(d) && ch > 0 && ch <= 255) {
          memmove(ob->text + cursor + 1, ob->text + cursor, len - cursor + 1);
          ob->text[cursor++] = static_cast<char>(ch);
        }
      }
      break;
  }
  return 1;
}

void UIEdit_Drawer(UIObject* ob) {
  auto* d = static_cast<UIEditData*>(ob->data);
  bool editing = ob->flags & UIF_CHECKED;
  int u = UI_Unit();
  float alpha = Alpha(ob);
  UIColor fill = uiColors[UIC_SHADOW];
  // The fill fades over 8 tics after editing starts, since the responder resets the timer at that
  // point.
  if (editing) UI_MixColors(Col(UIC_TEXT), Col(UIC_SHADOW), &fill, std::min(ob->timer * 0.125f, 1.0f));
  UI_DrawVerticalGradient(ob->sx + u, ob->sy + u, ob->sw - 2 * u, ob->sh - 2 * u, &fill, nullptr, alpha, alpha);
  UI_DrawShadedFrame(ob->sx, ob->sy, ob->sw, ob->sh, u, Col(editing ? UIC_BRD_LOW : UIC_BRD_HI), Col(UIC_BRD_MED),
                     Col(editing ? UIC_BRD_HI : UIC_BRD_LOW), alpha);
  int room = ob->sw - 4 * u;
  int len = static_cast<int>(strlen(ob->text));
  int cursor = d ? std::clamp(d->cursor, 0, len) : len;
  // While editing, leading characters give way until the cursor fits.
  int start = 0;
  char part[256];
  // Measures a stretch of the text by copying it into part, which holds the full 255 characters
  // and a terminator.
  auto widthTo = [&](int from, int to) {
    memcpy(part, ob->text + from, to - from);
    part[to - from] = 0;
    return FR_StringWidth(part);
  };
  if (editing)
    while (start < cursor && widthTo(start, cursor) > room) start++;
  char shown[256];
  UI_ClipText(shown, ob->text + start, room);
  UI_DrawShadowedText(shown, ob->sx + 2 * u, ob->sy + ob->sh / 2, 0, 1, Col(UIC_TEXT), alpha);
  // The cursor blinks: hidden while the timer is 0 to 3, shown from 4 to 7, and so on.
  if (editing && (ob->timer & 4)) {
    int fh = UI_FontHeight();
    int cx = ob->sx + 2 * u + widthTo(start, cursor);
    UI_DrawVerticalGradient(cx, ob->sy + ob->sh / 2 - fh / 2, 2, fh, Col(UIC_TEXT), nullptr, alpha, alpha);
  }
}

// --- Lists ---

int UIList_RowHeight(UIObject* ob) {
  UIListData* d = ListData(ob);
  int h = std::max(UI_FontHeight(), d ? d->itemHeight : 0);
  // The result must stay above zero because UIList_Responder divides by it to find the clicked
  // row.
  return h > 0 ? h : 1;
}

int UIList_ButtonSize(UIObject* ob) {
  int u = UI_Unit();
  // At most a third of the inner height, so both arrows and the thumb fit. With a unit of 4, a
  // list 100 high gets 12, and one 32 high gets 8.
  return std::min((ob->sh - 2 * u) / 3, 3 * u);
}

// Scrolls just far enough to bring the selection into view: with 10 visible rows from 0, selecting
// row 12 makes 3 the first row. The last test catches a selection of -1, which would otherwise
// leave first negative.
void UIList_ShowSelection(UIObject* ob) {
  UIListData* d = ListData(ob);
  if (!d) return;
  if (d->selection < d->first) d->first = d->selection;
  if (d->numVis > 0 && d->selection >= d->first + d->numVis) d->first = d->selection - d->numVis + 1;
  if (d->first < 0) d->first = 0;
}

int UIList_ThumbPos(UIObject* ob) {
  UIListData* d = ListData(ob);
  if (!d || !HasScrollBar(d)) return 0;
  int u = UI_Unit(), a = UIList_ButtonSize(ob);
  // The thumb travels the space between the arrows less its own height. With height 100, unit 4
  // and button 12 that is 56; for 30 items, 10 visible and first = 5, the thumb sits 14 below the
  // upper arrow. The scroll bar test above keeps the divisor positive.
  return ob->sy + u + a + (ob->sh - 2 * (a + u) - a) * d->first / (d->count - d->numVis);
}

int UIList_FindItem(UIObject* ob, int value) {
  UIListData* d = ListData(ob);
  if (!d) return -1;
  for (int i = 0; i < d->count; i++)
    if (d->items[i].data == value) return i;
  return -1;
}

// Finds the widest cell of each column, then spreads the width left over between the columns.
// Offsets count from the left text edge: widths 40 and 60 in a list 200 wide with unit 4 and no
// bar leave 84, so column 1 starts at 124. The result depends on the items, the list's width and
// whether there is a scroll bar, so it must be redone when these change.
void UIList_UpdateColumns(UIObject* ob) {
  UIListData* d = ListData(ob);
  if (!d) return;
  int columns = 0, widths[UI_MAX_COLUMNS] = {};
  char cell[256];
  for (int i = 0; i < d->count; i++) {
    int n = ColumnCount(d->items[i].text);
    columns = std::max(columns, n);
    for (int c = 0; c < n; c++) {
      Column(d->items[i].text, c, cell);
      widths[c] = std::max(widths[c], FR_StringWidth(cell));
    }
  }
  int u = UI_Unit(), sum = 0;
  for (int c = 0; c < columns; c++) sum += widths[c];
  int spacing = 0;
  if (columns > 1)
    spacing = std::max((ob->sw - 4 * u - (HasScrollBar(d) ? 3 * u : 0) - sum) / (columns - 1), 0);
  int x = 0;
  for (int c = 0; c < UI_MAX_COLUMNS; c++) {
    // Unused columns get 0, which the drawer reads as "no such column".
    d->column[c] = c < columns ? x : 0;
    if (c < columns) x += widths[c] + spacing;
  }
}

int UIList_Responder(UIObject* ob, InputEvent* ev) {
  UIListData* d = ListData(ob);
  if (!d) return 0;
  int u = UI_Unit(), a = UIList_ButtonSize(ob), mx = UI_MouseX(), my = UI_MouseY();
  (void)mx;
  if (ob->flags & UIF_ACTIVE) {
    if (ev->type == EV_MOUSE_BUP) {
      d->thumbGrabbed = 0;
      UI_Capture(nullptr);
      ob->flags &= ~UIF_ACTIVE;
    } else if (ev->type == EV_MOUSE) {
      int track = ob->sh - 2 * (a + u), range = d->count - d->numVis;
      // The reverse of UIList_ThumbPos, with the pointer taken as the middle of the thumb and half
      // the divisor added for rounding. A track no longer than the thumb would divide by zero,
      // hence the test. Positions beyond the ends are clamped.
      int first = track == a ? 0 : ((my - ob->sy - u - 3 * a / 2) * range + (track - a) / 2) / (track - a);
      d->first = std::clamp(first, 0, std::max(range, 0));
    }
    return 1;
  }
  int before = d->selection;
  if (KeyPress(ev)) {
    // For an empty list last is -1; the inner std::max keeps the clamp bounds in order, and the
    // selection is set back to -1 after the switch.
    int last = d->count - 1;
    switch (ev->data1) {
      case KEYCODE_UPARROW: d->selection = std::clamp(d->selection - 1, 0, std::max(last, 0)); break;
      case KEYCODE_DOWNARROW: d->selection = std::clamp(d->selection + 1, 0, std::max(last, 0)); break;
      case KEYCODE_HOME: d->selection = 0; break;
      case KEYCODE_END: d->selection = last; break;
      default: return 0;
    }
    if (d->count == 0) d->selection = -1;
  } else if (PressInside(ob, ev)) {
    bool bar = HasScrollBar(d);
    int rowsWidth = ob->sw - 2 * u - (bar ? 3 * u : 0);
    if (UI_MouseInside(ob->sx + u, ob->sy + u, rowsWidth, ob->sh - 2 * u)) {
      // A press below the last row selects the last item, or gives -1 when the list is empty.
      int row = (my - u - ob->sy) / UIList_RowHeight(ob) + d->first;
      d->selection = std::min(row, d->count - 1);
    } else if (d->count >= d->numVis && UI_MouseInside(ob->sx + ob->sw - 4 * u, ob->sy, 3 * u, ob->sh)) {
      int thumb = UIList_ThumbPos(ob);
      // An arrow scrolls at the press (a click released before the next
      // tic still counts), then every 3 tics while held.
      if (my >= ob->sy + u && my < ob->sy + u + a) {
        d->upPressed = 1;
        if (d->first > 0) d->first--;
        ob->timer = 0;
      } else if (my > ob->sy + ob->sh - u - a && my <= ob->sy + ob->sh - u) {
        d->downPressed = 1;
        if (d->first < d->count - d->numVis) d->first++;
        ob->timer = 0;
      } else if (bar && my >= thumb && my <= thumb + a) {
        d->thumbGrabbed = 1;
        ob->flags |= UIF_ACTIVE;
        UI_Capture(ob);
      } else {
        return 0;
      }
      // Leaves before UIList_ShowSelection, which would pull the view straight back to the
      // selected row.
      return 1;
    } else {
      return 1;
    }
  } else {
    // The release stops the arrows but is reported as not taken.
    if (ev->type == EV_MOUSE_BUP) d->upPressed = d->downPressed = d->thumbGrabbed = 0;
    return 0;
  }
  UIList_ShowSelection(ob);
  // The action runs on a change of selection, so pressing the row already selected does not
  // trigger it.
  if (d->selection != before && ob->action) ob->action(ob);
  return 1;
}

void UIList_Ticker(UIObject* ob) {
  UIListData* d = ListData(ob);
  // The press resets the timer, so the first repeat comes a full interval after the responder's
  // own step. The tests below keep first between 0 and count - numVis.
  if (!d || ob->timer <= 2 || !(d->upPressed || d->downPressed)) return;
  ob->timer = 0;
  if (d->upPressed && d->first > 0) d->first--;
  if (d->downPressed && d->first < d->count - d->numVis) d->first++;
}

void UIList_Drawer(UIObject* ob) {
  UIListData* d = ListData(ob);
  int u = UI_Unit(), v = UI_SmallUnit(), fh = UI_FontHeight();
  float alpha = Alpha(ob);
  UI_DrawVerticalGradient(ob->sx + u, ob->sy + u, ob->sw - 2 * u, ob->sh - 2 * u, Col(UIC_SHADOW), nullptr, alpha,
                          alpha);
  UI_DrawShadedFrame(ob->sx, ob->sy, ob->sw, ob->sh, u, Col(UIC_BRD_LOW), Col(UIC_BRD_MED), Col(UIC_BRD_HI), alpha);
  // The list's text is its title, drawn above the frame and thus outside the widget's own
  // rectangle.
  UI_DrawShadowedText(ob->text, ob->sx, ob->sy - u - fh, 0, 0, Col(UIC_TEXT), alpha);
  if (!d) return;
  bool bar = HasScrollBar(d);
  int a = UIList_ButtonSize(ob), rowHeight = UIList_RowHeight(ob);
  int rowsWidth = ob->sw - 2 * u - (bar ? 3 * u : 0);
  if (bar) {
    int bx = ob->sx + ob->sw - 4 * u;
    UI_DrawVerticalGradient(bx, ob->sy + u, 3 * u, ob->sh - 2 * u, Col(UIC_TEXT), nullptr, alpha * 0.2f,
                            alpha * 0.2f);
    UI_DrawButton(bx, ob->sy + u, 3 * u, a, v, alpha, nullptr, d->upPressed, d->first == 0, 1);
    UI_DrawButton(bx, UIList_ThumbPos(ob), 3 * u, a, v, alpha, nullptr, d->thumbGrabbed, 0, 0);
    UI_DrawButton(bx, ob->sy + ob->sh - u - a, 3 * u, a, v, alpha, nullptr, d->downPressed,
                  d->first + d->numVis >= d->count, 2);
  }
  int textLeft = ob->sx + 2 * u, textRight = ob->sx + u + rowsWidth;
  for (int c = 1; c < UI_MAX_COLUMNS; c++) {
    int cx = textLeft + d->column[c] - u;
    // An offset of 0 means the column is absent, or that UIList_UpdateColumns has not placed it,
    // so no separator is drawn.
    if (!d->column[c] || cx >= textRight) continue;
    UI_DrawLine(cx, ob->sy + u, cx, ob->sy + ob->sh - u, Col(UIC_TEXT), nullptr, alpha * 0.5f, alpha * 0.5f);
  }
  // Without a selection the index is -1, which lies below first, so no highlight is drawn.
  if (d->selection >= d->first && d->selection < d->first + d->numVis && d->selection < d->count) {
    int ry = ob->sy + u + (d->selection - d->first) * rowHeight;
    UI_DrawVerticalGradient(ob->sx + u, ry, rowsWidth, rowHeight, Col(UIC_TEXT), nullptr, alpha * 0.6f, alpha * 0.2f);
  }
  char cell[256], shown[256];
  for (int r = 0; r < d->numVis && d->first + r < d->count; r++) {
    const char* text = d->items[d->first + r].text;
    int ry = ob->sy + u + r * rowHeight + rowHeight / 2;
    int n = ColumnCount(text);
    for (int c = 0; c < n; c++) {
      int start = textLeft + d->column[c];
      // A cell may run up to the start of the next column; the last one, or one followed by an
      // unplaced column, runs to the right edge of the rows.
      int end = c + 1 < n && d->column[c + 1] ? textLeft + d->column[c + 1] : textRight;
      if (start >= textRight) break;
      Column(text, c, cell);
      UI_ClipText(shown, cell, std::min(end, textRight) - start);
      UI_DrawShadowedText(shown, start, ry, 0, 1, Col(UIC_TEXT), alpha);
    }
  }
}

// --- Sliders ---

int UISlider_ThumbPos(UIObject* ob) {
  UISliderData* d = SliderData(ob);
  int v = UI_SmallUnit(), a = SliderButtonSize(ob);
  float range = d->max - d->min;
  // An empty range would divide by zero; with 1 instead, a value equal to min puts the thumb at
  // the left end.
  if (range == 0) range = 1;
  float value = Rounded(d, d->value);
  // The travel is the inner width less both arrows and the thumb. With width 200, small unit 2 and
  // button 20 it is 136, so a value of 5 between 0 and 10 puts the thumb 68 past the left arrow,
  // at sx + 90.
  return ob->sx + v + a + static_cast<int>((ob->sw - 2 * v - 3 * a) * (value - d->min) / range);
}

int UISlider_Responder(UIObject* ob, InputEvent* ev) {
  UISliderData* d = SliderData(ob);
  if (!d) return 0;
  int v = UI_SmallUnit(), a = SliderButtonSize(ob);
  if (ob->flags & UIF_ACTIVE) {
    if (ev->type == EV_MOUSE_BUP) {
      d->thumbGrabbed = 0;
      ob->flags &= ~UIF_ACTIVE;
      UI_Capture(nullptr);
    } else if (ev->type == EV_MOUSE) {
      int width = ob->sw - 3 * a - 2 * v;
      float value = d->min;
      // The reverse of UISlider_ThumbPos for the middle of the thumb: in the same 200-wide slider,
      // a pointer at sx + 100 gives 68 / 136 of the range, again 5. With no room to travel the
      // value stays at min.
      if (width >= 1) value = d->min + (UI_MouseX() - ob->sx - v - 1.5f * a) * (d->max - d->min) / width;
      d->value = Rounded(d, Clamped(d, value));
      // During a drag the action runs on each mouse move, even if rounding leaves the value
      // unchanged; keys and arrows call it on a change.
      if (ob->action) ob->action(ob);
    }
    return 1;
  }
  float before = d->value;
  if (KeyPress(ev)) {
    switch (ev->data1) {
      case KEYCODE_RIGHTARROW: d->value += d->step; break;
      case KEYCODE_END: d->value = d->max; break;
      case KEYCODE_LEFTARROW: d->value -= d->step; break;
      case KEYCODE_HOME: d->value = d->min; break;
      default: return 0;
    }
    // Steps are clamped but not rounded, so fractional steps add up even when the slider shows
    // whole numbers.
    d->value = Clamped(d, d->value);
  } else if (PressInside(ob, ev)) {
    int thumb = UISlider_ThumbPos(ob);
    // An arrow steps at the press (a click released before the next tic
    // still counts), then every 3 tics while held.
    if (UI_MouseInside(ob->sx, ob->sy, a + v, ob->sh)) {
      d->leftPressed = 1;
      d->value = Clamped(d, d->value - d->step);
      ob->timer = 0;
    } else if (UI_MouseInside(ob->sx + ob->sw - v - a, ob->sy, a + v, ob->sh)) {
      d->rightPressed = 1;
      d->value = Clamped(d, d->value + d->step);
      ob->timer = 0;
    } else if (UI_MouseInside(thumb, ob->sy, a, ob->sh)) {
      d->thumbGrabbed = 1;
      ob->flags |= UIF_ACTIVE;
      UI_Capture(ob);
    }
  } else {
    if (ev->type == EV_MOUSE_BUP) d->leftPressed = d->rightPressed = d->thumbGrabbed = 0;
    return 0;
  }
  if (d->value != before && ob->action) ob->action(ob);
  return 1;
}

void UISlider_Ticker(UIObject* ob) {
  UISliderData* d = SliderData(ob);
  if (!d || ob->timer < 3 || !(d->leftPressed || d->rightPressed)) return;
  ob->timer = 0;
  float before = d->value;
  // Both flags are applied before clamping, so if both are set the steps cancel out and no action
  // runs.
  if (d->leftPressed) d->value -= d->step;
  if (d->rightPressed) d->value += d->step;
  d->value = Clamped(d, d->value);
  if (d->value != before && ob->action) ob->action(ob);
}

void UISlider_Drawer(UIObject* ob) {
  UISliderData* d = SliderData(ob);
  int v = UI_SmallUnit(), a = SliderButtonSize(ob);
  float alpha = Alpha(ob);
  UI_DrawShadedFrame(ob->sx, ob->sy, ob->sw, ob->sh, v, Col(UIC_BRD_LOW), Col(UIC_BRD_MED), Col(UIC_BRD_HI), alpha);
  UI_DrawVerticalGradient(ob->sx + v, ob->sy + v, ob->sw - 2 * v, ob->sh - 2 * v, Col(UIC_SHADOW), nullptr, alpha,
                          alpha);
  if (!d) return;
  int inner = ob->sh - 2 * v;
  UI_DrawButton(ob->sx + v, ob->sy + v, a, inner, v, alpha, nullptr, d->leftPressed, d->value <= d->min, 3);
  UI_DrawButton(ob->sx + ob->sw - v - a, ob->sy + v, a, inner, v, alpha, nullptr, d->rightPressed,
                d->value >= d->max, 4);
  UI_DrawButton(UISlider_ThumbPos(ob), ob->sy + v, a, inner, v, alpha, nullptr, d->thumbGrabbed, 0, 0);
  char text[64];
  if (d->minText && d->value == d->min) snprintf(text, sizeof text, "%s", d->minText);
  else if (d->floatMode) snprintf(text, sizeof text, "%.2f", d->value);
  else snprintf(text, sizeof text, "%i", static_cast<int>(std::round(d->value)));
  // The number goes on the side away from the thumb: against the right arrow while the value is in
  // the lower half, otherwise beside the left one.
  int x = d->value < (d->min + d->max) / 2 ? ob->sx + ob->sw - v - a - FR_StringWidth(text) : ob->sx + a + v;
  UI_DrawShadowedText(text, x, ob->sy + ob->sh / 2, 0, 1, Col(UIC_TEXT), alpha);
}

// Picks the handlers by ob->type, which must be set beforehand. Handlers a type does not use are
// left as they were, as with the responder and ticker of a text.
void UI_SetWidgetHandlers(UIObject* ob) {
  switch (ob->type) {
    case UI_TEXT: ob->drawer = UIText_Drawer; break;
    case UI_BUTTON:
    case UI_TOGGLE:
      ob->drawer = UIButton_Drawer;
      ob->responder = UIButton_Responder;
      break;
    case UI_EDIT:
      ob->drawer = UIEdit_Drawer;
      ob->responder = UIEdit_Responder;
      break;
    case UI_LIST:
      ob->drawer = UIList_Drawer;
      ob->responder = UIList_Responder;
      ob->ticker = UIList_Ticker;
      break;
    case UI_SLIDER:
      ob->drawer = UISlider_Drawer;
      ob->responder = UISlider_Responder;
      ob->ticker = UISlider_Ticker;
      break;
    default: break;
  }
}
