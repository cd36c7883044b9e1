// Edition identification and the title loop: the IWAD candidates, the game
// mode and mission from options or lumps, the start-up banner, and the
// pages and demos shown between games.
#include <cstdio>
#include <cstring>

#include "game/rules/g_local.h"
#include "kv/imports.h"
#include "kv/values.h"

// Decides which edition is running and steps through the title pages and demos. IdentifyVersion
// sets gameMode and gameMission, which then choose the banner, the demo letter, the music and the
// page lengths. The title loop runs on a request flag: G_StartTitle or an expired page sets
// advanceDemo, and G_NextTitleStep clears it and sets up the next page or demo. G_DrawTitlePage
// only draws the page that was set last.
int gameMode = GM_UNDETERMINED;
int gameMission = MI_NONE;
int demoSequence = -1;
int pageTics = 0;
const char* pageName = nullptr;
int advanceDemo = 0;

namespace {

// Two entries may name the same file and differ only in the option that selects them.
struct Edition {
  const char* file;
  const char* option;
};
const Edition kEditions[] = {{"Qex.wad", "-qex"},     {"Kessarin.wad", "-kessarin"}, {"Vorn2.wad", "-vorn2"},
                             {"Vorn1.wad", "-svorn"}, {"Vorn.wad", "-vorn"},         {"Vorn.wad", "-altivor"}};
const char* const kSearchDirs[] = {">Data\\Corva\\", ">Data\\", ">", ">Iwads\\", "..\\Iwads\\", ""};

// This and the following lists end with a null pointer, which is where AllLumpsExist stops; a list
// without it would be read past its end.
const char* const kBrevaneLumps[] = {"map01", "map02", "map03", "map04", "map10", "map20", "map25",
                                     "map30", "map31", "map32", "vilen1", "vileo1", "vileq1", "grnrock", nullptr};
const char* const kAltivorLumps[] = {"e4m1", "e4m2", "e4m3", "e4m4", "e4m5", "e4m6",
                                     "e4m7", "e4m8", "e4m9", "m_epi4", nullptr};
const char* const kQuintaryLumps[] = {"e2m1", "e2m2", "e2m3", "e2m4", "e2m5", "e2m6", "e2m7", "e2m8", "e2m9",
                                      "e3m1", "e3m2", "e3m3", "e3m4", "e3m5", "e3m6", "e3m7", "e3m8", "e3m9",
                                      "cybre1", "cybrd8", "floor7_2", nullptr};
const char* const kMondrelLumps[] = {"e1m1", "e1m2", "e1m3", "e1m4", "e1m5", "e1m6", "e1m7",
                                     "e1m8", "e1m9", "d_e1m1", "floor4_8", "floor7_2", nullptr};
const char* const kKessarinLumps[] = {"_deutex_", "mc5", "mc11", "mc16", "mc20", nullptr};
const char* const kQexLumps[] = {"cavern5", "cavern7", "stonew1", nullptr};

bool AllLumpsExist(const char* const* list) {
  for (; *list; list++)
    if (W_FindNumForName(*list) < 0) return false;
  return true;
}

// Under -verbose each step of the title loop names what it shows and the
// game tic it starts at.
bool Verbose() { return ArgFind("-verbose") != 0; }
int GameTic() { return static_cast<int>(BW_GetValue(EV_GAMETIC)); }

// Only the pointer is kept, so name must outlive the page; the callers pass string literals.
void SetPage(const char* name, int tics) {
  gameState = GS_DEMOSCREEN;
  pageName = name;
  pageTics = tics;
  if (Verbose()) Con_Log("Title step %i at tic %i: page %s, %i tics.\n", demoSequence, GameTic(), name, tics);
}

void RequestDemo(int number) {
  char name[16];
  // The letter separates the editions' demos: demo 1 is QDEMO1 in quintary mode and 2DEMO1 in
  // plain brevane mode.
  snprintf(name, sizeof(name), "%cDEMO%i", G_DemoLetter(), number);
  if (Verbose()) Con_Log("Title step %i at tic %i: demo %s.\n", demoSequence, GameTic(), name);
  G_RequestPlayDemo(name);
}

void StartTitleMusic() {
  if (gameMode == GM_BREVANE) S_StartMusicByIndex(66, 0);
  else S_StartMusic("intro", 0);
}

}  // namespace

// Registers the candidates one directory after another, in table order within each. Without an
// edition option that is 6 * 6 = 36 paths; with -altivor alone it is Vorn.wad in each of the 6
// directories.
void G_RegisterIWADs() {
  bool anyOption = false;
  for (const Edition& e : kEditions)
    if (ArgFind(e.option)) anyOption = true;
  for (const char* dir : kSearchDirs)
    for (const Edition& e : kEditions) {
      if (anyOption && !ArgFind(e.option)) continue;
      char path[256];
      snprintf(path, sizeof(path), "%s%s", dir, e.file);
      BW_AddIWADPath(path);
    }
}

