// Input devices through SDL, the event ring and its dispatch.
#include <SDL.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>

#include "engine/core/input/b_bind.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/console/con_main.h"
#include "engine/core/input/i_input.h"
#include "engine/core/system/sys_con.h"
#include "engine/core/ui/ui_main.h"
#include "engine/render/main/gl_main.h"

int keyWait1 = 15, keyWait2 = 4, mouseWheelSensi = 10, mouseDisableX = 0, mouseDisableY = 0, mouseInverseY = 0;
int joyDevice = 0, joySensitivity = 5, joyDeadZone = 10;
int joyInverse[8];
uint8_t showScanCodes = 0, useJoystick = 0;

bool shiftDown = false, altDown = false;

namespace {

// --- The ring ---
InputEvent ring[EVENT_RING_SIZE];
int ringHead = 0, ringCount = 0;  // the oldest waiting event and how many wait

bool IsRelease(const InputEvent& ev) {
  return ev.type == EV_KEY_UP || ev.type == EV_MOUSE_BUP || ev.type == EV_JOY_BUP || ev.type == EV_POV_UP;
}

// Removes the waiting event at position i (0 = the oldest), keeping the order.
void RemoveWaiting(int i) {
  for (int j = i; j + 1 < ringCount; j++)
    ring[(ringHead + j) % EVENT_RING_SIZE] = ring[(ringHead + j + 1) % EVENT_RING_SIZE];
  ringCount--;
}

// --- Key repeat ---
struct RepeatSlot {
  int key;  // 0 = free
  uint32_t tic;
  int count;
};
RepeatSlot repeats[16];

uint32_t (*ticSource)() = nullptr;

uint32_t ClockTics() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>((static_cast<uint64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000) * 35 / 1000);
}

uint32_t SystemTics() { return ticSource ? ticSource() : ClockTics(); }

// --- Devices ---
bool initialized = false;
bool sdlEventsStarted = false, sdlVideoStarted = false, sdlJoystickStarted = false;
bool haveMouse = false, mouseGrabbed = false;
SDL_Joystick* joystick = nullptr;

// What the event watch gathers between reads.
struct KeyChange {
  int scan;  // PC scan code
  bool down;
};
std::mutex watchLock;
std::deque<KeyChange> keyChanges;
constexpr size_t kKeyChangesMax = 256;
constexpr int kKeyReadMax = 32;  // changes taken by one read
int mouseDx = 0, mouseDy = 0, mouseWheel = 0;
int mouseButtons = 0;  // bits 0..7: left, right, middle, extra buttons
int mousePressed = 0;  // the buttons that went down since the last read

// State kept between reads.
int oldMouseButtons = 0;  // wheel bits included
int oldJoyButtons = 0;
float oldHatAngle = -1;

int MouseBit(int sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return sdlButton >= 4 && sdlButton <= 8 ? 1 << (sdlButton - 1) : 0;
  }
}

int SDLCALL EventWatch(void*, SDL_Event* e) {
  std::lock_guard<std::mutex> hold(watchLock);
  switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e->key.repeat) break;  // the engine repeats held keys itself
      KeyChange change{I_PcScanCode(e->key.keysym.scancode), e->type == SDL_KEYDOWN};
      if (keyChanges.size() >= kKeyChangesMax) {
        // Full: the oldest press makes room; releases are kept.
        auto it = keyChanges.begin();
        while (it != keyChanges.end() && !it->down) ++it;
        if (it != keyChanges.end()) keyChanges.erase(it);
        else if (change.down) break;
        else keyChanges.pop_front();
      }
      keyChanges.push_back(change);
      break;
    }
    case SDL_MOUSEMOTION:
      if (e->motion.which == SDL_TOUCH_MOUSEID) break;
      mouseDx += e->motion.xrel;
      mouseDy += e->motion.yrel;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e->button.which == SDL_TOUCH_MOUSEID) break;
      if (e->type == SDL_MOUSEBUTTONDOWN) {
        mouseButtons |= MouseBit(e->button.button);
        mousePressed |= MouseBit(e->button.button);
      } else {
        mouseButtons &= ~MouseBit(e->button.button);
      }
      break;
    case SDL_MOUSEWHEEL: {
      // One notch is 120, as wheel mice count it.
      int y = e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e->wheel.y : e->wheel.y;
      mouseWheel += y * 120;
      break;
    }
    default:
      break;
  }
  return 1;
}

