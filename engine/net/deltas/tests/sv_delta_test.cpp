// The world deltas on a small world: what each change of a map object,
// player, sector, side and polyobject gives, the bytes the writer puts into
// a frame, resending and acknowledgement, and the reset at a new map.
#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

#include "engine/core/files/w_wad.h"
#include "engine/net/deltas/sv_delta_vars.h"
#include "engine/net/deltas/sv_pool.h"
#include "engine/net/msgbuf/net_msg.h"
#include "net_world.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr angle_t A90 = 0x40000000u, A180 = 0x80000000u;

class Deltas : public NetWorld {};

struct MobjCase {
  const char* what;
  std::function<void(MobjBase*)> change;
  uint32_t flags;
};

// Every field of a map object near the client, one change at a time: the
// flag of what changed and nothing for anything else.
TEST_F(Deltas, MapObjectChangesGiveTheirFlags) {
  MobjBase* mo = &Thing(300, 192)->base;
  const int id = mo->thinker.id;
  Settle();
  const MobjCase cases[] = {
      {"nothing", [](MobjBase*) {}, 0},
      {"x", [](MobjBase* m) { MoveTo(m, 301, 192); }, MDF_POS_X},
      {"y", [](MobjBase* m) { MoveTo(m, 301, 190); }, MDF_POS_Y},
      {"z", [](MobjBase* m) { m->z += FRACUNIT / 2; }, MDF_POS_Z},
      {"momentum x and z", [](MobjBase* m) { m->momx = 0x8000, m->momz = -0x10000; }, MDF_MOM_X | MDF_MOM_Z},
      {"angle", [](MobjBase* m) { m->angle = A90; }, MDF_ANGLE},
      {"selector's top byte", [](MobjBase* m) { m->selector = 0x01000000; }, MDF_SELECTOR},
      {"state onward in its sequence", [](MobjBase* m) { m->state = &states[2]; }, 0},
      {"state two steps on", [](MobjBase* m) { m->state = &states[1]; }, 0},
      {"state outside its sequence", [](MobjBase* m) { m->state = &states[4]; }, MDF_STATE},
      {"radius", [](MobjBase* m) { m->radius = 20 * FRACUNIT; }, MDF_RADIUS},
      {"height", [](MobjBase* m) { m->height = 40 * FRACUNIT; }, MDF_HEIGHT},
      {"an engine flag that travels", [](MobjBase* m) { m->ddflags |= 0x8; }, MDF_FLAGS},
      {"an engine flag that stays", [](MobjBase* m) { m->ddflags |= 0x400; }, 0},
      {"floor clip", [](MobjBase* m) { m->floorclip = 3 << 14; }, MDF_FLOORCLIP},
      {"hidden", [](MobjBase* m) { m->ddflags |= DDMF_DONTDRAW; }, MDF_FLAGS},
      {"hidden: its angle and state stay", [](MobjBase* m) { m->angle = 0, m->state = &states[1]; }, 0},
      {"hidden: its position goes", [](MobjBase* m) { MoveTo(m, 310, 190); }, MDF_POS_X},
  };
  for (const MobjCase& c : cases) {
    c.change(mo);
    Sv_BuildDeltas(1);
    EXPECT_EQ(NewFlags(DT_MOBJ, id), c.flags) << c.what;
    EXPECT_EQ(NewCount(), c.flags ? 1 : 0) << c.what << ": only the changed object";
    Settle();
  }
}

