// Demos: what a recording holds, that playback gives every message back at
// its tic, the gliding camera, damaged demos, and the demo commands.
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/main/bw_loop.h"
#include "engine/core/base/z_zone.h"
#include "engine/net/client/cl_main.h"
#include "engine/net/core/net_send.h"
#include "engine/net/demo/demo.h"
#include "engine/net/demo/demo_file.h"
#include "engine/net/msgbuf/net_packets.h"
#include "engine/render/main/gl_main.h"
#include "kv_program.h"
#include "net_fixture.h"
#include "world_map.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Rec {
  int tic;
  Bytes message;  // type byte and data
  bool operator==(const Rec&) const = default;
};

int Type(const Rec& r) { return r.message.empty() ? -1 : r.message[0]; }

Bytes Handshake(int console, int32_t gameTic = 100) {
  int mask = 1 | 1 << console;
  return {psv_handshake, 6, 0, static_cast<uint8_t>(mask), static_cast<uint8_t>(mask >> 8), static_cast<uint8_t>(console), 0, 0, 0,
          static_cast<uint8_t>(gameTic), static_cast<uint8_t>(gameTic >> 8), 0, 0};
}

Bytes Camera(int type, int flags, int x, int y, int z, int16_t angle, int16_t look = 0) {
  Bytes b = {static_cast<uint8_t>(type), static_cast<uint8_t>(flags)};
  for (int v : {x, y, z}) b.insert(b.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), 0});
  b.insert(b.end(), {static_cast<uint8_t>(angle), static_cast<uint8_t>(angle >> 8), static_cast<uint8_t>(look),
                     static_cast<uint8_t>(look >> 8)});
  return b;
}

// A record as the file holds it.
Bytes Record(int tic, const Bytes& message, int size = -1) {
  if (size < 0) size = static_cast<int>(message.size());
  Bytes b = {static_cast<uint8_t>(tic), static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)};
  b.insert(b.end(), message.begin(), message.end());
  return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

void WritePacked(const std::string& path, const Bytes& contents) {
  LZFile* f = LZ_Open(path.c_str(), "wp");
  ASSERT_NE(f, nullptr) << path;
  if (!contents.empty()) {
    ASSERT_EQ(LZ_Write(contents.data(), contents.size(), f), contents.size());
  }
  ASSERT_EQ(LZ_Close(f), 0);
}

std::vector<Rec> ReadDemo(const std::string& path) {
  std::vector<Rec> out;
  LZFile* f = LZ_Open(path.c_str(), "rp");
  if (!f) return out;
  static DemoRecord r;
  while (Demo_ReadRecord(f, &r) == DEMO_RECORD_OK) out.push_back({r.tic, Bytes(r.message, r.message + r.size)});
  LZ_Close(f);
  return out;
}

int demoEnds = 0;         // the game's world event 3
int demoEndParameter = -1;

class Demos : public NetFixture {
 protected:
  void SetUp() override {
    NetFixture::SetUp();
    Z_InitWithSize(16 << 20);
    WorldResetForTest();
    gx.ticcmdSize = 4;
    gx.G_BuildTiccmd = [](TicCmd*) {};
    gx.NetWorldEvent = [](int event, int parameter, void*) {
      if (event == 3) demoEnds++, demoEndParameter = parameter;
      return 1;
    };
    demoEnds = 0;
    demoEndParameter = -1;
    GridLayout layout;
    layout.columns = 2;
    layout.roomWidth = layout.roomHeight = 256;
    layout.heights = {{0, 128}, {32, 160}};
    map_ = std::make_unique<WorldMap>(layout);
    map_->Publish();
    Demo_MakeDirectory();
    bw_tics.demoTic = 500;
    cameraFov = 90;
  }
  void TearDown() override {
    Demo_EndPlayback();
    for (int i = 0; i < MAXPLAYERS; i++) {
      Demo_EndRecording(i);
      BW_GetPlayerRecord(i)->mo = nullptr;
    }
    WorldClearForTest();
    map_.reset();
    Z_Shutdown();
    BW_ResetTics();
    NetFixture::TearDown();
  }

