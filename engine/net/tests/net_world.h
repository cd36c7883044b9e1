// A small world for the server's world traffic: the console and network
// tables of NetFixture, a zone, and a grid of 16 x 3 rooms of 128 units
// (one sector and one blockmap cell each) with the server's own player 0
// and a client player 1 standing in it.
#pragma once

#include <memory>

#include "engine/core/base/z_zone.h"
#include "engine/core/defs/def_main.h"
#include "engine/net/deltas/sv_delta.h"
#include "engine/world/map/p_mapdata.h"
#include "kv/defs.h"
#include "net_fixture.h"
#include "world_map.h"

class NetWorld : public NetFixture {
 protected:
  static constexpr int COLUMNS = 16, ROWS = 3;

  void SetUp() override {
    NetFixture::SetUp();
    Z_InitWithSize(32 << 20);
    WorldResetForTest();  // the game's record sizes and map-object thinker
    gx.ticcmdSize = 4;
    gx.G_BuildTiccmd = [](TicCmd*) {};
    GridLayout g;
    g.columns = COLUMNS;
    g.rows = ROWS;
    map_ = std::make_unique<WorldMap>(g);
    // A polyobject: a small square in room (2, 1).
    int first = map_->AddLoop({{300, 180}, {330, 180}, {330, 210}, {300, 210}}, map_->Room(2, 1));
    map_->AddPolyobj({first, 4, 1, 315, 195, {}});
    map_->Publish();
    for (int r = 0; r < ROWS; r++)
      for (int c = 0; c < COLUMNS; c++) {
        int32_t* box = map_->SectorRec(map_->Room(c, r))->blockBox;
        box[BOXTOP] = box[BOXBOTTOM] = r;
        box[BOXLEFT] = box[BOXRIGHT] = c;
      }
    // A few states: 1 -> 2 -> 3 -> 1 in a loop, 4 on its own.
    savedStates_ = states;
    savedCount_ = countStates;
    for (int i = 0; i < 5; i++) states_[i] = State{};
    states_[1].nextState = 2;
    states_[2].nextState = 3;
    states_[3].nextState = 1;
    states_[4].nextState = -1;
    for (int i = 1; i < 5; i++) states_[i].tics = 4;
    states = states_;
    countStates.num = 5;

    bw_values.netGame = 1;
    bw_values.isServer = 1;
    bw_values.gameTic = 100;
    host_ = AddPlayer(0, 64, 64 + 128);
    guest_ = AddPlayer(1, 64 + 128, 64 + 128);
    netClients[1].connected = netClients[1].ready = netClients[1].active = 1;
    netClients[1].viewPlayer = 1;
    Sv_ResetDeltaPools();
  }
  void TearDown() override {
    Sv_ResetDeltaPools();
    for (int i = 0; i < MAXPLAYERS; i++) BW_GetPlayerRecord(i)->mo = nullptr;
    states = savedStates_;
    countStates = savedCount_;
    map_.reset();
    WorldClearForTest();
    Z_Shutdown();
    NetFixture::TearDown();
  }

  TestMobj* AddPlayer(int player, int x, int y) {
    TestMobj* mo = SpawnTestMobj(x, y);
    EnginePlayer* p = BW_GetPlayerRecord(player);
    p->mo = &mo->base;
    p->inGame = 1;
    mo->base.dplayer = p;
    mo->base.state = &states_[4];
    return mo;
  }
  TestMobj* Thing(int x, int y) {
    TestMobj* mo = SpawnTestMobj(x, y);
    mo->base.state = &states_[1];
    return mo;
  }
  // Moves an object to (x, y) in map units, relinked.
  static void MoveTo(MobjBase* mo, int x, int y) {
    P_DetachMobj(mo);
    mo->x = U(x);
    mo->y = U(y);
    P_AttachMobj(mo, DDLINK_SECTOR | DDLINK_BLOCKMAP);
  }

  // One frame's deltas for player 1, every pending set then acknowledged:
  // the register knows the world as it is.
  void Settle(int player = 1) {
    Sv_BuildDeltas(player);
    while (const Delta* d = Sv_FirstPending(player)) Sv_AckDeltaSet(player, d->setId);
  }
  // The flags of the delta of the thing in the newest set, 0 when none.
  static uint32_t NewFlags(int kind, int32_t key, int player = 1) {
    for (const Delta* d = Sv_FirstPending(player); d; d = d->next)
      if (d->setId == Sv_CurrentSetId(player) && d->kind == kind && Sv_DeltaKey(d) == key) return d->flags;
    return 0;
  }
  static int NewCount(int player = 1) {
    int n = 0;
    for (const Delta* d = Sv_FirstPending(player); d; d = d->next) n += d->setId == Sv_CurrentSetId(player);
    return n;
  }
  // The frame's delta sets as the writer puts them into the buffer.
  static std::vector<uint8_t> WrittenSets(int player = 1) {
    Net_BeginMessage(psv_frame);
    Sv_WriteDeltaSets(player);
    return std::vector<uint8_t>(netBuffer.data, netBuffer.data + Net_MessageOffset());
  }

  std::unique_ptr<WorldMap> map_;
  State states_[5];
  State* savedStates_ = nullptr;
  DefCount savedCount_{};
  TestMobj* host_ = nullptr;
  TestMobj* guest_ = nullptr;
};
