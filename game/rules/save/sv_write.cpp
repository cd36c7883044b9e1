// Writing a save from the running game, section by section and field by
// field: the header, the players, the world (name archives, sectors, lines
// with their XG states), the map objects and XG plane movers, and the boss
// targets. The specials are written in sv_specials.cpp.
#include <cstring>
#include <queue>
#include <unordered_map>
#include <vector>

#include "game/rules/level/p_setup.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/save/sv_local.h"
#include "game/rules/specials/p_spec.h"
#include "game/rules/xg/xg_line.h"
#include "game/rules/xg/xg_mover.h"
#include "game/rules/xg/xg_sector.h"
#include "kv/game_api.h"
#include "kv/imports.h"
#include "platform/lzss/lzss.h"

// Every field little-endian through the packed-file layer.
void SaveWriter::U8(int v) { LZ_PutByte(v & 0xFF, file); }
// Only the low 16 bits are stored. A negative value survives because the reader sign-extends: -1
// goes out as 0xFFFF and comes back as -1. Anything outside -32768..32767 comes back changed.
void SaveWriter::I16(int v) { LZ_PutW(v & 0xFFFF, file); }
void SaveWriter::I32(int32_t v) { LZ_PutL(static_cast<uint32_t>(v), file); }
// Stores the bit pattern, not a converted number, so SaveReader::Float gets exactly the same value
// back.
void SaveWriter::Float(float v) {
  uint32_t bits;
  memcpy(&bits, &v, sizeof bits);
  LZ_PutL(bits, file);
}
void SaveWriter::Block(const void* data, size_t size) {
  if (size) LZ_Write(data, size, file);
}

void SV_WriteHeader(SaveWriter& w, const SaveHeader& h) {
  w.U32(h.magic);
  w.I32(h.version);
  w.I32(h.gameMode);
  char description[SV_DESCRIPTION_SIZE];
  memcpy(description, h.description, sizeof description);
  // Forces the last byte to 0, so the stored description is terminated even when the caller filled
  // the whole array.
  description[SV_DESCRIPTION_SIZE - 1] = 0;
  w.Block(description, sizeof description);
  w.U8(h.skill);
  w.U8(h.episode);
  w.U8(h.map);
  w.U8(h.deathmatch);
  w.U8(h.noMonsters);
  w.U8(h.respawn);
  w.U8(h.randomCursor);
  w.U8(h.menuRandomCursor);
  w.I32(h.levelTime);
  w.Block(h.present, sizeof h.present);
  w.U32(h.gameId);
}

void SV_WritePlayer(SaveWriter& w, const Player* p) {
  static const EnginePlayer none{};
  // A player without an engine half is written with zeros in those fields, which keeps the record
  // the same length.
  const EnginePlayer& e = p->plr ? *p->plr : none;
  w.U8(1);
  w.I32(p->playerState);
  w.I32(e.viewZ);
  w.I32(e.viewHeight);
  w.I32(e.deltaViewHeight);
  w.Float(e.lookDir);
  w.I32(p->bob);
  w.I32(p->health);
  w.I32(p->armorPoints);
  w.I32(p->armorType);
  for (int v : p->powers) w.I32(v);
  for (int v : p->keys) w.I32(v);
  w.I32(p->backpack);
  for (int i = 0; i < 4; i++) w.I32(p->frags[i]);
  w.I32(p->readyWeapon);
  w.I32(p->pendingWeapon);
  for (int v : p->weaponOwned) w.I32(v);
  for (int v : p->ammo) w.I32(v);
  for (int v : p->maxAmmo) w.I32(v);
  for (int v : {p->attackDown, p->useDown, p->cheats, p->refire, p->killCount, p->itemCount, p->secretCount,
                p->damageCount, p->bonusCount})
    w.I32(v);
  w.I32(e.extraLight);
  w.I32(e.fixedColormap);
  w.U8(e.reserved2[0]);
  w.I32(p->spare);
  State* states = *engineTable.states;
  for (const PlayerSprite& ps : p->psprites) {
    // A state pointer means nothing in another run, so its index in the state table is stored. A
    // sprite with no state gives 0, the same as the table's first state.
    w.I32(ps.state ? static_cast<int32_t>(ps.state - states) : 0);
    w.I32(ps.tics);
    w.I32(ps.sx);
    w.I32(ps.sy);
  }
  w.I32(p->didSecret);
}