// While the engine's UI is open, its cursor is where the pointer is: the
// pointer is let go (relative mode off) and its place in the window, at
// the frame's scale (a full screen shows the frame at its own proportions,
// centred), becomes the cursor's. Outside the UI the pointer is taken back
// and moves the player by its relative motion.
bool pointerFree = false;
int pointerX = -1, pointerY = -1;  // the pointer's last place in the window

struct FrameView {
  int x, y, w, h;  // where the frame is shown in the window
};

FrameView ViewOf(SDL_Window* window) {
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window, &ww, &wh);
  FrameView v{0, 0, ww, wh};
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) && screenWidth > 0 && screenHeight > 0) {
    if (static_cast<long>(ww) * screenHeight > static_cast<long>(wh) * screenWidth)
      v.w = static_cast<int>(static_cast<long>(wh) * screenWidth / screenHeight);
    else
      v.h = static_cast<int>(static_cast<long>(ww) * screenHeight / screenWidth);
    v.x = (ww - v.w) / 2;
    v.y = (wh - v.h) / 2;
  }
  return v;
}

// The motion that takes the UI's cursor to the pointer; (0, 0) while the
// pointer stays where it was.
void PointerMotion(int* dx, int* dy) {
  *dx = *dy = 0;
  SDL_Window* window = SDL_GetKeyboardFocus();
  if (!window || screenWidth <= 0 || screenHeight <= 0) return;
  FrameView v = ViewOf(window);
  if (v.w <= 0 || v.h <= 0) return;
  if (!pointerFree) {
    // Let go where the cursor stands, so that the two start together.
    if (mouseGrabbed) SDL_SetRelativeMouseMode(SDL_FALSE);
    mouseGrabbed = false;
    pointerFree = true;
    pointerX = v.x + (UI_MouseX() * v.w + v.w / 2) / screenWidth;
    pointerY = v.y + (UI_MouseY() * v.h + v.h / 2) / screenHeight;
    SDL_WarpMouseInWindow(window, pointerX, pointerY);
    return;
  }
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  if (x == pointerX && y == pointerY) return;
  pointerX = x;
  pointerY = y;
  *dx = (x - v.x) * screenWidth / v.w - UI_MouseX();
  *dy = (y - v.y) * screenHeight / v.h - UI_MouseY();
}

void ReadMouse() {
  int dx, dy, wheel, buttons, pressed;
  {
    std::lock_guard<std::mutex> hold(watchLock);
    dx = mouseDx;
    dy = mouseDy;
    wheel = mouseWheel;
    buttons = mouseButtons;
    pressed = mousePressed;
    mouseDx = mouseDy = mouseWheel = mousePressed = 0;
  }
  // A button pressed and released again between two reads (a quick click)
  // is not in the state that the read sees: it still goes down and up.
  int clicked = pressed & ~buttons & ~oldMouseButtons;
  bool uiActive = UI_IsActive();
  if (uiActive && sdlVideoStarted) {
    PointerMotion(&dx, &dy);
  } else {
    pointerFree = false;
    // The mouse belongs to the window while it has the focus; a window
    // that gets the focus later takes it at the next read.
    if (!mouseGrabbed && sdlVideoStarted && SDL_GetKeyboardFocus())
      mouseGrabbed = SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
  }

  InputEvent ev{};
  ev.type = EV_MOUSE;
  ev.data1 = dx;
  ev.data2 = dy;
  ev.data3 = wheel;
  if (!uiActive) {
    if (mouseDisableX) ev.data1 = 0;
    if (mouseDisableY) ev.data2 = 0;
    if (!mouseInverseY) ev.data2 = -ev.data2;
  }
  BW_PostEvent(&ev);

  if (std::abs(wheel) >= mouseWheelSensi) buttons |= wheel > 0 ? MOUSE_WHEEL_UP : MOUSE_WHEEL_DOWN;
  ev = InputEvent{};
  ev.type = EV_MOUSE_BDOWN;
  ev.data1 = (buttons & ~oldMouseButtons) | clicked;
  if (ev.data1) BW_PostEvent(&ev);
  ev.type = EV_MOUSE_BUP;
  ev.data1 = (oldMouseButtons & ~buttons) | clicked;
  if (ev.data1) BW_PostEvent(&ev);
  oldMouseButtons = buttons;
}

