// The exchange between the engine and the game module: the module's one
// export GetGameAPI receives the EngineApiTable and returns its
// GameApiTable. Both records are ours in memory: their size words hold our
// own sizeof, and copies between them go field by field, so that a short
// table never leaves part of a pointer behind.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kv/types.h"
#include "kv/version.h"


struct MobjInfo;
struct SpriteName;
struct State;
struct Vertex;
struct Sector;
struct Side;
struct BspNode;

// Built by the engine; every field after the version is the address of an
// engine variable, which the module reads through each time it needs it and
// (for the map counts and arrays) writes through at level setup.
struct EngineApiTable {
  int32_t size;     // sizeof(EngineApiTable)
  int32_t version;  // KV_ENGINE_VERSION
  MobjInfo** mobjInfo;
  State** states;
  SpriteName** spriteNames;
  char*** texts;       // one text pointer per text definition
  int32_t* validCount;
  int32_t* reserved1;  // engine words that stay 0; neither side uses them
  int32_t* reserved2;
  Thinker* thinkerHead;
  int32_t* numVertexes;
  int32_t* numSegs;
  int32_t* numSectors;
  int32_t* numSubsectors;
  int32_t* numNodes;
  int32_t* numLines;
  int32_t* numSides;
  Vertex** vertexes;
  Seg** segs;
  Sector** sectors;
  Subsector** subsectors;
  BspNode** nodes;
  Line** lines;
  Side** sides;
  int32_t** blockmapLump;  // 32-bit words (the engine builds it)
  int32_t** blockmap;      // list offsets: the address of word 4 of the blockmap
  int32_t* blockmapWidth;
  int32_t* blockmapHeight;
  fixed_t* blockmapOriginX;
  fixed_t* blockmapOriginY;
  uint8_t** rejectMatrix;
  PolyLink*** polyBlockmap;  // one chain per blockmap cell
  Polyobj** polyobjs;
  int32_t* numPolyobjs;
};

// Returned by the module. Callbacks the engine tests before calling:
// G_PreInit, G_PostInit, G_Shutdown, PrivilegedResponder, BeginFrame,
// EndFrame, ConsoleBackground, InitTranslation; MobjFriction falls back to
// 0xE800. The module must supply the others.
struct GameApiTable {
  int32_t size;  // sizeof(GameApiTable) of the module's build
  void (*G_PreInit)();
  void (*G_PostInit)();
  void (*G_Shutdown)();
  void (*G_UpdateState)(int step);
  intptr_t (*G_GetValue)(int id);
  void (*G_BuildTiccmd)(TicCmd* cmd);
  void (*G_DiscardTiccmd)(TicCmd* dropped, TicCmd* current);
  int (*NetServerStart)(int before);
  int (*NetServerStop)(int before);
  int (*NetConnect)(int before);
  int (*NetDisconnect)(int before);
  int (*NetPlayerEvent)(int player, int event, void* data);
  int (*NetWorldEvent)(int event, int parameter, void* data);
  void (*HandlePacket)(int from, int type, void* data, int length);
  void (*G_Ticker)();
  int (*PrivilegedResponder)(InputEvent* ev);
  int (*MenuResponder)(InputEvent* ev);
  int (*G_Responder)(InputEvent* ev);
  void (*BeginFrame)();
  void (*EndFrame)();
  void (*G_Drawer)();
  void (*MenuDrawer)();
  void (*ConsoleBackground)(int* width, int* height);
  void (*InitTranslation)();
  void (*MobjThinker)(void* mobj);  // compared with thinker functions, never called
  fixed_t (*MobjFriction)(MobjBase* mobj);
  // Record sizes in bytes.
  int32_t ticcmdSize;
  int32_t vertexSize;
  int32_t segSize;
  int32_t sectorSize;
  int32_t subsectorSize;
  int32_t nodeSize;
  int32_t lineSize;
  int32_t sideSize;
  int32_t polyobjSize;
};

// The module's export.
#define KV_GAME_API_ENTRY "GetGameAPI"
extern "C" typedef GameApiTable* (*GetGameApiFn)(EngineApiTable* engine);

// Copies the fields of src that lie wholly within its first n bytes into
// dest; dest is zeroed first, so every field not
// copied reads as 0 or NULL.
inline void KV_CopyTablePrefix(struct GameApiTable* dest, const struct GameApiTable* src, uint32_t n);
inline void KV_CopyTablePrefix(struct EngineApiTable* dest, const struct EngineApiTable* src, uint32_t n);