void P_ArchivePlayers(SaveWriter& w) {
  for (int i = 0; i < GAME_MAXPLAYERS; i++) {
    // Absent players leave no record at all. Each one written is preceded by its client id, since
    // its position in the section does not tell its slot.
    if (!players[i].plr || !players[i].plr->inGame) continue;
    w.U32(Net_ClientId(i));
    SV_WritePlayer(w, &players[i]);
  }
}

namespace {
void WriteNameArchive(SaveWriter& w, int count, const char* (*name)(int)) {
  w.I16(count);
  for (int i = 0; i < count; i++) {
    char buf[8] = {0};
    // strncpy pads a short name with zeros and leaves an eight-letter one unterminated: FLOOR4_8
    // fills all eight bytes. A reader must not treat the field as a C string.
    strncpy(buf, name(i), sizeof buf);
    w.Block(buf, sizeof buf);
  }
}

void WriteXGSector(SaveWriter& w, const Sector* s) {
  auto* xg = static_cast<const XgSector*>(s->xg);
  w.U8(1);
  w.I32(xg->info.id);
  for (int v : xg->info.count) w.I32(v);
  for (int v : xg->chainTimer) w.I32(v);
  w.I32(xg->timer);
  w.U8(xg->disabled);
  for (const XgFunc& f : xg->funcs) {
    w.U8(1);
    w.I32(f.reserved);
    w.I16(f.pos);
    w.I16(f.repeat);
    w.I16(f.timer);
    w.I16(f.maxTimer);
    w.Float(f.value);
    w.Float(f.oldValue);
  }
}

void WriteSector(SaveWriter& w, const Sector* s) {
  bool offsets = false;
  for (float f : s->flatOffset) offsets |= f != 0;
  // This byte tells the reader what follows the fixed fields: 0 nothing, 1 the flat offsets, 2 the
  // offsets and then the XG state. An XG sector writes its offsets even when all are zero.
  w.U8(s->xg ? 2 : offsets ? 1 : 0);
  // Heights are 16.16 fixed point and only the whole units are kept, rounded down: 40.5 is stored
  // as 40 and -40.5 as -41.
  w.I16(s->floorHeight >> 16);
  w.I16(s->ceilingHeight >> 16);
  w.I16(SV_FlatArchiveNum(s->floorPic));
  w.I16(SV_FlatArchiveNum(s->ceilingPic));
  w.U8(s->lightLevel);
  w.Block(s->rgb, 3);
  w.I16(s->special);
  w.I16(s->tag);
  if (s->xg || offsets)
    for (float f : s->flatOffset) w.Float(f);
  if (s->xg) WriteXGSector(w, s);
}

void WriteXGLine(SaveWriter& w, const Line* l) {
  auto* xg = static_cast<const XgLine*>(l->xg);
  w.U8(1);
  w.I32(xg->info.id);
  w.I32(xg->info.actCount);
  w.U8(xg->active);
  w.U8(xg->disabled);
  w.I32(xg->timer);
  w.I32(xg->tickerTimer);
  // The stand-in activator of the ticker and of timers is no thing: 0.
  w.I16(xg->activator == XG_DummyActivator() ? 0 : SV_ThingArchiveNum(xg->activator));
  w.I32(xg->idata);
  w.Float(xg->fdata);
  w.I32(xg->chIdx);
  w.Float(xg->chTimer);
}

void WriteLine(SaveWriter& w, const Line* l) {
  w.U8(l->xg ? 1 : 0);
  w.I16(l->flags);
  w.I16(l->special);
  w.I16(l->tag);
  for (int32_t sideNum : l->sideNum) {
    // A missing side writes nothing and leaves no mark, so the record's length depends on the
    // map's own line having the same sides.
    if (sideNum < 0) continue;
    const Side& side = Sides()[sideNum];
    w.I16(side.textureOffset >> 16);
    w.I16(side.rowOffset >> 16);
    w.I16(SV_TextureArchiveNum(side.topTexture));
    w.I16(SV_TextureArchiveNum(side.bottomTexture));
    w.I16(SV_TextureArchiveNum(side.midTexture));
  }
  if (l->xg) WriteXGLine(w, l);
}

void WriteMobj(SaveWriter& w, const Mobj* mo) {
  // Objects refer to each other by archive number. Asking for a number is also what assigns it, so
  // SV_NumberThingsByLinkOrder has to run before anything here asks, or the link order is lost.
  w.I16(SV_ThingArchiveNum(mo));
  w.I16(SV_ThingArchiveNum(mo->target));
  for (int32_t v : {mo->x, mo->y, mo->z, static_cast<int32_t>(mo->angle), mo->sprite, mo->frame, mo->floorz,
                    mo->ceilingz, mo->dropOffZ})
    w.I32(v);
  w.I16(mo->gear);
  for (int32_t v : {mo->radius, mo->height, mo->momx, mo->momy, mo->momz, mo->gameValue, mo->type, mo->tics,
                    P_StateNum(mo), mo->flags, mo->health, mo->fakeFloorSector, mo->moveDir, mo->moveCount,
                    mo->reactionTime, mo->threshold})
    w.I32(v);
  // The player's index plus one, leaving 0 for an object without a player: player 0 is stored as
  // 1.
  w.I32(mo->player ? static_cast<int32_t>(mo->player - players) + 1 : 0);
  w.I32(mo->lastLook);
  w.Block(&mo->spawnPoint, sizeof(MapThing));
  w.U8(mo->intFlags & 0xFF);
}

void WriteXGMover(SaveWriter& w, const XgPlaneMover* m) {
  w.U8(1);
  w.I32(P_SectorIndex(m->sector));
  w.U8(m->ceiling);
  w.I32(m->flags);
  long origin = m->origin ? m->origin - Lines() : -1;
  w.I32(origin >= 0 && origin < NumLines() ? static_cast<int32_t>(origin) + 1 : 0);
  for (int32_t v : {m->destination, m->speed, m->crushSpeed, m->setTexture, m->setSectorType, m->startSound,
                    m->endSound, m->moveSound, m->minInterval, m->maxInterval, m->timer})
    w.I32(v);
}
}  // namespace

