// Functions of other engine parts that the console calls. They are declared
// weak: while a part is not in the program its functions have the address 0
// and the console goes without them.
#pragma once

#include <cstdio>

#include "kv/event.h"

// Bindings and game actions.
int B_SetAction(const char* text, int explicitFlag) __attribute__((weak));
void B_ReleaseActions() __attribute__((weak));
void B_ClearBindings() __attribute__((weak));
void B_WriteBindings(FILE* file) __attribute__((weak));
// Input devices and the event queue.
void BW_PostEvent(InputEvent* ev) __attribute__((weak));
int BW_KeyToText(int key) __attribute__((weak));
int BW_ScanToKey(int scan) __attribute__((weak));
// The game module's identification text (its value 27).
const char* BW_GameIdentification() __attribute__((weak));
// The renderer's own variables, registered last by Con_Init.
void Rend_RegisterHaloCvars() __attribute__((weak));
// The world renderer's variables and commands, registered by Con_Init.
void Rend_Register() __attribute__((weak));
// The UI toolkit's commands (uicolor), registered by Con_Init.
void UI_RegisterCommands() __attribute__((weak));
