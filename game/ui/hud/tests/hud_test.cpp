// The HUD: patch fonts, text and input lines, the message log, messages,
// chat, the level title and the weapon sprites.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/rules/game/g_qgl.h"
#include "game/rules/tests/game_fixture.h"
#include "game/ui/hud/hu_local.h"
#include "game/ui/tests/present_fixture.h"
#include "kv/defs.h"
#include "kv/event.h"
#include "kv/values.h"

namespace {

std::string Patch(int width, int height, int left = 0, int top = 0) { return PatchData(width, height, left, top); }

std::vector<std::string> executed;
// Stands in for the engine's Con_ExecuteLine: it keeps the line for the chat tests to compare and
// returns 1, as if the command had succeeded.
int RecordLine(const char* line, int silent) {
  executed.push_back(line);
  return 1;
}

// Puts the HUD's globals into a known state before each test and offers helpers that build font
// lumps, feed key events and read back what was drawn. The HUD keeps its state in globals, so
// anything a test changes and SetUp does not reset has to be put back by that test.
class Hud : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    UseFakeRenderer();
    // Lump -1 marks a glyph as not loaded, so a test that needs glyphs has to add the lumps and
    // then call HU_Init.
    for (PatchInfo* font : {hu_font, hu_font_a, hu_font_b})
      for (int i = 0; i < HU_FONTSIZE; i++) font[i] = PatchInfo{0, 0, 0, 0, -1};
    // Earlier tests' text tables are gone.
    for (const char*& name : mapNamesEpisodic) name = nullptr;
    for (const char** table : {mapNamesBrevane, mapNamesKessarin, mapNamesQex})
      for (int i = 0; i < 32; i++) table[i] = nullptr;
    // The hold counter outlives HU_Start: let any earlier one run out.
    HU_Start();
    // A hold lasts 140 tics, so 141 calls outlast one that was set just before.
    for (int i = 0; i < 141; i++) HU_Ticker();
    hu_log = HudMessageLog{};
    chatOn = 0;
    chatDestination = HU_CHAT_EVERYBODY;
    hudShiftDown = hudAltDown = 0;
    msgShow = 1;
    automapActive = 0;
    executed.clear();
    SetExport(export_ordinal::Con_ExecuteLine, reinterpret_cast<void*>(&RecordLine));
    // Cleared last, so that calls recorded during the set-up above do not count in a test's exact
    // comparisons.
    fake.calls.clear();
    fake.qgl.clear();
  }

  // Every glyph 8 wide and 7 high; the lumps are named as HU_Init looks
  // them up.
  static void AddFont(const char* format, int skip = 0) {
    char name[16];
    // The default skip of 0 lies below the first glyph and so leaves none out. Lumps are numbered
    // in the order they are added, so a skipped glyph moves all later ones down by one.
    for (int c = HU_FONTSTART; c <= HU_FONTEND; c++) {
      if (c == skip) continue;
      snprintf(name, sizeof(name), format, c);
      AddLump(name, Patch(8, 7));
    }
  }
  static void AddFonts() {
    AddFont("STCFN%.3d");
    AddFont("FONTA%.3d");
    AddFont("FONTB%.3d");
  }

  // The characters drawn in the current colour, from the glyph lump names.
  static std::string DrawnText(const std::string& font = "FONTA") {
    std::string text;
    std::string prefix = "GL_DrawPatchCurrentColor " + font;
    // The prefix ends just before the three-digit character code, and atoi stops at the space
    // after it: "FONTA065 0 50" gives 65, an 'A'. Blanks draw no patch and the cursor uses
    // GL_DrawPatchPlain, so neither appears in the text.
    for (const std::string& call : fake.calls)
      if (call.rfind(prefix, 0) == 0) text += static_cast<char>(atoi(call.c_str() + prefix.size()));
    return text;
  }

  // Returns what HU_Responder returns: 1 when the HUD ate the key, 0 when the event passes on to
  // others.
  static int Key(int type, int key) {
    InputEvent ev{};
    ev.type = type;
    ev.data1 = key;
    return HU_Responder(&ev);
  }
  static int Press(int key) { return Key(EV_KEY_DOWN, key); }

  static int BeginChat(std::vector<std::string> args) {
    // The command name goes in as argv[0], as a console command expects. It is inserted before the
    // pointers are taken, because inserting can move the strings; args is this function's own
    // copy, so the pointers hold through the call.
    args.insert(args.begin(), "beginchat");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return CCmdBeginChat(static_cast<int>(argv.size()), argv.data());
  }

  // Puts one player in the game for each entry, entry i being player i's colour. The binding comes
  // first, before the engine records are filled in.
  static void InGame(std::vector<int> colors) {
    G_BindPlayers();
    for (size_t i = 0; i < colors.size(); i++) {
      fake.players[i].inGame = 1;
      cfg.playerColor[i] = colors[i];
    }
  }
};

// ---- Patch fonts and text lines

