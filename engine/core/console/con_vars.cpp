// The console's own variables; every other service registers its own.
#include "engine/core/console/con_main.h"

// Storage and records for the console's own settings, each starting at the value written here. The
// table ties a name, flags, type and range to the address of its storage. Con_Init hands it to
// Con_RegisterVariables, after which the registry reads and writes these globals by name, while
// code such as Con_Log reads them directly.
int conAlpha = 75, conLight = 50, conCompletion = 0, conKeyActivate = 96;
// Registered as CVT_BYTE: the registry accesses the storage as uint8_t, so type and record must
// change together.
uint8_t conDump = 1, conKeyShow = 0, conVarSilent = 1, conProgress = 1, conFps = 0, conTextShadow = 1;

// Two rows with the same address must agree in type, since either name can be used for access:
// setting bgAlpha to 40 makes con-alpha 40. The last row's null name ends registration.
const Cvar consoleCVars[] = {
    // Old names (hidden, not saved) on the storage of the dashed ones.
    {"bgAlpha", CVF_OLD_NAME, CVT_INT, &conAlpha, 0, 100, "Console background translucency."},
    {"bgLight", CVF_OLD_NAME, CVT_INT, &conLight, 0, 100, "Console background light level."},
    {"CompletionMode", CVF_OLD_NAME, CVT_INT, &conCompletion, 0, 1,
     "How to complete words when pressing Tab:\n0=Show completions, 1=Cycle through them."},
    {"ConsoleDump", CVF_OLD_NAME, CVT_BYTE, &conDump, 0, 1, "1=Dump all console messages to Kelvarne.out."},
    {"ConsoleKey", CVF_OLD_NAME, CVT_INT, &conKeyActivate, 0, 255,
     "Key to activate the console (ASCII code, default is tilde, 96)."},
    {"ConsoleShowKeys", CVF_OLD_NAME, CVT_BYTE, &conKeyShow, 0, 1, "1=Show ASCII codes of pressed keys in the console."},
    {"SilentCVars", CVF_OLD_NAME, CVT_BYTE, &conVarSilent, 0, 1, "1=Don't show the value of a cvar when setting it."},

    {"con-alpha", 0, CVT_INT, &conAlpha, 0, 100, "Console background translucency."},
    {"con-light", 0, CVT_INT, &conLight, 0, 100, "Console background light level."},
    {"con-completion", 0, CVT_INT, &conCompletion, 0, 1,
     "How to complete words when pressing Tab:\n0=Show completions, 1=Cycle through them."},
    {"con-dump", 0, CVT_BYTE, &conDump, 0, 1, "1=Dump all console messages to Kelvarne.out."},
    {"con-key-activate", 0, CVT_INT, &conKeyActivate, 0, 255,
     "Key to activate the console (ASCII code, default is tilde, 96)."},
    {"con-key-show", 0, CVT_BYTE, &conKeyShow, 0, 1, "1=Show ASCII codes of pressed keys in the console."},
    {"con-var-silent", 0, CVT_BYTE, &conVarSilent, 0, 1, "1=Don't show the value of a cvar when setting it."},
    {"con-progress", 0, CVT_BYTE, &conProgress, 0, 1, "1=Show progress bar."},
    {"con-fps", 0, CVT_BYTE, &conFps, 0, 1, "1=Show FPS counter on screen."},
    {"con-text-shadow", 0, CVT_BYTE, &conTextShadow, 0, 1, "1=Text in the console has a shadow (might be slow)."},
    {nullptr, 0, 0, nullptr, 0, 0, nullptr}};