  // A map object for a player, in map units.
  MobjBase* GiveObject(int player, int x, int y, int z = 0) {
    MobjBase* mo = &SpawnTestMobj(x, y, z)->base;
    EnginePlayer* p = BW_GetPlayerRecord(player);
    p->mo = mo;
    mo->dplayer = p;
    p->inGame = 1;
    return mo;
  }
  static void Tics(int n) {
    bw_tics.demoTic += n;
    bw_values.gameTic += n;
  }
  // One tic of playback as the tic runner runs it.
  static void PlayTic() {
    Demo_TicUpdate();
    Cl_ReadMessages();
    Tics(1);
  }
  // The messages the receive step gives, tic by tic, with the tic they
  // arrived at counted from the start of playback; at most `tics` tics.
  static std::vector<Rec> Receive(int tics) {
    std::vector<Rec> got;
    int start = bw_tics.demoTic;
    for (int t = 0; t < tics && bw_values.playback; t++, Tics(1))
      while (Net_ReceiveBuffer())
        got.push_back({bw_tics.demoTic - start, Join({{netBuffer.type}, Bytes(netBuffer.data, netBuffer.data + netBuffer.length)})});
    return got;
  }
  // Printed text with the console's line wrapping undone.
  bool Said(const std::string& part) const {
    std::string all = Printed();
    std::erase(all, '\n');
    return all.find(part) != std::string::npos;
  }
  std::string DemoPath(const std::string& name) const { return dir_.file("demo/" + name); }
  void ExpectSinglePlay() const {
    EXPECT_EQ(bw_values.playback, 0);
    EXPECT_EQ(bw_values.isServer, 1);
    EXPECT_EQ(bw_values.isClient, 0);
    EXPECT_EQ(bw_values.consolePlayer, 0);
    EXPECT_TRUE(BW_GetPlayerRecord(0)->inGame);
    EXPECT_FLOAT_EQ(cameraFov, 90);
  }

  std::unique_ptr<WorldMap> map_;
};

void SendTo(uint32_t destination, int type, const Bytes& data = {1, 2, 3}) {
  Net_SendPacketTo(static_cast<int>(destination), type, data.data(), static_cast<int>(data.size()));
}

// The recording of the server's own player: the handshake first, then what
// is sent to that player or to everybody, timed from the first record, with
// paused time left out and sounds and HUD messages skipped while paused.
TEST_F(Demos, ServerRecordingHoldsWhatThePlayerIsSentWithPausedTimeLeftOut) {
  GiveObject(0, 64, 64);
  ASSERT_EQ(Demo_BeginRecording("server", 0), 1);
  Tics(2);
  SendTo(0, 70, {9, 8, 7});
  Tics(2);
  SendTo(NSP_BROADCAST, psv_sound);
  SendTo(3, 70);  // another player's
  Tics(2);
  Demo_PauseRecording(0);
  Tics(2);
  SendTo(0, psv_sound);
  SendTo(0, 67);
  SendTo(0, 70);
  Tics(12);
  Demo_ResumeRecording(0);
  Tics(1);
  SendTo(0, 71);
  Demo_EndRecording(0);

  std::vector<Rec> recs = ReadDemo(DemoPath("server"));
  std::vector<std::pair<int, int>> ticAndType;
  for (const Rec& r : recs) ticAndType.push_back({r.tic, Type(r)});
  EXPECT_EQ(ticAndType, (std::vector<std::pair<int, int>>{{0, psv_handshake},
                                                          {0, pkt_player_info},
                                                          {2, 70},
                                                          {4, psv_sound},
                                                          {6, 70},
                                                          {6, pkt_democam_resume},
                                                          {7, psv_sound}}));
  ASSERT_GE(recs.size(), 3u);
  EXPECT_EQ(recs[2].message, (Bytes{70, 9, 8, 7}));
  EXPECT_EQ(recs[0].message[5], 0) << "the handshake names the recorded player";
}