TEST_F(Hud, PatchInfoFromTheLumpHeader) {
  // The offsets are signed 16-bit values, so 65535 reads back as -1.
  AddLump("GOOD", Patch(12, 9, -3, 65535));
  AddLump("SHORT", "abc");
  PatchInfo info{1, 2, 3, 4, 5};
  HU_LoadPatchInfo(&info, "GOOD");
  EXPECT_EQ(info.lump, 0);
  EXPECT_EQ(info.width, 12);
  EXPECT_EQ(info.height, 9);
  EXPECT_EQ(info.leftOffset, -3);
  EXPECT_EQ(info.topOffset, -1);

  // The old values are put back so that the two failures below can show that only lump changes:
  // width and height keep 1 and 2.
  info = PatchInfo{1, 2, 3, 4, 5};
  HU_LoadPatchInfo(&info, "MISSING");
  EXPECT_EQ(info.lump, -1);
  EXPECT_EQ(info.width, 1);  // left as it was
  HU_LoadPatchInfo(&info, "SHORT");
  EXPECT_EQ(info.lump, -1);
  EXPECT_EQ(info.height, 2);
  EXPECT_NE(TakeLog().find("HU_LoadPatchInfo: SHORT is too short"), std::string::npos);
}

TEST_F(Hud, LinesHoldEightyCharactersAndInputKeysAreEatenByKind) {
  HudInputLine input;
  int32_t on = 1;
  HU_InputInit(&input, 0, 0, hu_font_a, HU_FONTSTART, &on);
  EXPECT_EQ(HU_LineDelChar(&input.line), 0);
  // The line takes HU_MAXLINELENGTH characters and refuses the next. The terminator checked below
  // sits at that same index, so the buffer needs one byte more than the limit.
  for (int i = 0; i < HU_MAXLINELENGTH; i++) ASSERT_EQ(HU_LineAddChar(&input.line, 'A'), 1);
  EXPECT_EQ(HU_LineAddChar(&input.line, 'B'), 0);
  EXPECT_EQ(HU_InputKey(&input, 'B'), 1);  // refused by the full line, still eaten
  EXPECT_EQ(input.line.length, HU_MAXLINELENGTH);
  EXPECT_EQ(input.line.text[HU_MAXLINELENGTH], 0);

  HU_InputReset(&input);
  struct Case {
    unsigned char key;
    int eaten;
    const char* text;  // the line after the key
  } cases[] = {
      {' ', 1, " "},  {'_', 1, " _"}, {'a', 0, " _"}, {'~', 0, " _"}, {13, 1, " _"},
      {27, 0, " _"},  {200, 0, " _"}, {127, 1, " "},  {127, 1, ""},   {127, 1, ""},
  };
  // The rows run in order on one line, each starting from the text the row before left. Space to
  // '_' is added, while lower case is refused, so a caller must capitalize first. Enter (13) is
  // eaten without changing the text, and 127 deletes and is eaten even when the line is already
  // empty.
  for (const Case& c : cases) {
    EXPECT_EQ(HU_InputKey(&input, c.key), c.eaten) << int(c.key);
    EXPECT_STREQ(input.line.text, c.text) << int(c.key);
  }

  HU_LineAddChar(&input.line, 'X');
  // With a left margin of 1 the first character cannot be deleted, so "X" stays.
  input.leftMargin = 1;
  HU_InputDelChar(&input);
  EXPECT_STREQ(input.line.text, "X");
}

TEST_F(Hud, LineDrawingStopsAtTheScreenEdge) {
  AddFonts();
  HU_Init();
  struct Case {
    int x;
    const char* text;
    int cursor;
    std::vector<std::string> calls;
  } cases[] = {
      // Lower case takes the capitals; a character above '_' is a blank.
      {0, "a~b", 1,
       {"GL_DrawPatchCurrentColor FONTA065 0 50", "GL_DrawPatchCurrentColor FONTA066 12 50",
        "GL_DrawPatchPlain FONTA095"}},
      // The glyph that would pass x 320 is not drawn, nor the cursor.
      {310, "AB", 1, {"GL_DrawPatchCurrentColor FONTA065 310 50"}},
      // A blank that reaches 320 ends the line.
      {308, "A B", 0, {"GL_DrawPatchCurrentColor FONTA065 308 50"}},
      {304, "A", 1, {"GL_DrawPatchCurrentColor FONTA065 304 50", "GL_DrawPatchPlain FONTA095"}},
  };
  // Glyphs are 8 wide and a blank moves 4, so in "a~b" the B lands at 8 + 4 = 12. From 304 the A
  // ends at 312 and an 8-wide cursor just reaches 320, which still fits; from 310 the second glyph
  // would end at 326 and is dropped.
  for (const Case& c : cases) {
    HudTextLine line;
    HU_LineInit(&line, c.x, 50, hu_font_a, HU_FONTSTART);
    for (const char* p = c.text; *p; p++) HU_LineAddChar(&line, *p);
    fake.calls.clear();
    fake.qgl.clear();
    HU_LineDraw(&line, c.cursor);
    EXPECT_EQ(fake.calls, c.calls) << c.text;
    // The colour is set exactly once per line, also when drawing stops early.
    EXPECT_EQ(fake.qgl, std::vector<std::string>{"QG_Color3f 1 0 0"});
  }

  // Eighty wide glyphs: only the forty that fit are drawn.
  HudTextLine line;
  // 320 / 8 = 40 glyphs, the last one ending exactly at the edge.
  HU_LineInit(&line, 0, 0, hu_font_a, HU_FONTSTART);
  for (int i = 0; i < HU_MAXLINELENGTH; i++) HU_LineAddChar(&line, 'W');
  fake.calls.clear();
  HU_LineDraw(&line, 0);
  EXPECT_EQ(fake.calls.size(), 40u);
}

