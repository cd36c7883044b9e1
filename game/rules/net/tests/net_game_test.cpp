// The net game of the game module: packets built by the server's senders
// and applied by a client, damaged packets dropped whole, the callbacks of
// a player's arrival, the kill messages, colours and chat, and map cycling
// with its time and frag rules.
#include <cstring>
#include <string>
#include <vector>

#include "game/rules/level/p_setup.h"
#include "game/rules/mobj/tests/mobj_fixture.h"
#include "game/rules/net/d_net.h"
#include "game/rules/player/p_player.h"
#include "game/ui/menus/m_local.h"
#include "kv/values.h"

namespace {

struct Sent {
  uint32_t destination;
  int type;
  std::vector<uint8_t> data;
};
std::vector<Sent> sent;
char names[16][16];

void SendPacketTo(int destination, int type, const void* data, int length) {
  const auto* b = static_cast<const uint8_t*>(data);
  sent.push_back({static_cast<uint32_t>(destination), type, std::vector<uint8_t>(b, b + (b ? length : 0))});
}
const char* ClientName(int player) { return player >= 0 && player < 16 ? names[player] : ""; }

// The texts of the messages (packet 67) sent so far.
std::vector<std::string> Messages() {
  std::vector<std::string> out;
  for (const Sent& s : sent)
    if (s.type == GPT_MESSAGE) out.emplace_back(reinterpret_cast<const char*>(s.data.data()));
  return out;
}

class NetGameTest : public MobjTest {
 public:
  void SetUp() override {
    MobjTest::SetUp();
    sent.clear();
    for (int i = 0; i < 16; i++) {
      snprintf(names[i], sizeof(names[i]), "Player%i", i);
      players[i].plr = &fake.players[i];
      fake.players[i].extraData = &players[i];
    }
    SetExport(export_ordinal::Net_SendPacketTo, reinterpret_cast<void*>(&SendPacketTo));
    SetExport(export_ordinal::Net_ClientName, reinterpret_cast<void*>(&ClientName));
    DefineType(MT_PLAYER, 16, 56, MF_SOLID | MF_SHOOTABLE | MF_DROPOFF | MF_PICKUP, 100);
    DefineType(MT_TFOG, 20, 16, MF_NOBLOCKMAP | MF_NOGRAVITY);
    gameMode = GM_ALTIVOR;
    mapCycleState = MapCycleState{};
    netSvAllowSendMsg = 1;
    static char empty[] = "";
    mapCycle = empty;
  }
  void TearDown() override {
    mapCycle = nullptr;
    MobjTest::TearDown();
  }
  static void AsServer() {
    fake.values[EV_NETGAME] = 1;
    fake.values[EV_SERVER] = 1;
    fake.values[EV_CLIENT] = 0;
  }
  static void AsClient(int console = 1) {
    fake.values[EV_NETGAME] = 1;
    fake.values[EV_SERVER] = 0;
    fake.values[EV_CLIENT] = 1;
    fake.values[EV_CONSOLEPLAYER] = console;
    fake.values[EV_GOTFRAME_GAMESTATE] = 1;
  }
  static void Receive(int type, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> copy = bytes;  // the packet's own bytes only
    H_HandlePacket(0, type, copy.empty() ? nullptr : copy.data(), static_cast<int>(copy.size()));
  }
  // A level of one room with four player starts, players 0..n-1 in the game.
  void Level(int inGame) {
    GridMap grid;
    grid.columns = 2;
    Build(grid);
    numPlayerStarts = 0;
    for (int i = 0; i < 4; i++) playerStarts[numPlayerStarts++] = MapThing{static_cast<int16_t>(64 + 96 * i), 128, 0,
                                                                         static_cast<int16_t>(i + 1), 7};
    for (int i = 0; i < 16; i++) fake.players[i].inGame = i < inGame;
    gameState = GS_LEVEL;
  }
};

// ---- Player state: what the server sends is what the client applies.

TEST_F(NetGameTest, PlayerStateSurvivesTheTrip) {
  AsServer();
  Player& p = players[2];
  fake.players[2].inGame = 1;
  fake.players[1].inGame = 1;
  p.playerState = PST_DEAD;
  p.armorType = 2;
  p.health = 87;
  p.armorPoints = 150;
  p.powers[POW_INVULNERABILITY] = 35;   // 1 second
  p.powers[POW_INVISIBILITY] = 36;      // rounded up to 2
  p.powers[POW_STRENGTH] = 1;           // never sent
  p.keys[0] = p.keys[5] = 1;
  p.frags[0] = 3;
  p.frags[7] = 12;
  for (int w = 0; w < NUM_WEAPONS; w++) p.weaponOwned[w] = 1;
  int ammo[4] = {200, 50, -3, 7};
  for (int i = 0; i < 4; i++) p.ammo[i] = ammo[i], p.maxAmmo[i] = 400 + i;
  p.killCount = 1234;
  p.itemCount = 9;
  p.secretCount = 4;
  p.pendingWeapon = WP_NOCHANGE;
  p.readyWeapon = WP_PLASMA;
  fake.players[2].viewHeight = 41 << 16;
  NetSv_SendPlayerState(2, static_cast<int>(NSP_TO_ALL), 0x3FF7, 1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, GPT_PLAYER_STATE);
  EXPECT_EQ(sent[0].destination, NSP_TO_ALL | NSP_RELIABLE_BIT);

  Player before = p;
  p = Player{};
  p.plr = &fake.players[2];
  p.playerState = PST_DEAD;
  p.powers[POW_STRENGTH] = 77;    // left alone
  p.powers[POW_ALLMAP] = 500;     // absent from the mask: cleared
  p.frags[3] = 9;                 // cleared before the list
  fake.players[2].viewHeight = 0;
  AsClient();
  Receive(sent[0].type, sent[0].data);
  EXPECT_EQ(TakeLog().find("dropped"), std::string::npos);
  EXPECT_EQ(p.playerState, PST_DEAD);
  EXPECT_EQ(p.armorType, 2);
  EXPECT_NE(fake.players[2].flags & EPF_DEAD, 0);
  EXPECT_EQ(p.health, 87);
  EXPECT_EQ(p.armorPoints, 150);
  EXPECT_EQ(p.powers[POW_INVULNERABILITY], 35);
  EXPECT_EQ(p.powers[POW_INVISIBILITY], 70);
  EXPECT_EQ(p.powers[POW_ALLMAP], 0);
  EXPECT_EQ(p.powers[POW_STRENGTH], 77);
  EXPECT_EQ(p.keys[0] + p.keys[5] + p.keys[1], 2);
  EXPECT_EQ(0, memcmp(p.frags, before.frags, sizeof(p.frags)));
  // The 8-bit mask of packet 69 loses the double shotgun until packet 81.
  EXPECT_EQ(p.weaponOwned[WP_BFG], 1);
  EXPECT_EQ(p.weaponOwned[WP_SUPERSHOTGUN], 0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(p.ammo[i], ammo[i]) << i;
  EXPECT_EQ(p.maxAmmo[3], 403);
  EXPECT_EQ(p.killCount, 1234);
  EXPECT_EQ(p.secretCount, 4);
  EXPECT_EQ(p.pendingWeapon, WP_NOCHANGE);
  EXPECT_EQ(p.readyWeapon, WP_PLASMA);
  EXPECT_EQ(fake.players[2].viewHeight, 41 << 16);

  // Packet 81 gives it back.
  AsServer();
  p.weaponOwned[WP_SUPERSHOTGUN] = 1;
  fake.players[2].inGame = 1;
  NetSv_SendPlayerState2(2, 1, PSF2_OWNED_WEAPONS, 1);
  ASSERT_EQ(sent.back().type, GPT_PLAYER_STATE2);
  p.weaponOwned[WP_SUPERSHOTGUN] = 0;
  AsClient();
  Receive(sent.back().type, sent.back().data);
  EXPECT_EQ(p.weaponOwned[WP_SUPERSHOTGUN], 1);
}

// The net ticker sends each player's changed bits every 10 tics, owned
// weapons in packet 81 first, and clears them.
TEST_F(NetGameTest, TickerSendsTheUpdateBitsOfThePlayersWhoseTurnItIs) {
  AsServer();
  fake.players[3].inGame = fake.players[4].inGame = 1;
  players[3].update = PSF_OWNED_WEAPONS | PSF_HEALTH;
  players[4].update = PSF_HEALTH;
  fake.values[EV_GAMETIC] = 7;  // 3 + 7 is a multiple of 10; 4 + 7 is not
  NetSv_Ticker();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].type, GPT_CONSOLEPLAYER_STATE2);
  EXPECT_EQ(sent[0].destination & 15, 3u);
  EXPECT_EQ(sent[1].type, GPT_CONSOLEPLAYER_STATE);
  EXPECT_EQ(sent[1].data[0] | (sent[1].data[1] << 8), PSF_HEALTH);
  EXPECT_EQ(players[3].update, 0);
  EXPECT_EQ(players[4].update, PSF_HEALTH);
}

