// The control panel: a UI page through which the engine's console variables
// are changed, with help texts read from ">Data\CPHelp.txt".
#pragma once

enum { QH_DESCRIPTION = 0, QH_CVAR = 1, QH_DEFAULT = 2 };
enum { QH_MAX_ENTRIES = 16 };

struct HelpEntry {
  int type;
  char* text;  // NULL when unused
};
struct HelpSection {
  HelpSection *prev, *next;
  char* name;
  HelpEntry entries[QH_MAX_ENTRIES];
  int count;
};

void QH_Init();
void QH_Shutdown();
int QH_ReadStrings(const char* path);  // 0 when the file does not open
HelpSection* QH_Find(const char* key);
const char* QH_GetString(HelpSection* section, int type);

// The panel command: an optional category name.
int CCmdPanel(int argc, char** argv);