// ---- The message log

TEST_F(Hud, LogKeepsTheNewestMessagesUpToTheCount) {
  struct Case {
    int msgCount, adds, lowerTo;  // lowerTo: msg-count before the last add, -1 unchanged
    int count;
    const char *oldest, *newest;
  } cases[] = {
      {4, 3, -1, 3, "1", "3"},  {4, 5, -1, 4, "2", "5"}, {0, 3, -1, 0, nullptr, nullptr},
      {8, 9, -1, 8, "2", "9"},  {8, 11, -1, 8, "4", "11"},
      {8, 6, 4, 6, "1", "6"},  // lowering the count waits for messages to expire
  };
  // A full log drops its oldest message for a new one: with a limit of 4, five adds leave 2 to 5.
  // A limit of 0 keeps nothing. In the last row five messages stand when the limit falls to 4, and
  // the sixth is still added, giving 6.
  for (const Case& c : cases) {
    hu_log = HudMessageLog{};
    cfg.msgCount = c.msgCount;
    for (int i = 1; i <= c.adds; i++) {
      if (i == c.adds && c.lowerTo >= 0) cfg.msgCount = c.lowerTo;
      HU_LogAdd(std::to_string(i).c_str());
    }
    EXPECT_EQ(hu_log.count, c.count) << c.msgCount << " " << c.adds;
    if (!c.oldest) continue;
    EXPECT_STREQ(hu_log.entries[hu_log.oldest].text, c.oldest) << c.msgCount << " " << c.adds;
    // The entries form a ring of 8 and next is the slot to be written, so the newest is one before
    // it; adding 7 instead of subtracting 1 keeps the index from going negative at slot 0.
    EXPECT_STREQ(hu_log.entries[(hu_log.next + 7) % 8].text, c.newest) << c.msgCount << " " << c.adds;
  }

  std::string longText(200, 'x');
  // A message is cut to 139 characters, whatever length is passed in.
  HU_LogAdd(longText.c_str());
  EXPECT_EQ(strlen(hu_log.entries[(hu_log.next + 7) % 8].text), 139u);
}

TEST_F(Hud, LogMessagesSlideOutAndTheNextGetsTenTics) {
  cfg.msgUptime = 35;
  HU_LogAdd("A");
  HU_LogAdd("B");
  // 35 - 27 leaves 8 tics, the point from which scroll grows by 1 a tic. It reaches 8, the height
  // of one line, when the tics are used up, and the entry is removed on the tic after that.
  for (int i = 0; i < 27; i++) HU_LogTicker();
  EXPECT_EQ(hu_log.entries[0].tics, 8);
  EXPECT_FLOAT_EQ(hu_log.scroll, 0);
  for (int i = 0; i < 5; i++) HU_LogTicker();
  EXPECT_FLOAT_EQ(hu_log.scroll, 5);
  for (int i = 0; i < 3; i++) HU_LogTicker();
  EXPECT_FLOAT_EQ(hu_log.scroll, 8);
  EXPECT_EQ(hu_log.count, 2);
  HU_LogTicker();  // A runs out: B, as old as A, is given 10 more tics
  EXPECT_EQ(hu_log.count, 1);
  EXPECT_STREQ(hu_log.entries[hu_log.oldest].text, "B");
  EXPECT_EQ(hu_log.entries[hu_log.oldest].tics, 10);
  // Ten tics bring B to 0 and the eleventh removes it, the same one-tic delay as for A.
  for (int i = 0; i < 11; i++) HU_LogTicker();
  EXPECT_EQ(hu_log.count, 0);
}

