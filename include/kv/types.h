// Records that cross the deliverables, forward-declared for the export list,
// and the scalar and callback types of the exported functions.
#pragma once

#include <cstdint>

typedef int32_t fixed_t;   // 16.16 fixed point
typedef uint32_t angle_t;  // binary angle, 2^32 a full turn

// Engine core
struct Cvar;              // console variable record
struct Ccmd;              // console command record
struct ConsoleFont;       // console font record (28 bytes)
struct GameAction;        // the game's action table entry (16 bytes)
struct InputEvent;        // input event: type and six data words
struct EnginePlayer;      // the engine's part of a player
struct DefDatabase;       // the definition database
struct SpriteFrameInfo;   // sprite frame facts filled for the game module

// World model and map records
struct Thinker;
struct MobjBase;          // the engine's part at the start of every map object
struct Line;
struct Sector;
struct Subsector;
struct Seg;
struct Polyobj;
struct Divline;           // x, y, dx, dy: a partition or trace line
struct Intercept;         // a line or map object crossed by a traced path
struct BlockRing;         // ring head of the map objects of one blockmap cell
struct PolyLink;          // link of a polyobject blockmap chain

// Network
struct TicCmd;

// Hook of a plug-in: (hook type, 0, parameter) -> non-zero on success.
typedef int (*HookFunc)(int type, int zero, void* parameter);

// Iterator callbacks: return 0 to stop the iteration.
typedef int (*LineIterFunc)(struct Line* line, void* data);
typedef int (*MobjIterFunc)(struct MobjBase* mobj, void* data);
typedef int (*PolyobjIterFunc)(struct Polyobj* po, void* data);
typedef int (*SectorIterFunc)(struct Sector* sector, void* data);
typedef int (*InterceptFunc)(struct Intercept* in);

// Called for every map object that blocks a moving polyobject.
typedef void (*PolyobjPushFunc)(struct MobjBase* mobj, struct Seg* seg, struct Polyobj* po);