// The client's own object: the client moves it itself, so only what it
// cannot know travels, unless the server owes it a correction.
TEST_F(Deltas, TheViewObjectSendsPositionOnlyAsACorrection) {
  MobjBase* own = &guest_->base;
  Settle();
  MoveTo(own, 200, 200);
  own->momx = FRACUNIT;
  Sv_BuildDeltas(1);
  EXPECT_EQ(NewFlags(DT_MOBJ, own->thinker.id), 0u);
  Settle();
  own->angle = A180;
  Sv_BuildDeltas(1);
  EXPECT_EQ(NewFlags(DT_MOBJ, own->thinker.id), MDF_ANGLE);
  Settle();
  BW_GetPlayerRecord(1)->flags |= EPF_FIXPOS;
  Sv_BuildDeltas(1);
  EXPECT_EQ(NewFlags(DT_MOBJ, own->thinker.id), MDF_POS | MDF_MOM) << "forced though unchanged";
  EXPECT_FALSE(BW_GetPlayerRecord(1)->flags & EPF_FIXPOS) << "the correction goes once";
}

TEST_F(Deltas, AVanishedObjectGivesOneGoneDelta) {
  MobjBase* mo = &Thing(300, 192)->base;
  const int id = mo->thinker.id;
  Settle();
  ASSERT_NE(Sv_RegisterMobj(1, static_cast<uint16_t>(id)), nullptr);
  P_DetachMobj(mo);
  P_DiscardThinker(&mo->thinker);
  Sv_BuildDeltas(1);
  EXPECT_EQ(NewFlags(DT_MOBJ, id), MDF_GONE);
  EXPECT_EQ(NewCount(), 1);
  EXPECT_EQ(Sv_RegisterMobj(1, static_cast<uint16_t>(id)), nullptr);
  EXPECT_EQ(WrittenSets(), (Bytes{DSET_MOBJS, static_cast<uint8_t>(Sv_CurrentSetId(1)), static_cast<uint8_t>(id),
                                  static_cast<uint8_t>(id >> 8), 0, 0, 0, 0}));
  Settle();
  Sv_BuildDeltas(1);
  EXPECT_EQ(NewCount(), 0);
}

// Gone while its first delta was on the way: the acknowledgement puts the
// object into the register after the frame that looked for gone ones.
TEST_F(Deltas, AnObjectGoneBeforeItsFirstAcknowledgementGoesToo) {
  Settle();
  MobjBase* mo = &Thing(300, 192)->base;
  const int id = mo->thinker.id;
  Sv_BuildDeltas(1);
  const int first = Sv_CurrentSetId(1);
  P_DetachMobj(mo);
  P_DiscardThinker(&mo->thinker);
  Sv_BuildDeltas(1);
  EXPECT_EQ(NewCount(), 0) << "not in the register yet";
  Sv_AckDeltaSet(1, first);
  ASSERT_NE(Sv_RegisterMobj(1, static_cast<uint16_t>(id)), nullptr);
  Sv_BuildDeltas(1);
  EXPECT_EQ(NewFlags(DT_MOBJ, id), MDF_GONE);
  EXPECT_EQ(Sv_RegisterMobj(1, static_cast<uint16_t>(id)), nullptr);
}

// From 1400 to 1600 units away: one more delta, so the client sees it go;
// acknowledged, nothing while it stays out of range.
TEST_F(Deltas, AnObjectLeavingTheRangeGetsOneLastDelta) {
  MobjBase* mo = &Thing(192 + 1400, 192)->base;
  const int id = mo->thinker.id;
  Settle();
  ASSERT_NE(Sv_RegisterMobj(1, static_cast<uint16_t>(id)), nullptr) << "in range at 1400";
  MoveTo(mo, 192 + 1600, 192);
  Sv_BuildDeltas(1);
  EXPECT_EQ(NewFlags(DT_MOBJ, id), MDF_POS_X);
  Settle();
  mo->angle = A90;
  MoveTo(mo, 192 + 1620, 192);
  for (int i = 0; i < 2; i++) {
    Sv_BuildDeltas(1);
    EXPECT_EQ(NewFlags(DT_MOBJ, id), 0u);
  }
}

struct PlayerCase {
  const char* what;
  std::function<void()> change;
  int player;
  uint32_t flags;
};