TEST_F(Hud, LogEntriesBlinkWhenNewAndFadeWhenLeaving) {
  cfg.msgUptime = 100;
  struct Case {
    int tics, blink;
    const char* color;
  } cases[] = {
      {100, 1, "QG_Color4f 1 0 0 1"}, {98, 1, "QG_Color4f 1 1 1 1"}, {97, 1, "QG_Color4f 1 1 1 1"},
      {96, 1, "QG_Color4f 1 0 0 1"},  {98, 0, "QG_Color4f 1 0 0 1"}, {9, 1, "QG_Color4f 1 0 0 1"},
      {8, 1, "QG_Color4f 1 0 0 0.9"}, {4, 1, "QG_Color4f 1 0 0 0.45"},
  };
  // With an uptime of 100 the white blink covers 98 and 97 tics left, and only when msgBlink is
  // on. The fade starts at 8 tics and matches 0.9 x tics / 8, so 4 tics give 0.45, while 9 is
  // still opaque.
  for (const Case& c : cases) {
    hu_log = HudMessageLog{};
    cfg.msgBlink = c.blink;
    HU_LogAdd("A");
    // Set by hand so that one draw can be checked at an exact age without running the ticker.
    hu_log.entries[0].tics = c.tics;
    hu_log.scroll = 3;
    fake.qgl.clear();
    HU_LogDraw();
    std::vector<std::string> expected = {"QG_MatrixMode 16384", "QG_PushMatrix", "QG_Scalef 0.8 0.8 1",
                                         "QG_Translatef 0 -3 0", c.color, "QG_PopMatrix"};
    EXPECT_EQ(fake.qgl, expected) << c.tics;
  }

  // Only the oldest entry fades; the newest stands lowest, in font A.
  AddFonts();
  HU_Init();
  cfg.menuEffects = 1;  // no type-in effect
  hu_log = HudMessageLog{};
  HU_LogAdd("A");
  HU_LogAdd("B");
  HU_LogAdd("C");
  // All three are given the same age within the fade, so a difference in alpha can only come from
  // their place in the log.
  hu_log.entries[0].tics = hu_log.entries[1].tics = hu_log.entries[2].tics = 4;
  fake.qgl.clear();
  fake.calls.clear();
  HU_LogDraw();
  // Entries 0 to 3 are the matrix calls, followed by one colour for each message: C at 4, B at 5
  // and A, the oldest, at 6. The lines are 8 apart, A at y 1, B at 9 and C at 17.
  EXPECT_EQ(fake.qgl[4], "QG_Color4f 1 0 0 1");  // C, the newest, first
  EXPECT_EQ(fake.qgl[6], "QG_Color4f 1 0 0 0.45");
  std::vector<std::string> drawn = {"GL_DrawPatchCurrentColor FONTA067 1 17",
                                    "GL_DrawPatchCurrentColor FONTA066 1 9",
                                    "GL_DrawPatchCurrentColor FONTA065 1 1"};
  EXPECT_EQ(fake.calls, drawn);
}

// ---- Start-up tables and the level title

TEST_F(Hud, InitFillsTablesFromTheTextTableAndLoadsTheFonts) {
  // texts holds bare pointers into these strings, so the vector gets its full size up front and
  // must outlive their use. Naming each string after its index lets a table entry show which text
  // it came from.
  std::vector<std::string> words(400);
  for (int i = 0; i < 400; i++) {
    words[i] = "T" + std::to_string(i);
    texts[i] = words[i].data();
  }
  StartModule();
  // Set before HU_Init, which must fill in only the macros that have no text yet.
  ASSERT_TRUE(Con_ExecuteLine("chat-macro3 mine", 0));
  AddFont("STCFN%.3d");
  AddFont("FONTA%.3d");
  AddFont("FONTB%.3d", 40);
  HU_Init();

  // The macros follow the digit keys, 1 to 9 and then 0: texts 204 to 212 go to macros 1 to 9, and
  // 213 to macro 0.
  EXPECT_STREQ(chatMacros[0], "T213");
  EXPECT_STREQ(chatMacros[1], "T204");
  EXPECT_STREQ(chatMacros[9], "T212");
  EXPECT_STREQ(chatMacros[3], "mine");  // set by the configuration
  // Four episodes of nine maps take texts 72 to 107, and the nine slots after them get a
  // placeholder. The three tables of 32 maps follow from 108, 140 and 172.
  EXPECT_STREQ(mapNamesEpisodic[0], "T72");
  EXPECT_STREQ(mapNamesEpisodic[35], "T107");
  EXPECT_STREQ(mapNamesEpisodic[36], "NEWLEVEL");
  EXPECT_STREQ(mapNamesEpisodic[44], "NEWLEVEL");
  EXPECT_STREQ(mapNamesBrevane[0], "T108");
  EXPECT_STREQ(mapNamesBrevane[31], "T139");
  EXPECT_STREQ(mapNamesKessarin[0], "T140");
  EXPECT_STREQ(mapNamesQex[31], "T203");

  EXPECT_EQ(hu_font[0].lump, 0);
  // Each font has 63 glyphs and the fonts were added one after another, so FONTA starts at lump 63
  // and FONTB at 126. Glyph 40 was left out of FONTB, which puts glyph 41 one lump earlier.
  EXPECT_EQ(hu_font_a['A' - HU_FONTSTART].lump, 63 + 'A' - HU_FONTSTART);
  EXPECT_EQ(hu_font_b[40 - HU_FONTSTART].lump, hu_font_b[0].lump);  // missing: the first glyph
  EXPECT_EQ(hu_font_b[41 - HU_FONTSTART].lump, 2 * 63 + 41 - HU_FONTSTART - 1);
}

