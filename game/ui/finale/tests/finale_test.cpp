// Finales: the script reader and its waits, skipping, the text type-in,
// pictures and their drawing, conditions and the choice of briefing.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/rules/game/g_qgl.h"
#include "game/rules/tests/game_fixture.h"
#include "game/ui/finale/f_local.h"
#include "game/ui/hud/hu_local.h"
#include "kv/defs.h"
#include "kv/event.h"
#include "kv/sprite_info.h"
#include "kv/values.h"

namespace {

// Checks the interpreter by running short scripts tic by tic and looking at what they leave
// behind: the state in fi, the picture and text tables, the log, and the recorded draw and sound
// calls. The maps, filled by the tests, feed FakeDefGet, which stands in for the definitions,
// while other fakes write their calls into fake.calls. The fixture empties the maps, gives the
// glyphs of a font one width and each a lump of its own, and has helpers that start a script, step
// it and look objects up by name. The drawing tests empty the recordings they compare before the
// frame is drawn.
std::map<std::string, std::string> finales;  // "42 E1M2 0" -> script
std::map<std::string, int> soundIds, thingIds;
std::map<std::string, std::string> textDefs;

// Not found is answered by kind: 0 for finales and sounds, -1 for things, states and texts, where
// 0 means a text was found. The script pointer leads into the map's string, so the entry has to
// live until FI_Start has copied it.
int FakeDefGet(int kind, const char* key, void* out) {
  switch (kind) {
    case DEF_FINALE_BEFORE:
    case DEF_FINALE_AFTER: {
      auto* query = static_cast<FinaleQuery*>(out);
      auto it = finales.find(std::to_string(kind) + " " + key + " " + std::to_string(query->game));
      if (it == finales.end()) return 0;
      query->script = it->second.c_str();
      return 1;
    }
    case DEF_SOUND: return soundIds.count(key) ? soundIds[key] : 0;
    case DEF_THING: return thingIds.count(key) ? thingIds[key] : -1;
    case DEF_STATE: return fake.defStates.count(key) ? fake.defStates[key] : -1;
    case DEF_TEXT:
      if (!textDefs.count(key)) return -1;
      *static_cast<const char**>(out) = textDefs[key].c_str();
      return 0;
    default: return 0;
  }
}
// The volume is recorded in 127ths, so 0.5 gives 63.5, which the format rounds to 64.
void FakeAtVolume(int sound, MobjBase*, float volume) {
  char buf[64];
  snprintf(buf, sizeof(buf), "S_PlaySoundLocalAtVolume %d %.0f", sound, volume * 127);
  fake.calls.push_back(buf);
}
void FakeHaltMusic() { fake.calls.push_back("S_HaltMusic"); }
void FakeBindRaw(int lump, int part) {
  fake.calls.push_back("GL_BindRawScreen " + fake.lumps.at(lump).first + " " + std::to_string(part));
}
// The block is freed here, so the code under test has to be done with it before it changes the
// tag.
void FakeChangeTag(void* ptr, int tag) {
  fake.calls.push_back("Z_ChangeTag " + std::to_string(tag));
  free(ptr);
}
// Sprite frame f of sprite s is lump s * 10 + f, mirrored for odd frames.
void FakeSpriteFrame(int sprite, int frame, SpriteFrameInfo* info) {
  info->lump = sprite * 10 + frame;
  info->flip = frame & 1;
}

class Finale : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    UseFakeRenderer();
    finales.clear();
    soundIds.clear();
    thingIds.clear();
    textDefs.clear();
    SetExport(export_ordinal::Def_Get, reinterpret_cast<void*>(&FakeDefGet));
    SetExport(export_ordinal::S_PlaySoundLocalAtVolume, reinterpret_cast<void*>(&FakeAtVolume));
    SetExport(export_ordinal::S_HaltMusic, reinterpret_cast<void*>(&FakeHaltMusic));
    SetExport(export_ordinal::GL_BindRawScreen, reinterpret_cast<void*>(&FakeBindRaw));
    SetExport(export_ordinal::Z_ChangeTag, reinterpret_cast<void*>(&FakeChangeTag));
    SetExport(export_ordinal::R_SpriteFrameInfo, reinterpret_cast<void*>(&FakeSpriteFrame));
    AddLump("DUMMY");  // lump 0 is never a frame
    // Font A glyphs 8 wide, font B 12 wide, each its own lump.
    for (int i = 0; i < HU_FONTSIZE; i++) {
      char name[16];
      snprintf(name, sizeof(name), "FONTA%03d", i + HU_FONTSTART);
      // The lump number is the list's size before AddLump appends to it, so each glyph names the
      // lump added right after it; fonts A and B alternate from lump 1 on.
      hu_font_a[i] = PatchInfo{8, 7, 0, 0, static_cast<int>(fake.lumps.size())};
      AddLump(name);
      snprintf(name, sizeof(name), "FONTB%03d", i + HU_FONTSTART);
      hu_font_b[i] = PatchInfo{12, 12, 0, 0, static_cast<int>(fake.lumps.size())};
      AddLump(name);
    }
    StartModule();
    gameState = GS_LEVEL;
    fi.active = 0;
  }

  // One tic is enough to run a short script up to its first wait; after is 0, so a finished script
  // goes back to the level.
  static void Run(const std::string& script, int tics = 1) {
    FI_Start(script.c_str(), 0);
    Tics(tics);
  }
  static void Tics(int n) {
    for (int i = 0; i < n; i++) FI_Ticker();
  }
  static bool Running() { return gameState == GS_INFINE && fi.active; }
  static FiText* FindText(const char* name) {
    for (FiText& t : fiTexts)
      if (t.used && !strcasecmp(t.name, name)) return &t;
    return nullptr;
  }
  static FiPic* FindPic(const char* name) {
    for (FiPic& p : fiPics)
      if (p.used && !strcasecmp(p.name, name)) return &p;
    return nullptr;
  }
  // The 25 characters cut off are the call's name and the space behind it, which leaves for
  // instance FONTA065 -8 0.
  static std::vector<std::string> Glyphs() {
    std::vector<std::string> drawn;
    for (const std::string& c : fake.calls)
      if (c.rfind("GL_DrawPatchCurrentColor FONT", 0) == 0) drawn.push_back(c.substr(25));
    return drawn;
  }
  static int KeyPress(int type, int data1) {
    InputEvent ev{};
    ev.type = type;
    ev.data1 = data1;
    return FI_Responder(&ev);
  }
};

