// The game's own words on the screen of the real program: the level title
// and the automap's map name of E1M8, its episode-end story after leaving it
// through its exit, the level titles of E1M1 and MAP01 against the name
// pictures their intermissions show, the quit question and the help screen. Each line of text
// is looked for in the screenshot by drawing it with the font's glyphs from
// the run tree's data (the texts come from the run tree's definitions, as the
// program reads them), and must be found there far better than the same
// letters in another order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "accept_support.h"
#include "engine/core/defs/def_main.h"
#include "kv/defs.h"
#include "kv_display.h"

namespace {

constexpr int kW = 640, kH = 400;
// The menu and its message box are drawn at this scale (menu-scale) about
// the centre of the screen.
constexpr double kMenuScale = 0.9;

// The game's texts by id, as the run tree's definitions hold them, with
// their line breaks and blanks made plain.
std::map<std::string, std::string> GameTexts() {
  std::map<std::string, std::string> out;
  std::string path = std::string(KV_RUN_DIR) + "/Defs/Corva/Texts.qed";
  std::string file = ReadTextFile(path);
  DefDatabase db;
  QED_InitDatabase(&db);
  if (QED_ReadData(&db, 1, file.data(), file.size(), path.c_str())) {
    for (int i = 0; i < db.count[DEFK_TEXT].num; i++) {
      std::string raw = db.text[i].text ? db.text[i].text : "", plain;
      for (size_t k = 0; k < raw.size(); k++) {
        if (raw[k] == '\\' && k + 1 < raw.size() && (raw[k + 1] == 'n' || raw[k + 1] == '_')) {
          plain += raw[++k] == 'n' ? '\n' : ' ';
          continue;
        }
        plain += raw[k];
      }
      out[db.text[i].id] = plain;
    }
  }
  QED_FreeDatabase(&db);
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A patch font of the characters 33..95, as the game loads it.
struct Font {
  std::map<char, Picture> glyph;
  int Width(const std::string& text) const {
    int w = 0;
    for (char c : text) {
      auto g = glyph.find(static_cast<char>(toupper(static_cast<unsigned char>(c))));
      w += g == glyph.end() ? 4 : g->second.width;
    }
    return w;
  }
};

Font LoadFont(const std::map<std::string, std::string>& lumps, const char* prefix) {
  Font font;
  for (int c = 33; c <= 95; c++) {
    char name[16];
    snprintf(name, sizeof(name), "%s%03d", prefix, c);
    auto lump = lumps.find(name);
    if (lump != lumps.end()) font.glyph[static_cast<char>(c)] = DecodePatch(lump->second);
  }
  return font;
}

// Pictures placed in local units: a line of text is its glyphs side by side.
struct Placed {
  const Picture* pic;
  double x, y;
};

std::vector<Placed> Layout(const Font& font, const std::string& text) {
  std::vector<Placed> out;
  double pen = 0;
  for (char ch : text) {
    auto g = font.glyph.find(static_cast<char>(toupper(static_cast<unsigned char>(ch))));
    if (g == font.glyph.end()) {
      pen += 4;
      continue;
    }
    out.push_back({&g->second, pen, 0});
    pen += g->second.width;
  }
  return out;
}

struct Match {
  double error = 1e9;
  double x = 0, y = 0;
};

// How well the pictures drawn from virtual (x, y), each of their pixels
// `scale` units wide, match the screen: the mean difference of their opaque
// pixels from their palette colours, each channel scaled by the gain that
// fits best (the game tints its texts). The brightest gain must show ink.
double DrawingError(const Screen& screen, const std::vector<Placed>& drawing, double x, double y, double scale) {
  const Image& image = screen.image();
  double sx = image.width / 320.0, sy = image.height / 200.0;
  struct Pair {
    int s[3], p[3];
  };
  std::vector<Pair> pairs;
  for (const Placed& placed : drawing) {
    const Picture& pic = *placed.pic;
    for (int j = 0; j < pic.height; j++)
      for (int i = 0; i < pic.width; i++) {
        int c = pic.index[static_cast<size_t>(j) * pic.width + i];
        if (c < 0) continue;
        int px = static_cast<int>((x + (placed.x + i + 0.5) * scale) * sx);
        int py = static_cast<int>((y + (placed.y + j + 0.5) * scale) * sy);
        if (px < 0 || py < 0 || px >= image.width || py >= image.height) return 1e9;
        const uint8_t* s = image.at(px, py);
        Rgb p = screen.Colour(c);
        pairs.push_back({{s[0], s[1], s[2]}, {p.r, p.g, p.b}});
      }
  }
  if (pairs.empty()) return 1e9;
  double gain[3], best = 0;
  for (int k = 0; k < 3; k++) {
    double sp = 0, pp = 0;
    for (const Pair& q : pairs) sp += q.s[k] * q.p[k], pp += q.p[k] * q.p[k];
    gain[k] = pp > 0 ? sp / pp : 0;
    best = std::max(best, gain[k]);
  }
  if (best < 0.4) return 1e9;  // nothing drawn there
  double total = 0;
  for (const Pair& q : pairs)
    for (int k = 0; k < 3; k++) total += std::abs(q.s[k] - gain[k] * q.p[k]);
  return total / (3.0 * pairs.size());
}

// The best place of the line within a window of virtual positions.
Match FindLine(const Screen& screen, const Font& font, const std::string& text, double scale, double x0,
               double x1, double y0, double y1, double step = 1) {
  Match best;
  std::vector<Placed> drawing = Layout(font, text);
  for (double y = y0; y <= y1; y += step)
    for (double x = x0; x <= x1; x += step) {
      double e = DrawingError(screen, drawing, x, y, scale);
      if (e < best.error) best = {e, x, y};
    }
  return best;
}

// The same letters in another order: the words turned round, or a single
// word's letters reversed.
std::string Shuffled(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  std::string out;
  if (words.size() > 1) {
    for (size_t i = words.size(); i-- > 0;) out += words[i] + (i ? " " : "");
  } else {
    out.assign(line.rbegin(), line.rend());
  }
  return out;
}

// A mean colour difference the drawn text stays under (more when its glyphs
// are drawn smaller than the screen's pixels and filtered) and the margin by
// which another order of the same letters must do worse.
constexpr double kFits = 20, kFitsSmaller = 30, kMargin = 8;

void ExpectShown(const Screen& screen, const Font& font, const std::string& line, double scale, double x0,
                 double x1, double y0, double y1, const char* where, Match* found = nullptr, double step = 1,
                 double fits = kFits) {
  Match m = FindLine(screen, font, line, scale, x0, x1, y0, y1, step);
  EXPECT_LT(m.error, fits) << where << ": \"" << line << "\" at " << m.x << "," << m.y << " differs by " << m.error;
  std::string other = Shuffled(line);
  if (other != line) {
    Match d = FindLine(screen, font, other, scale, x0, x1, y0, y1, step);
    EXPECT_GT(d.error, m.error + kMargin) << where << ": \"" << other << "\" (" << d.error << ") fits as well as \""
                                          << line << "\" (" << m.error << ")";
  }
  if (found) *found = m;
}

struct Shots {
  ProgramResult result;
  std::string log;
  std::vector<Image> images;
};

// Runs the real game with the options and console commands; its screenshots
// are read in order, and kept under the names given when KV_DUMP_FRAMES
// names a folder (to look at them).
Shots RunGame(const TempDir& user, const std::string& iwad, const std::vector<std::string>& options,
              const std::vector<std::string>& commands, const std::vector<std::string>& shots, int seconds) {
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun run;
  run.realGame = true;
  run.video = true;
  run.timeoutSeconds = seconds * 4;  // a bound for a busy machine
  run.args = {"-width", std::to_string(kW), "-height", std::to_string(kH), "-verbose"};
  run.args.insert(run.args.end(), options.begin(), options.end());
  run.args.push_back("-command");
  run.args.insert(run.args.end(), commands.begin(), commands.end());
  // Last, so that it names no demo: the main loop runs one tic a pass and
  // draws each, so that a screenshot shows the tic it was asked at however
  // slowly a busy machine runs the program.
  run.args.push_back("-timedemo");
  Shots out;
  out.result = RunKelvarne(user, iwad, run);
  out.log = ReadTextFile(user.file("Kelvarne.out"));
  for (size_t i = 0; i < shots.size(); i++) {
    char name[16];
    snprintf(name, sizeof(name), "VORN%02zu.TGA", i);
    Image image;
    if (!ReadTga(user.file(name), &image)) break;
    out.images.push_back(image);
    if (const char* keep = getenv("KV_DUMP_FRAMES"))
      std::filesystem::copy_file(user.file(name), std::string(keep) + "/words-" + shots[i] + ".tga",
                                 std::filesystem::copy_options::overwrite_existing);
  }
  return out;
}

TEST(GameWords, TitleMapNameAndStoryOfE1M8LeftThroughItsExit) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  auto texts = GameTexts();
  ASSERT_TRUE(texts.count("HUSTR_E1M8") && texts.count("E1TEXT")) << "no texts in the run tree's definitions";
  const std::string name = texts["HUSTR_E1M8"];
  const std::string title = name.substr(name.find(':') + 2);  // the level title skips "E1M8: "
  TempDir user;
  // The start (2464, 360) faces south. Through the walls westwards, strafing
  // right, the player comes to rest in the western inner square of the exit
  // block (x 896..960); with clipping back on, strafing left carries it east
  // over the walk-over exit line x = 1024, and the episode ends. The story
  // types in at 3 tics a character from about tic 380 and stays whole for 7
  // seconds; the screenshot is taken in the middle of that time.
  const int storyShot = 500 + 3 * static_cast<int>(texts["E1TEXT"].size());
  Shots s = RunGame(user, data + "/iwad/Vorn.wad",
                {"-warp", "1", "8", "-skill", "3"},
                {"after 60 screenshot", "after 100 automap",
                 "after 110 screenshot", "after 115 automap", "after 120 god", "after 121 noclip",
                 "after 122 +strafer", "after 302 -strafer", "after 340 coord", "after 341 noclip",
                 "after 350 +strafel", "after 375 -strafel", "after " + std::to_string(storyShot) + " screenshot",
                 "after " + std::to_string(storyShot + 10) + " quit!"},
                {"level-title", "automap", "story"}, 240);
  ASSERT_FALSE(s.result.timedOut) << s.log;
  EXPECT_EQ(s.result.exitCode, 0) << s.result.output;
  // The level's name on the console when it starts, and the finale's song
  // once the exit is crossed.
  EXPECT_EQ(MissingInOrder(s.log, {"SetupLevel: E1M8", name + "\n", "Walking through walls: off\n",
                                   "S_StartMusic: victor."}),
            "")
      << s.log;
  ASSERT_EQ(s.images.size(), 3u) << s.log;
  auto lumps = ReadWadLumps(data + "/iwad/Vorn.wad");
  auto ours = ReadWadLumps(std::string(KV_RUN_DIR) + "/Data/Corva/Corva.wad");
  Font fontA = LoadFont(ours, "FONTA"), fontB = LoadFont(ours, "FONTB");
  ASSERT_EQ(fontA.glyph.size(), 63u);
  ASSERT_EQ(fontB.glyph.size(), 63u);
  const std::string& palette = lumps.at("PLAYPAL");

  // The level title in font B, drawn at three quarters of its size about
  // (160, 12), centred.
  Screen titleShot(s.images[0], palette);
  double w = fontB.Width(title) * 0.75;
  ExpectShown(titleShot, fontB, title, 0.75, 160 - w / 2 - 2, 160 - w / 2 + 2, 10, 14, "level title", nullptr, 0.125,
              kFitsSmaller);
  // The automap's title line in font A at the left, above the status bar.
  Screen mapShot(s.images[1], palette);
  ExpectShown(mapShot, fontA, name, 1, 0, 4, 150, 170, "automap");
  // The episode-end story in font A from (10, 10), a line every 11 units.
  Screen story(s.images[2], palette);
  std::vector<std::string> lines = Lines(texts["E1TEXT"]);
  ASSERT_GT(lines.size(), 5u);
  for (size_t i = 0; i < lines.size(); i++) {
    if (lines[i].empty()) continue;
    double y = 10 + 11.0 * i;
    Match m;
    ExpectShown(story, fontA, lines[i], 1, 8, 12, y - 2, y + 2, "story", &m);
    EXPECT_NEAR(m.x, 10, 1) << lines[i];
    EXPECT_NEAR(m.y, y, 1) << lines[i];
  }
}

// The widths of the words of a picture of a name: runs of columns with ink,
// split where four or more columns have none.
std::vector<double> PictureWords(const Picture& pic) {
  std::vector<double> words;
  int start = -1, end = 0;
  for (int x = 0; x <= pic.width + 4; x++) {
    bool ink = false;
    for (int y = 0; x < pic.width && y < pic.height && !ink; y++) ink = pic.index[static_cast<size_t>(y) * pic.width + x] >= 0;
    if (!ink) {
      if (start >= 0 && x - end >= 4) words.push_back(end - start), start = -1;
      continue;
    }
    if (start < 0) start = x;
    end = x + 1;
  }
  return words;
}

// Each width's share of their sum.
std::vector<double> Shares(std::vector<double> widths) {
  double sum = 0;
  for (double w : widths) sum += w;
  for (double& w : widths) w /= sum;
  return widths;
}

// The first level of each IWAD, left through its exit switch: the level
// title that the HUD draws at its start and the name picture that its
// intermission draws say the same name. The title is found on the screen by
// its glyphs, the picture by its own pixels; then the words of the two must
// match: as many words, about as many letters, and each word taking as large
// a share of the title's glyphs as of the picture's ink.
TEST(GameWords, LevelTitleIsTheNameItsIntermissionPictureShows) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  auto texts = GameTexts();
  auto ours = ReadWadLumps(std::string(KV_RUN_DIR) + "/Data/Corva/Corva.wad");
  Font fontB = LoadFont(ours, "FONTB");
  ASSERT_EQ(fontB.glyph.size(), 63u);
  struct Case {
    const char *iwad, *textId, *picture, *otherPicture;
    std::vector<std::string> options, walk;
  } cases[] = {
      // The intermission run's way from the start to the exit switch.
      {"Vorn.wad", "HUSTR_E1M1", "WILV00", "WILV01", {"-warp", "1", "1"},
       {"after 80 god", "after 81 noclip", "after 85 +strafel", "after 207 -strafel", "after 275 +backward",
        "after 300 -backward", "after 355 +left", "after 409 -left", "after 425 +use", "after 427 -use"}},
      // The 32-map IWAD plays its maps with the Qex table of names. From the
      // start (-192, -160) facing east: through the walls 456 units south
      // and 408 east, a quarter turn to face the exit switch, the line
      // y = -616 from x 184 to 248 that faces south, and use.
      {"Vorn2.wad", "THUSTR_1", "CWILV00", "CWILV01", {"-warp", "1"},
       {"after 80 god", "after 81 noclip", "after 85 +strafer", "after 142 -strafer", "after 160 +forward",
        "after 219 -forward", "after 260 +left", "after 289 -left", "after 300 coord", "after 425 +use",
        "after 427 -use"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iwad);
    ASSERT_TRUE(texts.count(c.textId)) << "no texts in the run tree's definitions";
    const std::string name = texts[c.textId];
    const std::string title = name.substr(name.find(':') + 2);
    std::vector<std::string> commands = {"after 60 screenshot"};
    commands.insert(commands.end(), c.walk.begin(), c.walk.end());
    // The count-up of the intermission runs under the name picture.
    commands.insert(commands.end(), {"after 470 screenshot", "after 480 quit!"});
    TempDir user;
    Shots s = RunGame(user, data + "/iwad/" + c.iwad, c.options, commands, {"start-title", "finished"}, 120);
    ASSERT_FALSE(s.result.timedOut) << s.log;
    EXPECT_EQ(s.result.exitCode, 0) << s.result.output;
    EXPECT_EQ(MissingInOrder(s.log, {name + "\n", "WI_Start: kills "}), "") << s.log;
    ASSERT_EQ(s.images.size(), 2u) << s.log;
    auto lumps = ReadWadLumps(data + "/iwad/" + c.iwad);
    const std::string& palette = lumps.at("PLAYPAL");

    Screen titleShot(s.images[0], palette);
    double w = fontB.Width(title) * 0.75;
    ExpectShown(titleShot, fontB, title, 0.75, 160 - w / 2 - 2, 160 - w / 2 + 2, 10, 14, "level title", nullptr,
                0.125, kFitsSmaller);

    // The name picture centred at the top of the finished screen, and no
    // other level's there.
    Screen finished(s.images[1], palette);
    Picture shown = DecodePatch(lumps.at(c.picture)), other = DecodePatch(lumps.at(c.otherPicture));
    auto fit = [&](const Picture& pic) {
      double best = 1e9, x = (320 - pic.width) / 2;
      for (double dx = -1; dx <= 1; dx++)
        for (double dy = -1; dy <= 1; dy++) best = std::min(best, DrawingError(finished, {{&pic, 0, 0}}, x + dx, 2 + dy, 1));
      return best;
    };
    double fits = fit(shown);
    EXPECT_LT(fits, kFits) << c.picture << " on the finished screen";
    EXPECT_GT(fit(other), fits + kMargin) << c.otherPicture << " fits as well";

    std::vector<double> said;
    std::istringstream words(title);
    for (std::string word; words >> word;) said.push_back(fontB.Width(word));
    std::vector<double> drawn = PictureWords(shown);
    ASSERT_EQ(said.size(), drawn.size()) << "\"" << title << "\" and the words of " << c.picture;
    // The picture's letters are about four fifths as wide as font B's (the
    // blanks between the words left out): as many letters, give or take one
    // or two.
    double scale = std::accumulate(drawn.begin(), drawn.end(), 0.0) / std::accumulate(said.begin(), said.end(), 0.0);
    EXPECT_GT(scale, 0.68) << "\"" << title << "\" is too long for " << c.picture;
    EXPECT_LT(scale, 0.9) << "\"" << title << "\" is too short for " << c.picture;
    said = Shares(said), drawn = Shares(drawn);
    for (size_t i = 0; i < said.size(); i++) EXPECT_NEAR(said[i], drawn[i], 0.08) << "word " << i << " of \"" << title << "\"";
  }
}

TEST(GameWords, QuitQuestionAndHelpScreen) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  auto texts = GameTexts();
  ASSERT_TRUE(texts.count("QUITMSG") && texts.count("DOSY")) << "no texts in the run tree's definitions";
  auto ours = ReadWadLumps(std::string(KV_RUN_DIR) + "/Data/Corva/Corva.wad");
  Font fontA = LoadFont(ours, "FONTA");
  ASSERT_EQ(fontA.glyph.size(), 63u);