void P_ArchiveWorld(SaveWriter& w) {
  // The name archives come first because the sectors and lines after them hold archive numbers,
  // which mean nothing without the names.
  WriteNameArchive(w, SV_NumFlatNames(), SV_FlatName);
  WriteNameArchive(w, SV_NumTextureNames(), SV_TextureName);
  for (int i = 0; i < NumSectors(); i++) WriteSector(w, &Sectors()[i]);
  for (int i = 0; i < NumLines(); i++) WriteLine(w, &Lines()[i]);
}

void P_ArchiveThinkers(SaveWriter& w) {
  // Records keep thinker order. P_UnArchiveSpecials depends on it when it fills the places between
  // the specials with the next record from this section. Other thinkers are passed over.
  SV_ForEachThinker([&](Thinker* th) {
    if (Mobj* mo = P_MobjOfThinker(th)) {
      w.U8(TC_MOBJ);
      WriteMobj(w, mo);
    } else if (th->function == reinterpret_cast<ThinkFunc>(&XG_PlaneMoverThinker)) {
      w.U8(TC_XGMOVER);
      WriteXGMover(w, reinterpret_cast<XgPlaneMover*>(th));
    }
  });
  w.U8(TC_END);
}

void P_ArchiveBrain(SaveWriter& w) {
  // Clamped so that the count byte always matches the number of targets written, and the array is
  // never read past its end.
  int count = numBossTargets < 0 ? 0 : numBossTargets > MAX_BOSS_TARGETS ? MAX_BOSS_TARGETS : numBossTargets;
  w.U8(count);
  w.U8(bossTargetNext);
  for (int i = 0; i < count; i++) w.I16(SV_ThingArchiveNum(bossTargets[i]));
}

