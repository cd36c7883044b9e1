// Refresh data read from lumps: textures by name and number, bad texture
// lumps, translation tables, animation groups and translations.
#include <strings.h>

#include <cstring>

#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_values.h"
#include "kv/values.h"
#include "kv/zone_tags.h"
#include "refresh_fixture.h"

namespace {

wad::Writer BaseWad() {
  wad::Writer w;
  w.add("PLAYPAL", wad::playpal(wad::greyPalette(), 1));
  w.add("P_SMALL", wad::patch(wad::Picture::solid(8, 8, 10)));
  wad::Picture holed = wad::Picture::solid(16, 8, 30);
  holed.transparent = 0;
  holed.pixels[5] = 0;
  w.add("P_HOLED", wad::patch(holed));
  w.add("PNAMES", PNames({"P_SMALL", "p_holed", "NOPATCH"}));
  w.add("TEXTURE1", TextureLump({{"DUMMY", 8, 8, 0, 0, 0, {{0, 0, 0}}},
                                 {"WALL1", 8, 8, 0, 8, 2, {{0, 0, 0}}},
                                 {"WALL2", 16, 8, 1, 0, 0, {{0, 0, 1}}}}));
  w.add("TEXTURE2", TextureLump({{"SKY1", 8, 8, 0, 0, 0, {{0, 0, 0}, {4, 0, 0}}}}));
  w.add("FLOOR1", wad::flat([](int x, int y) { return uint8_t(x < 32 ? 100 : 200 + 0 * y); }));
  w.add("FLOOR2", wad::flat(50));
  w.add("SHORT", wad::Bytes(100, 1));
  w.add("F_SKY", wad::flat(7));
  return w;
}

class RefreshData : public RefreshFixture {};

TEST_F(RefreshData, TexturesByNameAndNumber) {
  Load(BaseWad());
  ASSERT_EQ(numtextures, 4);
  EXPECT_EQ(R_LookupTextureNum("wall2"), 2);
  EXPECT_EQ(R_LookupTextureNum("WALL2xyz"), -1);  // compared over 8 characters: "WALL2xyz" differs
  EXPECT_EQ(R_LookupTextureNum("-"), 0);
  EXPECT_EQ(R_LookupTextureNum("NOSUCH"), -1);
  EXPECT_FATAL(R_TextureNumForName("NOSUCH"), "R_TextureNumForName: NOSUCH not found!");
  EXPECT_EQ(R_GetTextureName(numtextures), nullptr);
  EXPECT_EQ(R_GetTextureName(-1), nullptr);
  EXPECT_EQ(std::string(R_GetTextureName(numtextures - 1), 4), "SKY1");  // TEXTURE2 follows TEXTURE1
  // Scale 8 is stored as 0, others as they are; the masked word becomes bit 0.
  EXPECT_EQ(textureScaleX[1], 0);
  EXPECT_EQ(textureScaleY[1], 2);
  EXPECT_EQ(textures[2]->flags & TXF_MASKED, TXF_MASKED);
  EXPECT_EQ(textures[1]->flags & TXF_MASKED, 0);
  // Patch names are found regardless of case; origins widen to 32 bits.
  EXPECT_EQ(textures[2]->patches[0].lump, W_GetNumForName("P_HOLED"));
  EXPECT_EQ(textures[3]->patchCount, 2);
  EXPECT_EQ(textures[3]->patches[1].originX, 4);
  for (int i = 0; i <= numtextures; i++) EXPECT_EQ(texturetranslation[i], i);
  EXPECT_EQ(R_FlatNumForName("FLOOR2"), W_GetNumForName("FLOOR2"));
  EXPECT_FATAL(R_FlatNumForName("NOFLAT"), "R_FlatNumForName: NOFLAT not found");
  EXPECT_FATAL(R_GetFlat(numlumps), "R_GetFlat: Invalid flat lump number");
  // The sky flat by the engine value's name.
  R_InitSkyFlat();
  EXPECT_EQ(skyflatnum, W_GetNumForName("F_SKY"));
  BW_SetValue(EV_SKYFLAT_NAME, reinterpret_cast<intptr_t>("FLOOR2"));
  R_InitSkyFlat();
  EXPECT_EQ(BW_GetValue(EV_SKYFLATNUM), W_GetNumForName("FLOOR2"));
  BW_ResetValues();
}

TEST_F(RefreshData, TranslationTablesFromTheLumpsAfterTrantbl0) {
  wad::Writer w = BaseWad();
  w.add("TRANTBL0", wad::Bytes(256, 0));
  for (int i = 1; i < 21; i++) w.add("T" + std::to_string(i), wad::Bytes(i == 20 ? 300 : 256, uint8_t(i)));
  Load(w);
  ASSERT_NE(translationtables, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(translationtables) % 256, 0u);
  EXPECT_EQ(translationtables[0], 0);
  EXPECT_EQ(translationtables[7 * 256 + 100], 7);  // whatever the lump's name
  EXPECT_EQ(translationtables[20 * 256 + 255], 20);
}

TEST_F(RefreshData, GroupsCacheTheirMembersThroughTheTranslations) {
  Load(BaseWad());
  int floor1 = W_GetNumForName("FLOOR1"), floor2 = W_GetNumForName("FLOOR2");
  R_AssignAnimGroup(5, 1, 3);
  R_AssignAnimGroup(5, 2, 3);
  R_AssignAnimGroup(5, numtextures, 3);  // out of range: nothing
  R_AssignAnimGroup(7, 3, 3);            // another kind: nothing
  EXPECT_EQ(textures[3]->group, 0);
  R_CacheTextureGroup(1);
  EXPECT_NE(textures[1]->tex, 0u);
  EXPECT_NE(textures[2]->tex, 0u);
  EXPECT_EQ(textures[3]->tex, 0u);
  R_CacheTextureGroup(3);  // no group: only itself
  EXPECT_NE(textures[3]->tex, 0u);

  // The flat drawn in place of FLOOR1 is FLOOR2: caching FLOOR1 makes FLOOR2's texture.
  EXPECT_EQ(R_SwapFlatTranslation(floor1, floor2), floor1);
  EXPECT_EQ(R_SwapFlatTranslation(floor1, floor2), floor2);
  R_CacheFlatGroup(floor1);
  EXPECT_EQ(lumptexinfo[floor1].tex[0], 0u);
  EXPECT_NE(lumptexinfo[floor2].tex[0], 0u);
  // A group prepares each member by its own lump.
  R_SwapFlatTranslation(floor1, floor1);
  R_AssignAnimGroup(50, floor1, 9);
  R_AssignAnimGroup(50, numlumps, 9);
  R_CacheFlatGroup(floor1);
  EXPECT_NE(lumptexinfo[floor1].tex[0], 0u);

  EXPECT_EQ(R_SwapTextureTranslation(1, 2), 1);
  EXPECT_EQ(texturetranslation[1], 2);
  EXPECT_EQ(R_SwapTextureTranslation(1, 1), 2);
}

TEST_F(RefreshData, GlowFlags) {
  Load(BaseWad());
  // Through the engine values: bit 31 a texture, bit 16 on.
  BW_SetValue(EV_TEXTURE_GLOW, intptr_t(0x80010002u));
  EXPECT_EQ(textures[2]->flags, TXF_MASKED | TXF_GLOW);
  BW_SetValue(EV_TEXTURE_GLOW, intptr_t(0x80000002u));
  EXPECT_EQ(textures[2]->flags, TXF_MASKED);
  BW_SetValue(EV_TEXTURE_GLOW, intptr_t(0x8001FFFFu));  // out of range: nothing
  BW_SetValue(EV_TEXTURE_GLOW, intptr_t(0x10000u | W_GetNumForName("FLOOR2")));
  EXPECT_EQ(R_FlatGlowFlags(W_GetNumForName("FLOOR2")), TXF_GLOW);
  BW_SetValue(EV_TEXTURE_HEIGHT_QUERY, 2);
  EXPECT_EQ(BW_GetValue(EV_QUERY_RESULT), 8 << 16);
  GL_PrepareTexture(2);
  BW_SetValue(EV_TEXTURE_MASKED_QUERY, 2);
  EXPECT_EQ(BW_GetValue(EV_QUERY_RESULT), 1);
  textures[0]->flags |= TXF_GLOW;
  textures[2]->flags |= TXF_GLOW;
  EXPECT_EQ(R_TextureGlowFlags(0), 0);  // texture 0 never glows
  R_SwapTextureTranslation(1, 2);
  EXPECT_EQ(R_TextureGlowFlags(1) & TXF_GLOW, TXF_GLOW);  // the flags of what it translates to
  rendGlow = 0;
  EXPECT_EQ(R_TextureGlowFlags(1), 0);
  rendGlow = 1;
  int floor1 = W_GetNumForName("FLOOR1");
  R_GetFlat(floor1)->flags = TXF_GLOW;
  R_SwapFlatTranslation(floor1, W_GetNumForName("FLOOR2"));
  EXPECT_EQ(R_FlatGlowFlags(floor1), TXF_GLOW);  // its own record, not the translation's
}

// A level of two sectors and three sides, as the game module lays its records out.
TEST_F(RefreshData, LevelPrecacheMakesWhatTheMapUsesOnce) {
  Load(BaseWad());
  int floor1 = W_GetNumForName("FLOOR1"), floor2 = W_GetNumForName("FLOOR2");
  std::vector<uint8_t> sectors(2 * 284, 0), sides(3 * 28, 0);
  auto put16 = [](std::vector<uint8_t>& b, size_t at, int v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
  };
  put16(sectors, 8, floor1);
  put16(sectors, 10, floor1);
  put16(sectors, 284 + 8, floor1);
  put16(sectors, 284 + 10, -5);  // not a lump: passed over
  put16(sides, 12, 1);
  put16(sides, 28 + 8, 1);
  put16(sides, 56 + 10, 900);  // not a texture: passed over
  gx.sectorSize = 284;
  gx.sideSize = 28;
  bw_map.sectors = reinterpret_cast<Sector*>(sectors.data());
  bw_map.numSectors = 2;
  bw_map.sides = reinterpret_cast<Side*>(sides.data());
  bw_map.numSides = 3;

  bw_values.playback = 1;
  R_CacheLevelGraphics();
  EXPECT_TRUE(fakeQgl.textures.empty());
  bw_values.playback = 0;
  R_CacheLevelGraphics();
  EXPECT_NE(lumptexinfo[floor1].tex[0], 0u);
  EXPECT_EQ(lumptexinfo[floor2].tex[0], 0u);
  EXPECT_NE(textures[1]->tex, 0u);
  EXPECT_EQ(textures[2]->tex, 0u);
  EXPECT_EQ(fakeQgl.textures.size(), 2u);

  bw_map = BwMapData{};
  gx = GameApiTable{};
}

// Bad texture lumps are refused with a message before anything is read past them.
TEST(TextureLumps, BadCountsAndOffsetsAreFatal) {
  Z_InitWithSize(4 << 20);
  wad::Bytes pnames = PNames({"P1", "P2"});
  wad::Bytes good = TextureLump({{"T1", 8, 8, 0, 0, 0, {{0, 0, 0}}}});
  wad::Bytes offsetPast = good;
  offsetPast[4] = 0xF0;
  wad::Bytes countPast = good;
  countPast[1] = 0x10;
  wad::Bytes patchesPast = good;
  patchesPast[8 + 20] = 50;  // 50 placements in a record that has room for 1
  wad::Bytes badIndex = TextureLump({{"T2", 8, 8, 0, 0, 0, {{0, 0, 2}}}});
  wad::Bytes negIndex = TextureLump({{"T3", 8, 8, 0, 0, 0, {{0, 0, -1}}}});
  wad::Bytes pnamesPast = pnames;
  pnamesPast[2] = 1;
  struct Case {
    const char* what;
    wad::Bytes names, tex;
    const char* message;
  };
  const Case cases[] = {
      {"offset past the lump", pnames, offsetPast, "R_InitTextures: bad texture directory"},
      {"count past the lump", pnames, countPast, "R_InitTextures: bad texture directory"},
      {"placements past the lump", pnames, patchesPast, "R_InitTextures: bad texture directory"},
      {"index past PNAMES", pnames, badIndex, "R_InitTextures: Missing patch in texture T2"},
      {"negative index", pnames, negIndex, "R_InitTextures: Missing patch in texture T3"},
      {"PNAMES count past its lump", pnamesPast, good, "R_InitTextures: PNAMES lists"},
      {"missing patch lump", PNames({"GONE"}), good, "R_InitTextures: Missing patch in texture T1"},
      {"cut directory", pnames, wad::Bytes{1, 0}, "R_InitTextures: bad texture directory"},
  };
  for (const Case& c : cases) {
    auto lookup = [](const char* name) { return strcmp(name, "GONE") ? 5 : -1; };
    EXPECT_FATAL(R_ReadTextures(c.names.data(), c.names.size(), c.tex.data(), c.tex.size(), nullptr, 0, lookup),
                 c.message);
  }
  R_ShutdownData();
  Z_Shutdown();
}

// Lookups by name go through an index of the table and find what a walk of
// it finds: the first texture of a name, without case, over eight
// characters. A table read again in the same place with as many textures
// but other names is indexed again.
TEST(TextureLumps, LookupsFindWhatAWalkOfTheTableFinds) {
  Z_InitWithSize(4 << 20);
  const wad::Bytes pnames = PNames({"P1"});
  auto read = [&](const std::vector<std::string>& names) {
    std::vector<MapTexture> records;
    for (const std::string& n : names) records.push_back({n, 8, 8, 0, 0, 0, {{0, 0, 0}}});
    const wad::Bytes lump = TextureLump(records);
    Z_FreeTagRange(ZONE_TEXTURES, ZONE_TEXTURES);
    textures = nullptr;
    R_ReadTextures(pnames.data(), pnames.size(), lump.data(), lump.size(), nullptr, 0, [](const char*) { return 5; });
  };
  auto walk = [](const char* name) {
    if (name[0] == '-') return 0;
    for (int i = 0; i < numtextures; i++)
      if (!strncasecmp(textures[i]->name, name, 8)) return i;
    return -1;
  };
  const char* const queries[] = {"DUMMY", "dup",   "DUP",   "Dup", "EIGHTCHR", "eightchrLONGER", "EIGHTCH",
                                 "MIXED", "mixed", "OTHER", "NEW", "-",        "NOSUCH",         ""};
  const std::vector<std::string> tables[] = {{"DUMMY", "DUP", "dup", "EIGHTCHR", "Mixed", "DUP"},
                                             {"DUMMY", "OTHER", "Dup", "NEW", "MIXED", "EIGHTCHR"}};
  const int dupAt[] = {1, 2};
  for (int t = 0; t < 2; t++) {
    read(tables[t]);
    ASSERT_EQ(numtextures, 6);
    for (const char* q : queries) EXPECT_EQ(R_LookupTextureNum(q), walk(q)) << "table " << t << " " << q;
    EXPECT_EQ(R_LookupTextureNum("dup"), dupAt[t]);
  }
  R_ShutdownData();
  Z_Shutdown();
}

}  // namespace