TEST_F(Deltas, PlayersSendWhatTheClientCannotPredict) {
  Sv_BuildDeltas(1);
  EXPECT_EQ(NewFlags(DT_PLAYER, 1) & PDF_MOBJ, PDF_MOBJ) << "first frame: which object is the player's";
  EXPECT_EQ(NewFlags(DT_PLAYER, 0) & PDF_MOBJ, PDF_MOBJ);
  Settle();
  EnginePlayer* own = BW_GetPlayerRecord(1);
  EnginePlayer* other = BW_GetPlayerRecord(0);
  const PlayerCase cases[] = {
      {"own look, angles not fixed", [=] { own->lookDir = 10; }, 1, 0},
      {"own look with fixed angles", [=] { own->lookDir = 12, own->flags |= EPF_FIXANGLES; }, 1, PDF_CLPITCH},
      {"own angle", [=] { own->mo->angle = A90; }, 1, 0},
      {"own extra light", [=] { own->extraLight = 16; }, 1, PDF_EXTRALIGHT},
      {"own filter", [=] { own->filter = 0xFF000040; }, 1, PDF_FILTER},
      {"own weapon sprite state", [=] { own->psprites[0].state = &states[2]; }, 1,
       PDF_PSPRITES | PSDF_STATE << PDF_PSPRITE0_SHIFT},
      {"own flash alpha", [=] { own->psprites[1].alpha = 0.5f; }, 1, PDF_PSPRITES | PSDF_ALPHA << PDF_PSPRITE1_SHIFT},
      {"other's look and light", [=] { other->lookDir = -5, other->extraLight = 8; }, 0, 0},
      {"other's weapon sprite", [=] { other->psprites[0].state = &states[3]; }, 0, 0},
  };
  for (const PlayerCase& c : cases) {
    c.change();
    Sv_BuildDeltas(1);
    EXPECT_EQ(NewFlags(DT_PLAYER, c.player), c.flags) << c.what;
    Settle();
  }
  EXPECT_FALSE(own->flags & EPF_FIXANGLES) << "fixed once";
}

TEST_F(Deltas, SectorsByDistanceAndSight) {
  const int own = map_->Room(1, 1);
  const int hidden5 = map_->Room(6, 1), seen6 = map_->Room(7, 1), near2 = map_->Room(3, 1), far9 = map_->Room(10, 1);
  map_->SetRejectBit(own, hidden5);
  map_->SetRejectBit(own, near2);
  Settle();
  for (int s : {own, hidden5, seen6, near2, far9}) map_->SectorRec(s)->lightLevel = 200;
  map_->SectorRec(seen6)->planes[1].target = 64 * FRACUNIT;
  Sv_BuildDeltas(1);
  EXPECT_EQ(NewFlags(DT_SECTOR, own), SDF_LIGHT);
  EXPECT_EQ(NewFlags(DT_SECTOR, near2), SDF_LIGHT) << "within server-sector-min sight does not matter";
  EXPECT_EQ(NewFlags(DT_SECTOR, hidden5), 0u) << "the reject matrix hides it";
  EXPECT_EQ(NewFlags(DT_SECTOR, seen6), SDF_CEIL_TARGET) << "beyond server-sector-full its light stays";
  EXPECT_EQ(NewFlags(DT_SECTOR, far9), 0u) << "beyond server-sector-max";
  EXPECT_EQ(NewCount(), 3);
}