  // The quit question over the title loop: one of the 23 quit messages,
  // its lines centred, and the answer line under them.
  {
    TempDir user;
    Shots s = RunGame(user, data + "/iwad/Vorn.wad", {}, {"after 30 quit", "after 90 screenshot", "after 95 quit!"},
                      {"quit-question"}, 90);
    ASSERT_FALSE(s.result.timedOut) << s.log;
    EXPECT_EQ(s.result.exitCode, 0) << s.result.output;
    ASSERT_EQ(s.images.size(), 1u) << s.log;
    auto lumps = ReadWadLumps(data + "/iwad/Vorn.wad");
    Screen shot(s.images[0], lumps.at("PLAYPAL"));
    std::vector<std::string> ids = {"QUITMSG"};
    for (int n = 1; n <= 22; n++) ids.push_back("QUITMSG" + std::to_string(n));
    // The message shown is the one whose first line fits best.
    std::string shown;
    double best = 1e9;
    for (const std::string& id : ids) {
      const std::string first = Lines(texts[id])[0];
      double x = 160 - fontA.Width(first) * kMenuScale / 2;
      Match m = FindLine(shot, fontA, first, kMenuScale, x - 3, x + 3, 40, 110, 0.5);
      if (m.error < best) best = m.error, shown = id;
    }
    ASSERT_FALSE(shown.empty());
    std::vector<std::string> lines = Lines(texts[shown]);
    lines.push_back(texts["DOSY"]);
    double lastY = 0;
    for (const std::string& line : lines) {
      double x = 160 - fontA.Width(line) * kMenuScale / 2;
      Match m;
      ExpectShown(shot, fontA, line, kMenuScale, x - 3, x + 3, lastY, 160, "quit question", &m, 0.5);
      EXPECT_GT(m.y, lastY) << line << ": lines in order, top to bottom";
      lastY = m.y + 1;
    }
  }
  // The help screen of the 32-map edition: its HELP picture, whole.
  {
    TempDir user;
    Shots s = RunGame(user, data + "/iwad/Vorn2.wad", {}, {"after 30 helpscreen", "after 70 screenshot", "after 75 quit!"},
                      {"help-screen"}, 90);
    ASSERT_FALSE(s.result.timedOut) << s.log;
    EXPECT_EQ(s.result.exitCode, 0) << s.result.output;
    ASSERT_EQ(s.images.size(), 1u) << s.log;
    auto lumps = ReadWadLumps(data + "/iwad/Vorn2.wad");
    Screen shot(s.images[0], lumps.at("PLAYPAL"));
    // The page, like the whole menu, is drawn at the menu's scale about the
    // centre of the screen.
    Picture help = DecodePatch(lumps.at("HELP")), title = DecodePatch(lumps.at("TITLEPIC"));
    double x = 160 * (1 - kMenuScale), y = 100 * (1 - kMenuScale);
    double fits = DrawingError(shot, {{&help, 0, 0}}, x, y, kMenuScale);
    EXPECT_LT(fits, kFits) << "the help picture";
    EXPECT_GT(DrawingError(shot, {{&title, 0, 0}}, x, y, kMenuScale), fits + kMargin) << "the title page fits as well";
  }
}

}  // namespace