TEST_F(Hud, TitleLineNamesTheMapByEditionAboveTheStatusBar) {
  std::vector<std::string> words(400);
  for (int i = 0; i < 400; i++) {
    words[i] = "T" + std::to_string(i);
    texts[i] = words[i].data();
  }
  StartModule();
  AddFonts();
  HU_Init();
  static char info[] = "Info";
  struct Case {
    int mode, mission, episode, map;
    const char* mapInfo;
    const char* title;
  } cases[] = {
      {GM_MONDREL, MI_NONE, 1, 1, info, "INFO"},     {GM_ALTIVOR, MI_NONE, 2, 3, nullptr, "T83"},
      {GM_QUINTARY, MI_NONE, 4, 9, nullptr, "T107"}, {GM_ALTIVOR, MI_NONE, 5, 1, nullptr, "NEWLEVEL"},
      {GM_BREVANE, MI_BREVANE, 1, 5, nullptr, "T112"}, {GM_BREVANE, MI_QEX, 1, 5, info, "T176"},
      {GM_BREVANE, MI_KESSARIN, 1, 32, info, "T171"},
  };
  automapActive = 1;
  // The map's own name wins in the first row but not in the MI_QEX and MI_KESSARIN rows, which use
  // their tables although a name is given. An episodic map is text 72 + 9 x (episode - 1) + map -
  // 1, so episode 2 map 3 is 72 + 9 + 2 = 83. INFO comes out in capitals because the font has no
  // lower case.
  for (const Case& c : cases) {
    gameMode = c.mode, gameMission = c.mission, gameEpisode = c.episode, gameMap = c.map;
    fake.values[EV_MAP_NAME] = reinterpret_cast<intptr_t>(c.mapInfo);
    // HU_Start has to follow the changes to the mode, mission and map, since it prepares the title
    // line that HU_Drawer then shows.
    HU_Start();
    fake.calls.clear();
    HU_Drawer();
    EXPECT_EQ(DrawnText(), c.title) << c.mode << " " << c.mission << " E" << c.episode << "M" << c.map;
  }

  // The line sits above the status bar at its size.
  for (auto [size, y] : {std::pair{20, 160}, std::pair{10, 176}}) {
    // Both positions fit a bar that is 32 high at size 20 and shrinks with the size, with an
    // 8-high line above it: 200 - 32 - 8 = 160 and 200 - 16 - 8 = 176.
    cfg.sbarScale = size;
    fake.calls.clear();
    HU_Drawer();
    ASSERT_FALSE(fake.calls.empty());
    EXPECT_EQ(fake.calls[0], "GL_DrawPatchCurrentColor FONTA084 0 " + std::to_string(y));
  }
  automapActive = 0;
  fake.calls.clear();
  HU_Drawer();
  EXPECT_EQ(DrawnText(), "");
}

TEST_F(Hud, FragsGridShowsEveryPlayersFrags) {
  AddFonts();
  HU_Init();
  cfg.menuEffects = 1;
  // Only the console player's row is marked with '=' instead of ':', so a player other than 0 is
  // chosen to tell the two apart.
  fake.values[EV_CONSOLEPLAYER] = 3;
  players[3].frags[2] = 5;
  players[15].frags[15] = -12;
  HU_Drawer();
  EXPECT_TRUE(fake.calls.empty());
  hudFragsAll = 1;
  HU_Drawer();
  // A global that SetUp does not reset, so it is switched off again here.
  hudFragsAll = 0;
  auto drawn = [](const std::string& call) {
    return std::find(fake.calls.begin(), fake.calls.end(), "GL_DrawPatchCurrentColor " + call) != fake.calls.end();
  };
  // Rows are 10 apart from y 8, so player 3 is at 38 and player 15 at 158. Columns are 18 apart
  // from x 20, so the count against player 2 starts at 56 and the one against player 15 at 290,
  // with the 2 of "-12" two glyphs on at 306.
  EXPECT_TRUE(drawn("STCFN048 0 8"));    // "0:"
  EXPECT_TRUE(drawn("STCFN058 8 8"));
  EXPECT_TRUE(drawn("STCFN061 8 38"));   // "3=": the console player
  EXPECT_TRUE(drawn("STCFN053 56 38"));  // player 3's frags of player 2
  EXPECT_TRUE(drawn("STCFN045 290 158"));
  EXPECT_TRUE(drawn("STCFN050 306 158"));
  // Ten labels of two glyphs and six of three, then 256 counts of one digit each, plus the two
  // extra glyphs of "-12".
  EXPECT_EQ(DrawnText("STCFN").size(), 10 * 2 + 6 * 3 + 256 + 2);
}