TEST_F(Finale, ReaderTakesQuotedTokensAndGoesOnPastBadCommands) {
  Run("bogus text t 10 20 \"say \"\"hi\"\"\" ; settext t");
  EXPECT_NE(fake.log.find("FI_Execute: unknown cmd \"bogus\".\n"), std::string::npos);
  // The command wants more than the one token left. That token is given back and then read as a
  // command of its own.
  EXPECT_NE(fake.log.find("FI_Execute: cmd \"settext\" has too few operands.\n"), std::string::npos);
  FiText* t = FindText("t");
  ASSERT_NE(t, nullptr);
  // The pair before hi gives one quote; of the three at the end, two give a quote and the last
  // closes the token.
  EXPECT_EQ(t->text, "say \"hi\"");
  EXPECT_EQ(t->x.value, 10);
  EXPECT_EQ(t->y.value, 20);
  // Out of tokens: the briefing ends and the level goes on.
  EXPECT_EQ(gameState, GS_LEVEL);
  EXPECT_FALSE(fi.active);
}

TEST_F(Finale, WaitsHoldTheScript) {
  struct Case {
    const char* script;
    int ticsToEnd;
  } cases[] = {
      {"", 1},
      {"end", 2},
      {"wait 0.01 end", 2},  // 0.35 + 0.5 truncates to no wait
      {"tic end", 3},
      {"noskip wait 2 end", 72},
      {"in 1 color 0 0 0 wait 0.1 end", 6},
  };
  // For wait 2 the first tic reads the commands, 70 tics count down, the last of them reading end,
  // and the finale closes one tic later: 1 + 70 + 1 = 72. A wait of 0.1 is 4 tics, hence 1 + 4 + 1
  // = 6.
  for (const Case& c : cases) {
    FI_Start(c.script, 0);
    int tics = 0;
    while (Running() && tics < 1000) {
      FI_Ticker();
      tics++;
    }
    EXPECT_EQ(tics, c.ticsToEnd) << c.script;
  }
}

