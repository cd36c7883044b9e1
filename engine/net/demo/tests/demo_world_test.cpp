// The world round trip of a demo: a scripted run of the server's world,
// recorded for the server's own player, played back with the engine in the
// client role, rebuilds the same world in the client world copy.
//
// What is compared (and summed into the checksum) is every map object at
// the last frame: its id, x, y and z to the 1/256 unit that frames carry,
// its angle to the 1/65536 turn and its state. The console player's own
// object follows the camera records during playback instead of the frames:
// of it the x and y (the run ends standing still, so the camera has
// arrived there, but for what its steps of a third leave over: under
// 3/65536 of a unit) and the view angle are compared.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "engine/core/main/bw_loop.h"
#include "engine/net/client/cl_main.h"
#include "engine/net/clworld/cl_world.h"
#include "engine/net/core/net_send.h"
#include "engine/net/demo/demo.h"
#include "engine/net/server/sv_frame.h"
#include "engine/net/server/sv_main.h"
#include "engine/world/thinkers/p_think.h"
#include "net_world.h"

namespace {

struct ObjectState {
  int id;
  int32_t x, y, z;  // >> 8
  int angle;        // >> 16
  int state;        // index, -1 none
  bool operator==(const ObjectState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ObjectState& s) {
  return os << "{id " << s.id << " at " << s.x << "," << s.y << "," << s.z << " angle " << s.angle << " state "
            << s.state << "}";
}

ObjectState StateOf(const MobjBase& mo, int id) {
  return {id, mo.x >> 8, mo.y >> 8, mo.z >> 8, static_cast<int>(mo.angle >> 16),
          mo.state ? static_cast<int>(mo.state - states) : -1};
}

// FNV-1a over every field of every object in id order.
uint32_t Checksum(const std::vector<ObjectState>& world) {
  uint32_t h = 2166136261u;
  for (const ObjectState& s : world)
    for (int32_t v : {s.id, s.x, s.y, s.z, s.angle, s.state})
      for (int i = 0; i < 4; i++) h = (h ^ ((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF)) * 16777619u;
  return h;
}

class DemoWorld : public NetWorld {
 protected:
  void SetUp() override {
    NetWorld::SetUp();
    Demo_MakeDirectory();
  }
  void TearDown() override {
    Demo_EndPlayback();
    Demo_EndRecording(0);
    NetWorld::TearDown();
  }
  static void Tics(int n) {
    bw_tics.demoTic += n;
    bw_values.gameTic += n;
  }
  // The server's map objects but the console player's, in id order.
  std::vector<ObjectState> ServerWorld() const {
    std::vector<ObjectState> out;
    struct Walk {
      std::vector<ObjectState>* out;
      const MobjBase* skip;
    } walk{&out, &host_->base};
    P_IterateThinkers(1, [](Thinker* th, void* data) {
      auto* w = static_cast<Walk*>(data);
      auto* mo = reinterpret_cast<MobjBase*>(th);
      if (mo != w->skip) w->out->push_back(StateOf(*mo, th->id));
      return 1;
    }, &walk);
    std::sort(out.begin(), out.end(), [](const ObjectState& a, const ObjectState& b) { return a.id < b.id; });
    return out;
  }
  // The client's copies of the objects the server had.
  static std::vector<ObjectState> ClientWorld(const std::vector<ObjectState>& server) {
    std::vector<ObjectState> out;
    for (const ObjectState& s : server)
      if (const ClientMobj* c = Cl_FindMobj(s.id)) out.push_back(StateOf(c->mo, s.id));
    return out;
  }
};

TEST_F(DemoWorld, PlaybackRebuildsTheRecordedWorld) {
  // Single play: the server's own player records while things move, turn,
  // rise, change state, one goes and one comes.
  bw_values.netGame = 0;
  BW_GetPlayerRecord(1)->inGame = 0;
  netClients[1].connected = netClients[1].ready = netClients[1].active = 0;
  netClients[0].active = 1;
  bw_values.gameReady = 1;
  // The server's things do not think here: their states hold (tics -1),
  // as the client's copies then do too.
  states_[3].tics = states_[4].tics = -1;
  std::vector<TestMobj*> things = {Thing(300, 200), Thing(700, 100), Thing(1000, 300), Thing(1500, 200)};
  for (TestMobj* t : things) t->base.state = &states_[4];
  EnginePlayer* host = BW_GetPlayerRecord(0);
  host->viewZ = 41 * FRACUNIT;
  int gone = things[2]->base.thinker.id;
  ASSERT_EQ(Demo_BeginRecording("world", 0), 1);
  for (int t = 0; t < 90; t++) {
    Sv_TicUpdate();
    Demo_TicUpdate();
    if (t < 60) {
      MoveTo(&things[0]->base, 300 + 3 * t, 200);
      things[0]->base.angle += 0x01000000;
      MoveTo(&host_->base, 64 + 2 * t, 192);
      host_->base.angle = static_cast<angle_t>(t) << 25;
      host->clAngle = host_->base.angle;
    }
    if (t == 20) things[1]->base.state = &states_[3];
    if (t == 30) {
      P_DetachMobj(&things[2]->base);
      P_DiscardThinker(&things[2]->base.thinker);
    }
    if (t == 40) {
      things.push_back(Thing(1200, 100));
      things.back()->base.state = &states_[4];
    }
    if (t > 40 && t < 60) things.back()->base.z += FRACUNIT;
    Tics(1);
    Sv_SendFrames();
  }
  const std::vector<ObjectState> recorded = ServerWorld();
  const int hostX = host_->base.x, hostY = host_->base.y;
  const angle_t hostAngle = host->clAngle;
  Demo_EndRecording(0);
  ASSERT_EQ(recorded.size(), 5u) << "four things and the guest's object";

  // Played back in the client role; the game module says it is ready once
  // the handshake is in, as it does when the game state has come.
  gx.NetPlayerEvent = [](int, int event, void*) {
    if (event == 0) bw_values.gotFrameGameState = 1;
    return 1;
  };
  bw_values.gameTic = 0;
  ASSERT_EQ(Demo_BeginPlayback("world"), 1);
  std::vector<ObjectState> lastFrame;
  int frames = 0, lastFrameTic = -1;
  for (int t = 0; t < 120 && bw_values.playback; t++) {
    Cl_TicUpdate();
    Demo_TicUpdate();
    while (bw_values.isClient && Net_ReceiveBuffer()) {
      bool frame = netBuffer.type == psv_frame;
      Cl_HandleMessage();
      if (!frame) continue;
      frames++;
      lastFrameTic = t;
      lastFrame = ClientWorld(recorded);
    }
    if (t == 88) {  // the last tic recorded: the camera has arrived, but for
                    // what its steps of a third leave over (under 3/65536)
      EXPECT_NEAR(host_->base.x, hostX, 2);
      EXPECT_NEAR(host_->base.y, hostY, 2);
      EXPECT_NEAR(static_cast<int32_t>(host->clAngle - hostAngle), 0, 2);
      EXPECT_EQ(Cl_FindMobj(gone), nullptr) << "the removed thing is gone";
    }
    Tics(1);
  }
  EXPECT_FALSE(bw_values.playback) << "the demo ended";
  EXPECT_GE(frames, 40) << "a frame every second tic";
  EXPECT_GE(lastFrameTic, 86);
  EXPECT_EQ(lastFrame, recorded);
  EXPECT_EQ(Checksum(lastFrame), Checksum(recorded));
}

}  // namespace
