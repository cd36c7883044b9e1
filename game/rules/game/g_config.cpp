// The game's settings and their console variables and commands: the
// GameConfig record with its defaults, every variable under its current
// and its older hidden name, the command table, and the handlers of the
// view size, pause, screenshot and console font commands.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/player/p_player.h"
#include "game/rules/net/d_net.h"
#include "game/ui/automap/am_local.h"
#include "game/rules/xg/xg_types.h"
#include "game/ui/finale/f_local.h"
#include "game/ui/menus/m_local.h"
#include "game/ui/statusbar/st_local.h"
#include "kv/console.h"
#include "kv/imports.h"
#include "kv/values.h"

// Keeps the settings in plain globals that the game code reads directly, and describes each one to
// the console by address, type and range. G_SetConfigDefaults fills the cfg record, while the
// globals outside it carry their defaults in their initializers. G_RegisterConsole walks the
// tables below and hands each row to RegisterSetting, which can register two names for one
// address. The command handlers either change a setting on the spot, as the size commands do, or
// leave a request that the game ticker picks up later.
GameConfig cfg;
int conFlat = 10;
float conZoom = 1.0f;
// Kept within 3-11 both by the view-size variable and by the viewsize command. AdjustSize passes
// it to G_SetViewSize after each size change.
int viewSizeVar = 10;
uint8_t hudFragsAll = 0;
int msgShow = 1;
// The pointers start out null and G_SetConfigDefaults does not touch them, so a macro has no text
// until something sets one.
char* chatMacros[10];
// Read by G_StartNewGame, so a change made during a game reaches the monsters when the next game
// starts.
uint8_t fastMonsters = 0;
char* mapCycle = nullptr;
// While a map cycle runs, a nonzero value makes G_RequestExit and G_RequestSecretExit return
// without doing anything.
uint8_t mapCycleNoExit = 0;

// Clears the whole record first, so a field not named here defaults to zero, which for the on/off
// settings means off. It overwrites whatever cfg held, so it has to run before saved values are
// read into the record. A new setting needs a line here only if its default is not zero.
void G_SetConfigDefaults() {
  memset(&cfg, 0, sizeof(cfg));
  cfg.mouseSensiX = 8;
  cfg.mouseSensiY = 8;
  cfg.dclickUse = 1;
  // The numbers are those of the input-joy-x help text: 1 is move, 2 is turn. The six axes after
  // these two stay at 0, which is none.
  cfg.joyAxis[0] = 2;  // turn
  cfg.joyAxis[1] = 1;  // move
  cfg.povLookAround = 1;
  cfg.sbarScale = 20;
  cfg.echoMsg = 1;
  cfg.lookSpeed = 3;
  cfg.menuScale = 0.9f;
  cfg.flashColor[0] = 0.7f;
  cfg.flashColor[1] = 0.9f;
  cfg.flashColor[2] = 1.0f;
  cfg.flashSpeed = 4;
  cfg.turningSkull = 1;
  // Switches on all the HUD items at once; the rows hud-health to hud-frags then control elements
  // 0 to 4 one by one.
  for (int& shown : cfg.hudShown) shown = 1;
  cfg.hudScale = 0.6f;
  cfg.hudColor[0] = 1.0f;
  cfg.reverbFactor = 100;
  cfg.moveCheckZ = 1;
  cfg.jumpPower = 9.0f;
  cfg.weaponAutoSwitch = 1;
  cfg.secretMsg = 1;
  // The lowest height the player-eyeheight variable accepts; its range runs from 41 to 54.
  cfg.plrViewHeight = 41;
  cfg.levelTitle = 1;
  cfg.hideAuthorNebbit = 1;
  cfg.menuColor[0] = 1.0f;
  cfg.automapAlpha = 0.6f;
  cfg.automapLineAlpha = 1.0f;
  cfg.msgCount = 4;
  cfg.msgScale = 0.8f;
  // Counted in tics, 35 to the second: 175 tics keep a message up for 5 seconds. The variable's
  // lower limit of 35 is one second.
  cfg.msgUptime = 175;
  cfg.msgBlink = 1;
  cfg.customMusic = 1;
  cfg.killMessages = 1;
  cfg.bobWeapon = 1.0f;
  cfg.bobView = 1.0f;
  cfg.cameraNoClip = 1;
  cfg.xhairSize = 1;
  cfg.xhairColor[0] = cfg.xhairColor[1] = cfg.xhairColor[2] = 255;
  cfg.jumpAllow = 1;
  cfg.netEpisode = 1;
  cfg.netMap = 1;
  cfg.netSkill = 2;
  // One above the 0-3 that the player-color variable declares, so the default cannot be mistaken
  // for a color somebody picked.
  cfg.netColor = 4;  // by player number
}