// A flat change is preceded in its set by the flat's name, once per client.
TEST_F(Deltas, AFlatNameTravelsOnce) {
  std::vector<LumpInfo> lumps(4);
  memcpy(lumps[3].name, "FLOOR7_2", 8);
  LumpInfo* savedInfo = lumpinfo;
  int savedCount = numlumps;
  lumpinfo = lumps.data();
  numlumps = 4;
  const int own = map_->Room(1, 1);
  Settle();
  map_->SectorRec(own)->floorPic = 3;
  Sv_BuildDeltas(1);
  const uint8_t id = static_cast<uint8_t>(Sv_CurrentSetId(1));
  EXPECT_EQ(WrittenSets(), (Bytes{DSET_LUMPS | DSET_SECTORS, id, 3, 'F', 'L', 'O', 'O', 'R', '7', '_', '2', 0,
                                  static_cast<uint8_t>(own + 1), SDF_FLOORPIC, 3, 0}));
  Settle();
  EXPECT_TRUE(Sv_RegisterKnowsLump(1, 3));
  map_->SectorRec(own)->ceilingPic = 3;
  Sv_BuildDeltas(1);
  EXPECT_EQ(NewFlags(DT_SECTOR, own), SDF_CEILPIC);
  EXPECT_EQ(NewFlags(DT_LUMP, 3), 0u) << "the client knows the name";
  lumpinfo = savedInfo;
  numlumps = savedCount;
}

TEST_F(Deltas, SidesAndPolyobjectsNearTheClient) {
  const int nearLine = map_->GridLine(2, 1, 2, 2);  // between rooms (1, 1) and (2, 1)
  const int farLine = map_->GridLine(9, 1, 9, 2);   // eight cells away
  ASSERT_GE(nearLine, 0);
  ASSERT_GE(farLine, 0);
  Settle();
  Line* l = map_->LineRec(nearLine);
  P_SideAt(l->sideNum[0])->topTexture = 5;
  P_SideAt(l->sideNum[1])->midTexture = 6;
  P_SideAt(map_->LineRec(farLine)->sideNum[0])->topTexture = 5;
  Polyobj* po = map_->PolyRec(0);
  po->destX = 100 * FRACUNIT;
  po->destAngle = 0xFFFFFFFFu;
  Sv_BuildDeltas(1);
  EXPECT_EQ(NewFlags(DT_SIDE, l->sideNum[0]), SIDF_TOPTEX);
  EXPECT_EQ(NewFlags(DT_SIDE, l->sideNum[1]), SIDF_MIDTEX);
  EXPECT_EQ(NewFlags(DT_SIDE, map_->LineRec(farLine)->sideNum[0]), 0u);
  EXPECT_EQ(NewFlags(DT_POLY, 0), PODF_DEST_X | PODF_DEST_ANGLE);
  EXPECT_EQ(NewCount(), 3);
}

struct PassStep {
  const char* what;
  std::function<void()> change;
  bool gives;        // sector or side deltas in the new set
  bool acknowledge;  // the set then acknowledged
};

// A frame pass building client 2's set, then client 1's built alone: the
// pass first, so that the other build cannot tell it what changed.
void PassFrame() {
  Sv_BeginFramePass();
  Sv_BuildDeltas(2);
  Sv_EndFramePass();
  Sv_BuildDeltas(1);
}

void AcknowledgeEverySet(int player) {
  while (const Delta* d = Sv_FirstPending(player)) Sv_AckDeltaSet(player, d->setId);
}

// Makes a frame after each step's change: the new set a pass gives client 2
// must be the one a build alone gives client 1 (newEntries(player)); then
// both acknowledge when the step says so, and check(step) looks further.
template <typename Steps, typename Frame, typename Acknowledge, typename NewEntries, typename Check>
void RunPassSteps(const Steps& steps, Frame frame, Acknowledge acknowledge, NewEntries newEntries,
                  Check check) {
  frame();
  acknowledge(1);
  acknowledge(2);
  for (const PassStep& step : steps) {
    step.change();
    frame();
    const auto alone = newEntries(1), inPass = newEntries(2);
    EXPECT_EQ(inPass, alone) << step.what;
    EXPECT_EQ(!alone.empty(), step.gives) << step.what;
    if (step.acknowledge) {
      acknowledge(1);
      acknowledge(2);
    }
    check(step);
  }
}

