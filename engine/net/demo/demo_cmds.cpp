// The demo commands of the console.
#include <cstdlib>
#include <cstring>

#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_values.h"
#include "engine/net/demo/demo.h"
#include "engine/net/demo/demo_file.h"
#include "engine/core/console/con_main.h"
#include "kv/console.h"

namespace {
// The usage text of CCmdDemoLump names this size in words, so change both together.
constexpr int REFERENCE_LUMP_SIZE = 64;

// The mask keeps the result within 0..15, whatever consolePlayer holds, so it can index per-player
// tables.
int ConsolePlayer() { return bw_values.consolePlayer & 15; }

// The player a command names, else the console player; -1 when the word is
// no player number.
int PlayerArgument(int argc, char** argv, int index) {
  if (argc <= index) return ConsolePlayer();
  char* end = nullptr;
  long n = strtol(argv[index], &end, 10);
  // The end pointer catches an empty word (no digits read) and trailing characters, so "3x" is
  // refused rather than taken as 3. A number too big for a long comes back as the largest or
  // smallest long and fails the range test, which makes the cast below lossless.
  if (end == argv[index] || *end || n < 0 || n >= MAXPLAYERS) {
    Con_Print("\"%s\" is not a player number (0..%i).\n", argv[index], MAXPLAYERS - 1);
    return -1;
  }
  return static_cast<int>(n);
}

// A wrong argument count prints the usage and returns 1, the same as success. 0 stands for a
// well-formed command that could not be carried out.
int CCmdPlayDemo(int argc, char** argv) {
  if (argc != 2) {
    Con_Print("Usage: %s (filename)\n", argv[0]);
    return 1;
  }
  Con_Print("Playing demo \"%s\"...\n", argv[1]);
  return Demo_BeginPlayback(argv[1]);
}

int CCmdRecordDemo(int argc, char** argv) {
  if (bw_values.isClient) {
    if (argc == 3) {
      Con_Print("Clients can only record the consoleplayer.\n");
      return 0;
    }
    if (argc != 2) {
      Con_Print("Usage: %s (filename)\n", argv[0]);
      return 1;
    }
  } else if (argc != 2 && argc != 3) {
    Con_Print("Usage: %s (filename) (plnum)\n", argv[0]);
    Con_Print("(plnum) is the player which will be recorded.\n");
    return 1;
  }
  // On a client argc is 2 by now, so this yields the console player. PlayerArgument has already
  // printed the reason when it returns -1.
  int player = PlayerArgument(argc, argv, 2);
  if (player < 0) return 0;
  Con_Print("Recording demo of player %i to \"%s\".\n", player, argv[1]);
  return Demo_BeginRecording(argv[1], player);
}

int CCmdPauseDemo(int argc, char** argv) {
  int player = PlayerArgument(argc, argv, 1);
  if (player < 0) return 0;
  if (!Demo_IsRecording(player)) {
    Con_Print("Not recording for player %i.\n", player);
    return 0;
  }
  if (Demo_IsPaused(player)) {
    Demo_ResumeRecording(player);
    Con_Print("Demo recording of player %i resumed.\n", player);
  } else {
    Demo_PauseRecording(player);
    Con_Print("Demo recording of player %i paused.\n", player);
  }
  return 1;
}

int CCmdStopDemo(int argc, char** argv) {
  if (argc > 2) {
    Con_Print("Usage: stopdemo (plrnum)\n");
    return 1;
  }
  int player = PlayerArgument(argc, argv, 1);
  if (player < 0) return 0;
  // Read before anything is stopped, because Demo_EndRecording clears the flag that both the text
  // and the branch below depend on. Recording and playback exclude each other at their start, so a
  // player who is not recording gets past the next test only during playback.
  bool recording = Demo_IsRecording(player);
  if (!recording && !bw_values.playback) return 0;
  Con_Print("Demo %s of player %i stopped.\n", recording ? "recording" : "playback", player);
  if (recording) {
    Demo_EndRecording(player);
  } else {
    // This does not return when the program runs with -playdemo or -timedemo. Otherwise the event
    // follows once playback is over, and its parameter 1 differs from the 0 that Demo_ReadMessage
    // sends when the records run out.
    Demo_EndPlayback();
    if (gx.NetWorldEvent) gx.NetWorldEvent(3, 1, nullptr);  // the game knows it was stopped
  }
  return 1;
}

int CCmdDemoLump(int argc, char** argv) {
  if (argc != 3) {
    Con_Print("Usage: %s (demofile) (lumpfile)\n", argv[0]);
    Con_Print("Writes a 64-byte reference lump for the given demo file.\n");
    return 1;
  }
  const char* why = nullptr;
  // The second name is looked at only if the first passes, so why belongs to the name that failed.
  // Whether the demo exists is not checked.
  if (!Demo_PathAllowed(argv[1], &why) || !Demo_PathAllowed(argv[2], &why)) {
    Con_Print("demolump: refused: %s.\n", why);
    return 0;
  }
  char lump[REFERENCE_LUMP_SIZE] = {};  // the name cut to 64 and padded with NULs
  // A name of 64 characters or more fills the lump and leaves no terminating NUL, while "ok" gives
  // 2 characters and 62 NULs.
  memcpy(lump, argv[1], strnlen(argv[1], sizeof lump));
  return M_SaveFile(argv[2], lump, sizeof lump);
}

const Ccmd demoCCmds[] = {
    {"playdemo", CCmdPlayDemo, "Play a demo."},
    {"recorddemo", CCmdRecordDemo, "Start recording a demo."},
    {"pausedemo", CCmdPauseDemo, "Pause/resume demo recording."},
    {"stopdemo", CCmdStopDemo, "Stop currently playing demo."},
    {"demolump", CCmdDemoLump, "Write a reference lump file for a demo."},
    {nullptr, nullptr, nullptr},
};
}  // namespace

void Demo_Register() {
  Con_RegisterCommands(demoCCmds);
  // Both names must match entries of demoCCmds; they are the commands here that write files.
  for (const char* writes : {"recorddemo", "demolump"}) Con_RestrictCommand(writes);
}