// ---- Damaged packets: each is dropped with a message and changes nothing.

TEST_F(NetGameTest, BadPacketsAreDroppedWhole) {
  std::vector<uint8_t> longText(300, 'a');
  longText.push_back(0);
  struct Case {
    const char* what;
    int type;
    std::vector<uint8_t> bytes;
    const char* log;
  } cases[] = {
      {"game state cut short", 64, {3, 1, 1, 1, 0x44, 0, 0}, "cut short"},
      {"game state without its position", 64, {3, 3, 1, 1, 0x44, 0, 0, 1}, "cut short"},
      {"game state of map 0", 64, {3, 1, 1, 0, 0x44, 0, 0, 1}, "map that cannot be"},
      {"game state of episode 200", 64, {3, 1, 200, 1, 0x44, 0, 0, 1}, "map that cannot be"},
      {"game state of skill 7", 64, {3, 1, 1, 1, 0xE4, 0, 0, 1}, "skill"},
      {"game state of deathmatch 3", 64, {3, 1, 1, 1, 0x47, 0, 0, 1}, "deathmatch"},
      {"message without its end", 67, {'h', 'i'}, "without its end"},
      {"message too long", 67, longText, "too long"},
      {"player state of player 16", 69, {16, 2, 0, 50}, "player number"},
      {"player state cut short", 69, {2, 0x06, 0, 50}, "cut short"},
      {"player state of 17 frag entries", 68, {0x40, 0, 17}, "frag entries"},
      {"frag list cut short", 68, {0x40, 0, 2, 1, 0x10}, "cut short"},
      {"ready weapon 9", 68, {0x00, 0x20, 0x90}, "ready weapon"},
      {"pending weapon 12", 68, {0x00, 0x10, 0x0C}, "pending weapon"},
      {"player state 5", 68, {0x01, 0, 0x05}, "player state"},
      {"weapon sprite state out of range", 70, {0x88, 0x13}, "state number"},
      {"intermission to map 40", 75, {1, 0, 0, 0, 0, 0, 0, 40, 0, 0}, "map that cannot be"},
      {"intermission cut short", 75, {1, 0, 0}, "cut short"},
      {"finale script without its end", 76, {5, 'T', 'E', 'X', 'T'}, "without its end"},
      {"player info of player 20", 77, {20, 1}, "player number"},
      {"player info of colour 7", 77, {3, 7}, "colour"},
      {"client save order cut short", 78, {1, 2, 3}, "cut short"},
      {"player state 2 of player 200", 82, {200, 1, 0, 0, 0, 0xFF, 1}, "player number"},
      {"player state 2 cut short", 81, {1, 0, 0, 0, 0xFF}, "cut short"},
      {"unknown type", 90, {1, 2, 3}, "received unknown packet, type=90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AsClient(1);
    gameState = GS_LEVEL;
    gameMap = 3;
    for (Player& p : players) {
      p.health = 55;
      p.readyWeapon = WP_PISTOL;
      p.frags[4] = 2;
    }
    std::vector<Player> playersBefore(players, players + GAME_MAXPLAYERS);
    GameConfig cfgBefore = cfg;
    TakeLog();
    Receive(c.type, c.bytes);
    std::string log = TakeLog();
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
    EXPECT_EQ(0, memcmp(playersBefore.data(), players, sizeof(players)));
    EXPECT_EQ(0, memcmp(&cfgBefore, &cfg, sizeof(cfg)));
    EXPECT_EQ(gameState, GS_LEVEL);
    EXPECT_EQ(gameMap, 3);
    EXPECT_TRUE(sent.empty());
  }
}

// The weapon sprite's state is checked against the game's real count of
// states, whatever the definitions hold.
TEST_F(NetGameTest, WeaponSpriteStatesAreCheckedAgainstTheGamesStates) {
  AsClient(1);
  gameState = GS_LEVEL;
  fake.values[EV_NUM_STATES] = 1000;
  struct Case {
    int state;
    bool taken;
  } cases[] = {{0, true}, {980, true}, {999, true}, {1000, false}, {0xFFFF, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    TakeLog();
    Receive(70, {static_cast<uint8_t>(c.state), static_cast<uint8_t>(c.state >> 8)});
    EXPECT_EQ(TakeLog().find("a state number out of range") == std::string::npos, c.taken);
  }
}

// A client applies the game state: rules, a new game, gravity, then tells
// the server it is ready; an edition the server cannot serve is refused.
TEST_F(NetGameTest, GameStateStartsTheGameAndAnswersReady) {
  AsClient(1);
  fake.values[EV_GOTFRAME_GAMESTATE] = 0;
  gameMode = GM_ALTIVOR;
  // Mode mondrel serves altivor: deathmatch 2, no monsters, skill 3, E1M2.
  Receive(64, {GM_MONDREL, 0, 1, 2, 0x02 | (3 << 5), 0, 0x00, 0x01});
  EXPECT_EQ(deathmatch, 2);
  EXPECT_EQ(noMonstersParm, 1);
  EXPECT_EQ(gameMap, 2);
  EXPECT_EQ(gameSkill, 3);
  EXPECT_EQ(fake.values[EV_GRAVITY], 0x10000);
  EXPECT_EQ(fake.values[EV_GOTFRAME_GAMESTATE], 1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, 1);
  EXPECT_EQ(sent[0].destination, NSP_RELIABLE_BIT);

  sent.clear();
  gameMode = GM_MONDREL;
  Receive(64, {GM_BREVANE, 0, 1, 5, 0, 0, 0, 1});
  EXPECT_NE(TakeLog().find("NetCl_UpdateGameState: Game mode mismatch!"), std::string::npos);
  EXPECT_EQ(gameMap, 2);
  EXPECT_TRUE(sent.empty());
}

// ---- Callbacks

// A player whose handshake comes gets the game state with its position and
// the colours of the others.
TEST_F(NetGameTest, HandshakeSendsGameStateAndPlayerInfos) {
  AsServer();
  Level(3);
  for (int i = 0; i < 3; i++) {
    players[i].playerState = PST_REBORN;
    P_SpawnPlayerMobj(&playerStarts[i], i);
  }
  cfg.playerColor[0] = 2;
  gameEpisode = 1, gameMap = 4, gameSkill = 2;
  deathmatch = 1;
  sent.clear();
  EXPECT_EQ(D_NetWorldEvent(0, 2, reinterpret_cast<void*>(1)), 1);
  EXPECT_EQ(players[2].update & PSF_REBORN, PSF_REBORN);
  ASSERT_EQ(sent.size(), 3u);
  const Sent& gs = sent[0];
  EXPECT_EQ(gs.type, GPT_GAME_STATE);
  EXPECT_EQ(gs.destination, 2u | NSP_RELIABLE_BIT);
  ASSERT_EQ(gs.data.size(), 16u);
  EXPECT_EQ(gs.data[1], GSF_NEW_GAME | GSF_POSITION);
  EXPECT_EQ(gs.data[3], 4);
  EXPECT_EQ(gs.data[4], 1 | 4 | (2 << 5));  // deathmatch, monsters present, skill 2
  EXPECT_EQ(gs.data[8] | (gs.data[9] << 8), 64 + 96 * 2);
  EXPECT_EQ(sent[1].type, GPT_PLAYER_INFO);
  EXPECT_EQ(sent[1].data, (std::vector<uint8_t>{0, 2}));
  EXPECT_EQ(sent[2].data[0], 1);
  // A repeated handshake says so.
  sent.clear();
  D_NetWorldEvent(0, 2, nullptr);
  EXPECT_EQ(sent[0].data[1], GSF_NEW_GAME | GSF_POSITION | GSF_REPEATED);
}

// A client whose server ended its game leaves the level for the title
// pages and shows why in the menu's message box, which a key closes.
TEST_F(NetGameTest, TheEndOfTheServerIsShownOverTheTitlePages) {
  AsClient();
  Level(2);
  messageToPrint = menuActive = 0;
  advanceDemo = 0;
  char why[] = "The server closed the game.";
  EXPECT_EQ(D_NetWorldEvent(4, 0, why), 1);
  EXPECT_EQ(advanceDemo, 1) << "the title pages come next";
  EXPECT_EQ(messageToPrint, 1);
  ASSERT_NE(messageString, nullptr);
  EXPECT_EQ(std::string(messageString), "The server closed the game.\n\npress a key.");
  why[0] = 'X';
  EXPECT_EQ(messageString[0], 'T') << "the box keeps its own copy";
  messageToPrint = menuActive = 0;
  advanceDemo = 0;
}

// A new player on the server is spawned at once at its start and told
// everyone; a player who leaves is marked gone.
TEST_F(NetGameTest, ArrivalSpawnsThePlayerAndLeavingMarksItGone) {
  AsServer();
  Level(2);
  players[0].playerState = PST_REBORN;
  P_SpawnPlayerMobj(&playerStarts[0], 0);
  fake.players[2].inGame = 1;
  D_NetPlayerEvent(2, 0, nullptr);
  Mobj* mo = P_PlayerMobj(&players[2]);
  ASSERT_NE(mo, nullptr);
  EXPECT_EQ(players[2].playerState, PST_LIVE);
  EXPECT_EQ(mo->x >> 16, playerStarts[players[2].startSpot].x);
  EXPECT_NE(TakeLog().find("NetSv_NewPlayerEnters: spawning player 2."), std::string::npos);
  EXPECT_EQ(Messages(), std::vector<std::string>{});  // the HUD line stays local
  EXPECT_STREQ(players[0].message, "Player2 joined the game");

  D_NetPlayerEvent(2, 1, nullptr);
  EXPECT_EQ(players[2].playerState, PST_GONE);
  EXPECT_STREQ(players[0].message, "Player2 left the game");
}

// Chat lines show the sender's name only with three players or more, and
// never go to the console.
TEST_F(NetGameTest, ChatLinesAndColours) {
  AsServer();
  char text[] = "hello";
  fake.players[1].inGame = 1;
  fake.prints.clear();
  D_NetPlayerEvent(1, 2, text);
  EXPECT_STREQ(players[0].message, "hello");
  EXPECT_TRUE(fake.prints.empty());
  fake.players[5].inGame = 1;
  D_NetPlayerEvent(5, 2, text);
  EXPECT_STREQ(players[0].message, "Player5: hello");

  // A colour request of 4 from player 6 gives colour 2, told to everybody.
  sent.clear();
  uint8_t four = 4;
  H_HandlePacket(6, GPT_PLAYER_INFO, &four, 1);
  EXPECT_EQ(cfg.playerColor[6], 2);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].destination, NSP_TO_ALL | NSP_RELIABLE_BIT);
  EXPECT_EQ(sent[0].data, (std::vector<uint8_t>{6, 2}));
}