// Inside a pass of frames a build visits only the sectors and sides that
// changed somewhere since the level's start; it must give what a build
// that looks at every one gives. Player 2 stands where player 1 stands: 1's
// frames are built alone, 2's inside passes.
TEST_F(Deltas, AFramePassGivesWhatALookAtEverySectorAndSideGives) {
  TestMobj* twin = AddPlayer(2, 64 + 128, 64 + 128);
  netClients[2].connected = netClients[2].ready = netClients[2].active = 1;
  netClients[2].viewPlayer = 2;
  Sv_ResetDeltaPools();
  Side* nearSide = P_SideAt(map_->LineRec(map_->GridLine(2, 1, 2, 2))->sideNum[0]);
  Side* farSide = P_SideAt(map_->LineRec(map_->GridLine(9, 1, 9, 2))->sideNum[0]);
  Sector* seventh = map_->SectorRec(map_->Room(8, 1));
  using Entry = std::tuple<int, int32_t, uint32_t>;
  auto newSectorsAndSides = [](int player) {
    std::vector<Entry> list;
    for (const Delta* d = Sv_FirstPending(player); d; d = d->next)
      if (d->setId == Sv_CurrentSetId(player) && (d->kind == DT_SECTOR || d->kind == DT_SIDE))
        list.emplace_back(d->kind, Sv_DeltaKey(d), d->flags);
    return list;
  };
  auto frame = PassFrame;
  auto acknowledge = AcknowledgeEverySet;
  auto walk = [&](int column) {
    MoveTo(&guest_->base, column * 128 + 64, 192);
    MoveTo(&twin->base, column * 128 + 64, 192);
  };
  const PassStep steps[] = {
      {"nothing", [] {}, false, true},
      {"a side by the players", [&] { nearSide->topTexture = 5; }, true, false},
      {"the same side again before the acknowledgement", [&] { nearSide->topTexture = 6; }, true, false},
      {"back to the register's texture, two deltas pending", [&] { nearSide->topTexture = 0; }, true, true},
      {"a side eight cells away", [&] { farSide->topTexture = 7; }, false, true},
      {"a light seven cells away, beyond the full range", [&] { seventh->lightLevel = 90; }, false, true},
      {"a ceiling target there", [&] { seventh->planes[1].target = 64 * FRACUNIT; }, true, true},
      {"the players walk over to the far side", [&] { walk(8); }, true, true},
      {"the far side again while they stand by it", [&] { farSide->bottomTexture = 4; }, true, true},
      {"and back home", [&] { walk(1); }, false, true},
      {"the far side in the last column of the cells around them", [&] { walk(5), farSide->midTexture = 9; }, true, true},
  };
  RunPassSteps(steps, frame, acknowledge, newSectorsAndSides, [](const PassStep&) {});
}

