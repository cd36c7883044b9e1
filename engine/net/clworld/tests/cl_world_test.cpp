// The client's copy of the world on a small map: three rooms in a row (the
// middle one raised), a square polyobject in the first, a few states and a
// WAD of flats. Frames are written here as the server writes them.
#include <cstring>
#include <functional>
#include <memory>

#include "engine/core/base/z_zone.h"
#include "engine/core/defs/def_main.h"
#include "engine/core/files/w_wad.h"
#include "engine/net/client/cl_main.h"
#include "engine/net/clworld/cl_world.h"
#include "engine/net/clworld/cl_world_vars.h"
#include "engine/net/deltas/sv_delta_wire.h"
#include "engine/net/msgbuf/net_msg.h"
#include "engine/net/msgbuf/net_packets.h"
#include "engine/render/data/r_data.h"
#include "engine/world/thinkers/p_think.h"
#include "kv/tables.h"
#include "net_fixture.h"
#include "world_map.h"

namespace {

// States: 0 the null state; 1 <-> 2 a two-state loop of type 3; 3 a zero-tic
// state that leads to 4 (type 5); 5 a death that ends in state 0.
State testStates[6];
// The entries stay blank: the tests use only their places, so a state owned by &testInfo[3] is
// expected to give its object type 3.
MobjInfo testInfo[6];
// Runs parallel to testStates: entry n is the owner of state n, and the null state has none.
MobjInfo* testOwners[6];

void WriteFixed(fixed_t v) {
  Net_WriteShort(v >> 16);
  Net_WriteByte((v >> 8) & 0xFF);
}

// Holds the map, the tables and the frame writer that the tests share. A test builds sets from
// Object and the Net_Write calls, passes them to Frame, which has the client read them at once,
// then looks at the copy, the map and Acks.
class WorldCopy : public NetFixture {
 protected:
  void SetUp() override {
    // The zone comes up before the rest, and TearDown shuts it down last.
    Z_InitWithSize(32 << 20);
    NetFixture::SetUp();
    WorldResetForTest();
    GridLayout layout{.columns = 3, .rows = 1};
    // Floor and ceiling of each room. The rooms are 128 units wide, so x 128 to 256 is the raised
    // one and the far wall stands at x 384.
    layout.heights = {{0, 128}, {8, 120}, {0, 128}};
    map_ = std::make_unique<WorldMap>(layout);
    // The square's centre is 48, 48, the spot given to AddPolyobj; the tests' destinations of 53
    // and 54 lie a few units east of it.
    polySeg_ = map_->AddLoop({{32, 32}, {64, 32}, {64, 64}, {32, 64}}, map_->Room(0, 0));
    map_->AddPolyobj({polySeg_, 4, 1, 48, 48, {}});
    map_->Publish();
    bw_values.gravity = FRACUNIT;

    // Read the two lists by column: state 3 has 0 tics and leads to 4, state 5 lasts 2 tics and
    // leads to 0.
    const int next[6] = {0, 2, 1, 4, -1, 0}, tics[6] = {-1, 4, 4, 0, 10, 2};
    for (int i = 0; i < 6; i++) {
      testStates[i] = State{};
      testStates[i].nextState = next[i];
      testStates[i].tics = tics[i];
      // A different sprite for each state, so that a check of the sprite also tells which state
      // set it.
      testStates[i].sprite = 10 + i;
    }
    testOwners[0] = nullptr;
    testOwners[1] = testOwners[2] = &testInfo[3];
    testOwners[3] = testOwners[4] = &testInfo[5];
    testOwners[5] = &testInfo[3];
    states = testStates;
    // The count is the limit for state numbers from the server: 5 is the last good one, and the
    // damaged frames use 6.
    countStates.num = 6;
    stateOwners = testOwners;
    countStateOwners.num = 6;
    mobjInfo = testInfo;
    countMobjInfo.num = 6;
    // Texture numbers 0 to 9 are in range; the tests send 9 as the last good one and 10 as the
    // first bad one.
    numtextures = 10;

    WriteFlatWad();
    // Comes after the WAD is added, since the reset maps the local lumps to themselves.
    Cl_ResetLumpTranslation();
    Cl_InitWorldCopy();
  }
  void TearDown() override {
    // First of all, because it unlinks and frees the objects, which needs the map and the zone
    // still in place.
    Cl_DestroyWorldCopy();
    states = nullptr;
    countStates.num = countStateOwners.num = countMobjInfo.num = 0;
    stateOwners = nullptr;
    mobjInfo = nullptr;
    numtextures = 0;
    Z_FreeTagRange(11, 11);  // the renderer's tables, the lump translation with them
    W_Shutdown();
    WorldClearForTest();
    NetFixture::TearDown();
    Z_Shutdown();
  }