// A client records what it receives, but nothing before the server's
// handshake (which its hello asks for).
TEST_F(Demos, ClientRecordingBeginsWithTheHandshake) {
  bw_values.isServer = 0;
  bw_values.isClient = 1;
  bw_values.consolePlayer = 3;
  BW_GetPlayerRecord(3)->inGame = 1;
  ASSERT_EQ(Demo_BeginRecording("client", 3), 1);
  for (const Bytes& m : {Bytes{psv_frame, 1}, Bytes{psv_console_text, 0, 0, 0, 0, 0}, Handshake(3), Bytes{psv_frame, 2}}) {
    ASSERT_TRUE(Net_SetReceived(&netBuffer, m.data(), static_cast<int>(m.size())));
    Demo_WriteMessage(3);  // as the receive step does
    Tics(1);
  }
  Net_StopGame();  // a client's recording ends with the game
  EXPECT_FALSE(Demo_IsRecording(3));
  EXPECT_EQ(ReadDemo(DemoPath("client")), (std::vector<Rec>{{0, Handshake(3)}, {1, {psv_frame, 2}}}));
}

// Every third tic a camera record: where the player is, its view height,
// angles and the field of view, which only travels when it changed.
TEST_F(Demos, CameraRecordsEveryThirdTicCarryTheView) {
  MobjBase* mo = GiveObject(0, 64, 32);
  mo->x += FRACUNIT / 2;
  EnginePlayer* p = BW_GetPlayerRecord(0);
  p->viewZ = 41 * FRACUNIT;
  p->clAngle = 0x40000000;
  p->clLookDir = 10;
  ASSERT_EQ(Demo_BeginRecording("camera", 0), 1);
  for (int i = 0; i < 6; i++) {
    if (i == 4) p->flags |= EPF_CAMERA;
    Tics(1);
    Demo_TicUpdate();
  }
  Demo_EndRecording(0);
  std::vector<Rec> cams;
  for (const Rec& r : ReadDemo(DemoPath("camera")))
    if (Type(r) == pkt_democam) cams.push_back(r);
  ASSERT_EQ(cams.size(), 2u);
  EXPECT_EQ(cams[0].tic, 3);
  EXPECT_EQ(cams[1].tic, 6);
  Bytes first = {pkt_democam, 1 | 2, 64, 0, 0x80, 32, 0, 0, 41, 0, 0, 0x00, 0x40, 0xA2, 0x0B, 0xFF, 0x3F};
  EXPECT_EQ(cams[0].message, first) << "on the ground, with the field of view: 90 x 182.0389 = 16383";
  ASSERT_EQ(cams[1].message.size(), first.size() - 2);
  EXPECT_EQ(cams[1].message[1], 4) << "camera mode, no field of view";
}

// Recorded on the server and played back: every message comes back in
// order at the tic it was recorded at (records of one tic in one pass),
// the end of the file ends playback and tells the game, and the engine is
// back in single play.
TEST_F(Demos, PlaybackGivesEveryRecordedMessageBackAtItsTic) {
  GiveObject(0, 64, 64);
  ASSERT_EQ(Demo_BeginRecording("trip", 0), 1);
  for (int t = 0; t < 300; t++) {  // past the tic byte's wrap at 256
    if (t % 7 == 0) SendTo(0, 70, {static_cast<uint8_t>(t), static_cast<uint8_t>(t >> 8)});
    if (t % 50 == 0) SendTo(NSP_BROADCAST, 80, Bytes(static_cast<size_t>(t) + 1, 0x5A));
    Demo_TicUpdate();
    Tics(1);
  }
  Demo_EndRecording(0);
  std::vector<Rec> recorded = ReadDemo(DemoPath("trip"));
  ASSERT_GT(recorded.size(), 100u);

  bw_values.gameTic = 0;
  ASSERT_EQ(Demo_BeginPlayback("trip"), 1);
  EXPECT_EQ(bw_values.isClient, 1);
  std::vector<Rec> got = Receive(400);
  ASSERT_EQ(got.size(), recorded.size());
  int previous = -1;
  for (size_t i = 0; i < got.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].message, recorded[i].message);
    EXPECT_EQ(got[i].tic & 0xFF, recorded[i].tic) << "arrives at the tic it was recorded at";
    EXPECT_GE(got[i].tic, previous);
    previous = got[i].tic;
  }
  EXPECT_EQ(got.back().tic, 299);
  EXPECT_EQ(demoEnds, 1);
  EXPECT_EQ(demoEndParameter, 0) << "the demo ended by itself";
  ExpectSinglePlay();
  EXPECT_TRUE(Said("Demo was 8.54 seconds (299 tics) long."));
}