struct JoyState {
  int axes[8];  // -10000..10000
  float hat;    // degrees, -1 centred
  int buttons;
};

JoyState ReadJoyState() {
  JoyState s{};
  s.hat = -1;
  if (!useJoystick || !joystick || !SDL_JoystickGetAttached(joystick)) return s;
  SDL_JoystickUpdate();
  int axes = SDL_JoystickNumAxes(joystick);
  for (int i = 0; i < 8 && i < axes; i++) {
    int v = SDL_JoystickGetAxis(joystick, i) * 10000 / 32767;
    v = v < -10000 ? -10000 : v;
    s.axes[i] = joyInverse[i] ? -v : v;
  }
  int buttons = SDL_JoystickNumButtons(joystick);
  for (int i = 0; i < 32 && i < buttons; i++)
    if (SDL_JoystickGetButton(joystick, i)) s.buttons |= 1 << i;
  if (SDL_JoystickNumHats(joystick) > 0) {
    static const struct {
      Uint8 bits;
      int hundredths;
    } kHat[] = {{SDL_HAT_UP, 0},          {SDL_HAT_RIGHTUP, 4500},   {SDL_HAT_RIGHT, 9000},
                {SDL_HAT_RIGHTDOWN, 13500}, {SDL_HAT_DOWN, 18000},   {SDL_HAT_LEFTDOWN, 22500},
                {SDL_HAT_LEFT, 27000},     {SDL_HAT_LEFTUP, 31500}};
    Uint8 hat = SDL_JoystickGetHat(joystick, 0);
    for (const auto& h : kHat)
      if (h.bits == hat) s.hat = static_cast<float>(h.hundredths * 0.01);
  }
  return s;
}

void ReadJoystick() {
  JoyState s = ReadJoyState();
  InputEvent ev{};
  ev.type = EV_JOY_BDOWN;
  ev.data1 = s.buttons & ~oldJoyButtons;
  if (ev.data1) BW_PostEvent(&ev);
  ev.type = EV_JOY_BUP;
  ev.data1 = oldJoyButtons & ~s.buttons;
  if (ev.data1) BW_PostEvent(&ev);
  oldJoyButtons = s.buttons;

  if (s.hat != oldHatAngle) {
    ev = InputEvent{};
    if (oldHatAngle != -1) {
      ev.type = EV_POV_UP;
      ev.data1 = static_cast<int>(oldHatAngle / 45 + 0.5);
      BW_PostEvent(&ev);
    }
    if (s.hat != -1) {
      ev.type = EV_POV_DOWN;
      ev.data1 = static_cast<int>(s.hat / 45 + 0.5);
      BW_PostEvent(&ev);
    }
    oldHatAngle = s.hat;
  }

  int divisor = (10 - joySensitivity) * 10;
  divisor = divisor < 10 ? 10 : divisor > 100 ? 100 : divisor;
  ev = InputEvent{};
  ev.type = EV_JOY_AXIS;
  int32_t* data[6] = {&ev.data1, &ev.data2, &ev.data3, &ev.data4, &ev.data5, &ev.data6};
  for (int i = 0; i < 6; i++) *data[i] = I_JoyDeadZone(s.axes[i] / divisor, joyDeadZone);
  BW_PostEvent(&ev);
  ev = InputEvent{};
  ev.type = EV_JOY_SLIDER;
  ev.data1 = I_JoyDeadZone(s.axes[6] / divisor, joyDeadZone);
  ev.data2 = I_JoyDeadZone(s.axes[7] / divisor, joyDeadZone);
  BW_PostEvent(&ev);
}

