// Bitmap fonts: the .qfn format and its checks, font ids and the current
// font, system fonts drawn into atlases.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/modules/bw_qgl.h"
#include "engine/core/base/m_args.h"
#include "engine/render/fonts/gl_font.h"
#include "kv_test.h"
#include "platform/fs/fs_path.h"

namespace {

// A .qfn image: glyph records (x, y, w, h) on a width x height atlas.
std::vector<uint8_t> Qfn(int width, int height, const std::vector<FontGlyph>& glyphs, int format = 0,
                         int bitsBytes = -1) {
  // Sizes and positions are written low byte first, built by hand so the parser is tested without
  // relying on FR_WriteFontFile.
  std::vector<uint8_t> f = {0, uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
                            uint8_t(glyphs.size()), uint8_t(glyphs.size() >> 8)};
  for (const FontGlyph& g : glyphs) {
    f.insert(f.end(), {uint8_t(g.x), uint8_t(g.x >> 8), uint8_t(g.y), uint8_t(g.y >> 8), uint8_t(g.width),
                       uint8_t(g.height)});
  }
  f.push_back(uint8_t(format));
  // A bitsBytes of 0 or more overrides the computed size, which lets a test cut the atlas short.
  int bytes = bitsBytes >= 0 ? bitsBytes : (width * height + 7) / 8;
  for (int i = 0; i < bytes; i++) f.push_back(i == 0 ? 0xA0 : 0);  // texels 0 and 2 set
  return f;
}

// The reason is a fragment that must occur in the parser's error text, so each case proves which
// check refused it.
struct BadFile {
  const char* what;
  std::vector<uint8_t> bytes;
  const char* reason;
};

TEST(FontFile, SizesThatDoNotFitAreRefused) {
  std::vector<uint8_t> shortGlyphs = Qfn(8, 8, {{0, 0, 2, 2}, {2, 0, 2, 2}});
  shortGlyphs.resize(7 + 6);  // the second record is cut
  // Each case passes the checks before the one it aims at. Glyph 1 of the third case ends at 7 + 2
  // = 9 on an atlas 8 wide; the 16 x 16 atlas needs 32 bytes of bits and gets 31.
  const BadFile cases[] = {
      {"header", {0, 8, 0}, "header"},
      {"glyphs", shortGlyphs, "glyph records"},
      {"outside", Qfn(8, 8, {{0, 0, 2, 2}, {7, 0, 2, 2}}), "glyph 1 lies outside"},
      {"below", Qfn(8, 8, {{0, 6, 2, 3}}), "glyph 0 lies outside"},
      {"bits", Qfn(16, 16, {{0, 0, 2, 2}}, 0, 31), "atlas bits"},
      {"empty atlas", Qfn(0, 0, {}), "no size"},
  };
  for (const BadFile& c : cases) {
    FontImage img;
    std::string error;
    EXPECT_FALSE(FR_ParseFontFile(c.bytes.data(), c.bytes.size(), &img, &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

// Covers parsing, the limit of 256 glyphs and a round trip through the writer.
TEST(FontFile, GlyphsAndBitsAsWritten) {
  std::vector<uint8_t> six = Qfn(8, 4, {{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}, {3, 0, 1, 1}, {4, 0, 2, 3}, {6, 1, 2, 3}});
  FontImage img;
  std::string error;
  ASSERT_TRUE(FR_ParseFontFile(six.data(), six.size(), &img, &error)) << error;
  EXPECT_EQ(img.glyphs[5].x, 6);
  EXPECT_EQ(img.glyphs[5].height, 3);
  // Glyphs the file does not mention stay zero, so such characters have no width.
  EXPECT_EQ(img.glyphs[6].width, 0);
  EXPECT_EQ(img.glyphs[255].width, 0);
  // One entry per texel: 8 x 4 gives 32, unpacked from 4 bytes.
  ASSERT_EQ(img.texels.size(), 32u);
  EXPECT_EQ(img.texels[0], 1);  // the first texel is the top bit
  EXPECT_EQ(img.texels[1], 0);
  EXPECT_EQ(img.texels[2], 1);

  // Records after the 256th land in glyph 255; the last one wins.
  std::vector<FontGlyph> many(258, FontGlyph{0, 0, 1, 1});
  // Record 257 is the last of 258 and differs from the rest, so glyph 255 shows which record was
  // kept.
  many[257] = {3, 2, 4, 1};
  std::vector<uint8_t> big = Qfn(8, 4, many);
  ASSERT_TRUE(FR_ParseFontFile(big.data(), big.size(), &img, &error)) << error;
  EXPECT_EQ(img.glyphs[255].x, 3);
  EXPECT_EQ(img.glyphs[255].width, 4);

  // What is written reads back the same.
  img.texels.assign(32, 0);
  // Texel 9 falls inside a byte and texel 31 is the lowest bit of the last one, so an error in bit
  // order would show.
  img.texels[9] = img.texels[31] = 1;
  std::vector<uint8_t> bytes = FR_WriteFontFile(img);
  // Header 7, glyph records 1536, format byte 1 and 32 texels in 4 bytes: 1548 in all.
  ASSERT_EQ(bytes.size(), 7u + 6 * 256 + 1 + 4);
  FontImage back;
  ASSERT_TRUE(FR_ParseFontFile(bytes.data(), bytes.size(), &back, &error)) << error;
  EXPECT_EQ(back.texels, img.texels);
  EXPECT_EQ(back.glyphs[255].x, 3);
}

// Needs a monospace font on the system, since the glyphs are really drawn.
TEST(FontFile, SystemFontLayoutFollowsTheRows) {
  FontImage img;
  ASSERT_TRUE(FR_DrawSystemFont("fixed", &img));  // names ignore case
  EXPECT_FALSE(FR_DrawSystemFont("Courier", &img));
  ASSERT_TRUE(FR_DrawSystemFont("Fixed", &img));
  EXPECT_EQ(img.width, 256);
  // A power of two shares no bits with the number below it: 64 & 63 is 0.
  EXPECT_EQ(img.height & (img.height - 1), 0);
  const FontGlyph& a = img.glyphs['A'];
  ASSERT_GT(a.width, 0);
  ASSERT_GT(a.height, 0);
  int inked = 0;
  // Texels are 0 or 1, so the sum counts the set texels in the cell of the letter.
  for (int y = a.y; y < a.y + a.height; y++)
    for (int x = a.x; x < a.x + a.width; x++) inked += img.texels[y * 256 + x];
  EXPECT_GT(inked, 5);
  // Each glyph sits one texel right of the previous one, or starts a new row.
  for (int c = 1; c < 256; c++) {
    const FontGlyph& p = img.glyphs[c - 1];
    const FontGlyph& g = img.glyphs[c];
    // The same y means the same row; otherwise the glyph has wrapped and must start at the left
    // edge.
    if (g.y == p.y) EXPECT_EQ(g.x, p.x + p.width + 1) << c;
    else EXPECT_EQ(g.x, 1) << c;
    EXPECT_LT(g.x + g.width, 256) << c;
  }
  EXPECT_EQ(img.glyphs[0].x, 1);
  EXPECT_EQ(img.glyphs[0].y, 1);
}

// The font renderer over a library that only hands out names.
unsigned g_nextName = 1;
// Counts QG_TexImage calls, so a test can tell a font with an uploaded atlas from one without.
int g_uploads = 0;

// Fills in just the library calls that preparing and deleting fonts make; drawing text would need
// more entries.
class Fonts : public ::testing::Test {
 protected:
  void SetUp() override {
    qgl = QglTable{};
    // Names start at 1 and are not reset between tests, so texture 0 can only mean that none was
    // made.
    qgl.QG_NewTexture = []() -> unsigned { return g_nextName++; };
    qgl.QG_TexImage = [](int, int, int, int, const void*) -> int { return ++g_uploads, 1; };
    qgl.QG_TexParameter = [](int, int) {};
    qgl.QG_DeleteTextures = [](int, const unsigned*) {};
    g_uploads = 0;
  }
  void TearDown() override {
    // Shutdown deletes textures through qgl, so it has to come before the table is cleared. It
    // also resets the font state, without which the next test's FR_Init would return -1.
    FR_Shutdown();
    ArgShutdown();
    qgl = QglTable{};
  }
  // Points the font directory at the test's own folder. Extra options must be given here, because
  // the argument list is set up before FR_Init reads it.
  void Start(const std::string& extra = "") {
    ArgInit(("Kelvarne -fontdir " + dir.path() + " " + extra).c_str());
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_EQ(FR_Init(), 0);
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(dir.file(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  TempDir dir;
};

// Follows ids through preparing, deleting and selecting, then measures text with the font that
// remains.
TEST_F(Fonts, IdsAndTheCurrentFont) {
  Write("one.qfn", Qfn(8, 4, {{0, 0, 3, 2}, {3, 0, 2, 4}}));
  Start();
  EXPECT_EQ(FR_Init(), -1);
  EXPECT_EQ(FR_CurrentFontId(), 0);
  // With no font prepared, measuring gives 0 instead of reading a record.
  EXPECT_EQ(FR_StringWidth("ab"), 0);
  ASSERT_EQ(FR_PrepareFont("one"), 1);
  EXPECT_EQ(FR_CurrentFontId(), 1);
  EXPECT_EQ(g_uploads, 1);
  FR_DeleteFont(1);
  EXPECT_EQ(FR_CurrentFontId(), 0);
  ASSERT_EQ(FR_PrepareFont("one"), 1);
  EXPECT_EQ(FR_CurrentFontId(), 1);  // the id is free again

  ASSERT_EQ(FR_PrepareFont("one"), 1);
  // Font 1 still exists, so the same file gets a second record with id 2.
  EXPECT_EQ(FR_CurrentFontId(), 2);
  FR_DeleteFont(1);  // not the current one
  // Deleting font 1 moves font 2 from index 1 to index 0; the id must not change with it.
  EXPECT_EQ(FR_CurrentFontId(), 2);
  EXPECT_EQ(FR_SelectFont(7), -1);
  EXPECT_EQ(FR_CurrentFontId(), 2);
  EXPECT_EQ(FR_GetFontRecord(2)->atlasWidth, 8);
  EXPECT_EQ(std::string(FR_GetFontRecord(2)->name), "one");

  // Glyph 0 cannot be measured as text because its character ends the string, so the measuring
  // starts at text + 1. Two glyphs of width 2 give 4, and the height is the tallest, 4.
  const char text[] = {char(0), char(1), char(1), 0};
  EXPECT_EQ(FR_GlyphWidth(1), 2);
  EXPECT_EQ(FR_StringWidth(text + 1), 4);
  EXPECT_EQ(FR_StringHeight(text + 1), 4);
  EXPECT_EQ(FR_StringHeight(""), 0);
  EXPECT_EQ(FR_StringHeight(nullptr), 0);
  // Neither a file nor a system font table entry has this name.
  EXPECT_EQ(FR_PrepareFont("nothing-by-that-name"), 0);
}

// Two missing levels are made in one go. The second half checks the default directory used without
// the option.
TEST_F(Fonts, FontDirectoryIsMadeWhenMissing) {
  ArgInit(("Kelvarne -fontdir " + dir.path() + "/made/fonts").c_str());
  ASSERT_EQ(FR_Init(), 0);
  EXPECT_TRUE(FS_IsDirectory((dir.path() + "/made/fonts").c_str()));
  EXPECT_EQ(FR_FontDirectory().back(), '\\');
  // Without this shutdown the second FR_Init would return -1 and keep the first directory.
  FR_Shutdown();
  ArgShutdown();
  ArgInit("Kelvarne");
  FS_SetBaseDir("/opt/kv/");
  ASSERT_EQ(FR_Init(), 0);
  EXPECT_EQ(FR_FontDirectory(), FS_BaseDir() + "Data\\Fonts\\");
}

TEST_F(Fonts, UnknownFormatGivesAFontWithoutTexture) {
  Write("odd.qfn", Qfn(8, 4, {{0, 0, 3, 2}}, 1));
  Start();
  // The log goes to standard output here, so capturing it gives the message to check.
  testing::internal::CaptureStdout();
  EXPECT_EQ(FR_PrepareFont("odd"), 1);
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("is in unknown format 1."), std::string::npos) << log;
  ASSERT_NE(FR_GetFontRecord(FR_CurrentFontId()), nullptr);
  EXPECT_EQ(FR_GetFontRecord(FR_CurrentFontId())->texture, 0u);
  EXPECT_EQ(g_uploads, 0);
  // The glyph sizes were copied although the atlas was not uploaded.
  EXPECT_EQ(FR_GlyphWidth(0), 3);
}

TEST_F(Fonts, DamagedFileFallsBackToTheSystemFont) {
  // The glyph ends at 7 + 4 = 11 on an 8 x 8 atlas, so the parser refuses it.
  Write("Fixed.qfn", Qfn(8, 8, {{7, 7, 4, 4}}));
  Start();
  testing::internal::CaptureStdout();
  ASSERT_EQ(FR_PrepareFont("Fixed"), 1);
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("Fixed.qfn is damaged (glyph 0 lies outside the atlas)"), std::string::npos) << log;
  // Atlases of system fonts are 256 wide and the file's was 8, so the width tells which source was
  // used.
  EXPECT_EQ(FR_GetFontRecord(FR_CurrentFontId())->atlasWidth, 256);
}

// The file on disk is valid, so only the option can explain why it is passed over.
TEST_F(Fonts, GdiFontsOptionSkipsFilesAndDumpFontWritesThem) {
  Write("Fixed.qfn", Qfn(8, 4, {{0, 0, 3, 2}}));
  Start("-gdifonts -dumpfont");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  // The dump is written to the working directory, so the test moves into its own folder for the
  // call and then back.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ASSERT_EQ(FR_PrepareFont("Fixed"), 1);
  ASSERT_EQ(chdir(cwd), 0);
  const FontRecord* rec = FR_GetFontRecord(1);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->atlasWidth, 256);  // drawn, not read from the file

  FILE* f = fopen(dir.file("font1.qfn").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> bytes;
  int ch;
  while ((ch = fgetc(f)) != EOF) bytes.push_back(uint8_t(ch));
  fclose(f);
  FontImage img;
  std::string error;
  ASSERT_TRUE(FR_ParseFontFile(bytes.data(), bytes.size(), &img, &error)) << error;
  // Reading the dump back must give the layout that was uploaded, which ties the writer to the
  // drawn font.
  EXPECT_EQ(img.height, rec->atlasHeight);
  EXPECT_EQ(img.glyphs['A'].width, rec->glyphs['A'].width);
}

}  // namespace