// The map objects of a pass of frames are gathered by its first build and
// where a client has an object is read from its slot: a build in a pass
// must give what a build alone gives, and the slot's place must be the
// register image's. Player 2 stands where player 1 stands, as above.
TEST_F(Deltas, AFramePassGivesTheObjectDeltasABuildAloneGives) {
  TestMobj* twin = AddPlayer(2, 64 + 128, 64 + 128);
  netClients[2].connected = netClients[2].ready = netClients[2].active = 1;
  netClients[2].viewPlayer = 2;
  Sv_ResetDeltaPools();
  MobjBase* near = &Thing(300, 192)->base;
  MobjBase* hidden = &Thing(400, 192)->base;
  hidden->ddflags |= DDMF_DONTDRAW;
  MobjBase* local = &Thing(500, 192)->base;
  local->ddflags |= DDMF_LOCAL;
  MobjBase* leaving = &Thing(600, 192)->base;
  MobjBase* glider = &Thing(192 + 1400, 192)->base;
  using Entry = std::tuple<int32_t, uint32_t>;
  // The players' objects aside: each player sees the other one's.
  auto newObjects = [&](int player) {
    std::vector<Entry> list;
    for (const Delta* d = Sv_FirstPending(player); d; d = d->next)
      if (d->setId == Sv_CurrentSetId(player) && d->kind == DT_MOBJ && Sv_DeltaKey(d) != guest_->base.thinker.id &&
          Sv_DeltaKey(d) != twin->base.thinker.id)
        list.emplace_back(Sv_DeltaKey(d), d->flags);
    return list;
  };
  auto frame = PassFrame;
  auto acknowledge = AcknowledgeEverySet;
  auto placesMatch = [](int player) {
    DeltaPool& pool = deltaPools[player];
    std::vector<uint16_t> ids;
    for (auto& [id, entry] : pool.mobjs) ids.push_back(id);
    for (uint16_t id : ids) {
      const MobjSlot* slot = Sv_MobjSlot(pool, id);
      if (!slot || slot->known != &pool.mobjs.at(id)) return false;
      fixed_t x, y;
      Sv_ImagePlace(pool, *slot, &x, &y);
      const MobjBase* image = Sv_RegisterMobj(player, id);
      if (x != image->x || y != image->y) return false;
    }
    return !ids.empty();
  };
  const PassStep steps[] = {
      {"nothing", [] {}, false, true},
      {"a near object turns", [&] { near->angle = A90; }, true, true},
      {"a hidden object moves", [&] { MoveTo(hidden, 420, 192); }, true, true},
      {"a local object moves", [&] { MoveTo(local, 520, 192); }, false, true},
      {"an object goes", [&] { P_DetachMobj(leaving), P_DiscardThinker(&leaving->thinker); }, true, true},
      {"the far object starts back towards the players", [&] { glider->momx = -60 * FRACUNIT; }, true, true},
      {"and leaves the range instead", [&] { MoveTo(glider, 192 + 1600, 192); }, true, true},
      {"its image glides back in while it stays away", [] { Sv_AdvanceRegisters(), Sv_AdvanceRegisters(); }, true,
       true},
      {"the players walk over to the far object as its image glides on",
       [&] { MoveTo(&guest_->base, 64 + 1800, 192), MoveTo(&twin->base, 64 + 1800, 192), Sv_AdvanceRegisters(); }, true,
       true},
      {"the near object moves while they are away", [&] { MoveTo(near, 310, 192); }, false, true},
  };
  RunPassSteps(steps, frame, acknowledge, newObjects, [&](const PassStep& step) {
    EXPECT_TRUE(placesMatch(1)) << step.what;
    EXPECT_TRUE(placesMatch(2)) << step.what;
  });
}

struct FrameCase {
  const char* what;
  std::function<void(MobjBase*)> change;
  Bytes sets;  // after the frame's tic byte; byte 1 (the set id) is filled in
};