void PostKey(int type, int key) {
  InputEvent ev{};
  ev.type = type;
  ev.data1 = key;
  BW_PostEvent(&ev);
}

void ReadKeyboard() {
  uint32_t now = SystemTics();
  for (RepeatSlot& r : repeats) {
    if (!r.key) continue;
    if (r.count == 0 && now - r.tic >= static_cast<uint32_t>(keyWait1)) {
      r.tic += keyWait1;
      r.count = 1;
      PostKey(EV_KEY_REPEAT, r.key);
    }
    while (r.count > 0 && keyWait2 > 0 && now - r.tic >= static_cast<uint32_t>(keyWait2)) {
      r.tic += keyWait2;
      r.count++;
      PostKey(EV_KEY_REPEAT, r.key);
    }
  }

  KeyChange changes[kKeyReadMax];
  int n = 0;
  {
    std::lock_guard<std::mutex> hold(watchLock);
    while (n < kKeyReadMax && !keyChanges.empty()) {
      changes[n++] = keyChanges.front();
      keyChanges.pop_front();
    }
  }
  for (int i = 0; i < n; i++) {
    int key = BW_ScanToKey(changes[i].scan);
    if (!changes[i].down) {
      for (RepeatSlot& r : repeats)
        if (r.key == key) r = RepeatSlot{};
      PostKey(EV_KEY_UP, key);
      continue;
    }
    if (showScanCodes) Con_Print("Scancode: %i (0x%x)\n", key, key);
    for (RepeatSlot& r : repeats) {
      if (r.key) continue;
      r = RepeatSlot{key, now, 0};
      break;
    }
    PostKey(EV_KEY_DOWN, key);
  }
}

void Dispatch(InputEvent* ev) {
  if (ev->type == EV_KEY_DOWN || ev->type == EV_KEY_UP) {
    if (ev->data1 == KEYCODE_SHIFT) shiftDown = ev->type == EV_KEY_DOWN;
    if (ev->data1 == KEYCODE_ALT) altDown = ev->type == EV_KEY_DOWN;
  }
  // The game module's responders are the slots of its table that it filled.
  if (gx.PrivilegedResponder && gx.PrivilegedResponder(ev)) return;
  if (UI_Responder(ev)) return;
  if (Con_KeyResponder(ev)) return;
  if (gx.MenuResponder && gx.MenuResponder(ev)) return;
  if (gx.G_Responder && gx.G_Responder(ev)) return;
  B_Responder(ev);
}

// SDL counts the starts of each subsystem: whoever starts first (the
// renderer's window or this layer), each stop undoes only its own start.
bool StartSubsystem(Uint32 flags, bool* started) {
  if (*started) return true;
  if (SDL_InitSubSystem(flags) != 0) return false;
  *started = true;
  return true;
}

void StopSubsystem(Uint32 flags, bool* started) {
  if (*started) SDL_QuitSubSystem(flags);
  *started = false;
}

}  // namespace

void I_SetTicSource(uint32_t (*now)()) { ticSource = now; }

int I_JoyDeadZone(int value, int deadZone) {
  if (std::abs(value) < deadZone) return 0;
  value += value > 0 ? -deadZone : deadZone;
  value = value * 100 / (100 - deadZone);
  return value < -100 ? -100 : value > 100 ? 100 : value;
}

void BW_PostEvent(InputEvent* ev) {
  if (ringCount == EVENT_RING_SIZE) {
    int i = 0;
    while (i < ringCount && IsRelease(ring[(ringHead + i) % EVENT_RING_SIZE])) i++;
    if (i < ringCount) RemoveWaiting(i);
    else if (!IsRelease(*ev)) return;  // only releases wait: they stay
    else RemoveWaiting(0);
  }
  ring[(ringHead + ringCount) % EVENT_RING_SIZE] = *ev;
  ringCount++;
}

