// Functions of other engine parts that start-up, the main loop and shutdown
// call. They are declared weak: while a part is not in the program its
// functions have the address 0, and the caller goes without them, saying so
// with -verbose (BW_NotInBuild).
#pragma once

#include "kv/engine_exports.h"

struct Divline;
struct DefDatabase;

// -verbose: "<who>: <what>: not part of this build." once per what.
void BW_NotInBuild(const char* who, const char* what);

// Console, configuration files, start-up display, text console.
void Con_Init() __attribute__((weak));
void Con_Shutdown() __attribute__((weak));
int Con_ExecuteFile(const char* path, int mainFile) __attribute__((weak));
void Con_Ticker() __attribute__((weak));
void Con_Drawer() __attribute__((weak));
void Con_BuildKnownWords() __attribute__((weak));
void Con_StartupInit() __attribute__((weak));
void Con_StartupEnd() __attribute__((weak));
void Sys_ConInit() __attribute__((weak));
void M_SaveDefaults() __attribute__((weak));

// Bindings and input devices.
void B_ClearBindings() __attribute__((weak));
int I_Init() __attribute__((weak));
void BW_InitKeyMaps() __attribute__((weak));
void I_SetTicSource(uint32_t (*now)()) __attribute__((weak));
void I_Shutdown() __attribute__((weak));

// Utilities.
void M_InitAtanTable() __attribute__((weak));

// Definitions.
void Def_Init() __attribute__((weak));
void BW_ReadDefs() __attribute__((weak));
void Def_Destroy() __attribute__((weak));
void Def_SetMainFile(const char* path) __attribute__((weak));

// Network, server, client and demos.
void Net_AllocBuffers() __attribute__((weak));
void Net_InitGame() __attribute__((weak));
void Net_Teardown() __attribute__((weak));
void Net_ExchangeTics() __attribute__((weak));
void Net_TicUpdate() __attribute__((weak));
void Net_FixLocalAngles() __attribute__((weak));
void Net_DrawOverlay() __attribute__((weak));
int N_Init(int protocol) __attribute__((weak));
void Sv_SendFrames() __attribute__((weak));
void Sv_TicUpdate() __attribute__((weak));
void Cl_TicUpdate() __attribute__((weak));
void Demo_TicUpdate() __attribute__((weak));
void Demo_MakeDirectory() __attribute__((weak));
void Demo_EndPlayback() __attribute__((weak));
void Demo_EndRecording(int player) __attribute__((weak));

// World model.
void P_TicUpdate() __attribute__((weak));

// UI toolkit.
int UI_IsActive() __attribute__((weak));
void UI_Ticker() __attribute__((weak));
void UI_Drawer() __attribute__((weak));

// Renderer.
void GL_BindTranslatedSprite(int sprite, const uint8_t* table) __attribute__((weak));