// One record of the 16 engine player records (player number = index).
struct EnginePlayerSprite {
  State* state;    // NULL: none
  int32_t tics;
  float light;
  float alpha;
  float x, y;      // screen units
  int32_t flags;   // bit 0: drawn in this frame
  uint8_t reserved[12];
};

enum {
  EPF_FIXANGLES = 0x1,   // the client must copy the object's angles into its view
  EPF_FIXPOS = 0x4,      // the server owes the client a position correction
  EPF_DEAD = 0x8,
  EPF_CAMERA = 0x10,
  EPF_LOCAL = 0x20,
  MAXPLAYERS = 16,
};

struct EnginePlayer {
  MobjBase* mo;          // the player's map object, NULL when none
  fixed_t viewZ;
  fixed_t viewHeight;
  fixed_t deltaViewHeight;
  float lookDir;         // degrees, -110..110
  int32_t fixedColormap;
  int32_t extraLight;
  int32_t inGame;
  int32_t flags;         // EPF_*
  uint32_t filter;       // screen filter colour (RGBA bytes), 0 none
  angle_t clAngle;
  float clLookDir;
  uint8_t reserved1[4];
  EnginePlayerSprite psprites[2];  // weapon and flash
  void* extraData;       // the game module's own player record
  uint8_t reserved2[4];
};

// The copy, by field: a field counts as given only when its last byte lies
// inside the n bytes the source table declares.
namespace kv_detail {
template <typename T, typename F>
inline void CopyField(T* dest, const T* src, uint32_t n, F T::*field) {
  size_t end = reinterpret_cast<const char*>(&(src->*field)) - reinterpret_cast<const char*>(src) + sizeof(F);
  if (end <= n) dest->*field = src->*field;
}
}  // namespace kv_detail

inline void KV_CopyTablePrefix(GameApiTable* d, const GameApiTable* s, uint32_t n) {
  *d = GameApiTable{};
  using kv_detail::CopyField;
#define KV_GF(f) CopyField(d, s, n, &GameApiTable::f);
  KV_GF(size) KV_GF(G_PreInit) KV_GF(G_PostInit) KV_GF(G_Shutdown) KV_GF(G_UpdateState)
  KV_GF(G_GetValue) KV_GF(G_BuildTiccmd) KV_GF(G_DiscardTiccmd) KV_GF(NetServerStart)
  KV_GF(NetServerStop) KV_GF(NetConnect) KV_GF(NetDisconnect) KV_GF(NetPlayerEvent)
  KV_GF(NetWorldEvent) KV_GF(HandlePacket) KV_GF(G_Ticker) KV_GF(PrivilegedResponder)
  KV_GF(MenuResponder) KV_GF(G_Responder) KV_GF(BeginFrame) KV_GF(EndFrame) KV_GF(G_Drawer)
  KV_GF(MenuDrawer) KV_GF(ConsoleBackground) KV_GF(InitTranslation) KV_GF(MobjThinker)
  KV_GF(MobjFriction) KV_GF(ticcmdSize) KV_GF(vertexSize) KV_GF(segSize) KV_GF(sectorSize)
  KV_GF(subsectorSize) KV_GF(nodeSize) KV_GF(lineSize) KV_GF(sideSize) KV_GF(polyobjSize)
#undef KV_GF
}

inline void KV_CopyTablePrefix(EngineApiTable* d, const EngineApiTable* s, uint32_t n) {
  *d = EngineApiTable{};
  using kv_detail::CopyField;
#define KV_EF(f) CopyField(d, s, n, &EngineApiTable::f);
  KV_EF(size) KV_EF(version) KV_EF(mobjInfo) KV_EF(states) KV_EF(spriteNames) KV_EF(texts)
  KV_EF(validCount) KV_EF(reserved1) KV_EF(reserved2) KV_EF(thinkerHead) KV_EF(numVertexes)
  KV_EF(numSegs) KV_EF(numSectors) KV_EF(numSubsectors) KV_EF(numNodes) KV_EF(numLines)
  KV_EF(numSides) KV_EF(vertexes) KV_EF(segs) KV_EF(sectors) KV_EF(subsectors) KV_EF(nodes)
  KV_EF(lines) KV_EF(sides) KV_EF(blockmapLump) KV_EF(blockmap) KV_EF(blockmapWidth)
  KV_EF(blockmapHeight) KV_EF(blockmapOriginX) KV_EF(blockmapOriginY) KV_EF(rejectMatrix)
  KV_EF(polyBlockmap) KV_EF(polyobjs) KV_EF(numPolyobjs)
#undef KV_EF
}
