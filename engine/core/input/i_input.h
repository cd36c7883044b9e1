// Input devices, key maps and the event queue.
//
// The keyboard, the mouse and one joystick are read through SDL once per
// tic (BW_DispatchEvents); every change becomes an InputEvent in a ring of
// 64, and the ring is then offered to the responders: the game module's
// privileged responder, the engine UI, the console, the game's menu
// responder, the game's responder and last the bindings.
//
// SDL's event queue is shared with the window: this layer watches the
// keyboard and mouse events as SDL takes them in (an event watch), so the
// window's own message loop may poll or discard them freely. The keyboard
// changes wait in a buffer of their own until the next read.
#pragma once

#include <cstdint>

#include "kv/console.h"
#include "kv/engine_exports.h"
#include "kv/event.h"

// Devices (Sys_Init and Sys_Shutdown call these; nothing on a dedicated server).
int I_Init();  // 1 or 0; only the keyboard is required
void I_InitMouse();
void I_InitJoystick();
void I_Shutdown();
bool I_HasMouse();
bool I_HasJoystick();

// Posts an event into the ring.
void BW_PostEvent(InputEvent* ev);
// Reads the devices and dispatches the ring; called once per elapsed tic.
void BW_DispatchEvents();

// Key maps.
void BW_InitKeyMaps();
int BW_ScanToKey(int scan);  // through the plain map
int BW_KeyToText(int key);   // Shift map while Shift is held, then Alt map while Alt is held
// The PC scan code that the key maps index, for an SDL scancode (0 when none).
int I_PcScanCode(int sdlScancode);
// The three maps, for the key map commands and the tests.
extern uint8_t keyMapPlain[256], keyMapShift[256], keyMapAlt[256];
// The Shift and Alt flags of the dispatch.
extern bool shiftDown, altDown;

// The system tic counter that key repeat measures by. Until the tic runner
// installs its own, a 35 Hz count of the monotonic clock is used.
void I_SetTicSource(uint32_t (*now)());

// The ring. At most 64 events wait; posting into a full ring never
// overwrites a waiting event: the oldest waiting event that is not a release
// (key up, button up, hat up) makes room, so a release is never lost to a
// burst of presses and repeats. A new press finds no room when only releases wait.
#define EVENT_RING_SIZE 64
int I_PendingEvents();
void I_ClearEvents();

// The joystick dead zone applied to one axis value already divided by the
// sensitivity divisor (dz in percent).
int I_JoyDeadZone(int value, int deadZone);

// Registers the input layer's console commands and variables and gives the
// console and the text console what they ask of the input (i_cmds.cpp).
void I_Register();
// Console variables of the input layer.
extern int keyWait1, keyWait2, mouseWheelSensi, mouseDisableX, mouseDisableY, mouseInverseY;
extern int joyDevice, joySensitivity, joyDeadZone;
extern int joyInverse[8];  // X, Y, Z, RX, RY, RZ, slider 1, slider 2
extern uint8_t showScanCodes, useJoystick;

// Console commands.
int CCmdKeyMap(int argc, char** argv);
int CCmdDumpKeyMap(int argc, char** argv);
