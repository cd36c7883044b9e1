// The level's machinery: line and sector specials, plane movers, light
// effects, switches and buttons, teleports, generalized line types,
// scrollers, friction and pushers. Every mover record starts with the
// engine's Thinker header and hangs on its sector (specialData: floor,
// ceiling, light).
#pragma once

#include <cstdint>

#include "game/rules/mobj/p_mobj.h"
#include "kv/map.h"
#include "kv/world.h"

struct Player;

// ---- Sounds and texts the specials name
enum {
  SFX_PSTART = 18, SFX_PSTOP = 19, SFX_DOROPN = 20, SFX_DORCLS = 21, SFX_STNMOV = 22,
  SFX_SWTCHN = 23, SFX_SWTCHX = 24, SFX_OOF = 34, SFX_TELEPT = 35, SFX_NOWAY = 81,
  SFX_BDOPN = 88, SFX_BDCLS = 89, SFX_SECRET = 93,
};
enum { TXT_PD_BLUEO = 64, TXT_PD_REDO = 65, TXT_PD_YELLOWO = 66, TXT_PD_BLUEK = 67, TXT_PD_REDK = 68,
       TXT_PD_YELLOWK = 69 };
// Key slots of the player record.
enum { KEY_BLUECARD, KEY_YELLOWCARD, KEY_REDCARD, KEY_BLUESKULL, KEY_YELLOWSKULL, KEY_REDSKULL };

// Mover kinds of P_SectorMoverBusy and Sector::specialData.
enum { MOVER_FLOOR = 0, MOVER_CEILING = 1, MOVER_LIGHT = 2 };

// ---- Records
// Node of the active ceiling and platform lists. It is kept inside its
// record (level memory), so that emptying a list at level start frees nothing.
struct ActiveNode {
  void* record;
  ActiveNode* next;
  ActiveNode** prevNext;
};
// Pushes the node of a record at the head of a list; takes a node out.
inline void P_LinkActive(ActiveNode** head, ActiveNode* node, void* record) {
  node->record = record;
  node->next = *head;
  node->prevNext = head;
  if (*head) (*head)->prevNext = &node->next;
  *head = node;
}
inline void P_UnlinkActive(ActiveNode* node) {
  if (!node) return;
  *node->prevNext = node->next;
  if (node->next) node->next->prevNext = node->prevNext;
}

struct Ceiling {
  Thinker thinker;
  int32_t type;
  Sector* sector;
  fixed_t bottomHeight, topHeight;
  fixed_t speed, oldSpeed;
  int32_t crush;
  int32_t newSpecial, newSpecial2;
  int16_t texture;
  int32_t direction;
  int32_t tag;
  int32_t oldDirection;
  ActiveNode* node;
  ActiveNode listNode;
};

struct Door {
  Thinker thinker;
  int32_t type;
  Sector* sector;
  fixed_t topHeight;
  fixed_t speed;
  int32_t direction;
  int32_t topWait;
  int32_t countdown;
  Line* line;
  int32_t lightTag;
};

struct Floor {
  Thinker thinker;
  int32_t type;
  int32_t crush;
  Sector* sector;
  int32_t direction;
  int32_t newSpecial, newSpecial2;
  int16_t texture;
  fixed_t destHeight;
  fixed_t speed;
};

enum { PLAT_UP = 0, PLAT_DOWN = 1, PLAT_WAITING = 2, PLAT_STASIS = 3 };
struct Plat {
  Thinker thinker;
  Sector* sector;
  fixed_t speed;
  fixed_t low, high;
  int32_t wait, count;
  int32_t status, oldStatus;
  int32_t crush;
  int32_t tag;
  int32_t type;
  ActiveNode* node;
  ActiveNode listNode;
};

struct Elevator {
  Thinker thinker;
  int32_t type;
  Sector* sector;
  int32_t direction;
  fixed_t floorDest, ceilingDest;
  fixed_t speed;
};

struct FireFlicker {
  Thinker thinker;
  Sector* sector;
  int32_t count, maxLight, minLight;
};
struct LightFlash {
  Thinker thinker;
  Sector* sector;
  int32_t count, maxLight, minLight, maxTime, minTime;
};
struct Strobe {
  Thinker thinker;
  Sector* sector;
  int32_t count, minLight, maxLight, darkTime, brightTime;
};
struct Glow {
  Thinker thinker;
  Sector* sector;
  int32_t minLight, maxLight, direction;
};

