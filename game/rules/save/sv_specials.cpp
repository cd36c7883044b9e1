// The specials section: the moving sectors, light effects, scrollers and
// pushers, each stored in its record's byte layout. Every pointer slot holds
// an index or zero: the sector as its index, a door's line as its index + 1,
// the thinker header's first slot as the thinker's place in the list (1 the
// first thinker saved), its function slot as 1 when the thinker has a think
// function; the active-list nodes and a pusher's source as zero (a pusher
// finds its source again).
#include <cstring>

#include "game/rules/level/p_setup.h"
#include "game/rules/save/sv_layout.h"
#include "game/rules/save/sv_local.h"
#include "game/rules/specials/p_spec.h"
#include "game/rules/xg/xg_mover.h"
#include "kv/imports.h"
#include "kv/zone_tags.h"

namespace {
using namespace sv_layout;

// The three operations over one layout.
struct EncodeOp {
  uint8_t* b;
  void I32(int at, const int32_t& v) { Put32(b, at, static_cast<uint32_t>(v)); }
  void I16(int at, const int16_t& v) { Put16(b, at, v); }
  void SectorRef(int at, Sector* const& s) { Put32(b, at, static_cast<uint32_t>(P_SectorIndex(s))); }
  void LineRef(int at, Line* const& l) { Put32(b, at, l ? static_cast<uint32_t>(l - Lines() + 1) : 0); }
  void Zero(int at) { Put32(b, at, 0); }
};
struct DecodeOp {
  const uint8_t* b;
  void I32(int at, int32_t& v) { v = static_cast<int32_t>(Get32(b, at)); }
  void I16(int at, int16_t& v) { v = Get16(b, at); }
  void SectorRef(int at, Sector*& s) { s = &Sectors()[Get32(b, at)]; }
  void LineRef(int at, Line*& l) {
    uint32_t n = Get32(b, at);
    l = n ? &Lines()[n - 1] : nullptr;
  }
  void Zero(int) {}
};
// The in-memory record of each class.
size_t RecordSize(int cls) {
  switch (cls) {
    case SC_CEILING: return sizeof(Ceiling);
    case SC_DOOR: return sizeof(Door);
    case SC_FLOOR: return sizeof(Floor);
    case SC_PLAT: return sizeof(Plat);
    case SC_FLASH: return sizeof(LightFlash);
    case SC_STROBE: return sizeof(Strobe);
    case SC_GLOW: return sizeof(Glow);
    case SC_FLICKER: return sizeof(FireFlicker);
    case SC_ELEVATOR: return sizeof(Elevator);
    case SC_SCROLLER: return sizeof(Scroller);
    case SC_PUSHER: return sizeof(Pusher);
    default: return 0;
  }
}

ThinkFunc FunctionOf(int cls) {
  switch (cls) {
    case SC_CEILING: return P_CeilingThinker;
    case SC_DOOR: return P_DoorThinker;
    case SC_FLOOR: return P_FloorThinker;
    case SC_PLAT: return P_PlatThinker;
    case SC_FLASH: return P_LightFlashThinker;
    case SC_STROBE: return P_StrobeThinker;
    case SC_GLOW: return P_GlowThinker;
    case SC_FLICKER: return P_FireFlickerThinker;
    case SC_ELEVATOR: return P_ElevatorThinker;
    case SC_SCROLLER: return P_ScrollerThinker;
    case SC_PUSHER: return P_PusherThinker;
    default: return nullptr;
  }
}

ThinkFunc MoverThinker() { return reinterpret_cast<ThinkFunc>(&XG_PlaneMoverThinker); }
ThinkFunc MobjThinker() { return reinterpret_cast<ThinkFunc>(&P_MobjThinker); }

}  // namespace

Thinker* SV_ThinkerHead() { return engineTable.thinkerHead; }
bool SV_IsRemoved(const Thinker* th) { return th->function == ThinkerRemoved(); }

int SV_SpecialClassOf(Thinker* th) {
  ThinkFunc f = th->function;
  if (!f) {
    if (P_IsActiveCeiling(th)) return SC_CEILING;
    if (P_IsActivePlat(th)) return SC_PLAT;
    return -1;
  }
  for (int cls = 0; cls < SC_COUNT; cls++)
    if (f == FunctionOf(cls)) return cls;
  return -1;
}