// Found by fuzzing: a time beyond the tic counter's range was converted
// as it stood, which is undefined; it is held at the counter's limit.
TEST_F(Finale, TimesBeyondTheTicCounterAreHeldAtItsLimits) {
  struct Case {
    const char* seconds;
    int tics;
  } cases[] = {{"2", 70}, {"0.01", 0}, {"1e38", INT_MAX}, {"-1e38", INT_MIN}, {"nan", 0}, {"inf", INT_MAX}};
  for (const Case& c : cases) {
    // FI_Start puts the cursor on the number and no tic runs, so FI_GetTics can read it directly.
    // 1e38 times 35 overflows a float to infinity and is held at INT_MAX.
    FI_Start(c.seconds, 0);
    EXPECT_EQ(FI_GetTics(), c.tics) << c.seconds;
  }
}

// The type-in position and the rate and scroll timers of a text keep
// counting at the edges of their range without overflowing.
TEST_F(Finale, TextCountersAtTheEdgesOfTheirRange) {
  for (const char* script : {"text t 0 0 abc rate t 1 pos t 2147483647 wait 1",
                             "text t 0 0 abc rate t -2147483648 wait 1", "text t 0 0 abc scroll t -2147483648 wait 1"}) {
    Run(script, 4);
    FiText* t = FindText("t");
    ASSERT_NE(t, nullptr) << script;
    EXPECT_GE(t->pos, 0) << script;
  }
}

// Found by fuzzing: a loop of commands without a wait ("marker a goto a")
// held the tic for ever. A tic runs a bounded number of commands; the
// script goes on at the next tic, and says so once.
TEST_F(Finale, ALoopWithoutAWaitGoesOnAtTheNextTic) {
  // Each of the three tics stops at the command bound, yet only the first writes to the log.
  Run("marker a goto a", 3);
  EXPECT_TRUE(Running());
  size_t first = fake.log.find("FI_Ticker: The script runs on without a wait");
  ASSERT_NE(first, std::string::npos) << fake.log;
  EXPECT_EQ(fake.log.find("FI_Ticker: The script runs on without a wait", first + 1), std::string::npos);
  // A long script that waits runs whole.
  std::string many;
  for (int i = 0; i < 5000; i++) many += "tic ";
  // These are more commands than one tic may run, but each takes a tic: the 5000th is read in tic
  // 5000, end in 5001, and 5002 closes the finale.
  Run(many + "end", 5002);
  EXPECT_FALSE(Running());
}

TEST_F(Finale, NoSkipRefusesKeysButEndsByItself) {
  Run("noskip wait 2 end", 40);
  EXPECT_EQ(KeyPress(EV_KEY_DOWN, 'a'), 0);
  EXPECT_FALSE(fi.skipping);
  // 40 + 31 = 71 tics are the one that set the wait and the 70 it lasts. The command end has just
  // been read and takes effect in the next tic.
  Tics(31);
  EXPECT_TRUE(Running());
  Tics(1);
  EXPECT_FALSE(Running());
}

TEST_F(Finale, WhichInputSkips) {
  struct Case {
    int tics, type, data1, eaten;
  } cases[] = {
      {40, EV_KEY_DOWN, 'a', 1},
      {40, EV_KEY_DOWN, KEYCODE_ESCAPE, 0},
      {40, EV_KEY_UP, 'a', 0},
      {40, EV_MOUSE_BDOWN, 1, 1},
      {40, EV_JOY_BDOWN, 1, 1},
      {34, EV_KEY_DOWN, 'a', 0},  // too early
  };
  for (const Case& c : cases) {
    Run("wait 100", c.tics);
    EXPECT_EQ(KeyPress(c.type, c.data1), c.eaten) << c.type << " " << c.data1 << " at " << c.tics;
    EXPECT_EQ(fi.skipping, c.eaten);
  }
  fake.values[EV_CLIENT] = 1;
  Run("wait 100", 40);
  EXPECT_EQ(KeyPress(EV_KEY_DOWN, 'a'), 0);
}