// An edition option settles the mode without looking at the lumps. Only when none is given do the
// lump lists decide, and the first complete list wins.
void IdentifyVersion() {
  gameMission = MI_NONE;
  if (ArgFind("-svorn")) {
    gameMode = GM_MONDREL;
    return;
  }
  if (ArgFind("-vorn")) {
    gameMode = GM_QUINTARY;
    return;
  }
  if (ArgFind("-vorn2") || ArgFind("-kessarin") || ArgFind("-qex")) {
    gameMode = GM_BREVANE;
    gameMission = MI_BREVANE;
    // These run in turn, so with both options given -qex wins over -kessarin.
    if (ArgFind("-kessarin")) gameMission = MI_KESSARIN;
    if (ArgFind("-qex")) gameMission = MI_QEX;
    return;
  }
  if (ArgFind("-altivor")) {
    gameMode = GM_ALTIVOR;
    return;
  }
  // The order matters for data that completes several lists: if mondrel were tested first, data
  // with the e1 lumps and also those of quintary would be taken for mondrel.
  if (AllLumpsExist(kBrevaneLumps)) gameMode = GM_BREVANE;
  else if (AllLumpsExist(kAltivorLumps)) gameMode = GM_ALTIVOR;
  else if (AllLumpsExist(kQuintaryLumps)) gameMode = GM_QUINTARY;
  else if (AllLumpsExist(kMondrelLumps)) gameMode = GM_MONDREL;
  else {
    // gameMission is still the MI_NONE set at the top, so no mission goes with an unknown mode.
    gameMode = GM_UNDETERMINED;
    Con_Log("\nIdentifyVersion: VORN version unknown.\n** Important data might be missing! **\n\n");
    return;
  }
  // The missions are editions of the brevane game: other modes have none,
  // even when their data holds the same lumps.
  if (gameMode != GM_BREVANE) gameMission = MI_NONE;
  else if (AllLumpsExist(kKessarinLumps)) gameMission = MI_KESSARIN;
  else if (AllLumpsExist(kQexLumps)) gameMission = MI_QEX;
  else gameMission = MI_BREVANE;
}

const char* G_EditionBanner() {
  switch (gameMode) {
    case GM_ALTIVOR: return "The Altivor VORN Startup\n";
    case GM_MONDREL: return "VORN Mondrel Startup\n";
    case GM_QUINTARY: return "VORN Quintary Startup\n";
    case GM_BREVANE:
      if (gameMission == MI_QEX) return "VORN 2: Qex Edition Startup\n";
      if (gameMission == MI_KESSARIN) return "VORN 2: Kessarin Edition Startup\n";
      return "VORN 2: Brevane Startup\n";
    default: return "Public VORN Startup\n";
  }
}

// Only modes without a letter of their own reach the mission tests; an undetermined mode has no
// mission and so gets 2, like plain brevane.
char G_DemoLetter() {
  switch (gameMode) {
    case GM_MONDREL: return 'M';
    case GM_QUINTARY: return 'Q';
    case GM_ALTIVOR: return 'A';
    default: break;
  }
  if (gameMission == MI_KESSARIN) return 'K';
  if (gameMission == MI_QEX) return 'X';
  return '2';
}

// Only prepares the loop: from -1 the next G_NextTitleStep moves to step 0, the title page.
void G_StartTitle() {
  G_StopDemo();
  gameAction = GAV_NOTHING;
  demoSequence = -1;
  advanceDemo = 1;
}

void G_RequestTitleStep() { advanceDemo = 1; }

void G_TitlePageTic() {
  // The count has to fall below zero, so a page set to 200 tics asks for the next step on the
  // 201st call. Further calls just set the same flag again until the step is taken.
  if (--pageTics < 0) G_RequestTitleStep();
}

void G_NextTitleStep() {
  int console = static_cast<int>(BW_GetValue(EV_CONSOLEPLAYER));
  if (console >= 0 && console < GAME_MAXPLAYERS) players[console].playerState = PST_LIVE;
  advanceDemo = 0;
  userGame = 0;
  paused = 0;
  gameAction = GAV_NOTHING;
  GL_SetScreenFilter(0);
  // Altivor has a seventh step for its fourth demo; in the other modes the remainder wraps after
  // step 5, so case 6 is never reached.
  demoSequence = (demoSequence + 1) % (gameMode == GM_ALTIVOR ? 7 : 6);
  switch (demoSequence) {
    case 0:
      SetPage("TITLEPIC", gameMode == GM_BREVANE ? 385 : 170);
      StartTitleMusic();
      break;
    case 1: RequestDemo(1); break;
    case 2: SetPage("CREDIT", 200); break;
    case 3: RequestDemo(2); break;
    case 4:
      // Brevane repeats its title page with the music here, while the other modes show a still
      // page and leave the music alone.
      if (gameMode == GM_BREVANE) {
        SetPage("TITLEPIC", 385);
        StartTitleMusic();
      } else if (gameMode == GM_ALTIVOR) {
        SetPage("CREDIT", 200);
      } else {
        SetPage("HELP2", 200);
      }
      break;
    case 5: RequestDemo(3); break;
    case 6: RequestDemo(4); break;
  }
}

void G_DrawTitlePage() {
  // No page has been set before the first title step.
  if (!pageName) return;
  GL_UnbindTexture();
  int lump = W_FindNumForName(pageName);
  if (lump >= 0) GL_DrawPatchFullScreen(lump);
}