  // Builds the smallest WAD that has flats: a 12-byte header that counts 4 lumps and puts the
  // directory at offset 12, right behind it, then four 16-byte entries of size 0. The marker lumps
  // F_START and F_END enclose the two flats.
  void WriteFlatWad() {
    const char* names[] = {"F_START", "FLATA", "FLATB", "F_END"};
    std::vector<uint8_t> wad = {'P', 'W', 'A', 'D', 4, 0, 0, 0, 12, 0, 0, 0};
    for (const char* n : names) {
      uint8_t entry[16] = {12, 0, 0, 0, 0, 0, 0, 0};
      // Fills the rest of the 8-byte name field with zeros, as a WAD directory wants it.
      strncpy(reinterpret_cast<char*>(entry + 8), n, 8);
      wad.insert(wad.end(), entry, entry + 16);
    }
    std::string path = dir_.path() + "/flats.wad";
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(wad.data(), 1, wad.size(), f);
    fclose(f);
    ASSERT_EQ(W_AddFile(path.c_str()), 1);
  }

  // A frame of sets, each written by its function after the header.
  struct Set {
    // The id goes out as one byte and comes back in the acknowledgement, so a test can tell its
    // sets apart by it.
    int mask, id;
    std::function<void()> body;
  };
  // Writes the message into netBuffer and has the client read it from the same buffer. An accepted
  // frame leaves its acknowledgement there, which is what Acks looks at.
  static void Frame(const std::vector<Set>& sets) {
    Net_BeginMessage(psv_frame);
    Net_WriteByte(12);
    for (const Set& s : sets) {
      if (s.mask >= 0) {  // else the body writes its own header
        Net_WriteByte(s.mask);
        Net_WriteByte(s.id);
      }
      if (s.body) s.body();
    }
    // The length is taken while the cursor still stands behind the last byte written; Cl_ReadFrame
    // wants it back at the start of the data.
    netBuffer.length = Net_MessageOffset();
    netBuffer.cursor = netBuffer.data;
    netBuffer.readShort = 0;
    Cl_ReadFrame();
  }
  // The acknowledged ids, when the frame was taken.
  static std::vector<int> Acks() {
    // Valid only straight after Frame, before something else is written to netBuffer. An empty
    // list stands for a frame that was not acknowledged.
    if (netBuffer.type != pcl_acks) return {};
    return std::vector<int>(netBuffer.data, netBuffer.data + netBuffer.length);
  }
  // A map object entry: position (map units), momentum x, state, solid.
  static void Object(int id, int x, int y, int z, fixed_t momx = 0, int state = 1) {
    // The id and the flag word lead, and the fields follow in a fixed order without marks between
    // them, so a change to the flags needs the same change to the writes below.
    Net_WriteShort(id);
    Net_WriteShort(MDF_POS | MDF_MOM_X | MDF_ANGLE | MDF_STATE | MDF_RADIUS | MDF_HEIGHT | MDF_FLAGS);
    // The extra half unit tests the fraction on its way through: an object sent at x 300 is
    // expected at 300.5, hence the 0x8000 in the checks.
    WriteFixed(x * FRACUNIT + 0x8000);
    WriteFixed(y * FRACUNIT);
    WriteFixed(z * FRACUNIT);
    // Momentum keeps 8 bits of fraction in a short: 2 * FRACUNIT goes out as 0x200, and values
    // from 128 units up would not fit.
    Net_WriteShort(momx >> 8);
    Net_WriteShort(0x4000);  // 90 degrees
    Net_WritePackedShort(state);
    Net_WriteLong(DDMF_SOLID | 0x2);
    Net_WriteByte(16);
    Net_WriteByte(56);
  }
  // Id 0 closes the section of map objects, so no object can have that id.
  static void EndObjects() { Net_WriteShort(0); }
  // Searches the sector's own list and not the coordinates, so it shows whether an object is
  // really linked there.
  static bool InSector(Sector* s, MobjBase* mo) {
    for (MobjBase* m = s->thingList; m; m = m->snext)
      if (m == mo) return true;
    return false;
  }
  // A real object for a player as the client's game spawns it.
  MobjBase* PlayerObject(int player, int x, int y) {
    TestMobj* t = SpawnTestMobj(x, y, 0, 16, 56, static_cast<int>(DDMF_REMOTE) | 1);
    // Player record and object point at each other, and the record is marked in the game. The
    // floor and ceiling are set by hand to those of the outer rooms; an object placed in the
    // raised room would need others.
    t->base.dplayer = BW_GetPlayerRecord(player);
    t->base.floorz = 0;
    t->base.ceilingz = U(128);
    BW_GetPlayerRecord(player)->mo = &t->base;
    BW_GetPlayerRecord(player)->inGame = 1;
    return &t->base;
  }