// ---- Frags and kill messages

TEST_F(NetGameTest, FragsAreSentToAllAndApplied) {
  AsServer();
  fake.players[1].inGame = fake.players[3].inGame = 1;
  players[3].frags[1] = 4;
  players[3].frags[3] = 1;
  NetSv_SendFrags(&players[3]);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, GPT_PLAYER_STATE);
  EXPECT_EQ(sent[0].data, (std::vector<uint8_t>{3, 0x40, 0, 2, 0x04, 0x10, 0x01, 0x30}));
  memset(players[3].frags, 0, sizeof(players[3].frags));
  players[3].frags[9] = 5;
  AsClient(1);
  Receive(sent[0].type, sent[0].data);
  EXPECT_EQ(players[3].frags[1], 4);
  EXPECT_EQ(players[3].frags[3], 1);
  EXPECT_EQ(players[3].frags[9], 0);
}

TEST_F(NetGameTest, KillMessages) {
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"%1 fragged %2", "Player1 fragged Player2"},
      {"%2 ate %1's rocket: 100%%", "Player2 ate Player1's rocket: 100%"},
      {"%3 %", "%3 %"},
  };
  for (const Case& c : cases) {
    char out[160];
    NetSv_ExpandKillMessage(out, sizeof(out), c.format, "Player1", "Player2");
    EXPECT_STREQ(out, c.expected);
  }
  // The expansion never passes its buffer.
  std::string big(100, 'N');
  char out[160];
  NetSv_ExpandKillMessage(out, sizeof(out), "%1 %2 %1", big.c_str(), big.c_str());
  EXPECT_EQ(strlen(out), 159u);

  AsServer();
  deathmatch = 1;
  cfg.killMessages = 1;
  static char suicide[] = "%1 killed himself";
  static char byPlasma[] = "%1 scorched %2";
  texts[324] = suicide;
  texts[325 + WP_PLASMA] = byPlasma;
  players[1].readyWeapon = WP_PLASMA;
  fake.players[1].inGame = fake.players[2].inGame = 1;
  NetSv_KillMessage(&players[1], &players[2]);
  NetSv_KillMessage(&players[2], &players[2]);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Player1 scorched Player2", "Player2 killed himself"}));
  EXPECT_STREQ(players[0].message, "Player2 killed himself");  // shown here too
  sent.clear();
  deathmatch = 0;
  NetSv_KillMessage(&players[1], &players[2]);
  EXPECT_TRUE(sent.empty());
}