TEST_F(Finale, SkipRunsToTheNextSkipHereInOneTic) {
  Run("wait 100 text a 0 0 A wait 5 skiphere text b 0 0 B wait 100 text c 0 0 C", 40);
  ASSERT_EQ(KeyPress(EV_KEY_DOWN, ' '), 1);
  // One tic passes over text a and the 5-second wait up to skiphere, then runs text b and stops at
  // the wait behind it.
  Tics(1);
  EXPECT_EQ(FindText("a"), nullptr);
  EXPECT_NE(FindText("b"), nullptr);
  EXPECT_FALSE(fi.skipping);
  // A second skip without a skiphere runs to the end.
  ASSERT_EQ(FI_SkipRequest(), 1);
  Tics(1);
  // Texts stay in the table after the end, so the missing c shows that it was passed over and not
  // that it was cleaned up.
  EXPECT_EQ(FindText("c"), nullptr);
  EXPECT_FALSE(Running());
}

TEST_F(Finale, PauseWaitsForAKey) {
  Run("pause text a 0 0 A", 50);
  EXPECT_EQ(FindText("a"), nullptr);
  Run("noskip pause text a 0 0 A", 50);
  ASSERT_EQ(KeyPress(EV_KEY_DOWN, 'a'), 1);  // allowed while paused
  Tics(1);
  EXPECT_NE(FindText("a"), nullptr);
  // The key only released the pause; the command behind it ran normally.
  EXPECT_FALSE(fi.skipping);
}

TEST_F(Finale, Conditions) {
  struct Case {
    int mode, netgame, dm, secret;
    const char* command;
    bool runs;
  } cases[] = {
      {GM_ALTIVOR, 0, 0, 0, "if netgame", false},
      {GM_ALTIVOR, 1, 0, 0, "if netgame", true},
      {GM_ALTIVOR, 0, 0, 0, "ifnot netgame", true},
      {GM_ALTIVOR, 0, 2, 0, "if deathmatch", true},
      {GM_ALTIVOR, 0, 0, 1, "if Secret", true},
      {GM_ALTIVOR, 0, 0, 0, "if secret", false},
      {GM_ALTIVOR, 0, 0, 0, "if brevane", false},
      {GM_BREVANE, 0, 0, 0, "if brevane", true},
      {GM_MONDREL, 0, 0, 0, "if MONDREL", true},
      {GM_ALTIVOR, 0, 0, 0, "if altivor", true},
      {GM_ALTIVOR, 0, 0, 0, "if anything", false},
  };
  for (const Case& c : cases) {
    gameMode = c.mode;
    fake.values[EV_NETGAME] = c.netgame;
    deathmatch = c.dm;
    secretExit = c.secret;
    // The passed-over command takes its four operands with it.
    Run(std::string(c.command) + " text t 1 2 x text u 0 0 y wait 1");
    EXPECT_EQ(FindText("t") != nullptr, c.runs) << c.command;
    // This text has to be there in every case: a false condition passes over one command, not the
    // rest of the script.
    EXPECT_NE(FindText("u"), nullptr) << c.command;
  }
}

TEST_F(Finale, GotoPassesOverToItsMarker) {
  // The search goes past marker one and stops at TWO, so marker names are compared without regard
  // to case.
  Run("goto two text a 0 0 x marker one text b 0 0 y marker TWO text c 0 0 z wait 1");
  EXPECT_EQ(FindText("a"), nullptr);
  EXPECT_EQ(FindText("b"), nullptr);
  EXPECT_NE(FindText("c"), nullptr);
}