void P_ArchiveSpecials(SaveWriter& w) {
  int place = 0;  // the thinker's place among those saved
  SV_ForEachThinker([&](Thinker* th) {
    if (th->function == MobjThinker() || th->function == MoverThinker()) {
      place++;
      return;
    }
    int cls = SV_SpecialClassOf(th);
    if (cls < 0) return;
    place++;
    uint8_t b[70] = {0};
    Put32(b, 0, static_cast<uint32_t>(place));
    Put32(b, 8, th->function ? 1 : 0);
    EncodeOp op{b};
    Fields(op, cls, *th);
    w.U8(cls);
    w.Block(b, kSpecialSize[cls]);
  });
  w.U8(SC_END);
}

namespace {
// Each special goes back to its place among the saved thinkers when every
// place is usable; the map-object section's thinkers fill the other places
// in their order.
std::vector<int> PlacesOf(const SaveImage& image, bool ordered) {
  size_t total = image.thinkers.size() + image.specials.size();
  std::vector<int> places;
  if (!ordered) return places;
  std::vector<char> taken(total + 1, 0);
  for (const SpecialRec& s : image.specials) {
    uint32_t place = Get32(s.bytes, 0);
    if (place < 1 || place > total || taken[place]) return {};
    taken[place] = 1;
    places.push_back(static_cast<int>(place));
  }
  return places;
}
}  // namespace

// Defined with the map-object section: appends the next saved map object or
// mover (in its order) to the thinker list.
void SV_AppendNextThinker();

void P_UnArchiveSpecials(const SaveImage& image, bool ordered) {
  std::vector<int> places = PlacesOf(image, ordered);
  int place = 1;
  for (size_t i = 0; i < image.specials.size(); i++) {
    if (!places.empty())
      for (; place < places[i]; place++) SV_AppendNextThinker();
    const SpecialRec& s = image.specials[i];
    size_t size = RecordSize(s.cls);
    auto* th = static_cast<Thinker*>(Z_MallocClear(size, ZONE_LEVEL, nullptr));
    DecodeOp op{s.bytes};
    Fields(op, s.cls, *th);
    bool hadFunction = Get32(s.bytes, 8) != 0;
    th->function = FunctionOf(s.cls);
    switch (s.cls) {
      case SC_CEILING: {
        auto* c = reinterpret_cast<Ceiling*>(th);
        if (!hadFunction) th->function = nullptr;
        c->sector->specialData[MOVER_CEILING] = c;
        P_AppendThinker(th);
        P_AddActiveCeiling(c);
        break;
      }
      case SC_DOOR:
        reinterpret_cast<Door*>(th)->sector->specialData[MOVER_CEILING] = th;
        P_AppendThinker(th);
        break;
      case SC_FLOOR:
        reinterpret_cast<Floor*>(th)->sector->specialData[MOVER_FLOOR] = th;
        P_AppendThinker(th);
        break;
      case SC_PLAT: {
        auto* p = reinterpret_cast<Plat*>(th);
        if (!hadFunction) th->function = nullptr;
        p->sector->specialData[MOVER_FLOOR] = p;
        P_AppendThinker(th);
        P_AddActivePlat(p);
        break;
      }
      case SC_FLASH: case SC_STROBE: case SC_GLOW: case SC_FLICKER: {
        Sector* sector = s.cls == SC_FLASH    ? reinterpret_cast<LightFlash*>(th)->sector
                         : s.cls == SC_STROBE ? reinterpret_cast<Strobe*>(th)->sector
                         : s.cls == SC_GLOW   ? reinterpret_cast<Glow*>(th)->sector
                                              : reinterpret_cast<FireFlicker*>(th)->sector;
        sector->specialData[MOVER_LIGHT] = th;
        P_AppendThinker(th);
        break;
      }
      case SC_ELEVATOR: {
        auto* e = reinterpret_cast<Elevator*>(th);
        e->sector->specialData[MOVER_FLOOR] = e->sector->specialData[MOVER_CEILING] = e;
        P_AppendThinker(th);
        break;
      }
      case SC_PUSHER: {
        auto* p = reinterpret_cast<Pusher*>(th);
        p->source = P_FindPushSource(p->affectee);
        P_AppendThinker(th);
        break;
      }
      default: P_AppendThinker(th); break;
    }
    place++;
  }
  // What is left of the map-object section follows the specials.
  while (place++ <= static_cast<int>(image.thinkers.size() + image.specials.size())) SV_AppendNextThinker();
}

// The records the level's thinker list holds that the save frees itself:
// every special and XG plane mover (map objects are destroyed by their rule).
bool SV_IsFreedThinker(Thinker* th) {
  return th->function == MoverThinker() || SV_SpecialClassOf(th) >= 0;
}