// ---- Map cycling

struct CycleCase {
  const char* text;
  int index;
  int code;
  CycleRules rules;
};

TEST_F(NetGameTest, CycleTextEntriesAndRules) {
  gameMode = GM_BREVANE;
  for (const char* map : {"MAP01", "MAP02", "MAP03", "MAP05", "MAP12"}) AddLump(map);
  const CycleCase cases[] = {
      {"01 02 03", 0, 1, {}},
      {"01 02 03", 2, 3, {}},
      {"01 02 03", 3, -1, {}},
      {"t:10 f:20 01", 0, 1, {0, 1, 10, 20}},   // the frag rule follows the time rule directly
      {"t:10, f:20 01", 0, 1, {1, 1, 10, 20}},
      {"T:0x0A/F:024 01", 0, 1, {1, 1, 10, 20}},  // any base
      {"t:5 01 f:3 02", 1, 2, {1, 1, 5, 3}},    // rules carry on to later entries
      {"01 5", 1, 5, {}},                       // a single digit only at the very end
      {"5,6", 0, -1, {}},
      {"01,12;03", 1, 12, {}},
      {"04", 0, -1, {}},                        // no such map
      {"t10 01", 0, -1, {}},                    // a rule without its ':'
      {"", 0, -1, {}},
      {"f:", 0, -1, {}},
      {"t:99999999999999999999 01", 0, 1, {1, 0, 2147483647, 0}},
      {"xyz 01", 0, 1, {}},
  };
  for (const CycleCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " #" + std::to_string(c.index));
    std::string text = c.text;
    mapCycle = text.data();
    CycleRules rules{7, 7, 7, 7};
    EXPECT_EQ(MapCycle_Parse(c.index, &rules), c.code);
    if (c.code < 0) continue;
    EXPECT_EQ(rules.useTime, c.rules.useTime);
    EXPECT_EQ(rules.useFrags, c.rules.useFrags);
    if (c.rules.useTime) EXPECT_EQ(rules.time, c.rules.time);
    if (c.rules.useFrags) EXPECT_EQ(rules.frags, c.rules.frags);
  }
  // A long text of garbage is read within its bounds.
  std::string junk(20000, '#');
  junk += "t";
  mapCycle = junk.data();
  EXPECT_EQ(MapCycle_Parse(0, nullptr), -1);
  mapCycle = nullptr;
  EXPECT_EQ(MapCycle_Parse(0, nullptr), -1);

  char line[64];
  MapCycle_RulesText(CycleRules{1, 1, 10, 20}, line, sizeof(line));
  EXPECT_STREQ(line, "MAP RULES: 10 MINUTES OR 20 FRAGS");
  MapCycle_RulesText(CycleRules{0, 1, 0, 5}, line, sizeof(line));
  EXPECT_STREQ(line, "MAP RULES: 5 FRAGS");
  MapCycle_RulesText(CycleRules{}, line, sizeof(line));
  EXPECT_STREQ(line, "MAP RULES: NONE");
}