TEST_F(Finale, TextTypesIn) {
  Run("text t 0 0 ABCDEF waittext t text done 0 0 x");
  fake.calls.clear();
  FI_Drawer();
  EXPECT_TRUE(Glyphs().empty());
  // One more character every 3 tics.
  for (int shown = 1; shown <= 3; shown++) {
    // The rate timer starts at 0, so characters come at steps 1, 4 and 7, and each check falls two
    // tics after one.
    Tics(3);
    fake.calls.clear();
    FI_Drawer();
    EXPECT_EQ(Glyphs().size(), static_cast<size_t>(shown));
  }
  EXPECT_EQ(FindText("done"), nullptr);
  // The sixth character comes at step 16 of the 18, and the waiting script goes on in that same
  // tic.
  Tics(9);
  EXPECT_NE(FindText("done"), nullptr);  // all six are shown: the wait is over

  // "\w" at rate 5 holds the following characters for 3 counts.
  Run("text t 0 0 A\\wB rate t 5 wait 100");
  FiText* t = FindText("t");
  for (int pos : {1, 3, 4, 5}) {
    // Setting the position by hand replaces the ticking. A has count 0, \w adds 3 and B has count
    // 4, so B needs a position of 5.
    t->pos = pos;
    fake.calls.clear();
    FI_Drawer();
    EXPECT_EQ(Glyphs().size(), pos < 5 ? 1u : 2u) << pos;
  }
}

TEST_F(Finale, TextLayout) {
  // Rate 0 shows all; lines, centring, escapes and character mapping.
  Run("text t 10 20 \"Ab\\nc_\\\\\\_d~\" rate t 0 center t wait 100");
  fake.calls.clear();
  fake.qgl.clear();
  FI_Drawer();
  // The second line is 8 + 8 + 8 + 4 + 8 + 4 = 40 wide, so it starts at -20. The escaped
  // underscore is a space 4 wide that is not drawn, which puts D at 28 - 20 = 8.
  std::vector<std::string> want = {
      "FONTA065 -8 0", "FONTA066 0 0",                        // "AB" centred: width 16
      "FONTA067 -20 11", "FONTA091 -12 11", "FONTA047 -4 11",  // "C[/ D " width 40
      "FONTA068 8 11",
  };
  EXPECT_EQ(Glyphs(), want);
  EXPECT_NE(std::find(fake.qgl.begin(), fake.qgl.end(), "QG_Translatef 10 20 0"), fake.qgl.end());

  // Colour escapes: the predefined colour with the text's alpha, then back.
  Run("text t 0 0 A\\2B\\0C rate t 0 precolor 2 0 1 0 textalpha t 0.5 wait 100");
  fake.qgl.clear();
  FI_Drawer();
  std::vector<std::string> colors;
  for (const std::string& q : fake.qgl)
    if (q.rfind("QG_Color4f", 0) == 0) colors.push_back(q);
  // A new text is red; \2 takes the second predefined colour and \0 returns to the text's own,
  // each with the alpha of 0.5.
  std::vector<std::string> wantColors = {"QG_Color4f 1 0 0 0.5", "QG_Color4f 0 1 0 0.5", "QG_Color4f 1 0 0 0.5"};
  EXPECT_EQ(colors, wantColors);

  // Lines above or below the screen are not drawn; font B is wider.
  Run("text t 0 190 A\\nB rate t 0 fontb t wait 100");
  fake.calls.clear();
  FI_Drawer();
  // The second line starts at 190 + 11 = 201, below the 200 rows of the screen.
  std::vector<std::string> wantB = {"FONTB065 0 0"};
  EXPECT_EQ(Glyphs(), wantB);
}