// The console player's object glides a third of the way to each camera
// record per tic, turns with it, takes its sector's floor, and jumps at a
// resume record.
TEST_F(Demos, PlaybackCameraGlidesAndJumpsAtAResume) {
  WritePacked(DemoPath("glide"), Join({Record(0, Handshake(2)), Record(0, Camera(pkt_democam, 0, 64, 64, 40, 0)),
                                       Record(3, Camera(pkt_democam, 0, 94, 64, 70, 0x4000, 300)),
                                       Record(6, Camera(pkt_democam_resume, 1, 300, 100, 72, 0x2000, 600)),
                                       Record(9, {70})}));
  MobjBase* mo = GiveObject(2, 64, 64);
  EnginePlayer* p = BW_GetPlayerRecord(2);
  ASSERT_EQ(Demo_BeginPlayback("glide"), 1);
  struct Seen {
    int x;
    fixed_t z;
    angle_t angle;
  };
  std::vector<Seen> seen;
  for (int t = 0; t < 7; t++) {
    PlayTic();
    seen.push_back({mo->x >> FRACBITS, mo->z, p->clAngle});
  }
  EXPECT_EQ(bw_values.consolePlayer, 2);
  std::vector<int> xs;
  for (const Seen& s : seen) xs.push_back(s.x);
  EXPECT_EQ(xs, (std::vector<int>{64, 64, 64, 64, 74, 84, 300}));
  EXPECT_EQ(seen[4].z, 40 * FRACUNIT);
  EXPECT_EQ(seen[5].z, 50 * FRACUNIT) << "a third of the climb from 40 to 70 per tic";
  EXPECT_EQ(seen[4].angle, 0x40000000u / 3);
  EXPECT_EQ(seen[6].angle, 0x20000000u) << "a resume record turns at once";
  EXPECT_EQ(mo->z, 72 * FRACUNIT - 1) << "on the ground";
  EXPECT_EQ(p->viewHeight, 1);
  EXPECT_EQ(p->viewZ, 72 * FRACUNIT);
  EXPECT_EQ(mo->floorz, 32 * FRACUNIT) << "the floor of the room it jumped into";
  EXPECT_EQ(mo->ceilingz, 160 * FRACUNIT);
  EXPECT_FLOAT_EQ(p->clLookDir, 600 * 0.003357036f);
}