TEST_F(NetGameTest, RandomEntryPicksAnExistingMapOrFallsBack) {
  gameMode = GM_ALTIVOR;
  AddLump("E1M7");
  std::string text = "1*";
  mapCycle = text.data();
  EXPECT_EQ(MapCycle_Parse(0, nullptr), 17);
  fake.lumps.clear();
  EXPECT_EQ(MapCycle_Parse(0, nullptr), 1);  // 100 misses: the entry as a number
  text = "*3";
  mapCycle = text.data();
  EXPECT_EQ(MapCycle_Parse(0, nullptr), 0);
}

// Three maps with a time limit: the rules announced after the warp, the
// warp phase 29 seconds before the limit with its countdown messages, then
// the next map, and back to the first after the last.
TEST_F(NetGameTest, CycleWarpsWhenTheTimeRuleSays) {
  AsServer();
  gameMode = GM_BREVANE;
  for (const char* map : {"MAP01", "MAP02", "MAP03"}) AddLump(map);
  std::string text = "t:1 01 02 03";
  mapCycle = text.data();
  ASSERT_EQ(Con_ExecuteLine("startcycle", 0), 1);
  EXPECT_EQ(mapCycleState.cycling, 1);
  EXPECT_EQ(gameAction, GAV_NEWGAME);
  EXPECT_EQ(pendingMap, 1);
  EXPECT_EQ(mapCycleState.phase, CYCLE_ANNOUNCE);
  gameAction = GAV_NOTHING;

  for (int i = 0; i < 104; i++) NetSv_CheckCycling();
  EXPECT_TRUE(Messages().empty());
  NetSv_CheckCycling();
  EXPECT_EQ(Messages(), std::vector<std::string>{"MAP RULES: 1 MINUTES"});
  EXPECT_EQ(mapCycleState.phase, CYCLE_PLAYING);

  sent.clear();
  for (int map : {2, 3, 1}) {
    SCOPED_TRACE(map);
    leveltime = 1085;  // not yet past the threshold
    for (int i = 0; i < 400; i++) NetSv_CheckCycling();
    EXPECT_EQ(mapCycleState.phase, CYCLE_PLAYING);
    leveltime = 1086;
    int tics = 0;
    while (mapCycleState.phase == CYCLE_PLAYING && tics < 400) NetSv_CheckCycling(), tics++;
    ASSERT_EQ(mapCycleState.phase, CYCLE_WARPING);
    sent.clear();
    tics = 0;
    while (mapCycleState.phase == CYCLE_WARPING && tics < 2000) NetSv_CheckCycling(), tics++;
    EXPECT_EQ(tics, 1085);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"--- WARPING IN 30 SECONDS ---", "--- WARPING IN 15 SECONDS ---",
                                                    "--- WARPING IN 10 SECONDS ---", "--- WARPING IN 5 SECONDS ---"}));
    EXPECT_EQ(gameAction, GAV_NEWGAME);
    EXPECT_EQ(pendingMap, map);
    gameAction = GAV_NOTHING;
    for (int i = 0; i < 105; i++) NetSv_CheckCycling();
    EXPECT_EQ(mapCycleState.phase, CYCLE_PLAYING);
  }

  sent.clear();
  ASSERT_EQ(Con_ExecuteLine("endcycle", 0), 1);
  EXPECT_EQ(mapCycleState.cycling, 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{"MAP ROTATION ENDS"});
}