// The level title at the start of a level: the editions name their maps
// and authors themselves.
TEST_F(Hud, LevelTitleOfTheEditionsComesFromTheirTables) {
  std::vector<std::string> words(400);
  for (int i = 0; i < 400; i++) {
    words[i] = "T" + std::to_string(i);
    texts[i] = words[i].data();
  }
  StartModule();
  HU_Init();
  static char name[] = "Name", nebbit[] = "Nebbit Works";
  struct Case {
    int mission, map;
    const char *mapName, *mapAuthor;
    std::string title, author;  // title in font B, author in the small font
  } cases[] = {
      {MI_NONE, 5, nullptr, nullptr, "", ""},
      {MI_NONE, 5, name, nebbit, "NAME", ""},  // that author is hidden
      {MI_QEX, 5, nullptr, nullptr, "T176", "TEAMQEX"},
      {MI_KESSARIN, 32, nullptr, nebbit, "T171", "THEKESSARINTEAM"},
      {MI_QEX, 33, name, nullptr, "", "TEAMQEX"},  // no such map in the table
  };
  AddFonts();
  HU_Init();
  cfg.menuEffects = 1;
  gameState = GS_LEVEL;
  gameMode = GM_BREVANE;
  leveltime = mapTime = 100;
  // Without a mission of its own the title comes from the map's name, and nothing shows when that
  // is null. The other editions take the title from their table and the author from a fixed text,
  // even when the map names another author. Map 33 is past the 32 entries, so it gets no title,
  // not even the given name, but keeps the author. Spaces are missing from the expected texts
  // because blanks draw no patch.
  for (const Case& c : cases) {
    gameMission = c.mission, gameMap = c.map;
    fake.values[EV_MAP_NAME] = reinterpret_cast<intptr_t>(c.mapName);
    fake.values[EV_MAP_AUTHOR] = reinterpret_cast<intptr_t>(c.mapAuthor);
    fake.calls.clear();
    G_Drawer();
    EXPECT_EQ(DrawnText("FONTB"), c.title) << c.mission << " MAP" << c.map;
    EXPECT_EQ(DrawnText("STCFN"), c.author) << c.mission << " MAP" << c.map;
  }
}

// ---- Messages

TEST_F(Hud, MessagesWaitWhileHeldAndWhileMessagesAreOff) {
  G_BindPlayers();
  HU_Start();
  Player& p = players[0];

  msgShow = 0;
  p.message = "off";
  // 200 tics is longer than any hold, so it is msgShow that keeps the message waiting in the
  // player, neither logged nor dropped.
  for (int i = 0; i < 200; i++) HU_Ticker();
  EXPECT_STREQ(p.message, "off");
  EXPECT_EQ(hu_log.count, 0);

  // The menu's message toggle still gets its confirmation shown, and holds
  // ordinary messages for 140 tics.
  messageForced = 1;
  p.message = "Game messages shown";
  HU_Ticker();
  EXPECT_EQ(p.message, nullptr);
  EXPECT_EQ(messageForced, 0);
  EXPECT_STREQ(hu_log.entries[0].text, "Game messages shown");
  msgShow = 1;
  p.message = "later";
  // The message stays put through 139 tics and is taken on the 140th, which pins the length of the
  // hold exactly.
  for (int i = 0; i < 139; i++) HU_Ticker();
  EXPECT_STREQ(p.message, "later");
  HU_Ticker();
  EXPECT_EQ(p.message, nullptr);
  EXPECT_STREQ(hu_log.entries[1].text, "later");

  // An ordinary message holds nothing back.
  p.message = "next";
  HU_Ticker();
  EXPECT_EQ(p.message, nullptr);

  // msgrefresh during a hold extends it; refused while chatting.
  messageForced = 1;
  p.message = "forced";
  HU_Ticker();
  for (int i = 0; i < 100; i++) HU_Ticker();
  // 40 of the 140 tics were left here; the refresh starts the count again, so the next message
  // waits through 139 more.
  EXPECT_EQ(CCmdMsgRefresh(1, nullptr), 1);
  p.message = "waiting";
  for (int i = 0; i < 139; i++) HU_Ticker();
  EXPECT_STREQ(p.message, "waiting");
  HU_Ticker();
  EXPECT_EQ(p.message, nullptr);
  chatOn = 1;
  EXPECT_EQ(CCmdMsgRefresh(1, nullptr), 0);
}