// Damaged demos and names outside the user directory: refused before
// anything changes, or, when the damage lies further in, played up to it
// and ended with a message, the engine back in single play.
TEST_F(Demos, DamagedDemosAreRefusedOrEndWithAMessage) {
  Bytes hs = Record(0, Handshake(1));
  const std::string longName(DEMO_PATH_SIZE - 5, 'd');  // "demo\\" and the NUL leave room for 194
  enum File { NONE, PACKED, RAW };
  struct Case {
    const char* what;
    const char* name;
    File file;
    Bytes contents;
    const char* message;
    int delivered;  // -1: refused at the start
  } cases[] = {
      {"empty", "empty", PACKED, {}, "the demo holds no records", -1},
      {"cut short in the first record", "cut1", PACKED, Bytes(hs.begin(), hs.begin() + 6), "cut short", -1},
      {"size too large", "large", PACKED, Record(0, {psv_handshake}, 40000), "larger than the message buffer", -1},
      {"size 0", "zero", PACKED, Record(0, {}), "holds no message", -1},
      {"first record not a handshake", "frame", PACKED, Record(0, {psv_frame, 0}), "does not begin with a handshake", -1},
      {"not a packed file", "raw", RAW, Bytes(64, 0x6D), "is not a demo file of this engine", -1},
      {"absolute path", "/tmp/x", NONE, {}, "must be relative", -1},
      {"drive letter", "C:x", NONE, {}, "must be relative", -1},
      {"home directory", "~/x", NONE, {}, "must be relative", -1},
      {"climbing out", "a/../../x", NONE, {}, "may not climb out", -1},
      {"base directory", ">Data/x", NONE, {}, "must be relative", -1},
      {"no file", "sub/", NONE, {}, "names no file", -1},
      {"name past the path's 200 bytes", longName.c_str(), NONE, {}, "the name is too long", -1},
      {"cut short later", "cut2", PACKED, Join({hs, Record(1, {70, 1}), Record(2, {70, 2, 3}, 9)}), "cut short", 2},
      {"record too large later", "large2", PACKED, Join({hs, Record(1, {70}, 60000)}), "larger than the message buffer", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Forget();
    demoEnds = 0;
    std::string path = DemoPath(c.name);
    if (c.file == PACKED) WritePacked(path, c.contents);
    if (c.file == RAW)
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.contents.data()),
                                                  static_cast<std::streamsize>(c.contents.size()));
    bw_values.gameTic = 1234;
    int ok = Run(std::string("playdemo \"") + c.name + "\"");
    if (c.delivered < 0) {
      EXPECT_EQ(ok, 0);
      EXPECT_EQ(bw_values.gameTic, 1234) << "nothing changed";
    } else {
      EXPECT_EQ(ok, 1);
      EXPECT_EQ(Receive(10).size(), static_cast<size_t>(c.delivered));
      EXPECT_EQ(demoEnds, 1);
      EXPECT_TRUE(Said("playback ends")) << Printed();
    }
    EXPECT_TRUE(Said(c.message)) << Printed();
    ExpectSinglePlay();
  }
}

// A damaged block of the packed file further in: the records before it
// play, then playback ends with a message.
TEST_F(Demos, DamagedBlockEndsPlaybackWithAMessage) {
  Bytes contents = Record(0, Handshake(1));
  for (int t = 1; t < 40; t++) contents = Join({contents, Record(t, Join({{70}, Bytes(3000, static_cast<uint8_t>(t))}))});
  std::string path = DemoPath("block");
  WritePacked(path, contents);
  std::string file = ReadTextFile(path);
  // The file's header (8 bytes), the first block's header (raw length,
  // packed length, check) and body, then the second block.
  auto word = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(file[at]) | static_cast<uint8_t>(file[at + 1]) << 8 |
                                 static_cast<uint8_t>(file[at + 2]) << 16 | static_cast<uint8_t>(file[at + 3]) << 24);
  };
  size_t second = 8 + 12 + word(12);
  ASSERT_NE(word(second), 0u) << "a second block";
  file[second + 12 + 5] ^= 0x55;
  std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
  ASSERT_EQ(Demo_BeginPlayback("block"), 1);
  size_t got = Receive(60).size();
  EXPECT_GT(got, 1u);
  EXPECT_LT(got, 40u);
  EXPECT_TRUE(Said("the demo file is damaged; playback ends")) << Printed();
  ExpectSinglePlay();
}