TEST_F(NetGameTest, CycleWarpsWhenAPlayerReachesTheFragLimit) {
  AsServer();
  gameMode = GM_ALTIVOR;
  for (const char* map : {"E1M1", "E1M2"}) AddLump(map);
  std::string text = "f:3 11 12";
  mapCycle = text.data();
  ASSERT_EQ(Con_ExecuteLine("startcycle", 0), 1);
  EXPECT_EQ(pendingEpisode, 1);
  EXPECT_EQ(pendingMap, 1);
  for (int i = 0; i < 105; i++) NetSv_CheckCycling();
  fake.players[1].inGame = fake.players[2].inGame = 1;
  players[2].frags[1] = 3;
  players[2].frags[2] = 1;  // a suicide counts against the total
  for (int i = 0; i < 400; i++) NetSv_CheckCycling();
  EXPECT_EQ(mapCycleState.phase, CYCLE_PLAYING);
  players[2].frags[0] = 1;
  sent.clear();
  for (int i = 0; i < 400 && mapCycleState.phase == CYCLE_PLAYING; i++) NetSv_CheckCycling();
  EXPECT_EQ(mapCycleState.phase, CYCLE_WARPING);
  EXPECT_EQ(mapCycleState.countdown, 525);
  EXPECT_EQ(Messages(), std::vector<std::string>{"--- Player2 REACHES 3 FRAGS ---"});
  for (int i = 0; i < 525; i++) NetSv_CheckCycling();
  EXPECT_EQ(pendingMap, 2);
}

TEST_F(NetGameTest, CycleCommandsRefuseBadTextsAndClients) {
  AsServer();
  std::string text = "5,6";
  mapCycle = text.data();
  EXPECT_EQ(Con_ExecuteLine("startcycle", 0), 0);
  EXPECT_EQ(mapCycleState.cycling, 0);
  AsClient();
  EXPECT_EQ(Con_ExecuteLine("startcycle", 0), 0);

  // A text that turns invalid while cycling ends the cycle.
  AsServer();
  gameMode = GM_ALTIVOR;
  AddLump("E1M1");
  text = "11";
  mapCycle = text.data();
  ASSERT_EQ(Con_ExecuteLine("startcycle", 0), 1);
  for (int i = 0; i < 105; i++) NetSv_CheckCycling();
  text = "99";
  mapCycle = text.data();
  TakeLog();
  NetSv_CheckCycling();
  EXPECT_NE(TakeLog().find("NetSv_CheckCycling: All of a sudden MapCycle is invalid!"), std::string::npos);
  EXPECT_EQ(mapCycleState.cycling, 0);
}

}  // namespace