// The bytes of the sets for a known change.
TEST_F(Deltas, FrameBytesFollowTheLayout) {
  MobjBase* mo = &Thing(300, 192)->base;
  const uint8_t lo = static_cast<uint8_t>(mo->thinker.id), hi = static_cast<uint8_t>(mo->thinker.id >> 8);
  const uint8_t sec = static_cast<uint8_t>(map_->Room(1, 1) + 1);
  const FrameCase cases[] = {
      {"nothing: the header alone", [](MobjBase*) {}, {0, 0}},
      {"object: x with its fraction, and angle",
       [](MobjBase* m) { MoveTo(m, 300, 192), m->x += FRACUNIT / 2, m->angle = A90; },
       {DSET_MOBJS, 0, lo, hi, 0x41, 0x00, 0x2C, 0x01, 0x80, 0x00, 0x40, 0, 0}},
      {"object: momentum, selector with its top byte, state",
       [](MobjBase* m) { m->momy = -0x18000, m->selector = 0x02000085, m->state = &states[4]; },
       {DSET_MOBJS, 0, lo, hi, 0x10, 0x0E, 0x80, 0xFE, 0x85, 0x01, 0x02, 0x04, 0, 0}},
      {"object: a selector without its top byte", [](MobjBase* m) { m->selector = 0x105; },
       {DSET_MOBJS, 0, lo, hi, 0x00, 0x04, 0x85, 0x02, 0, 0}},
      {"object: engine flags, radius, height, floor clip",
       [](MobjBase* m) { m->ddflags = 0x8, m->radius = 24 << 16, m->height = 60 << 16, m->floorclip = 10 << 14; },
       {DSET_MOBJS, 0, lo, hi, 0x00, 0xF0, 0x08, 0, 0, 0, 24, 60, 10, 0, 0}},
      {"sector: light and a slow floor speed",
       [this](MobjBase*) {
         Sector* s = P_SectorAt(map_->Room(1, 1));
         s->lightLevel = 99;
         s->planes[0].speed = 0x6000;
       },
       {DSET_SECTORS, 0, sec, 0x94, 0x20, 99, 6, 0}},
      {"sector: a fast ceiling speed and a target",
       [this](MobjBase*) {
         Sector* s = P_SectorAt(map_->Room(1, 1));
         s->planes[1].speed = -0x18000;
         s->planes[1].target = 200 << 16;
       },
       {DSET_SECTORS, 0, sec, 0x60, 0xC8, 0x00, 3, 0}},
      {"sector: colour and floor texture movement",
       [this](MobjBase*) {
         Sector* s = P_SectorAt(map_->Room(1, 1));
         s->rgb[0] = 10, s->rgb[2] = 30;
         s->planes[0].texMove[0] = 1.5f;
       },
       {DSET_SECTORS, 0, sec, 0x80, 0x15, 0x80, 0x01, 0x00, 0x00, 10, 30, 0}},
      {"polyobject: destination x, no destination angle, speed",
       [this](MobjBase*) {
         Polyobj* po = map_->PolyRec(0);
         po->destX = (100 << 16) | 0x4000;
         po->destAngle = 0xFFFFFFFFu;
         po->speed = 0x20000;
       },
       {DSET_POLYS, 0, 1, 0x25, 100, 0, 0x40, 0x00, 0x02, 0}},
      {"own player: look with fixed angles",
       [](MobjBase*) {
         BW_GetPlayerRecord(1)->lookDir = 10;
         BW_GetPlayerRecord(1)->flags |= EPF_FIXANGLES;
       },
       {DSET_PLAYERS, 0, 0x21, 0x00, 0xA2, 0x0B, 0xFF}},
      {"own player: weapon sprite state, light and offsets",
       [](MobjBase*) {
         EnginePlayerSprite& s = BW_GetPlayerRecord(1)->psprites[0];
         s.state = &states[3];
         s.light = 0.5f;
         s.x = -300;
         s.y = 9;
       },
       {DSET_PLAYERS, 0, 0x41, 0x00, 0x29, 0x04, 127, 0x80, 4, 0x00, 0xFF}},
  };
  Settle();
  for (const FrameCase& c : cases) {
    c.change(mo);
    Sv_BuildDeltas(1);
    Bytes want = c.sets;
    want[1] = static_cast<uint8_t>(Sv_CurrentSetId(1));
    EXPECT_EQ(WrittenSets(), want) << c.what;
    Settle();
  }
}