TEST_F(Hud, SetPlayerMessageKeepsACopyAndEchoesTheConsolePlayers) {
  char text[] = "first";
  P_SetPlayerMessage(&players[0], text);
  // Overwriting the caller's buffer must not reach the player's message, so a caller may pass
  // temporary text.
  strcpy(text, "other");
  EXPECT_STREQ(players[0].message, "first");
  P_SetPlayerMessage(&players[1], "second");
  EXPECT_STREQ(players[1].message, "second");
  cfg.echoMsg = 0;
  P_SetPlayerMessage(&players[0], "quiet");
  EXPECT_STREQ(players[0].message, "quiet");
  // Only "first" is echoed: "second" belongs to another player and "quiet" was set with echoMsg
  // off.
  std::vector<std::pair<int, std::string>> echoed = {{8, "first\n"}};
  EXPECT_EQ(fake.prints, echoed);
  P_SetPlayerMessage(&players[0], nullptr);
  EXPECT_EQ(players[0].message, nullptr);
}

// ---- Chat

TEST_F(Hud, BeginChatNeedsANetGameAndADestinationOfOneColour) {
  struct Case {
    int netgame, alreadyOn;
    std::vector<std::string> args;
    int result, destination;
  } cases[] = {
      {0, 0, {}, 0, HU_CHAT_EVERYBODY}, {1, 0, {}, 1, HU_CHAT_EVERYBODY}, {1, 0, {"3"}, 1, 3},
      {1, 0, {"0"}, 1, 0},              {1, 0, {"4"}, 0, 7},              {1, 0, {"-1"}, 0, 7},
      {1, 0, {"x"}, 0, 7},              {1, 1, {}, 0, 7},
  };
  for (const Case& c : cases) {
    fake.values[EV_NETGAME] = c.netgame;
    chatOn = c.alreadyOn;
    // A marker value, so that a refused call can be seen to leave the destination untouched. The
    // arguments 0 to 3 are accepted, while 4, -1 and a word are refused.
    chatDestination = 7;
    EXPECT_EQ(BeginChat(c.args), c.result) << c.netgame << " " << c.args.size();
    // A second beginchat is refused but must not close the chat that is already open.
    EXPECT_EQ(chatOn, c.alreadyOn || c.result);
    if (!c.alreadyOn && !c.result) {
      EXPECT_EQ(chatDestination, 7);
    } else if (c.result) {
      EXPECT_EQ(chatDestination, c.destination);
    }
  }
}

