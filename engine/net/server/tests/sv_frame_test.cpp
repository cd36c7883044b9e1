// The server's world traffic on a small world: the position reports of a
// client, the frame schedule, and frames, acknowledgements and sounds with
// a client process that speaks the packets by hand.
#include <cstring>
#include <functional>

#include "engine/net/core/net_send.h"
#include "engine/net/msgbuf/net_msg.h"
#include "engine/net/server/sv_frame.h"
#include "engine/net/server/sv_main.h"
#include "net_world.h"
#include "engine/net/deltas/tests/delta_walk_support.h"
#include "raw_client_support.h"

namespace {

constexpr int SEND_ALL_PLAYERS_FOR_TEST = 0x10;

class ServerWorld : public NetWorld {
 protected:
  static std::vector<uint8_t> Coords(int x, int y, int z) {
    std::vector<uint8_t> b;
    for (int v : {x, y, z}) PutShort(b, static_cast<uint16_t>(v));
    return b;
  }
  MobjBase* Guest() { return &guest_->base; }
};

struct ReportCase {
  const char* what;
  std::function<void()> before;
  int x, y;
  bool moved;
  bool corrected;
};

// A report moves the server's object only where the object itself could
// have gone: near enough, not through a wall, not faster than it moves.
TEST_F(ServerWorld, PositionReportsWithinReachOnly) {
  const int wall = map_->GridLine(2, 1, 2, 2);  // between rooms (1, 1) and (2, 1), x = 256
  const ReportCase cases[] = {
      {"a step aside", nullptr, 200, 180, true, false},
      {"into the next room", nullptr, 270, 192, true, false},
      {"past server-dif-max", nullptr, 192 + 100, 192, false, true},
      {"through a blocking line", [=, this] { map_->LineRec(wall)->flags |= ML_BLOCKING; }, 270, 192, false, false},
      {"out of the map", [this] { MoveTo(Guest(), 40, 192); }, -20, 192, false, false},
      {"faster than it moves since the last report",
       [] {
         Give(pkt_coords, Coords(200, 192, 0));
         bw_values.gameTic += 1;
       },
       200 + 40, 192, false, false},
      {"dead", [] { BW_GetPlayerRecord(1)->flags |= EPF_DEAD; }, 200, 180, false, false},
      {"from a client that is not ready", [] { netClients[1].ready = 0; }, 200, 180, false, false},
  };
  for (const ReportCase& c : cases) {
    MoveTo(Guest(), 192, 192);
    map_->LineRec(wall)->flags &= ~ML_BLOCKING;
    BW_GetPlayerRecord(1)->flags &= ~(EPF_DEAD | EPF_FIXPOS);
    netClients[1].ready = 1;
    Sv_ForgetReportedPosition(1);
    if (c.before) c.before();
    const fixed_t x0 = Guest()->x, y0 = Guest()->y;
    Give(pkt_coords, Coords(c.x, c.y, 0));
    const bool moved = Guest()->x != x0 || Guest()->y != y0;
    EXPECT_EQ(moved, c.moved) << c.what;
    if (c.moved) {
      EXPECT_EQ(Guest()->x, U(c.x)) << c.what;
      EXPECT_EQ(Guest()->subsector, R_SubsectorAtPoint(U(c.x), U(c.y))) << c.what << ": linked where it is";
    }
    EXPECT_EQ((BW_GetPlayerRecord(1)->flags & EPF_FIXPOS) != 0, c.corrected) << c.what;
  }
  // While a correction is owed, reports are not taken.
  MoveTo(Guest(), 192, 192);
  netClients[1].ready = 1;
  BW_GetPlayerRecord(1)->flags |= EPF_FIXPOS;
  Give(pkt_coords, Coords(200, 180, 0));
  EXPECT_EQ(Guest()->x, U(192));
}

TEST_F(ServerWorld, DamagedWorldPacketsAreDropped) {
  Forget();
  Give(pkt_coords, {1, 0, 2});
  EXPECT_TRUE(Saw("was dropped")) << Printed();
  EXPECT_EQ(Guest()->x, U(192));
  Sv_BuildDeltas(1);
  const int pending = Sv_PendingCount(1);
  Give(pcl_acks, {});  // no ids: nothing
  Give(pcl_acks, {200, 201});  // ids of no pending set
  EXPECT_EQ(Sv_PendingCount(1), pending);
  netClients[1].ready = 0;
  Give(pcl_acks, {static_cast<uint8_t>(Sv_CurrentSetId(1))});
  EXPECT_EQ(Sv_PendingCount(1), pending) << "not from a client that is not ready";
}

// Two clients, the server's own player in the game (three players), an
// interval of 2: frames every third tic, the second client one tic ahead.
TEST_F(ServerWorld, FramesAreSpreadOverTheInterval) {
  AddPlayer(2, 300, 192);
  netClients[2].connected = netClients[2].ready = netClients[2].active = 1;
  BW_GetPlayerRecord(0)->flags |= EPF_LOCAL;
  for (int i = 0; i < MAXPLAYERS; i++) netClients[i].lastFrameTic = -1;
  ASSERT_EQ(Run("server-frame-interval 2"), 1);
  bw_values.gameReady = 1;
  std::vector<int> first, second;
  for (int tic = 0; tic < 9; tic++) {
    bw_values.gameTic = tic;
    int before1 = netClients[1].lastFrameTic, before2 = netClients[2].lastFrameTic;
    Sv_SendFrames();
    if (netClients[1].lastFrameTic != before1) first.push_back(tic);
    if (netClients[2].lastFrameTic != before2) second.push_back(tic);
  }
  EXPECT_EQ(first, (std::vector<int>{2, 5, 8}));
  EXPECT_EQ(second, (std::vector<int>{1, 4, 7}));
  EXPECT_EQ(netClients[0].lastFrameTic, -1) << "a local player without a demo gets no frames";
}

// Over the network: a client gets its frame, acknowledges the set and hears
// only the sounds within its range.
TEST_F(ServerWorld, AClientGetsFramesAndSoundsAndAcknowledges) {
  DefCount savedSounds = countSounds;
  countSounds.num = 10;
  TestMobj* near = Thing(400, 192);
  TestMobj far{};
  far.base.x = U(192 + 3000);
  far.base.y = U(192);
  int port = FreePort();
  std::vector<uint8_t> hello;
  PutLong(hello, 0x5151);
  RawClient client(port, "raw",
                   {Send(pcl_hello, hello), Await(psv_handshake), Send(pcl_ack_shake, {}), Send(pcl_ready, {}),
                    Await(psv_sync), Await(psv_frame), Send(pcl_acks, {1}, false), Await(psv_sound)},
                   500);
  InitTcp(port);
  bw_values.netGame = 0;  // the server starts the net game
  ASSERT_EQ(Run("net-name Host; net server start"), 1) << Printed();
  bw_values.gameReady = 1;
  bool sounded = false;
  ASSERT_TRUE(Serve(15000, [&] {
    if (netClients[1].ready) {
      bw_values.gameTic++;
      Sv_SendFrames();
    }
    if (!sounded && Sv_RegisterMobj(1, Guest()->thinker.id)) {  // the set is acknowledged
      Sv_SoundAtVolume(5, &far.base, 64, SEND_ALL_PLAYERS_FOR_TEST);
      Sv_SoundAtVolume(6, &near->base, 64, 1);
      Sv_SoundFullVolume(7, nullptr, 1 | static_cast<int>(0x80000000u));  // everybody but player 1
      sounded = true;
    }
    return client.Poll() != -1;
  })) << Printed();
  ASSERT_EQ(client.Poll(), 0) << Printed();
  countSounds = savedSounds;

  auto frames = client.OfType(psv_frame);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames[0][2], DSET_MOBJS | DSET_PLAYERS) << "the map as loaded is known";
  EXPECT_EQ(frames[0][3], 1) << "the first set";
  uint8_t ids[DELTA_MAX_ACKS];
  EXPECT_EQ(WalkDeltaSets(&frames[0][2], static_cast<int>(frames[0].size()) - 2, ids, DELTA_MAX_ACKS), 1);
  auto sounds = client.OfType(psv_sound);
  ASSERT_EQ(sounds.size(), 1u) << "the far sound and the one for the others stay away";
  EXPECT_EQ(sounds[0], (std::vector<uint8_t>{psv_sound, 0x9, 6, 64, 0x90, 0x01, 0xC0, 0x00, 0x00, 0x00}));
}

// A client in the game sets up the level of a new game state and says it is
// ready again: frames of the new level may have reached its old copy and
// been acknowledged, so its register starts again and its own position is
// sent with the next frame.
TEST_F(ServerWorld, AClientReadyAgainOnANewLevelIsSentTheWorldAgain) {
  netClients[1].ready = 1;
  netClients[1].handshakePending = 0;
  BW_GetPlayerRecord(1)->flags &= ~(EPF_FIXPOS | EPF_FIXANGLES);
  Sv_BuildDeltas(1);
  Sv_AckDeltaSet(1, Sv_CurrentSetId(1));
  ASSERT_TRUE(Sv_RegisterMobj(1, Guest()->thinker.id));
  Give(pcl_ready, {});
  EXPECT_FALSE(Sv_RegisterMobj(1, Guest()->thinker.id)) << "the register forgot what the old copy had";
  EXPECT_NE(BW_GetPlayerRecord(1)->flags & EPF_FIXPOS, 0u);
  EXPECT_NE(BW_GetPlayerRecord(1)->flags & EPF_FIXANGLES, 0u);
  EXPECT_EQ(netClients[1].ready, 1);
}

}  // namespace