// Every sector's thing list and every blockmap ring holds its objects with
// the last linked first. Ordering the objects so that, within every list,
// those linked earlier come first (a topological order, ties in thinker
// order) and numbering them in that order lets the loader link them in
// number order and get every list back as it was.
void SV_NumberThingsByLinkOrder() {
  std::vector<Mobj*> mobjs;
  std::unordered_map<const MobjBase*, int> index;
  SV_ForEachThinker([&](Thinker* th) {
    if (Mobj* mo = P_MobjOfThinker(th)) {
      index[mo] = static_cast<int>(mobjs.size());
      mobjs.push_back(mo);
    }
  });
  std::vector<std::vector<int>> later(mobjs.size());
  std::vector<int> earlierCount(mobjs.size(), 0);
  // A list from its head (the newest) to its tail (the oldest).
  auto chain = [&](std::vector<int>& newestFirst) {
    // Each neighbouring pair becomes one rule, the older before the newer. For the list 5, 2, 7
    // from the head, 2 waits for 7 and 5 waits for 2, giving the order 7, 2, 5.
    for (size_t i = 1; i < newestFirst.size(); i++) {
      later[newestFirst[i]].push_back(newestFirst[i - 1]);
      earlierCount[newestFirst[i - 1]]++;
    }
  };
  std::vector<int> list;
  for (int s = 0; s < NumSectors(); s++) {
    list.clear();
    // The size limit ends the walk if the links loop among the indexed objects.
    for (MobjBase* mo = Sectors()[s].thingList; mo && list.size() <= mobjs.size(); mo = mo->snext) {
      auto it = index.find(mo);
      // An object outside the thinker list gets no number here; its neighbours are then chained
      // directly to each other.
      if (it != index.end()) list.push_back(it->second);
    }
    chain(list);
  }
  int cells = (engineTable.blockmapWidth ? *engineTable.blockmapWidth : 0) *
              (engineTable.blockmapHeight ? *engineTable.blockmapHeight : 0);
  for (int c = 0; c < cells; c++) {
    BlockRing* ring = P_BlockRingHead(c);
    if (!ring) continue;
    list.clear();
    MobjBase* head = RingAsMobj(ring);
    // The ring is circular, so coming back to its head ends the walk.
    for (MobjBase* mo = ring->next; mo && mo != head && list.size() <= mobjs.size(); mo = mo->bnext) {
      auto it = index.find(mo);
      if (it != index.end()) list.push_back(it->second);
    }
    chain(list);
  }
  // A min-heap of thinker indexes: among the objects free to go next, the earliest thinker is
  // taken, so the same lists always give the same numbers.
  std::priority_queue<int, std::vector<int>, std::greater<int>> ready;
  for (size_t i = 0; i < mobjs.size(); i++)
    if (!earlierCount[i]) ready.push(static_cast<int>(i));
  std::vector<char> numbered(mobjs.size(), 0);
  while (!ready.empty()) {
    int i = ready.top();
    ready.pop();
    numbered[i] = 1;
    // Called for its effect: the object takes the next archive number.
    SV_ThingArchiveNum(mobjs[i]);
    // A pair that is adjacent in both a sector list and a ring was entered twice and counted
    // twice, so it is also counted down twice and the object is released once.
    for (int j : later[i])
      if (--earlierCount[j] == 0) ready.push(j);
  }
  // If one list puts A before B and another B before A, neither count reaches zero and neither
  // object enters the queue. Numbering them here still leaves no object without a number.
  for (size_t i = 0; i < mobjs.size(); i++)  // lists that disagree: the rest in thinker order
    if (!numbered[i]) SV_ThingArchiveNum(mobjs[i]);
}