enum { SCROLL_WALL = 0, SCROLL_FLOOR = 1, SCROLL_CEILING = 2, SCROLL_CARRY = 3 };
struct Scroller {
  Thinker thinker;
  fixed_t dx, dy;
  int32_t affectee;
  int32_t control;
  fixed_t lastHeight;
  fixed_t vdx, vdy;
  int32_t accel;
  int32_t type;
};

enum { PUSH_POINT = 0, PUSH_WIND = 2, PUSH_CURRENT = 3 };
struct Pusher {
  Thinker thinker;
  int32_t type;
  Mobj* source;
  int32_t xForce, yForce;
  int32_t magnitude;
  fixed_t radius;
  fixed_t x, y;
  int32_t affectee;
};

// ---- Line and sector specials (dispatch, searches, level start, tic)
void P_InitPicAnims();
const uint8_t* P_AnimFrameKinds();
void P_TickSpecials();
void P_StartLevelSpecials();
void P_CrossLineSpecial(Line* line, int side, Mobj* thing);
void P_ShootLineSpecial(Mobj* thing, Line* line);
void P_SectorEffectsOnPlayer(Player* player);
void P_SectorSound(Sector* sector, int sound);
void P_MarkAnimatedDoorLines();
int P_StartDonut(Line* line);
int P_StartElevator(Line* line, int kind);
int P_LineTagAllowed(const Line* line);
// Whether a line or sector special is one the dispatch handles (the walk,
// use and shoot tables, the generalized families, the level-long effects;
// the sector effects at level start and on players).
int P_KnownLineSpecial(unsigned special);
int P_KnownSectorSpecial(int special);
int P_SectorMoverBusy(int kind, const Sector* sector);
int P_NextTaggedSector(const Line* line, int start);
int P_NextTaggedLine(const Line* line, int start);
Sector* P_OtherSector(const Line* line, const Sector* sector);
fixed_t P_LowestNeighborFloor(Sector* s);
fixed_t P_HighestNeighborFloor(Sector* s);
fixed_t P_NextHigherNeighborFloor(Sector* s, fixed_t height);
fixed_t P_NextLowerNeighborFloor(Sector* s, fixed_t height);
fixed_t P_LowestNeighborCeiling(Sector* s);
fixed_t P_HighestNeighborCeiling(Sector* s);
fixed_t P_NextLowerNeighborCeiling(Sector* s, fixed_t height);
fixed_t P_NextHigherNeighborCeiling(Sector* s, fixed_t height);
int P_LowestNeighborLight(Sector* s, int max);
int P_HighestNeighborLight(Sector* s, int min);
fixed_t P_ShortestLowerTexture(Sector* s);
fixed_t P_ShortestUpperTexture(Sector* s);
Sector* P_FloorModelSector(fixed_t height, Sector* s);
Sector* P_CeilingModelSector(fixed_t height, Sector* s);
Side* P_LineSide(Sector* sector, int i, int side);
Sector* P_LineSideSector(Sector* sector, int i, int side);
int P_SectorLineTwoSided(Sector* sector, int i);
// The level timer of -avg and -timer: on flag and tics left.
extern int levelTimerOn, levelTimerTics;
// The unsigned special of a line; a line's side by number, NULL when none.
inline unsigned P_LineSpecial(const Line* line) { return static_cast<uint16_t>(line->special); }
Side* P_SideOfNumber(int sideNum);
int P_SectorIndex(const Sector* sector);

// ---- Plane movers
enum { PLANE_OK = 0, PLANE_CRUSHED = 1, PLANE_PASTDEST = 2 };
int P_MovePlane(Sector* sector, fixed_t speed, fixed_t dest, int crush, int which, int direction);
int P_StartFloors(Line* line, int type);
int P_BuildStairs(Line* line, int kind);
int P_ChangeFloorTextures(Line* line, int kind);
fixed_t P_StairStepSize(Line* line);
Floor* P_NewFloor(Sector* sector);
int P_StartCeilings(Line* line, int type);
int P_StopCeilings(Line* line);
int P_ReactivateCeilings(Line* line);
void P_AddActiveCeiling(Ceiling* ceiling);
void P_RemoveActiveCeiling(Ceiling* ceiling);
void P_ClearActiveCeilings();
// 1 when the record is in the active-ceiling list (a stopped one keeps its place).
int P_IsActiveCeiling(const void* record);
Ceiling* P_NewCeiling(Sector* sector);
int P_StartDoors(Line* line, int type);
void P_UseDoor(Line* line, Mobj* thing);
int P_UseLockedDoor(Line* line, int type, Mobj* thing);
void P_SpawnDoorCloseIn30(Sector* sector);
void P_SpawnDoorRaiseIn5Mins(Sector* sector);
Door* P_NewDoor(Sector* sector);
int P_StartPlats(Line* line, int type, int amount);
void P_StopPlats(Line* line);
void P_ReactivatePlats(int tag);
void P_AddActivePlat(Plat* plat);
void P_RemoveActivePlat(Plat* plat);
void P_ClearActivePlats();
int P_IsActivePlat(const void* record);
Plat* P_NewPlat(Sector* sector);
void P_FloorThinker(void* floor);
void P_CeilingThinker(void* ceiling);
void P_DoorThinker(void* door);
void P_PlatThinker(void* plat);
void P_ElevatorThinker(void* elevator);