namespace {

// One setting: its current name and its older hidden name (either may be
// missing), the flags of the current name, and what both share.
struct Setting {
  // Null for settings known only by their old name, such as FPS. RegisterSetting then skips the
  // visible variable altogether.
  const char* name;
  // Null for settings that never had an older name, such as input-joy-rx.
  const char* hidden;
  int flags;
  int type;
  // The address of the live value, not of a copy. It is untyped, so the compiler cannot check it
  // against the type column; look at the field's declaration when adding a row.
  void* ptr;
  // With CVF_NO_MAX in the flags the max column is only a filler. The msg-uptime row, for
  // instance, has min 35 and max 0, which means 35 or more.
  float min, max;
  const char* help;
};

// Short names that keep each table row readable.
constexpr int B = CVT_BYTE, I = CVT_INT, F = CVT_FLOAT, S = CVT_CHARPTR;
constexpr int NOMAX = CVF_NO_MAX;

// Builds a whole row from one digit by joining string literals: CHAT(3) gives "chat-macro3",
// "ChatMacro3" and the address of chatMacros[3]. The help text made here counts from 0 and is
// replaced during registration.
#define CHAT(n) {"chat-macro" #n, "ChatMacro" #n, 0, S, &chatMacros[n], 0, 0, "Chat macro " #n "."}

// Columns: current name, hidden name, flags, type, address, min, max, help. Rows are told apart by
// address in two places, the joystick limit in RegisterSetting and the chat macro help in
// G_RegisterConsole, so their order does not matter.
const Setting kSettings[] = {
    {"input-mouse-x-sensi", "i_MouseSensiX", NOMAX, I, &cfg.mouseSensiX, 0, 0, "Mouse X axis sensitivity."},
    {"input-mouse-y-sensi", "i_MouseSensiY", NOMAX, I, &cfg.mouseSensiY, 0, 0, "Mouse Y axis sensitivity."},
    {"ctl-use-dclick", "dClickUse", 0, I, &cfg.dclickUse, 0, 1, "1=Doubleclick forward/strafe equals use key."},
    {"ctl-look-mouse", "i_mLook", 0, I, &cfg.useMLook, 0, 1, "1=Mouse look active."},
    {"ctl-look-joy", "i_jLook", 0, I, &cfg.useJLook, 0, 1, "1=Joystick look active."},
    {"ctl-run", "AlwaysRun", 0, I, &cfg.alwaysRun, 0, 1, "1=Always run."},
    {"ctl-aim-noauto", "NoAutoAim", 0, I, &cfg.noAutoAim, 0, 1, "1=Autoaiming disabled."},
    {"ctl-look-mouse-inverse", "i_mLookInvY", 0, I, &cfg.mlookInverseY, 0, 1, "1=Inverse mouse look Y axis."},
    {"ctl-look-joy-inverse", "i_jLookInvY", 0, I, &cfg.jlookInverseY, 0, 1, "1=Inverse joystick look Y axis."},
    {"input-joy-x", "i_JoyXAxis", 0, I, &cfg.joyAxis[0], 0, 4,
     "X axis control: 0=None, 1=Move, 2=Turn, 3=Strafe, 4=Look."},
    {"input-joy-y", "i_JoyYAxis", 0, I, &cfg.joyAxis[1], 0, 4, "Y axis control."},
    {"input-joy-z", "i_JoyZAxis", 0, I, &cfg.joyAxis[2], 0, 4, "Z axis control."},
    {"input-joy-rx", nullptr, 0, I, &cfg.joyAxis[3], 0, 4, "X rotational axis control."},
    {"input-joy-ry", nullptr, 0, I, &cfg.joyAxis[4], 0, 4, "Y rotational axis control."},
    {"input-joy-rz", nullptr, 0, I, &cfg.joyAxis[5], 0, 4, "Z rotational axis control."},
    {"input-joy-slider1", nullptr, 0, I, &cfg.joyAxis[6], 0, 4, "First slider control."},
    {"input-joy-slider2", nullptr, 0, I, &cfg.joyAxis[7], 0, 4, "Second slider control."},
    {"ctl-look-joy-delta", nullptr, 0, I, &cfg.jlookDeltaMode, 0, 1, "1=Joystick values => look angle delta."},
    {nullptr, "FPS", 0, I, &cfg.showFPS, 0, 1, "1=Show the frames per second counter."},
    {"ctl-look-spring", "Lookspring", 0, I, &cfg.lookSpring, 0, 1, "1=Lookspring active."},
    {"ctl-look-pov", "PovLook", 0, B, &cfg.povLookAround, 0, 1, "1=Look around using the POV hat."},
    {"player-jump", "AllowJump", 0, I, &cfg.jumpEnabled, 0, 1, "1=Allow jumping."},
    {"hud-status-size", "d_sbSize", CVF_PROTECTED, I, &cfg.sbarScale, 1, 20, "Status bar size (1-20)."},
    {"msg-echo", "EchoMsg", 0, B, &cfg.echoMsg, 0, 1, "1=Echo all messages to the console."},
    {"ctl-look-speed", "LookSpeed", 0, I, &cfg.lookSpeed, 1, 5, "The speed of looking up/down."},
    {"menu-scale", "MenuScale", 0, F, &cfg.menuScale, 0.1f, 1, "Scaling for menus."},
    {"menu-effect", "MenuEffects", 0, I, &cfg.menuEffects, 0, 2, "Disable menu effects: 1=type-in, 2=all."},
    {"menu-fog", "MenuFog", 0, I, &cfg.menuFog, 0, 1, "Menu fog mode: 0=blue vertical, 1=black smoke."},
    {"menu-flash-r", "flash_R", 0, F, &cfg.flashColor[0], 0, 1, "Menu selection flash color, red component."},
    {"menu-flash-g", "flash_G", 0, F, &cfg.flashColor[1], 0, 1, "Menu selection flash color, green component."},
    {"menu-flash-b", "flash_B", 0, F, &cfg.flashColor[2], 0, 1, "Menu selection flash color, blue component."},
    {"menu-flash-speed", "flash_Speed", 0, I, &cfg.flashSpeed, 0, 50, "Menu selection flash speed."},
    {"menu-turningskull", "TurningSkull", 0, B, &cfg.turningSkull, 0, 1, "1=Menu skull turns at slider items."},
    {"hud-health", "hud_Health", 0, B, &cfg.hudShown[0], 0, 1, "1=Show health in HUD."},
    {"hud-armor", "hud_Armor", 0, B, &cfg.hudShown[1], 0, 1, "1=Show armor in HUD."},
    {"hud-ammo", "hud_Ammo", 0, B, &cfg.hudShown[2], 0, 1, "1=Show ammo in HUD."},
    {"hud-keys", "hud_Keys", 0, B, &cfg.hudShown[3], 0, 1, "1=Show keys in HUD."},
    {"hud-frags", "hud_Frags", 0, B, &cfg.hudShown[4], 0, 1, "1=Show deathmatch frags in HUD."},
    {"hud-scale", "hud_Scale", 0, F, &cfg.hudScale, 0.1f, 10, "Scaling for HUD info."},
    {"hud-color-r", "hud_R", 0, F, &cfg.hudColor[0], 0, 1, "HUD info color."},
    {"hud-color-g", "hud_G", 0, F, &cfg.hudColor[1], 0, 1, "HUD info color."},
    {"hud-color-b", "hud_B", 0, F, &cfg.hudColor[2], 0, 1, "HUD info color."},
    {nullptr, "s_3D", 0, B, &cfg.snd3D, 0, 1, "1=Play sounds in 3D."},
    {nullptr, "s_ReverbVol", 0, B, &cfg.reverbFactor, 0, 100, "General reverb strength (0-100)."},
    {nullptr, "ReverbDebug", 0, B, &cfg.reverbDebug, 0, 1, "1=Reverb debug information in the console."},
    {"game-zclip", "ZClip", 0, B, &cfg.moveCheckZ, 0, 1, "1=Allow mobjs to move under/over each other."},
    {"player-jump-power", "JumpPower", 0, F, &cfg.jumpPower, 0, 100, "Jump power."},
    {"player-autoswitch", "AutoSwitch", 0, B, &cfg.weaponAutoSwitch, 0, 1,
     "1=Change weapon automatically when picking one up."},
    {"msg-secret", "SecretMsg", 0, I, &cfg.secretMsg, 0, 1, "1=Announce the discovery of secret areas."},
    {"player-eyeheight", "EyeHeight", 0, I, &cfg.plrViewHeight, 41, 54, "Player eye height. The original is 41."},
    {"map-cheat-counter", "CounterCheat", 0, I, &cfg.counterCheat, 0, 63, "Automap kills/items/secret counter bitfield."},
    {"hud-title", "LevelTitle", 0, B, &cfg.levelTitle, 0, 1, "1=Show level title and author in the beginning."},
    {"hud-title-nonebbit", nullptr, 0, B, &cfg.hideAuthorNebbit, 0, 1,
     "1=Don't show the map author if it is \"nebbit works\"."},
    {"menu-color-r", "Menu_R", 0, F, &cfg.menuColor[0], 0, 1, "Menu color red component."},
    {"menu-color-g", "Menu_G", 0, F, &cfg.menuColor[1], 0, 1, "Menu color green component."},
    {"menu-color-b", "Menu_B", 0, F, &cfg.menuColor[2], 0, 1, "Menu color blue component."},
    {"server-game-coop-nodamage", "NoCoopDamage", 0, B, &cfg.noCoopDamage, 0, 1,
     "1=Disable player-player damage in co-op games."},
    {"server-game-noteamdamage", "NoTeamDamage", 0, B, &cfg.noTeamDamage, 0, 1,
     "1=Disable team damage (player color = team)."},
    {"server-game-coop-noweapons", "NoCoopWeapons", 0, B, &cfg.noCoopWeapons, 0, 1,
     "1=Disable multiplayer weapons during co-op games."},
    {"server-game-coop-nothing", nullptr, 0, B, &cfg.noCoopAnything, 0, 1,
     "1=Disable all multiplayer objects in co-op games."},
    {"server-game-nobfg", nullptr, 0, B, &cfg.noNetBFG, 0, 1, "1=Disable BFG9000 in all netgames."},
    {"map-alpha", "MapAlpha", 0, F, &cfg.automapAlpha, 0, 1, "Alpha level of the automap background."},
    {"map-alpha-lines", nullptr, 0, F, &cfg.automapLineAlpha, 0, 1, "Alpha level of automap lines."},
    {"map-rotate", nullptr, 0, I, &cfg.automapRotate, 0, 1, "1=Automap turns with player, up=forward."},
    {"msg-count", "MsgCount", 0, I, &cfg.msgCount, 0, 8, "Number of HUD messages displayed at the same time."},
    {"msg-scale", "MsgScale", NOMAX, F, &cfg.msgScale, 0, 0, "Scaling factor for HUD messages."},
    {"msg-uptime", "MsgUptime", NOMAX, I, &cfg.msgUptime, 35, 0, "Number of tics to keep HUD messages on screen."},
    {"msg-blink", "MsgBlink", 0, B, &cfg.msgBlink, 0, 1, "1=HUD messages blink when they're printed."},
    {"game-corpsetime", "CorpseTime", NOMAX, I, &cfg.corpseTime, 0, 0, "Corpse vanish time in seconds, 0=disabled."},
    {"music-custom", "s_Custom", 0, B, &cfg.customMusic, 0, 1, "1=Enable custom (external) music files."},
    {"server-game-deathmatch-killmsg", nullptr, 0, B, &cfg.killMessages, 0, 1, "1=Announce frags in deathmatch."},
    {"view-bob-weapon", nullptr, 0, F, &cfg.bobWeapon, 0, 1, "Scale for player weapon bobbing."},
    {"view-bob-height", nullptr, 0, F, &cfg.bobView, 0, 1, "Scale for viewheight bobbing."},
    {"player-camera-noclip", nullptr, 0, I, &cfg.cameraNoClip, 0, 1, "1=Camera players have no movement clipping."},
    {"view-cross-type", "XHair", CVF_PROTECTED | NOMAX, I, &cfg.xhair, 0, 0, "The current crosshair."},
    {"view-cross-size", "XHairSize", NOMAX, I, &cfg.xhairSize, 0, 0, "Crosshair size: 1=Normal."},
    {"view-cross-r", "XHairR", 0, B, &cfg.xhairColor[0], 0, 255, "Red crosshair color component."},
    {"view-cross-g", "XHairG", 0, B, &cfg.xhairColor[1], 0, 255, "Green crosshair color component."},
    {"view-cross-b", "XHairB", 0, B, &cfg.xhairColor[2], 0, 255, "Blue crosshair color component."},
    {"server-game-deathmatch", "Deathmatch", 0, B, &cfg.deathmatch, 0, 2, "Start multiplayers games as deathmatch."},
    {"server-game-nomonsters", "NoMonsters", 0, B, &cfg.noMonsters, 0, 1, "1=No monsters."},
    {"server-game-respawn", "Respawn", 0, B, &cfg.respawn, 0, 1, "1= -respawn was used."},
    {"server-game-jump", "n_Jump", 0, B, &cfg.jumpAllow, 0, 1, "1=Allow jumping in multiplayer games."},
    {"server-game-episode", "n_Episode", 0, B, &cfg.netEpisode, 1, 6, "Episode to use in multiplayer games."},
    {"server-game-map", "n_Map", 0, B, &cfg.netMap, 1, 31, "Map to use in multiplayer games."},
    {"server-game-skill", "n_Skill", 0, B, &cfg.netSkill, 0, 4, "Skill level in multiplayer games."},
    {nullptr, "n_Slot", 0, B, &cfg.netSlot, 0, 6, "The savegame slot to start from. 0=none."},
    {"player-color", "n_Color", 0, B, &cfg.netColor, 0, 3, "Player color: 0=green, 1=gray, 2=brown, 3=red."},
    // Outside the record.
    {"con-flat", "bgFlat", NOMAX, I, &conFlat, 0, 0, "The number of the flat to use for the console background."},
    {"con-zoom", "bgZoom", 0, F, &conZoom, 0.1f, 100, "Zoom factor for the console background."},
    {"view-size", "d_ViewSize", CVF_PROTECTED, I, &viewSizeVar, 3, 11, "View window size (3-11)."},
    {"hud-frags-all", "hud_ShowAllFrags", 0, B, &hudFragsAll, 0, 1, "Debug: HUD shows all frags of all players."},
    {"msg-show", "Messages", 0, I, &msgShow, 0, 1, "1=Show messages."},
    CHAT(0), CHAT(1), CHAT(2), CHAT(3), CHAT(4), CHAT(5), CHAT(6), CHAT(7), CHAT(8), CHAT(9),
    {"game-fastmonsters", "FastMonsters", 0, B, &fastMonsters, 0, 1, "1=Fast monsters in non-demo single player."},
};
#undef CHAT

// The help of a chat macro counts from 1.
const char* const kChatHelp[10] = {"Chat macro 1.", "Chat macro 2.", "Chat macro 3.", "Chat macro 4.",
                                   "Chat macro 5.", "Chat macro 6.", "Chat macro 7.", "Chat macro 8.",
                                   "Chat macro 9.", "Chat macro 10."};

// Registered after the commands, in a loop that does not look for chat macros. The cycle string
// has the same type as a macro but lives outside the chatMacros array.
const Setting kNetSettings[] = {
    {"server-game-mapcycle", "MapCycle", 0, S, &mapCycle, 0, 0, "Map rotation sequence."},
    {"server-game-mapcycle-noexit", nullptr, 0, B, &mapCycleNoExit, 0, 1,
     "1=Disable exit buttons during map rotation."},
    {"server-game-cheat", nullptr, 0, B, &cheatsInNetGames, 0, 1, "1=Allow cheats in network games."},
};

// Declared ahead because the command table needs its address, while its body relies on AdjustSize
// further down.
int CCmdSbSize(int argc, char** argv);

// Several names share CCmdMenuAction. A handler receives only argc and argv, so the command name
// in argv[0] is what tells "savegame" from "quit"; renaming such a row means changing its handler
// too.
const Ccmd kCommands[] = {
    {"spy", CCmdCycleSpy, "Spy mode: cycle player views in co-op."},
    {"screenshot", CCmdScreenShot, "Takes a screenshot. Saved to VORNnn.TGA."},
    {"viewsize", CCmdViewSize, "View size adjustment."},
    {"sbsize", CCmdSbSize, "Status bar size adjustment."},
    {"pause", CCmdPause, "Pause the game."},
    {"crosshair", CCmdCrosshair, "Crosshair setup."},
    {"cheat", CCmdCheat, "Issue a cheat code using the original Vorn cheats."},
    {"god", CCmdGod, "God mode."},
    {"noclip", CCmdNoClip, "No movement clipping (walk through walls)."},
    {"warp", CCmdWarp, "Warp to another map."},
    {"reveal", CCmdReveal, "Map cheat."},
    {"give", CCmdGive, "Gives you weapons, ammo, power-ups, etc."},
    {"kill", CCmdKill, "Kill all the monsters on the level."},
    {"vornfont", CCmdVornFont, "Use the Vorn font in the console."},
    {"beginchat", CCmdBeginChat, "Begin chat mode."},
    {"msgrefresh", CCmdMsgRefresh, "Show last HUD message."},
    {"automap", CCmdAutomap, "Show automap."},
    {"dumpxg", CCmdDumpXG, "Dump XG line and sector types to a file."},
    {"helpscreen", CCmdMenuAction, "Show the Help screens."},
    {"savegame", CCmdMenuAction, "Open the save game menu."},
    {"loadgame", CCmdMenuAction, "Open the load game menu."},
    {"soundmenu", CCmdMenuAction, "Open the sound settings menu."},
    {"quicksave", CCmdMenuAction, "Quicksave the game."},
    {"endgame", CCmdMenuAction, "End the game."},
    {"togglemsgs", CCmdMenuAction, "Messages on/off."},
    {"quickload", CCmdMenuAction, "Load the quicksaved game."},
    {"quit", CCmdMenuAction, "Quit the game and return to the OS."},
    {"togglegamma", CCmdMenuAction, "Cycle gamma correction levels."},
    {"stopfinale", CCmdStopFinale, "Stop the currently playing interlude/finale."},
    {"spawnmobj", CCmdSpawnMobj, "Spawn a new mobj."},
    {"coord", CCmdPrintPlayerCoords, "Print the coordinates of the consoleplayer."},
    {"makelocp", CCmdMakeLocal, "Make local player."},
    {"makecam", CCmdMakeCamera, "Toggle camera mode."},
    {"setlock", CCmdSetViewLock, "Set camera viewlock."},
    {"lockmode", CCmdSetViewMode, "Set camera viewlock mode."},
};

// Here startcycle and endcycle share one handler in the same way and differ only in argv[0].
const Ccmd kNetCommands[] = {
    {"setcolor", CCmdSetColor, "Set player color."},
    {"setmap", CCmdSetMap, "Set map."},
    {"startcycle", CCmdMapCycle, "Begin map rotation."},
    {"endcycle", CCmdMapCycle, "End map rotation."},
};

// Registers one or two variables for a row. Both point at the same storage, so setting either name
// changes the one value and nothing has to be kept in step.
void RegisterSetting(const Setting& s) {
  if (s.name) {
    Cvar v{s.name, s.flags, s.type, s.ptr, s.min, s.max, s.help};
    Con_RegisterVariable(&v);
  }
  if (s.hidden) {
    // The old name is hidden and kept out of the archive, so a setting with two names is not saved
    // twice. Of the row's own flags only the protection and limit bits pass through: XHair, for
    // example, keeps both CVF_PROTECTED and CVF_NO_MAX. Losing CVF_NO_MAX would turn a filler max
    // of 0 into a real limit.
    int flags = CVF_HIDE | CVF_NO_ARCHIVE | (s.flags & (CVF_PROTECTED | CVF_NO_MIN | CVF_NO_MAX));
    float max = s.max;
    // Picks out the first three axes by address. input-joy-x therefore accepts 0-4, while
    // i_JoyXAxis on the same field accepts 0-3. The other five axes have no hidden name and never
    // get here.
    if (s.ptr >= &cfg.joyAxis[0] && s.ptr <= &cfg.joyAxis[2]) max = 3;  // the old names know no look axis
    Cvar v{s.hidden, flags, s.type, s.ptr, s.min, max, s.help};
    Con_RegisterVariable(&v);
  }
}

// viewsize and sbsize: "+", "-" or a number in any base, clamped.
int AdjustSize(int argc, char** argv, int* value, int min, int max) {
  // argv[0] is the command itself, so a count of 2 means exactly one argument. Anything else
  // prints the usage and leaves the value alone.
  if (argc != 2) {
    Con_Log("Usage: %s (size)\n", argv[0]);
    Con_Log("Size can be: +, -, (num).\n");
    return 1;
  }
  // Works on a copy, so a value outside the range is never visible in the setting. "viewsize +" at
  // 11 makes 12 here, and the clamp below brings it back to 11; the sound is played even so.
  int v = *value;
  if (!strcmp(argv[1], "+")) {
    v++;
    S_LocalSound(22, nullptr, nullptr, 1.0f);
  } else if (!strcmp(argv[1], "-")) {
    v--;
    S_LocalSound(22, nullptr, nullptr, 1.0f);
  } else {
    // Base 0 lets the prefix decide: "10" is ten, "0x10" is sixteen and "010" is eight. Text that
    // is not a number gives 0, which the clamp turns into the minimum, so "viewsize abc" sets 3.
    v = static_cast<int>(strtol(argv[1], nullptr, 0));
  }
  if (v < min) v = min;
  if (v > max) v = max;
  *value = v;
  // Comes after the store, because for viewsize the value just written is viewSizeVar itself. For
  // sbsize the view size is passed on unchanged and the call lets the new bar size take effect.
  G_SetViewSize(viewSizeVar, 0);
  return 1;
}

// Repeats the 1-20 of the hud-status-size variable. The command writes the field directly, so that
// variable's own limits do not guard it; change both places together.
int CCmdSbSize(int argc, char** argv) { return AdjustSize(argc, argv, &cfg.sbarScale, 1, 20); }

// The console font drawn with the small menu font.
void FontDrawText(const char* text, int x, int y) {
  // The menu's type-in counter is borrowed for the length of one draw call and then put back, so
  // console text does not disturb a menu that is still typing itself in.
  int typeIn = typeInTime;
  typeInTime = 0xFFFFFF;  // the whole text at once
  M_DrawText(x, y, text, hu_font, -1, -1, -1);
  typeInTime = typeIn;
}
// Has to measure with the same font FontDrawText draws with, or the widths would not match the
// text on screen.
int FontTextWidth(const char* text) { return M_TextWidth(text, hu_font); }
// Upper-cases the text in place without changing its length. The cast to unsigned char matters:
// toupper is undefined for the negative values that characters above 127 can have as plain char.
void FontFilter(char* text) {
  for (; *text; text++) *text = static_cast<char>(toupper(static_cast<unsigned char>(*text)));
}

}  // namespace