TEST_F(Finale, DrawingOrder) {
  AddLump("PIC1");
  AddLump("PIC2");
  AddLump("RAW");
  AddLump("FLAT");
  Run("patch p1 10 20 PIC1 patch p2 0 0 PIC2 sx p2 2 image r RAW text t 0 0 A rate t 0 "
      "offx 5 filter 1 0 0 0.5 wait 100");
  fake.calls.clear();
  fake.qgl.clear();
  FI_Drawer();
  std::vector<std::string> want = {
      "GL_DrawColorRect 0 0 320 200 1 1 1 1",
      "GL_DrawPatchCurrentColor PIC1 0 0",
      "GL_DrawPatchCurrentColor PIC2 0 0",
      "GL_BindRawScreen RAW 1",
      "GL_BindRawScreen RAW 2",
      "GL_DrawPatchCurrentColor FONTA065 0 0",
  };
  EXPECT_EQ(fake.calls, want);
  auto has = [](const char* q) { return std::find(fake.qgl.begin(), fake.qgl.end(), q) != fake.qgl.end(); };
  EXPECT_TRUE(has("QG_Translatef 5 20 0"));  // offset x is subtracted
  EXPECT_TRUE(has("QG_Scalef 2 1 1"));
  EXPECT_TRUE(has("QG_Vertex2f 255 200"));
  EXPECT_TRUE(has("QG_TexCoord2f 1 0.78125"));
  // The filter comes last, untextured.
  auto disable = std::find(fake.qgl.begin(), fake.qgl.end(), "QG_Disable 20480");
  ASSERT_NE(disable, fake.qgl.end());
  EXPECT_EQ(*(disable + 1), "QG_Color4f 1 0 0 0.5");
  EXPECT_EQ(fake.qgl.back(), "QG_Enable 20480");

  // A flat background is tiled in the background colour.
  Run("flat FLAT color 0.5 0.5 0.5 wait 100");
  fake.calls.clear();
  FI_Drawer();
  ASSERT_GE(fake.calls.size(), 2u);
  EXPECT_EQ(fake.calls[1], "GL_DrawTiledRect 0 0 320 200 64 64");
}

TEST_F(Finale, AnimationFramesAndRepeat) {
  AddLump("F0");
  AddLump("F1");
  AddLump("F2");
  soundIds["ding"] = 7;
  for (bool repeat : {true, false}) {
    Run(std::string("anim p F0 1 anim p F1 1 anim p F2 1 picsound p ding ") + (repeat ? "repeat p " : "") +
            "waitanim p text done 0 0 x wait 10",
        0);
    fake.calls.clear();
    std::vector<std::pair<int, int>> runs;  // frame, tics shown
    // Run was given 0 tics, so this loop also sees the tic that runs the commands. Frame 0 is
    // recorded for that one tic; the frame timer, still at 0, then runs out at the next.
    for (int t = 0; t < 150; t++) {
      FI_Ticker();
      FiPic* p = FindPic("p");
      if (runs.empty() || runs.back().first != p->frame) runs.push_back({p->frame, 0});
      runs.back().second++;
    }
    if (repeat) {
      ASSERT_GE(runs.size(), 4u);
      EXPECT_EQ(runs[0], std::make_pair(0, 1));
      EXPECT_EQ(runs[1], std::make_pair(1, 35));
      EXPECT_EQ(runs[2], std::make_pair(2, 35));
      EXPECT_EQ(runs[3], std::make_pair(0, 35));
    } else {
      // Without repeat the last frame stays for the remaining tics, so no fourth entry appears.
      ASSERT_EQ(runs.size(), 3u);
      EXPECT_EQ(runs[2].first, 2);
    }
    // The last frame's sound plays when it is shown; waitanim ends once it played through.
    EXPECT_NE(std::find(fake.calls.begin(), fake.calls.end(), "S_LocalSound 7"), fake.calls.end());
    EXPECT_NE(FindText("done"), nullptr);
  }
  // A frame appended after repeat takes the loop marker's place.
  Run("anim p F0 1 repeat p anim p F1 1 wait 100");
  FiPic* p = FindPic("p");
  // DUMMY is lump 0 and the fonts take two lumps a character, so F0 is 1 + 2 * HU_FONTSIZE and F1
  // comes right behind it.
  EXPECT_EQ(p->lump[1], 2 + 2 * HU_FONTSIZE);
  EXPECT_EQ(p->lump[2], FI_LUMP_NONE);
}