// When recording and playback are refused.
TEST_F(Demos, RecordingAndPlaybackRefusals) {
  WritePacked(DemoPath("ok"), Record(0, Handshake(0)));
  BW_GetPlayerRecord(5)->inGame = 0;
  EXPECT_EQ(Demo_BeginRecording("r", 5), 0) << "not in the game";
  EXPECT_EQ(Demo_BeginRecording("r", 16), 0);
  bw_values.dedicated = 1;
  EXPECT_EQ(Demo_BeginRecording("r", 0), 0) << "a dedicated server's own player";
  bw_values.dedicated = 0;
  ASSERT_EQ(Demo_BeginRecording("r", 0), 1);
  EXPECT_EQ(Demo_BeginRecording("r2", 0), 0) << "already recording";
  EXPECT_EQ(Demo_BeginPlayback("ok"), 0) << "while a player records";
  Demo_EndRecording(0);
  bw_values.netGame = 1;
  EXPECT_EQ(Demo_BeginPlayback("ok"), 0) << "in a net game";
  bw_values.netGame = 0;
  ASSERT_EQ(Demo_BeginPlayback("ok"), 1);
  EXPECT_EQ(Demo_BeginPlayback("ok"), 0) << "during playback";
  EXPECT_EQ(Demo_BeginRecording("r", 0), 0) << "during playback";
  Demo_EndPlayback();
  EXPECT_EQ(Demo_BeginPlayback("missing"), 0);
}

// The demo commands: their forms, texts and results.
TEST_F(Demos, Commands) {
  WritePacked(DemoPath("ok"), Join({Record(0, Handshake(0)), Record(200, {70})}));
  struct Case {
    std::vector<std::string> setup;
    const char* line;
    int result;
    std::vector<std::string> printed;
  } cases[] = {
      {{}, "playdemo", 1, {"Usage: playdemo (filename)"}},
      {{}, "playdemo ok", 1, {"Playing demo \"ok\"..."}},
      {{"playdemo ok"}, "stopdemo", 1, {"Demo playback of player 0 stopped."}},
      {{}, "stopdemo 1 2", 1, {"Usage: stopdemo (plrnum)"}},
      {{}, "recorddemo", 1, {"Usage: recorddemo (filename) (plnum)", "(plnum) is the player which will be recorded."}},
      {{}, "recorddemo one", 1, {"Recording demo of player 0 to \"one\"."}},
      {{}, "recorddemo two x", 0, {"\"x\" is not a player number (0..15)."}},
      {{}, "pausedemo", 0, {"Not recording for player 0."}},
      {{"recorddemo three"}, "pausedemo", 1, {"Demo recording of player 0 paused."}},
      {{"recorddemo four", "pausedemo"}, "pausedemo 0", 1, {"Demo recording of player 0 resumed."}},
      {{"recorddemo five"}, "stopdemo", 1, {"Demo recording of player 0 stopped."}},
      {{}, "demolump ok", 1, {"Usage: demolump (demofile) (lumpfile)",
                              "Writes a 64-byte reference lump for the given demo file."}},
      {{}, "demolump ok ../lump", 0, {"demolump: refused: the path may not climb out of its directory."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    for (const std::string& s : c.setup) Run(s);
    Forget();
    EXPECT_EQ(Run(c.line), c.result);
    for (const std::string& text : c.printed) EXPECT_TRUE(Said(text)) << text << "\n" << Printed();
    Demo_EndPlayback();
    Demo_EndRecording(0);
  }
  EXPECT_EQ(demoEndParameter, 1) << "stopdemo tells the game it was stopped";
  EXPECT_EQ(ReadDemo(DemoPath("one")).size(), 2u) << "the handshake and the player's info";

  // The reference lump: the name cut to 64 bytes and padded with NULs.
  std::string longName(70, 'n');
  ASSERT_EQ(Run("demolump ok ref.lmp"), 1);
  ASSERT_EQ(Run("demolump " + longName + " long.lmp"), 1);
  std::string ref = ReadTextFile(dir_.file("ref.lmp")), cut = ReadTextFile(dir_.file("long.lmp"));
  EXPECT_EQ(ref, std::string("ok") + std::string(62, '\0'));
  EXPECT_EQ(cut, std::string(64, 'n'));
}

}  // namespace