// The same limits as the view-size variable in the table.
int CCmdViewSize(int argc, char** argv) { return AdjustSize(argc, argv, &viewSizeVar, 3, 11); }

// Leaves only a request, and not even that while a menu is open. The paused flag itself is flipped
// in G_PlayerSpecialButtons, so that a pause travels with the player's buttons.
int CCmdPause(int argc, char** argv) {
  if (!menuActive) pauseRequest = 1;
  return 1;
}

// Sets the pending game action; the picture is taken when G_GameTicker gets to it, not inside the
// command.
int CCmdScreenShot(int argc, char** argv) {
  G_RequestScreenShot();
  return 1;
}

int CCmdVornFont(int argc, char** argv) {
  // Static because its address is handed to the console and has to stay valid after this function
  // returns. The three functions draw, measure and filter the text.
  static const ConsoleFont font = {1, 1.5f, 2.0f, 8, FontDrawText, FontTextWidth, FontFilter};
  Con_SetFontRecord(&font);
  return 1;
}

// Connects everything above to the console: the general settings, both command tables, the list of
// restricted commands and finally the network settings.
void G_RegisterConsole() {
  for (const Setting& s : kSettings) {
    // The type is tested first, then the address: only the ten rows made by CHAT point into
    // chatMacros.
    if (s.type == S && s.ptr >= &chatMacros[0] && s.ptr <= &chatMacros[9]) {
      // The table is const, so the help text is exchanged in a copy of the row.
      Setting chat = s;
      // The distance from the start of the array is the macro's number: the row for chatMacros[3]
      // gives index 3 and so the help "Chat macro 4.".
      chat.help = kChatHelp[static_cast<char**>(s.ptr) - chatMacros];
      RegisterSetting(chat);
      continue;
    }
    RegisterSetting(s);
  }
  // The addresses passed are those of the table entries themselves, which exist for the whole run.
  for (const Ccmd& c : kCommands) Con_RegisterCommand(&c);
  for (const Ccmd& c : kNetCommands) Con_RegisterCommand(&c);
  // What a map's lines may not run: these write files or end the game.
  for (const char* restricted : {"quit", "savegame", "quicksave", "screenshot", "dumpxg"})
    BW_SetValue(EV_RESTRICT_COMMAND, reinterpret_cast<intptr_t>(restricted));
  for (const Setting& s : kNetSettings) RegisterSetting(s);
}