TEST_F(Hud, TypedChatIsSentQuotedOnEnter) {
  fake.values[EV_NETGAME] = 1;
  EXPECT_EQ(Press('a'), 0);  // chat closed: keys pass
  ASSERT_EQ(BeginChat({}), 1);
  // Shift is noted but passed on, so other responders see it too. It affects the keys that follow
  // until its release arrives, which is why each press here is paired with one.
  EXPECT_EQ(Key(EV_KEY_DOWN, KEYCODE_SHIFT), 0);
  EXPECT_EQ(Press('1'), 1);  // '!'
  EXPECT_EQ(Key(EV_KEY_UP, KEYCODE_SHIFT), 0);
  EXPECT_EQ(Press('h'), 1);
  EXPECT_EQ(Key(EV_KEY_REPEAT, 'i'), 1);
  EXPECT_EQ(Press('x'), 1);
  EXPECT_EQ(Press(KEYCODE_BACKSPACE), 1);
  EXPECT_EQ(Key(EV_KEY_UP, 'q'), 0);
  EXPECT_EQ(Key(EV_KEY_DOWN, KEYCODE_SHIFT), 0);
  EXPECT_EQ(Press('\''), 1);  // '"'
  EXPECT_EQ(Key(EV_KEY_UP, KEYCODE_SHIFT), 0);
  EXPECT_EQ(Press('\\'), 1);
  EXPECT_EQ(Press(KEYCODE_UPARROW), 0);
  EXPECT_TRUE(executed.empty());
  EXPECT_EQ(Press(KEYCODE_ENTER), 1);
  EXPECT_EQ(chatOn, 0);
  // The quote and the backslash each get a backslash in front, so that the typed text stays a
  // single quoted argument when the console reads the line.
  EXPECT_EQ(executed, std::vector<std::string>{"chat \"!HI\\\"\\\\\""});
  EXPECT_EQ(fake.calls, std::vector<std::string>{"S_LocalSound 87"});

  // Enter on an empty line and escape send nothing; escape is passed on.
  executed.clear();
  fake.calls.clear();
  ASSERT_EQ(BeginChat({}), 1);
  EXPECT_EQ(Press(KEYCODE_ENTER), 1);
  EXPECT_EQ(chatOn, 0);
  ASSERT_EQ(BeginChat({}), 1);
  EXPECT_EQ(Press('a'), 1);
  EXPECT_EQ(Press(KEYCODE_ESCAPE), 0);
  EXPECT_EQ(chatOn, 0);
  EXPECT_TRUE(executed.empty());
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(Hud, AltDigitSendsAMacroToThePlayersOfTheColour) {
  std::vector<std::string> words(400, "");
  // Text 213 is the source of macro 0; every other text is empty.
  words[213] = "macro zero";
  for (int i = 0; i < 400; i++) texts[i] = words[i].data();
  StartModule();
  HU_Init();
  fake.values[EV_NETGAME] = 1;
  // Players 0 and 2 have colour 2, the destination below, so one line is expected for each, the
  // console player included.
  InGame({2, 1, 2, 0});
  gameMode = GM_BREVANE;
  ASSERT_EQ(BeginChat({"2"}), 1);
  EXPECT_EQ(Key(EV_KEY_DOWN, KEYCODE_ALT), 0);
  // With alt down a key that is not a digit is passed on and types nothing, and the chat stays
  // open.
  EXPECT_EQ(Press('a'), 0);
  EXPECT_EQ(chatOn, 1);
  EXPECT_EQ(Press('0'), 1);
  EXPECT_EQ(chatOn, 0);
  std::vector<std::string> lines = {"chatNum 0 \"macro zero\"", "chatNum 2 \"macro zero\""};
  EXPECT_EQ(executed, lines);
  EXPECT_EQ(fake.calls, std::vector<std::string>{"S_LocalSound 108"});
  EXPECT_EQ(Key(EV_KEY_UP, KEYCODE_ALT), 0);
  EXPECT_EQ(hudAltDown, 0);
}

// ---- Weapon sprites

TEST_F(Hud, WeaponSpriteOffsetFollowsEyeHeightAndStatusBar) {
  struct Case {
    int eyeHeight, viewHeight, statusSize;
    intptr_t offset;  // 1/16 units
  } cases[] = {
      {41, 168, 20, -15 * 16}, {41, 200, 20, 0}, {54, 200, 20, 26 * 16}, {41, 168, 10, -7 * 16}, {45, 100, 1, 9 * 16},
      // forced past their ranges: an eye of 0 to 1024 units, a bar of size 1 to 20
      {INT32_MAX, 168, 20, (1966 - 15) * 16}, {INT32_MIN, 168, 20, (-82 - 15) * 16},
      {41, 168, INT32_MAX, -15 * 16}, {41, 168, INT32_MIN, 16},
  };
  // The rows fit 2 x (eye height - 41), plus 1 - trunc(0.8 x bar size) when the view is less than
  // 200 high. Size 20 gives 1 - 16 = -15, size 10 gives -7 and size 1 gives 1, so eye height 45 at
  // size 1 makes 8 + 1 = 9. The sum is then stored times 16.
  for (const Case& c : cases) {
    cfg.plrViewHeight = c.eyeHeight;
    cfg.sbarScale = c.statusSize;
    fake.values[EV_VIEWWINDOW_HEIGHT] = c.viewHeight;
    HU_UpdateWeaponSprites();
    EXPECT_EQ(fake.values[EV_PSPRITE_OFFSET_Y], c.offset) << c.eyeHeight << " " << c.viewHeight << " " << c.statusSize;
  }
}

TEST_F(Hud, PlayerSpritesReachTheEngineRecord) {
  InGame({0, 0});
  states[5].frame = 0x8000;  // bright
  struct Case {
    int invisibility;  // tics left
    float alpha;
  } cases[] = {{0, 1}, {200, 0.25f}, {8, 0.25f}, {7, 1}};
  // The sprite turns opaque again at 7 tics left, before the power has run out.
  for (const Case& c : cases) {
    Player& p = players[1];
    p.powers[2] = c.invisibility;
    // Positions are 16.16 fixed point: x is 10 and y is 32 + 0.5, which reach the engine as
    // floats.
    p.psprites[0] = {&states[5], 7, 10 << 16, (32 << 16) + (1 << 15)};
    p.psprites[1] = {nullptr, 3, 0, 0};
    // A sprite without a state has only its null state copied; the 99 shows that its other fields
    // are left alone.
    fake.players[1].psprites[1].tics = 99;
    povLook = 0.01f;
    HU_UpdateWeaponSprites();
    const EnginePlayerSprite& s = fake.players[1].psprites[0];
    EXPECT_EQ(s.state, &states[5]);
    EXPECT_EQ(s.tics, 7);
    EXPECT_FLOAT_EQ(s.light, 1.1f);  // a bright frame, raised by 0.1
    EXPECT_FLOAT_EQ(s.alpha, c.alpha) << c.invisibility;
    EXPECT_FLOAT_EQ(s.x, 10 - 13);
    EXPECT_FLOAT_EQ(s.y, 32.5f);
    EXPECT_EQ(fake.players[1].psprites[1].state, nullptr);
    EXPECT_EQ(fake.players[1].psprites[1].tics, 99);  // nothing more without a state
  }
  // povLook is a global that SetUp does not reset, and it would shift the sprites of later tests;
  // here 0.01 moved x by 13 to the left.
  povLook = 0;

  // A network client's sprites come from its server.
  fake.players[1].psprites[0] = EnginePlayerSprite{};
  fake.values[EV_CLIENT] = 1;
  HU_UpdateWeaponSprites();
  EXPECT_EQ(fake.players[1].psprites[0].state, nullptr);
}

}  // namespace