TEST_F(Finale, StatesGiveSpriteFrames) {
  states[5] = State{};
  states[5].sprite = 3, states[5].frame = 0x8001, states[5].tics = 0, states[5].nextState = 6;
  states[6] = State{};
  states[6].sprite = 3, states[6].frame = 2, states[6].tics = 4, states[6].nextState = 5;
  fake.defStates["S_X"] = 5;
  Run("states p S_X 3 wait 100");
  FiPic* p = FindPic("p");
  ASSERT_NE(p, nullptr);
  // Sprite 3 and frame 1, with the high bit of 0x8001 dropped, give 3 * 10 + 1 = 31, mirrored
  // because the frame is odd. The state's 0 tics are raised to 1, as a frame of 0 would never give
  // way.
  EXPECT_EQ(p->lump[0], 31);
  EXPECT_EQ(p->flip[0], 1);
  EXPECT_EQ(p->tics[0], 1);
  EXPECT_EQ(p->lump[1], 32);
  EXPECT_EQ(p->tics[1], 4);
  EXPECT_EQ(p->lump[2], 31);
  // The two states lead to each other; the operand 3 ends the walk after the third frame.
  EXPECT_EQ(p->lump[3], FI_LUMP_NONE);
  EXPECT_TRUE(p->flags & FIPF_PATCH);
}

TEST_F(Finale, FullPictureTableUsesTheSpare) {
  std::string script;
  // This makes 65 names for 64 slots, so the last goes to the spare picture, which FindPic does
  // not search.
  for (int i = 0; i <= FI_MAX_PICS; i++) script += "x p" + std::to_string(i) + " 1 ";
  Run(script + "wait 100");
  EXPECT_NE(fake.log.find("FI_GetPic: No room for \"p64\"."), std::string::npos);
  EXPECT_EQ(FindPic("p64"), nullptr);
}

TEST_F(Finale, FullTextTableDoesNotHoldTheScript) {
  std::string script = "noskip ";
  for (int i = 0; i <= FI_MAX_TEXTS; i++) script += "text t" + std::to_string(i) + " 0 0 abc ";
  // The wait on t8 meets the spare text, which counts as fully shown, so the second tic reads on.
  Run(script + "waittext t8 text after 0 0 x wait 100", 2);
  EXPECT_NE(fake.log.find("FI_GetText: No room for \"t8\"."), std::string::npos);
  EXPECT_EQ(FindText("t8"), nullptr);
  EXPECT_EQ(std::string(fiTexts[0].name), "t0");
  EXPECT_NE(fake.log.find("No room for \"after\""), std::string::npos);  // the script went on
}

TEST_F(Finale, SoundsMusicAndTexts) {
  soundIds["boom"] = 9;
  thingIds["imp"] = 2;
  mobjInfo[2].seeSound = 11;
  mobjInfo[2].deathSound = 12;
  textDefs["HELLO"] = "Hi there";
  AddLump("STORY", "ONE\nTWO");
  Run("soundat boom 1.0 soundat boom 0.001 soundat boom 0.5 sound boom sound none seesound imp diesound imp "
      "music m1 musiconce m2 nomusic "
      "textdef a 0 0 HELLO textdef b 0 0 NOPE textlump c 0 0 STORY textlump d 0 0 MISSING "
      "linehgt a 30 fontb a precolor 12 1 0 0 wait 100");
  // Volume 0.001 and sound none leave no entry here; seesound and diesound take their numbers from
  // mobjInfo[2].
  std::vector<std::string> want = {
      "S_PlaySoundLocalAtVolume 9 127", "S_PlaySoundLocalAtVolume 9 64", "S_LocalSound 9", "S_LocalSound 11",
      "S_LocalSound 12", "S_StartMusic m1 1", "S_StartMusic m2 0", "S_HaltMusic", "Z_ChangeTag 101",
  };
  EXPECT_EQ(fake.calls, want);
  EXPECT_EQ(FindText("a")->text, "Hi there");
  EXPECT_EQ(FindText("b")->text, "(undefined)");
  // The lump's line break becomes the two characters of the \n escape, which the drawer takes as a
  // new line.
  EXPECT_EQ(FindText("c")->text, "ONE\\nTWO");
  EXPECT_EQ(FindText("d")->text, "(not found)");
  EXPECT_EQ(FindText("a")->lineHeight, 15);
  // Colour 12 is beyond the nine entries and is held at the last one.
  EXPECT_EQ(fi.textColor[8][1].target, 0);
  EXPECT_EQ(fi.textColor[8][0].target, 1);
}