// A set the client does not acknowledge goes again after server-frame-resend
// tics, once each time; acknowledged, it is gone for good, and an older set
// loses what a newer acknowledged one carried.
TEST_F(Deltas, UnacknowledgedSetsAreResent) {
  MobjBase* mo = &Thing(300, 192)->base;
  Settle();
  auto frame = [] {
    Sv_BuildDeltas(1);
    return WrittenSets();
  };
  mo->angle = A90;
  const Bytes first = frame();  // set A, at tic 100
  const uint8_t a = first[1];
  ASSERT_EQ(first[0], DSET_MOBJS);
  bw_values.gameTic = 100 + deltaResendTics;
  Bytes later = frame();
  EXPECT_EQ(later, (Bytes{0, static_cast<uint8_t>(a + 1)})) << "not yet due";
  bw_values.gameTic++;
  later = frame();
  ASSERT_GE(later.size(), first.size() + 2);
  EXPECT_EQ(Bytes(later.begin(), later.begin() + static_cast<long>(first.size())), first) << "set A again";
  bw_values.gameTic++;
  EXPECT_EQ(frame().size(), 2u) << "resent once, not every frame";

  mo->angle = A180;
  frame();  // set B with the angle again
  const uint8_t b = static_cast<uint8_t>(Sv_CurrentSetId(1));
  Sv_AckDeltaSet(1, b);
  EXPECT_EQ(Sv_PendingCount(1), 0) << "B took A's only flag";
  EXPECT_EQ(Sv_RegisterMobj(1, mo->thinker.id)->angle, A180);
  Sv_AckDeltaSet(1, a);  // late and unknown now: nothing changes
  EXPECT_EQ(Sv_RegisterMobj(1, mo->thinker.id)->angle, A180);
  bw_values.gameTic += 2 * deltaResendTics;
  EXPECT_EQ(frame().size(), 2u);
}

// A new map: every pool starts again from the level-start images.
TEST_F(Deltas, ANewMapResetsThePools) {
  Thing(300, 192);
  map_->SectorRec(0)->lightLevel = 10;
  Sv_BuildDeltas(1);
  Sv_BuildDeltas(1);
  ASSERT_GT(Sv_PendingCount(1), 0);
  Sv_ResetDeltaPools();
  EXPECT_EQ(Sv_PendingCount(1), 0);
  EXPECT_EQ(Sv_CurrentSetId(1), 0);
  EXPECT_EQ(Sv_RegisterSector(1, 0)->lightLevel, 10) << "the image of the map as it is now";
  EXPECT_EQ(Sv_RegisterMobj(1, guest_->base.thinker.id), nullptr);
  Sv_BuildDeltas(1);
  EXPECT_EQ(NewFlags(DT_SECTOR, 0), 0u);
  EXPECT_NE(NewFlags(DT_MOBJ, guest_->base.thinker.id), 0u) << "objects are learnt anew";
}

// The register plays what the client plays between frames: states run out
// and objects without a player glide by their momentum.
TEST_F(Deltas, RegistersAnimateAsTheClientDoes) {
  for (int i = 0; i < 3; i++) Sv_AdvanceRegisters();  // before the object is known: nothing runs over it
  MobjBase* mo = &Thing(300, 192)->base;
  mo->momx = FRACUNIT;
  Settle();
  for (int i = 0; i < 4; i++) Sv_AdvanceRegisters();
  const MobjBase* image = Sv_RegisterMobj(1, mo->thinker.id);
  EXPECT_EQ(image->x, U(304));
  EXPECT_EQ(image->state, &states[2]) << "four tics: the next state";
  MoveTo(mo, 304, 192);
  mo->state = &states[2];
  Sv_BuildDeltas(1);
  EXPECT_EQ(NewFlags(DT_MOBJ, mo->thinker.id), 0u) << "the client got there on its own";
  // Acknowledged two tics after it was built: the delta lands on the image
  // the register has by then.
  MoveTo(mo, 310, 192);
  mo->angle = A90;
  Sv_BuildDeltas(1);
  Sv_AdvanceRegisters();
  Sv_AdvanceRegisters();
  while (const Delta* d = Sv_FirstPending(1)) Sv_AckDeltaSet(1, d->setId);
  image = Sv_RegisterMobj(1, mo->thinker.id);
  EXPECT_EQ(image->x, U(310)) << "where the delta put it, not moved on by the tics before";
  EXPECT_EQ(image->angle, A90);
  Sv_AdvanceRegisters();
  EXPECT_EQ(Sv_RegisterMobj(1, mo->thinker.id)->x, U(311));
}

}  // namespace