// ---- Light effects
void P_AddFireFlicker(Sector* sector);
void P_AddLightFlash(Sector* sector);
void P_AddStrobe(Sector* sector, int darkTime, int inSync);
void P_AddGlow(Sector* sector);
void P_FireFlickerThinker(void* light);
void P_LightFlashThinker(void* light);
void P_StrobeThinker(void* light);
void P_GlowThinker(void* light);
void P_StrobeTaggedLights(Line* line);
void P_DimTaggedLights(Line* line);
void P_LightTaggedSectors(Line* line, int level);
void P_LightTaggedPartway(Line* line, fixed_t fraction);

// ---- Switches and buttons
enum { BUTTON_TOP = 0, BUTTON_MIDDLE = 1, BUTTON_BOTTOM = 2 };
enum { BUTTON_SLOTS = 16, BUTTON_TIME = 35 };
struct ButtonSlot {
  Line* line;
  int32_t where;
  int32_t texture;
  int32_t timer;
  MobjBase* soundOrg;
};
extern ButtonSlot buttonSlots[BUTTON_SLOTS];
void P_ReadSwitches();
void P_StartButton(Line* line, int where, int texture, int tics);
void P_FlipSwitch(Line* line, int useAgain);
// Flips the switch of a classic switch or gun special by its table entry
// and the starter's result.
void P_FlipClassicSwitch(const struct ClassicSpecial& special, Line* line, int result);
void P_TickButtons();
void P_ClearButtons();
int P_UseLineSpecial(Mobj* thing, Line* line, int side);

// ---- Teleports
int P_TeleportToMarker(Line* line, int side, Mobj* thing);
int P_SilentTeleportToMarker(Line* line, int side, Mobj* thing);
int P_SilentLineTeleport(Line* line, int side, Mobj* thing, int reversed);

// ---- Generalized line types
enum : unsigned {
  GEN_CRUSHER = 0x2F80, GEN_STAIRS = 0x3000, GEN_LIFT = 0x3400, GEN_LOCKED = 0x3800,
  GEN_DOOR = 0x3C00, GEN_CEILING = 0x4000, GEN_FLOOR = 0x6000,
};
int P_StartGenFloor(Line* line);
int P_StartGenCeiling(Line* line);
int P_StartGenDoor(Line* line);
int P_StartGenLockedDoor(Line* line);
int P_StartGenLift(Line* line);
int P_StartGenStairs(Line* line);
int P_StartGenCrusher(Line* line);
int P_CheckDoorKeys(Line* line, Mobj* thing);
// The family starter of a generalized special, NULL below the ranges.
using GenStarter = int (*)(Line*);
GenStarter P_GenStarter(unsigned special);
// Whether the thing may trigger the generalized special by the family's
// monster and tag rules (trigger = how: 0 walk, 1 gun, 2 use).
int P_GenAllowed(Line* line, Mobj* thing, int how);

// ---- Scrollers, friction, pushers
void P_StartScrollers();
void P_StartFriction();
void P_StartPushers();
Scroller* P_AddScroller(int type, fixed_t dx, fixed_t dy, int control, int affectee, int accel);
void P_AddWallScroller(fixed_t dx, fixed_t dy, const Line* line, int control, int accel);
Pusher* P_AddPusher(int type, fixed_t dx, fixed_t dy, Mobj* source, int affectee);
Mobj* P_FindPushSource(int sector);
void P_ScrollerThinker(void* scroller);
void P_PusherThinker(void* pusher);
