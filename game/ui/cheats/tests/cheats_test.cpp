// The cheats: matching typed sequences, their effects and the console
// commands, and their refusal in network games.
#include <cstdarg>

#include "game/rules/player/p_player.h"
#include "game/rules/level/p_setup.h"
#include "game/ui/automap/am_local.h"
#include "game/ui/statusbar/st_local.h"
#include "game/ui/tests/present_fixture.h"

namespace {

// Drives the cheats through typed key events and console lines, then checks the player, the
// messages and the requested game. The fixture starts the module against a fake engine with two
// map lumps, and Con_Print goes to RecordPrint, which collects the output here. The string is
// global because the callback is a plain function that cannot reach the fixture.
std::string printed;
// Formats into 512 bytes, so a single print is cut at 511 characters before it is appended.
void RecordPrint(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char text[512];
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  printed += text;
}

class Cheats : public PresentTest {
 protected:
  void SetUp() override {
    PresentTest::SetUp();
    AddLump("E1M1");
    AddLump("E2M5");
    // Counted after both lumps are added, so that the count covers them.
    fake.values[EV_NUMLUMPS] = static_cast<intptr_t>(fake.lumps.size());
    StartModule();
    players[0].plr = &fake.players[0];
    SetExport(export_ordinal::Con_Print, reinterpret_cast<void*>(&RecordPrint));
    // Each text spells its own number, so message 232 reads "text232". The texts point into the
    // strings in words, which must therefore live as long as the fixture.
    for (int i = 0; i < 400; i++) {
      words[i] = "text" + std::to_string(i);
      texts[i] = words[i].data();
    }
    gameMode = GM_QUINTARY;
    gameState = GS_LEVEL;
    printed.clear();
    cheatsInNetGames = 0;
    amCheating = 0;
    // The sequence positions outlive a single test; without this, keys typed in one test could
    // count in the next.
    CHT_ResetSequences();
  }
  static void Type(const char* keys) {
    for (; *keys; keys++) {
      InputEvent ev{EV_KEY_DOWN, static_cast<unsigned char>(*keys)};
      ST_Responder(&ev);
    }
  }
  static std::string Message() { return players[0].message ? players[0].message : ""; }
  std::string words[400];
};

TEST_F(Cheats, MatchingRestartsOnAWrongKeyAndTakesParameters) {
  uint8_t stored[] = {CHT_Permute('a'), CHT_Permute('b'), CHT_PARAM_MARK, 0, 0, CHT_END};
  CheatSequence c{stored, nullptr};
  // "aab": the second a breaks the match and is not taken as a first key.
  EXPECT_EQ(CHT_MatchKey(&c, 'a'), 0);
  EXPECT_EQ(CHT_MatchKey(&c, 'a'), 0);
  EXPECT_EQ(CHT_MatchKey(&c, 'b'), 0);
  EXPECT_EQ(CHT_MatchKey(&c, '4'), 0);
  EXPECT_EQ(CHT_MatchKey(&c, '2'), 0);  // b was not after a: back at the start
  int done = 0;
  // Only the result of the last key is kept, which is the one that completes the sequence.
  for (char k : std::string("ab42")) done = CHT_MatchKey(&c, k);
  EXPECT_EQ(done, 1);
  char param[8];
  CHT_TakeParam(&c, param);
  EXPECT_STREQ(param, "42");
  // The taken slot is empty again, ready for another parameter.
  EXPECT_EQ(stored[3], 0);
}

// A typed sequence does what its command does.
TEST_F(Cheats, TypedSequenceAndCommandAgree) {
  Type("qxgod");
  EXPECT_EQ(players[0].cheats & CF_GODMODE, CF_GODMODE);
  EXPECT_EQ(Message(), "text232");
  // The command toggles the same flag as the typed sequence, so it switches god mode off here.
  EXPECT_TRUE(Con_ExecuteLine("god", 0));
  EXPECT_EQ(players[0].cheats & CF_GODMODE, 0);
  EXPECT_EQ(Message(), "text233");
  EXPECT_TRUE(Con_ExecuteLine("cheat qxwalk", 0));
  EXPECT_EQ(players[0].cheats & CF_NOCLIP, CF_NOCLIP);
  EXPECT_EQ(Message(), "text236");
  EXPECT_TRUE(Con_ExecuteLine("noclip", 0));
  EXPECT_EQ(Message(), "text237");
  Type("qzkrb");
  for (int k : players[0].keys) EXPECT_EQ(k, 1);
  EXPECT_EQ(players[0].armorPoints, blueArmor);
  EXPECT_EQ(Message(), "text234");
}

TEST_F(Cheats, GiveRevealAndWarp) {
  Player& p = players[0];
  // Given a known limit so that the filled ammo can be told from an untouched zero.
  p.maxAmmo[2] = 300;
  EXPECT_TRUE(Con_ExecuteLine("give arwx", 0));
  EXPECT_EQ(printed, "Ammo given.\nFull armor given.\nWeapons given.\nWhat do you mean, 'x'?\n");
  EXPECT_EQ(p.ammo[2], 300);
  EXPECT_EQ(p.armorType, 2);
  for (int w : p.weaponOwned) EXPECT_EQ(w, 1);
  EXPECT_TRUE(Con_ExecuteLine("give ii", 0));
  EXPECT_EQ(p.powers[0], 1);  // given, then left one tic

  // Both map cheats start switched on, to show that a rejected option still clears them.
  p.powers[4] = 5;
  amCheating = 2;
  EXPECT_FALSE(Con_ExecuteLine("reveal 7", 0));
  EXPECT_EQ(amCheating, 0);
  EXPECT_EQ(p.powers[4], 0);
  EXPECT_TRUE(Con_ExecuteLine("reveal 3", 0));
  EXPECT_EQ(amCheating, 2);

  // "warp 1" has too few digits, "warp 4 1" exceeds the three episodes of this mode, and "warp 1
  // 9" is in range but has no E1M9 lump.
  struct Warp {
    const char* line;
    bool warps;
    int episode, map;
  } warps[] = {
      {"warp 1", false, 0, 0}, {"warp 2 5", true, 2, 5}, {"warp 25", true, 2, 5},
      {"warp 4 1", false, 0, 0}, {"warp 1 9", false, 0, 0},  // not in this IWAD
  };
  for (const Warp& w : warps) {
    // Without this reset, the request from an earlier successful warp would make a refused one
    // look accepted.
    gameAction = GAV_NOTHING;
    Con_ExecuteLine(w.line, 0);
    EXPECT_EQ(gameAction == GAV_NEWGAME, w.warps) << w.line;
    if (w.warps) EXPECT_EQ(std::make_pair(pendingEpisode, pendingMap), std::make_pair(w.episode, w.map)) << w.line;
  }
  gameAction = GAV_NOTHING;
  Type("qxwarp25");
  EXPECT_EQ(gameAction, GAV_NEWGAME);
  EXPECT_EQ(skipBriefing, 1);
}

TEST_F(Cheats, NetworkGamesTakeThemOnlyWhenTheServerAllows) {
  fake.values[EV_NETGAME] = 1;
  for (const char* line : {"god", "noclip", "give a", "kill", "warp 2 5", "reveal 1"})
    EXPECT_FALSE(Con_ExecuteLine(line, 0)) << line;
  Type("qxgod");
  EXPECT_EQ(players[0].cheats, 0);
  Type("qxwarp25");  // the level warp works in any game
  EXPECT_EQ(gameAction, GAV_NEWGAME);
  // An assertion, because the checks after it mean nothing unless the server setting was accepted.
  ASSERT_TRUE(Con_ExecuteLine("server-game-cheat 1", 0));
  EXPECT_TRUE(Con_ExecuteLine("god", 0));
  EXPECT_EQ(players[0].cheats & CF_GODMODE, CF_GODMODE);
}

TEST_F(Cheats, MusicChangeByMode) {
  // "11" gives 0 * 9 + 0, then plus 1, track 1. In Brevane "02" gives 2 + 32 = 34, while "36" is
  // above the limit of 35 and only sets message 231.
  CHT_ChangeMusic(&players[0], '1', '1');
  EXPECT_EQ(fake.calls.back(), "S_StartMusicByIndex 1 1");
  gameMode = GM_BREVANE;
  CHT_ChangeMusic(&players[0], '0', '2');
  EXPECT_EQ(fake.calls.back(), "S_StartMusicByIndex 34 1");
  CHT_ChangeMusic(&players[0], '3', '6');
  EXPECT_EQ(Message(), "text231");
}

}  // namespace