  // The handshake of a server that makes this client player 1, and the game
  // module's word that it has the game state.
  static void EnterGame() {
    // Needed by the tests that run P_TickThinkers or Cl_TicUpdate; those that call Cl_MoveMobjs
    // directly do without it.
    bw_values.netGame = 1;
    bw_values.isClient = 1;
    bw_values.isServer = 0;
    Cl_ConnectionMade();
    const uint8_t shake[] = {6, 0, 0x03, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    Net_BeginMessage(psv_handshake);
    Net_WriteBlock(shake, sizeof shake);
    netBuffer.length = Net_MessageOffset();
    netBuffer.cursor = netBuffer.data;
    Cl_HandleMessage();
    bw_values.gotFrameGameState = 1;
    ASSERT_TRUE(Cl_InGame());
  }

  std::unique_ptr<WorldMap> map_;
  int polySeg_ = 0;
};

// Each kind of section, applied to the copy.
TEST_F(WorldCopy, EachSectionOfAFrameReachesTheCopy) {
  // Stands away from 300, 40, where the frame puts its mirror, so the player row can see that it
  // was moved.
  MobjBase* real = PlayerObject(1, 320, 64);
  const int side = map_->LineRec(0)->sideNum[0];
  // The rows run in order on one copy with no reset between them: object 7 from the first row is
  // still there when the player row sends it again at 300, 40. Moving a row can therefore change
  // what a later one tests.
  struct Row {
    const char* what;
    std::vector<Set> sets;
    std::function<void()> check;
  } rows[] = {
      {"a new map object",
       {{DSET_MOBJS, 3, [] { Object(7, 192, 64, 8, 2 * FRACUNIT), EndObjects(); }}},
       [&] {
         ClientMobj* c = Cl_FindMobj(7);
         ASSERT_NE(c, nullptr);
         EXPECT_EQ(c->mo.x, U(192) + 0x8000);
         EXPECT_EQ(c->mo.z, U(8));
         EXPECT_EQ(c->mo.momx, 2 * FRACUNIT);
         EXPECT_EQ(c->mo.angle, 0x40000000u);
         EXPECT_EQ(c->mo.state, &testStates[1]);
         // Neither tics nor sprite were sent. Both come from state 1, which lasts 4 tics and has
         // sprite 10 + 1.
         EXPECT_EQ(c->mo.tics, 4);
         EXPECT_EQ(c->mo.sprite, 11);
         EXPECT_EQ(c->mo.type, 3) << "the type that owns the state";
         // The frame carried only the solid flag and 0x2; the client adds DDMF_REMOTE itself.
         EXPECT_EQ(c->mo.ddflags, static_cast<int32_t>(DDMF_REMOTE | DDMF_SOLID | 0x2));
         EXPECT_EQ(c->mo.radius, U(16));
         EXPECT_EQ(c->mo.floorz, U(8)) << "the floor of the raised room";
         EXPECT_TRUE(P_ThinkerIdInUse(7));
         EXPECT_TRUE(InSector(map_->SectorRec(1), &c->mo));
       }},
      {"a zero-tic state is passed through",
       {{DSET_MOBJS, 4, [] { Object(8, 64, 100, 0, 0, 3), EndObjects(); }}},
       [&] {
         // State 3 was sent, but it has 0 tics, so the copy must already stand in state 4. Both
         // states belong to &testInfo[5].
         ClientMobj* c = Cl_FindMobj(8);
         ASSERT_NE(c, nullptr);
         EXPECT_EQ(c->mo.state, &testStates[4]);
         EXPECT_EQ(c->mo.type, 5);
       }},
      {"a gone object the client never saw",
       {{DSET_MOBJS, 5, [] { Net_WriteShort(9), Net_WriteShort(0), EndObjects(); }}},
       [&] {
         // A flag word of 0 says that the object is gone. For an unknown id this must neither make
         // a copy nor take the thinker id.
         EXPECT_EQ(Cl_FindMobj(9), nullptr);
         EXPECT_FALSE(P_ThinkerIdInUse(9));
       }},
      {"a player and its mirror",
       {{DSET_MOBJS | DSET_PLAYERS, 6,
         [] {
           // The object goes before the player section, which names it as the player's mirror.
           Object(7, 300, 40, 0);
           EndObjects();
           // The upper player flags share this byte with the player number; the lower eight flags
           // follow in the next byte.
           Net_WriteByte(1 | ((PDF_CLYAW | PDF_PSPRITES) >> 8));
           Net_WriteByte(PDF_MOBJ | PDF_FORWARDMOVE | PDF_SIDEMOVE | PDF_ANGLE | PDF_TURN | PDF_FRICTION |
                         PDF_EXTRALIGHT | PDF_FILTER);
           Net_WriteShort(7);
           // Moves are signed bytes scaled by 2048: 25 gives 51200, and 0xF6 is -10 and gives
           // -20480.
           Net_WriteByte(25);
           Net_WriteByte(0xF6);  // -10
           // Only the top byte of the angle travels: 0x40 becomes 0x40000000.
           Net_WriteByte(0x40);
           Net_WriteByte(0xFF);  // turn -1 << 20
           Net_WriteByte(0xE8);
           // One byte for two values: 0x35 splits into extra light 0x30 and colormap 5.
           Net_WriteByte(0x30 | 5);
           Net_WriteLong(0x11223344);
           Net_WriteShort(0x2000);
           Net_WriteByte(PSDF_STATE | PSDF_LIGHT | PSDF_STATEPOS);
           // Weapon sprite states go out one higher than their number, which keeps 0 free for no
           // state, as the second sprite below sends it.
           Net_WritePackedShort(3);  // state 2
           // Light runs from 0 to 255 on the wire, and 255 stands for 1.0.
           Net_WriteByte(255);
           Net_WriteByte(2);
           Net_WriteByte(PSDF_STATE);
           Net_WritePackedShort(0);
           Net_WriteByte(DSET_END_PLAYERS);
         }}},
       [&] {
         ClientMobj* c = Cl_FindMobj(7);
         ClientPlayerState* s = Cl_PlayerState(1);
         EnginePlayer* pl = BW_GetPlayerRecord(1);
         ASSERT_NE(c, nullptr);
         EXPECT_EQ(s->cmo, c);
         EXPECT_FALSE(InSector(map_->SectorRec(2), &c->mo)) << "the real object stands in the mirror's place";
         EXPECT_EQ(real->x, U(300) + 0x8000);
         EXPECT_EQ(real->y, U(40));
         EXPECT_EQ(real->state, &testStates[1]);
         EXPECT_EQ(s->forwardMove, 25 << 11);
         EXPECT_EQ(s->sideMove, -10 * 2048);
         EXPECT_EQ(s->angle, 0x40000000u);
         EXPECT_EQ(s->turn, static_cast<angle_t>(-(1 << 20)));
         EXPECT_EQ(s->friction, 0xE800);
         EXPECT_EQ(pl->fixedColormap, 5);
         EXPECT_EQ(pl->extraLight, 0x30);
         EXPECT_EQ(pl->filter, 0x11223344u);
         EXPECT_EQ(pl->clAngle, 0x20000000u);
         EXPECT_EQ(pl->psprites[0].state, &testStates[2]);
         EXPECT_EQ(pl->psprites[0].tics, 4);
         EXPECT_FLOAT_EQ(pl->psprites[0].light, 1.0f);
         EXPECT_EQ(Cl_PspriteState(1, 0)->position, 2);
         EXPECT_EQ(pl->psprites[1].state, nullptr);
       }},
      {"a flat's name, then the sector that uses it",
       {{DSET_LUMPS | DSET_SECTORS, 7,
         [] {
           // The test's WAD has just four entries, so the server's number 300 can lead to the
           // right flat only through the name sent with it.
           Net_WritePackedShort(300);
           Net_WriteBlock("FLATB\0\0\0", 8);
           Net_WriteByte(0);
           // Sector numbers are sent plus one, because 0 ends the section; 3 is the last room.
           Net_WritePackedShort(2 + 1);
           Net_WritePackedShort(SDF_FLOORPIC | SDF_LIGHT | SDF_FLOOR_TARGET | SDF_FLOOR_SPEED | SDF_CEIL_TARGET |
                                SDF_CEIL_SPEED | SDF_CEIL_SPEED_FINE | SDF_COLOR_GREEN);
           Net_WritePackedShort(300);
           Net_WriteByte(200);
           Net_WriteShort(16);
           Net_WriteByte(0);  // speed 0: at once
           Net_WriteShort(100);
           Net_WriteByte(6);  // 0x6000 as 6 with the fine flag
           Net_WriteByte(77);
           Net_WritePackedShort(0);
         }}},
       [&] {
         Sector* s = map_->SectorRec(2);
         EXPECT_EQ(s->floorPic, W_FindNumForName("FLATB"));
         EXPECT_EQ(Cl_TranslateLump(300), W_FindNumForName("FLATB"));
         EXPECT_EQ(s->lightLevel, 200);
         EXPECT_EQ(s->floorHeight, U(16));
         // No tic has run yet, so the ceiling is checked by its target and speed and not by its
         // height.
         EXPECT_EQ(s->planes[1].target, U(100));
         EXPECT_EQ(s->planes[1].speed, 0x6000);
         EXPECT_EQ(s->rgb[1], 77);
         EXPECT_EQ(Cl_PlaneMoverCount(), 1) << "the ceiling glides, the floor jumped";
       }},
      {"a side's textures",
       {{DSET_SIDES, 8,
         [&] {
           // Sides are sent plus one too, with 0 as the end of the list.
           Net_WritePackedShort(side + 1);
           Net_WriteByte(SIDF_TOPTEX | SIDF_BOTTOMTEX);
           Net_WritePackedShort(3);
           Net_WritePackedShort(9);
           Net_WritePackedShort(0);
         }}},
       [&] {
         EXPECT_EQ(map_->LineRec(0)->sideNum[0], side);
         Side* sd = &bw_map.sides[side];
         EXPECT_EQ(sd->topTexture, 3);
         EXPECT_EQ(sd->bottomTexture, 9);
       }},
      {"a polyobject's destination",
       {{DSET_POLYS, 9,
         [] {
           Net_WritePackedShort(1);
           Net_WriteByte(PODF_DEST_X | PODF_DEST_Y | PODF_SPEED | PODF_PERPETUAL_ROTATE);
           WriteFixed(U(54));
           WriteFixed(U(48));
           // Speed travels like momentum, with 8 bits of fraction: 2 units become 0x200.
           Net_WriteShort(U(2) >> 8);
           Net_WritePackedShort(0);
         }}},
       [&] {
         Polyobj* po = map_->PolyRec(0);
         EXPECT_EQ(po->destX, U(54));
         EXPECT_EQ(po->speed, U(2));
         // The perpetual flag has no field of its own in the message; it shows as a destination
         // angle with all bits set.
         EXPECT_EQ(po->destAngle, static_cast<angle_t>(-1));
         EXPECT_EQ(Cl_PolyMoverCount(), 1);
       }},
      {"an empty set", {{0, 10, nullptr}}, [] {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Cleared for each row, so that the check below cannot pass on the flag of an earlier frame.
    bw_values.gotFrame = 0;
    Frame(r.sets);
    EXPECT_FALSE(Saw("dropped")) << Printed();
    EXPECT_EQ(bw_values.gotFrame, 1);
    std::vector<int> ids;
    for (const Set& s : r.sets) ids.push_back(s.id);
    EXPECT_EQ(Acks(), ids) << "every set is acknowledged";
    r.check();
  }
}

TEST_F(WorldCopy, MoversGlideToTheirTargets) {
  EnterGame();
  Frame({{DSET_SECTORS | DSET_POLYS, 1, [] {
            Net_WritePackedShort(0 + 1);
            Net_WritePackedShort(SDF_FLOOR_TARGET | SDF_FLOOR_SPEED);
            // The target lies below the floor, and that alone gives the direction; the speed has
            // no sign.
            Net_WriteShort(-3);
            Net_WriteByte(2);  // 1 unit per tic, downwards
            Net_WritePackedShort(0);
            Net_WritePackedShort(1);
            Net_WriteByte(PODF_DEST_X | PODF_DEST_Y | PODF_SPEED);
            WriteFixed(U(53));
            WriteFixed(U(48));
            Net_WriteShort(U(2) >> 8);
            Net_WritePackedShort(0);
          }}});
  Sector* s = map_->SectorRec(0);
  Polyobj* po = map_->PolyRec(0);
  // Both arrive in 3 tics: the floor goes 1 + 1 + 1 units and the polyobject 2 + 2 + 1. The two
  // spare tics show that neither runs past its target.
  for (int tic = 0; tic < 5; tic++) P_TickThinkers();
  EXPECT_EQ(s->floorHeight, U(-3));
  EXPECT_EQ(po->startSpot.x, U(53)) << "2 units a tic, the last step the rest";
  P_TickThinkers();
  EXPECT_EQ(Cl_PlaneMoverCount(), 0);
  EXPECT_EQ(Cl_PolyMoverCount(), 0);
}

TEST_F(WorldCopy, ObjectsMoveByTheirMomentumAndStatesBetweenFrames) {
  Frame({{DSET_MOBJS, 1, [] {
            Object(7, 100, 64, 0, 10 * FRACUNIT);
            Object(8, 20, 100, 0, 0, 5);
            EndObjects();
          }}});
  ClientMobj* c = Cl_FindMobj(7);
  ASSERT_NE(c, nullptr);
  // 10 units a tic take object 7 from 100.5 to 140.5, over the border at 128 into the raised room.
  // Object 8 starts in state 5 and is through with it after 2 tics.
  for (int tic = 0; tic < 4; tic++) Cl_MoveMobjs();
  EXPECT_EQ(c->mo.x, U(140) + 0x8000);
  EXPECT_TRUE(InSector(map_->SectorRec(1), &c->mo)) << "relinked where it now stands";
  EXPECT_FALSE(InSector(map_->SectorRec(0), &c->mo));
  EXPECT_EQ(c->mo.state, &testStates[2]) << "four tics of state 1 ran out";
  EXPECT_EQ(Cl_FindMobj(8), nullptr) << "the death ended in state 0: removed";
  EXPECT_FALSE(P_ThinkerIdInUse(8));

  // Without frames the prediction stops at client-predict tics.
  clientPredictTics = 6;
  // Four tics are already counted, so only two of these ten move the object: 140.5 + 20 is 160.5.
  for (int tic = 0; tic < 10; tic++) Cl_MoveMobjs();
  EXPECT_EQ(Cl_PredictedTics(), 6);
  EXPECT_EQ(c->mo.x, U(160) + 0x8000);
  // Even a set with no sections counts as a frame and lets prediction go on.
  Frame({{0, 2, nullptr}});
  EXPECT_EQ(Cl_PredictedTics(), 0) << "a frame starts the count again";
  Cl_MoveMobjs();
  EXPECT_EQ(c->mo.x, U(170) + 0x8000);
}

// The console player walks east into the far wall of the last room, then
// along it; the same rules stop it there as on the server.
TEST_F(WorldCopy, TheConsolePlayersOwnPredictionStopsAtAWall) {
  // Set before the frame, so that player 1 is the client's own player when its mirror arrives.
  bw_values.consolePlayer = 1;
  MobjBase* real = PlayerObject(1, 340, 64);
  Frame({{DSET_MOBJS | DSET_PLAYERS, 1, [] {
            Object(7, 340, 64, 0);
            EndObjects();
            Net_WriteByte(1);
            Net_WriteByte(PDF_MOBJ | PDF_FRICTION);
            Net_WriteShort(7);
            Net_WriteByte(0xE8);
            Net_WriteByte(DSET_END_PLAYERS);
          }}});
  ClientPlayerState* s = Cl_PlayerState(1);
  // Replaces what the frame brought, among it the angle of 90 degrees, so that the walk starts
  // from rest and heads due east.
  real->angle = 0;
  real->momx = real->momy = 0;
  s->forwardMove = 50 << 11;
  s->angle = 0;
  for (int tic = 0; tic < 40; tic++) {
    Cl_MoveMobjs();
    // Checked on every tic, since a step through the wall could be hidden by a later correction.
    // With a radius of 16 the centre can get to 368 at most.
    ASSERT_LE(real->x + real->radius, U(384)) << "tic " << tic;
  }
  EXPECT_GT(real->x, U(360)) << "it reached the wall";
  EXPECT_EQ(Cl_FindMobj(7)->mo.x, real->x) << "the mirror follows the real object";
  const fixed_t y = real->y;
  // 22.5 degrees north of east: the eastward part is blocked by the wall while the northward part
  // must still carry the player more than 10 units.
  s->angle = ANG45 / 2;  // into the wall at a slant: it slides north along it
  for (int tic = 0; tic < 10; tic++) Cl_MoveMobjs();
  EXPECT_LE(real->x + real->radius, U(384));
  EXPECT_GT(real->y, y + U(10));
}

// The server sends a state only when it does not follow from the last one:
// another player's drawn object goes through the states of its mirror (a
// death falls all the way), the console player's own keeps what came.
TEST_F(WorldCopy, AnotherPlayersObjectGoesThroughItsStatesBetweenFrames) {
  bw_values.consolePlayer = 1;
  // Both objects get a mirror in state 1 from the same frame, so the only difference between them
  // is which one belongs to the console player.
  MobjBase* own = PlayerObject(1, 100, 64);
  MobjBase* other = PlayerObject(2, 300, 40);
  Frame({{DSET_MOBJS | DSET_PLAYERS, 1, [] {
            Object(7, 300, 40, 0);
            Object(8, 100, 64, 0);
            EndObjects();
            Net_WriteByte(2), Net_WriteByte(PDF_MOBJ), Net_WriteShort(7);
            Net_WriteByte(1), Net_WriteByte(PDF_MOBJ), Net_WriteShort(8);
            Net_WriteByte(DSET_END_PLAYERS);
          }}});
  ASSERT_EQ(other->state, &testStates[1]);
  for (int tic = 0; tic < 4; tic++) Cl_MoveMobjs();
  EXPECT_EQ(other->state, &testStates[2]) << "four tics of state 1 ran out";
  EXPECT_EQ(other->sprite, testStates[2].sprite);
  EXPECT_EQ(other->tics, 4);
  // The same four tics have passed, but its state stays until the server names another.
  EXPECT_EQ(own->state, &testStates[1]);
}

// The client's game spawns a player's object when it learns of the player,
// which may be after the frame that named its mirror: it takes the mirror's
// place at the next tic, and the mirror keeps the server's values.
TEST_F(WorldCopy, APlayersObjectSpawnedAfterItsMirrorTakesTheMirrorsPlace) {
  Frame({{DSET_MOBJS | DSET_PLAYERS, 1, [] {
            Object(7, 300, 40, 0);
            EndObjects();
            Net_WriteByte(2), Net_WriteByte(PDF_MOBJ), Net_WriteShort(7), Net_WriteByte(DSET_END_PLAYERS);
          }}});
  // The link to the mirror is kept although player 2 has no object of its own yet.
  ASSERT_EQ(Cl_PlayerState(2)->cmo, Cl_FindMobj(7));
  // Spawned well away from the mirror, so that the jump to 300.5, 40 can come only from the tic
  // below.
  MobjBase* real = PlayerObject(2, 100, 100);
  Cl_MoveMobjs();
  EXPECT_EQ(real->x, U(300) + 0x8000);
  EXPECT_EQ(real->y, U(40));
  EXPECT_EQ(Cl_FindMobj(7)->mo.x, U(300) + 0x8000);
}

// Frames that do not hold together are dropped whole: nothing of them is
// applied and nothing is acknowledged.
TEST_F(WorldCopy, DamagedFramesAreDropped) {
  // Each body writes its own set headers, which lets a row break off at any byte. Apart from its
  // one defect a row should stay well formed, or it may be dropped for another reason than the one
  // it names.
  struct Row {
    const char* what;
    std::function<void()> body;
  } rows[] = {
      {"a set header cut short", [] { Net_WriteByte(DSET_MOBJS); }},
      {"a map object cut short",
       [] {
         // A position needs a short and a byte; only one byte follows the flags.
         Net_WriteByte(DSET_MOBJS), Net_WriteByte(1);
         Net_WriteShort(7), Net_WriteShort(MDF_POS_X), Net_WriteByte(1);
       }},
      {"a section without its end", [] { Net_WriteByte(DSET_MOBJS), Net_WriteByte(1), Object(7, 10, 10, 0); }},
      {"an unknown section", [] { Net_WriteByte(0x40), Net_WriteByte(1); }},
      {"a state beyond the table",
       [] { Net_WriteByte(DSET_MOBJS), Net_WriteByte(1), Object(7, 10, 10, 0, 0, 6), EndObjects(); }},
      {"a sector beyond the map",
       [] {
         // The object section is good and comes first, so the count of 0 objects below shows that
         // it was not applied before the bad sector was found.
         Net_WriteByte(DSET_MOBJS | DSET_SECTORS), Net_WriteByte(1);
         Object(7, 10, 10, 0), EndObjects();
         // The rooms are sectors 0 to 2, so index 3, sent as 4, is the first one outside.
         Net_WritePackedShort(3 + 1), Net_WritePackedShort(SDF_LIGHT), Net_WriteByte(1), Net_WritePackedShort(0);
       }},
      {"a side beyond the map",
       [] { Net_WriteByte(DSET_SIDES), Net_WriteByte(1), Net_WritePackedShort(5000), Net_WriteByte(0); }},
      {"a texture beyond the table",
       [] {
         Net_WriteByte(DSET_SIDES), Net_WriteByte(1), Net_WritePackedShort(1), Net_WriteByte(SIDF_MIDTEX);
         Net_WritePackedShort(10), Net_WritePackedShort(0);
       }},
      {"a polyobject sent outside the map",
       [] {
         Net_WriteByte(DSET_POLYS), Net_WriteByte(1), Net_WritePackedShort(1), Net_WriteByte(PODF_DEST_X);
         WriteFixed(U(20000)), Net_WritePackedShort(0);
       }},
      {"a polyobject beyond the map",
       [] { Net_WriteByte(DSET_POLYS), Net_WriteByte(1), Net_WritePackedShort(2 + 1), Net_WriteByte(0); }},
      {"a player mirroring an object that does not exist",
       [] {
         Net_WriteByte(DSET_PLAYERS), Net_WriteByte(1);
         Net_WriteByte(2), Net_WriteByte(PDF_MOBJ), Net_WriteShort(44), Net_WriteByte(DSET_END_PLAYERS);
       }},
      {"a lump name of control bytes",
       [] {
         Net_WriteByte(DSET_LUMPS), Net_WriteByte(1);
         Net_WritePackedShort(5), Net_WriteBlock("\x1b[2J\0\0\0\0", 8), Net_WriteByte(0);
       }},
      {"a good set, then a damaged one",
       [] {
         // Set 1 is complete and set 2 ends after its sector number. The good set must be neither
         // applied nor acknowledged.
         Net_WriteByte(DSET_MOBJS), Net_WriteByte(1), Object(7, 10, 10, 0), EndObjects();
         Net_WriteByte(DSET_SECTORS), Net_WriteByte(2), Net_WritePackedShort(1);
       }},
  };
  const int16_t light = map_->SectorRec(0)->lightLevel;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Empties the caught output, so each row has to produce the message itself.
    Forget();
    bw_values.gotFrame = 0;
    // The negative mask keeps Frame from writing a set header in front of the body.
    Frame({{-1, -1, r.body}});
    EXPECT_TRUE(Saw("Cl_ReadFrame: a frame from the server was dropped")) << Printed();
    EXPECT_TRUE(Acks().empty());
    EXPECT_EQ(bw_values.gotFrame, 0);
    EXPECT_EQ(Cl_MobjCount(), 0);
    EXPECT_EQ(map_->SectorRec(0)->lightLevel, light);
  }
}

// Sounds from the server name sounds and sectors of this client's world.
TEST_F(WorldCopy, ServerSoundsOutsideTheWorldAreRefused) {
  // Sounds 1 to 19 are now in range. The last row uses sound 5, so that only its sector 3 can be
  // the reason for the refusal.
  countSounds.num = 20;
  struct Row {
    const char* what;
    SoundRecord sound;
    const char* said;
  } rows[] = {
      {"sound 0", {0, 0, 127, -1, 0, 0, 0}, "Cl_Sound: Out of bounds ID 0."},
      {"a sound beyond the table", {0, 20, 127, -1, 0, 0, 0}, "Cl_Sound: Out of bounds ID 20."},
      {"a sector beyond the map", {2, 5, 127, 3, 0, 0, 0}, "Cl_Sound: Invalid sector number 3."},
  };
  for (const Row& r : rows) {
    Forget();
    Cl_Sound(r.sound);
    EXPECT_TRUE(Saw(r.said)) << r.what << "\n" << Printed();
  }
  // TearDown does not touch this count, so the test puts it back itself.
  countSounds.num = 0;
}

TEST_F(WorldCopy, TheWeaponLowersToTheBottomIn16Tics) {
  EnterGame();
  Cl_PspriteState(bw_values.consolePlayer, 0)->position = 2;
  // Raised is 32 and the bottom is 128, so 16 even steps are 6 units each; one tic before the end
  // the sprite must still be short of the bottom.
  for (int tic = 0; tic < 15; tic++) Cl_TicUpdate();
  EXPECT_LT(Cl_WeaponSpriteHeight(), 128.0f);
  Cl_TicUpdate();
  EXPECT_FLOAT_EQ(Cl_WeaponSpriteHeight(), 128.0f);
  // The position was set for sprite 0 alone, yet the second sprite's record has to follow it down.
  EXPECT_FLOAT_EQ(BW_GetPlayerRecord(bw_values.consolePlayer)->psprites[1].y, 128.0f);
  Cl_PspriteState(bw_values.consolePlayer, 0)->position = 3;
  // The way up takes the same 16 tics, and on arrival the position goes from 3 to 0 by itself.
  for (int tic = 0; tic < 16; tic++) Cl_TicUpdate();
  EXPECT_FLOAT_EQ(Cl_WeaponSpriteHeight(), 32.0f);
  EXPECT_EQ(Cl_PspriteState(bw_values.consolePlayer, 0)->position, 0) << "raised: ready";
}

}  // namespace