TEST_F(Finale, InterpolationMovesOverTheInTime) {
  Run("patch p 0 0 DUMMY in 0.1 x p 40 wait 100");  // 4 tics
  FiPic* p = FindPic("p");
  std::vector<float> xs;
  for (int i = 0; i < 5; i++) {
    // The value is read before each tic. The tic that ran the commands had moved the values before
    // it read the script, so the first 40 / 4 = 10 is added by the first tic of this loop.
    xs.push_back(p->x.value);
    Tics(1);
  }
  std::vector<float> want = {0, 10, 20, 30, 40};
  EXPECT_EQ(xs, want);
}

TEST_F(Finale, BriefingChoice) {
  struct Case {
    int mode, mission, episode, map;
    const char* key;
  } cases[] = {
      {GM_ALTIVOR, MI_NONE, 2, 3, "42 E2M3 0"},
      {GM_BREVANE, MI_BREVANE, 1, 7, "42 MAP07 0"},
      {GM_BREVANE, MI_KESSARIN, 1, 7, "42 MAP07 1"},
      {GM_BREVANE, MI_QEX, 1, 12, "42 MAP12 2"},
  };
  for (const Case& c : cases) {
    finales.clear();
    finales[c.key] = "text t 0 0 x wait 100";
    gameMode = c.mode;
    gameMission = c.mission;
    // Each case leaves a finale running, which would make FI_Briefing refuse the next one.
    gameState = GS_LEVEL;
    fi.active = 0;
    EXPECT_EQ(FI_Briefing(c.episode, c.map), 1) << c.key;
    EXPECT_EQ(gameState, GS_INFINE);
    EXPECT_EQ(FI_Debriefing(c.episode, c.map), 0) << c.key;  // one runs already
  }
  // No definition, or suppressed.
  gameMode = GM_ALTIVOR;
  finales["42 E1M1 0"] = "wait 1";
  gameState = GS_LEVEL;
  fi.active = 0;
  EXPECT_EQ(FI_Briefing(1, 2), 0);
  skipBriefing = 1;
  EXPECT_EQ(FI_Briefing(1, 1), 0);
  skipBriefing = 0;
  for (int value : {EV_CLIENT, EV_PLAYBACK}) {
    fake.values[value] = 1;
    EXPECT_EQ(FI_Briefing(1, 1), 0) << value;
    fake.values[value] = 0;
  }
  EXPECT_EQ(gameState, GS_LEVEL);
}

TEST_F(Finale, EndBeforeAndAfterTheMap) {
  gameMode = GM_ALTIVOR;
  finales["41 E1M1 0"] = "end";
  finales["42 E1M1 0"] = "end";
  ASSERT_EQ(FI_Debriefing(1, 1), 1);
  Tics(2);
  EXPECT_EQ(gameAction, GAV_COMPLETED);
  EXPECT_EQ(gameState, GS_INFINE);  // the level completion takes it on
  // ... without starting the debriefing that has just ended once more.
  EXPECT_EQ(FI_Debriefing(1, 1), 0);

  skipBriefing = 0;  // as the level's tics do
  gameState = GS_LEVEL;
  gameAction = GAV_NOTHING;
  fake.values[EV_GAMETIC] = 500;
  // Values other than 0 make sure that it is the end of the briefing that resets both clocks.
  leveltime = mapTime = 99;
  ASSERT_EQ(FI_Briefing(1, 1), 1);
  Tics(2);
  EXPECT_EQ(gameState, GS_LEVEL);
  EXPECT_EQ(levelStartTic, 500);
  EXPECT_EQ(leveltime, 0);
  EXPECT_EQ(mapTime, 0);
  EXPECT_EQ(gameAction, GAV_NOTHING);
}

TEST_F(Finale, StopFinaleCommand) {
  EXPECT_EQ(Con_ExecuteLine("stopfinale", 0), 0);
  Run("wait 100");
  EXPECT_EQ(Con_ExecuteLine("stopfinale", 0), 1);
  // Run starts a finale with after at 0, so stopping it leads to the level and not to its
  // completion.
  EXPECT_EQ(gameState, GS_LEVEL);
}

}  // namespace