int I_PendingEvents() { return ringCount; }

void I_ClearEvents() {
  ringHead = ringCount = 0;
  shiftDown = altDown = false;
}

extern "C" void BW_ResetKeyRepeat() {
  for (RepeatSlot& r : repeats) r = RepeatSlot{};
}

bool I_HasMouse() { return haveMouse; }
bool I_HasJoystick() { return joystick != nullptr; }

int I_Init() {
  if (initialized) return 1;
  // The keyboard arrives through the window system; without video there is
  // no window to take keys from.
  bool video = !ArgFind("-novideo");
  if (!StartSubsystem(SDL_INIT_EVENTS, &sdlEventsStarted) ||
      (video && !StartSubsystem(SDL_INIT_VIDEO, &sdlVideoStarted))) {
    Con_Log("I_Init: failed to create keyboard device (%s).\n", SDL_GetError());
    StopSubsystem(SDL_INIT_EVENTS, &sdlEventsStarted);
    return 0;
  }
  {
    std::lock_guard<std::mutex> hold(watchLock);
    keyChanges.clear();
    mouseDx = mouseDy = mouseWheel = mouseButtons = mousePressed = 0;
  }
  SDL_AddEventWatch(EventWatch, nullptr);
  I_InitMouse();
  I_InitJoystick();
  initialized = true;
  return 1;
}

void I_InitMouse() {
  if (ArgFind("-nomouse") || ArgFind("-novideo") || ArgFind("-dedicated")) return;
  haveMouse = true;
  mouseGrabbed = false;
  pointerFree = false;
  oldMouseButtons = 0;
}

void I_InitJoystick() {
  if (ArgFind("-nojoy")) return;
  if (!StartSubsystem(SDL_INIT_JOYSTICK, &sdlJoystickStarted)) return;
  SDL_JoystickEventState(SDL_IGNORE);  // read as state once per tic
  int count = SDL_NumJoysticks();
  if (count <= 0) {
    StopSubsystem(SDL_INIT_JOYSTICK, &sdlJoystickStarted);
    return;
  }
  int index = joyDevice;
  if (index < 0 || index >= count) {
    Con_Log("I_InitJoystick: joydevice = %i, out of range.\n", joyDevice);
    index = 0;
  }
  const char* name = SDL_JoystickNameForIndex(index);
  Con_Log("I_InitJoystick: %s\n", name ? name : "");
  joystick = SDL_JoystickOpen(index);
  if (!joystick) {
    Con_Log("I_InitJoystick: failed to create device (%s).\n", SDL_GetError());
    StopSubsystem(SDL_INIT_JOYSTICK, &sdlJoystickStarted);
    return;
  }
  oldJoyButtons = 0;
  oldHatAngle = -1;
}

void I_Shutdown() {
  if (!initialized) return;
  SDL_DelEventWatch(EventWatch, nullptr);
  if (mouseGrabbed) SDL_SetRelativeMouseMode(SDL_FALSE);
  mouseGrabbed = haveMouse = false;
  if (joystick) SDL_JoystickClose(joystick);
  joystick = nullptr;
  StopSubsystem(SDL_INIT_JOYSTICK, &sdlJoystickStarted);
  StopSubsystem(SDL_INIT_VIDEO, &sdlVideoStarted);
  StopSubsystem(SDL_INIT_EVENTS, &sdlEventsStarted);
  BW_ResetKeyRepeat();
  initialized = false;
}

void BW_DispatchEvents() {
  if (Sys_ConIsOpen()) {
    Sys_ConPostEvents();  // a dedicated server's text console stands for the devices
  } else if (initialized) {
    SDL_PumpEvents();
    // What the watch has taken need not wait in SDL's queue.
    SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
    if (haveMouse) ReadMouse();
    if (joystick) ReadJoystick();
    ReadKeyboard();
  }
  while (ringCount > 0) {
    InputEvent ev = ring[ringHead];
    ringHead = (ringHead + 1) % EVENT_RING_SIZE;
    ringCount--;
    Dispatch(&ev);
  }
}
