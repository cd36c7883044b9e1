// The light, glow and flare textures from their lumps, the detail textures
// of the Detail definitions, and the registry and textures of model skins.
#include <png.h>

#include <cstring>
#include <filesystem>

#include "engine/core/defs/def_main.h"
#include "engine/render/model/r_modeldefs.h"
#include "engine/render/lighttex/gl_skins.h"
#include "engine/render/lighttex/gl_lighttex.h"
#include "image_fixtures.h"
#include "refresh_fixture.h"

namespace {

// A PCX picture of one index (every byte a run of one), palette grey.
wad::Bytes Pcx(int w, int h, uint8_t index) {
  // The header of a PCX file is 128 bytes; the fields not set below stay 0.
  wad::Bytes b(128, 0);
  b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 8;
  // The header holds the last column and row, not the size, low byte first: a width of 32 is
  // stored as 31, 0.
  b[8] = uint8_t(w - 1), b[9] = uint8_t((w - 1) >> 8), b[10] = uint8_t(h - 1), b[11] = uint8_t((h - 1) >> 8);
  // In PCX run coding a byte below 192 stands for one pixel of that value, so the index must stay
  // below 192 for this to be a plain picture.
  for (int i = 0; i < w * h; i++) b.push_back(index);
  for (int i = 0; i < 256; i++) b.insert(b.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
  return b;
}

// Each test starts with the same small wad and an empty definition database. A test that needs
// details calls AddDetail first and then Def_BuildDetailTable, which makes the records that the
// lookups use.
class SpecialTextures : public RefreshFixture {
 protected:
  void SetUp() override {
    RefreshFixture::SetUp();
    wad::Writer w;
    w.add("PLAYPAL", wad::playpal(wad::greyPalette(), 1));
    w.add("DLIGHT", wad::Bytes(64 * 64, 200));
    w.add("WDLIGHT", wad::Bytes(4 * 32, 100));
    w.add("FLARE", wad::Bytes(64 * 64, 1));
    w.add("BRFLARE", wad::Bytes(64 * 64, 2));
    w.add("BIGFLARE", wad::Bytes(128 * 128, 3));
    w.add("DETAIL1", wad::Bytes(128 * 128, 7));
    // 32768 bytes is twice 128 x 128 and half of 256 x 256, so it matches none of the raw detail
    // sizes.
    w.add("DETBAD", wad::Bytes(32768, 7));
    w.add("DETPCX", Pcx(32, 16, 9));
    w.add("P_SMALL", wad::patch(wad::Picture::solid(8, 8, 10)));
    w.add("PNAMES", PNames({"P_SMALL"}));
    // DUMMY takes texture number 0, which makes WALL1 number 1, the number the detail tests ask
    // for.
    w.add("TEXTURE1", TextureLump({{"DUMMY", 8, 8, 0, 0, 0, {{0, 0, 0}}}, {"WALL1", 8, 8, 0, 0, 0, {{0, 0, 0}}}}));
    w.add("F_START", {});
    w.add("FLOOR1", wad::flat(5));
    w.add("FLOOR2", wad::flat(6));
    w.add("F_END", {});
    Load(w);
    QED_InitDatabase(&defs);
  }
  void TearDown() override {
    QED_FreeDatabase(&defs);
    // The detail table outlives a test unless it is dropped here; pointer and count are cleared
    // together so that the next test builds from nothing.
    free(details);
    details = nullptr;
    countDetails = DefCount{};
    RefreshFixture::TearDown();
  }
  // An empty wall or flat name leaves that side of the definition unused. The strength is fixed at
  // 0.5, which a later test expects to find again.
  void AddDetail(const char* lump, const char* wall, const char* flat, float scale) {
    int i = QED_AddDetail(&defs, lump);
    snprintf(defs.details[i].wall, sizeof(defs.details[i].wall), "%s", wall);
    snprintf(defs.details[i].flat, sizeof(defs.details[i].flat), "%s", flat);
    defs.details[i].scale = scale;
    defs.details[i].strength = 0.5f;
  }
  FakeTexture& Tex(unsigned name) { return fakeQgl.textures[name]; }
};

// The table runs the same checks over four of the makers. Each lump is filled with its own byte
// value, so the first texel shows which lump was uploaded.
TEST_F(SpecialTextures, LumpTexturesAsTheyAreWithTheirFilters) {
  struct Case {
    unsigned (*make)();
    int side, height, minify, wrapS;
    uint8_t first;
  } cases[] = {
      {GL_SetLightTexture, 64, 64, QGL_LINEAR, QGL_CLAMP, 200},
      {GL_PrepareGlowTexture, 4, 32, QGL_LINEAR, QGL_REPEAT, 100},
      {[] { return GL_PrepareFlareTexture(0); }, 64, 64, QGL_NEAREST, QGL_CLAMP, 1},
      {[] { return GL_PrepareFlareTexture(2); }, 128, 128, QGL_NEAREST, QGL_CLAMP, 3},
  };
  for (const Case& c : cases) {
    unsigned name = c.make();
    ASSERT_NE(name, 0u);
    const FakeTexture& t = Tex(name);
    EXPECT_EQ(t.format, QGL_LUMINANCE);
    EXPECT_EQ(t.width, c.side);
    EXPECT_EQ(t.height, c.height);
    EXPECT_EQ(t.mipmap, 0);
    EXPECT_EQ(t.data[0], c.first);  // uploaded as they are: no gamma, no scaling
    EXPECT_EQ(t.params.at(QGL_MIN_FILTER), c.minify);
    EXPECT_EQ(t.params.at(QGL_WRAP_S), c.wrapS);
    EXPECT_EQ(t.params.at(QGL_WRAP_T), QGL_CLAMP);
    EXPECT_EQ(glTex.width, c.side);
    EXPECT_EQ(c.make(), name);  // made once
  }
  // A flare index outside 0-2: none, and the facts stay those of the last.
  glTex.width = 5;
  // The width of 5 is a marker that no lump here has, so any write to the texture facts would
  // show.
  EXPECT_EQ(GL_PrepareFlareTexture(3), 0u);
  EXPECT_EQ(glTex.width, 5);
  // Cleared with the other textures, made again on next use; the light
  // texture is a system texture and stays.
  unsigned light = GL_SetLightTexture();
  // After the clearing, the light texture must keep its name, while flare 0 must come back with a
  // name that exists in the fake library.
  GL_ClearTextureMemory();
  EXPECT_EQ(GL_SetLightTexture(), light);
  EXPECT_EQ(fakeQgl.textures.count(GL_PrepareFlareTexture(0)), 1u);
}

// Two definitions name the same lump, one for a wall and one for a flat, so they must share one
// texture, and deleting it through either record must reset both.
TEST_F(SpecialTextures, DetailTexturesSharedByLumpAndDeletedTogether) {
  AddDetail("DETAIL1", "WALL1", "", 2);
  AddDetail("DETAIL1", "", "FLOOR1", 3);
  AddDetail("DETBAD", "", "FLOOR2", 1);
  Def_BuildDetailTable();
  ASSERT_EQ(countDetails.num, 3);
  size_t before = fakeQgl.textures.size();
  DetailDef* def = nullptr;
  unsigned wall = GL_FindDetailTexture(1, 1, &def);
  ASSERT_NE(wall, 0u);
  EXPECT_EQ(def, &defs.details[0]);
  // Walls are looked up by texture number and flats by lump number; the second argument tells
  // which. The texture is shared, but the definition returned is the flat's own, with scale 3.
  EXPECT_EQ(GL_FindDetailTexture(W_GetNumForName("FLOOR1"), 0, &def), wall);  // loaded once
  EXPECT_EQ(def->scale, 3);
  EXPECT_EQ(fakeQgl.textures.size(), before + 1);
  EXPECT_EQ(Tex(wall).format, QGL_LUMINANCE);
  EXPECT_EQ(Tex(wall).width, 128);
  EXPECT_EQ(Tex(wall).params.at(QGL_MIN_FILTER), QGL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(Tex(wall).params.at(QGL_WRAP_T), QGL_REPEAT);
  EXPECT_EQ(details[1].glTex, static_cast<int>(wall));

  // Deleting through record 0 must also reach record 1, which would otherwise keep the name of a
  // texture that is gone.
  GL_DeleteDetailTexture(&details[0]);
  EXPECT_EQ(details[0].glTex, -1);
  EXPECT_EQ(details[1].glTex, -1);
  EXPECT_EQ(fakeQgl.textures.count(wall), 0u);

  // A raw lump of a size that is no square: a message, no detail texture.
  testing::internal::CaptureStdout();
  EXPECT_EQ(GL_FindDetailTexture(W_GetNumForName("FLOOR2"), 0, nullptr), 0u);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("GL_LoadDetailTexture: Must be 128x128 or 64x64.\n"),
            std::string::npos);
  // A failed load leaves 0 in the record, which differs from the -1 that a deleted texture leaves.
  EXPECT_EQ(details[2].glTex, 0);
  EXPECT_EQ(GL_FindDetailTexture(7, 1, nullptr), 0u);  // no definition names it
}

// The detail arrives through the ordinary wall and flat preparation, without a direct call to the
// lookup.
TEST_F(SpecialTextures, PreparedWallsAndFlatsCarryTheirDetail) {
  AddDetail("DETAIL1", "WALL1", "FLOOR1", 2);
  Def_BuildDetailTable();
  GL_PrepareTexture(1);
  ASSERT_NE(glTex.detail, nullptr);
  EXPECT_NE(glTex.detail->tex, 0u);
  EXPECT_EQ(glTex.detail->width, 128);
  EXPECT_EQ(glTex.detail->scale, 2);
  EXPECT_EQ(glTex.detail->strength, 0.5f);
  GL_PrepareFlat(W_GetNumForName("FLOOR1"));
  ASSERT_NE(glTex.detail, nullptr);
  // FLOOR2 has no definition, so the detail left by FLOOR1 must be taken away and not carried
  // over.
  GL_PrepareFlat(W_GetNumForName("FLOOR2"));
  EXPECT_EQ(glTex.detail, nullptr);
}

// The PCX is 32 x 16, neither square nor a raw detail size, so its size can come just from the
// picture's header.
TEST_F(SpecialTextures, PcxDetailDecodedAtItsSize) {
  unsigned name = GL_LoadDetailTexture(W_GetNumForName("DETPCX"));
  ASSERT_NE(name, 0u);
  EXPECT_EQ(Tex(name).format, QGL_RGB);
  EXPECT_EQ(Tex(name).width, 32);
  EXPECT_EQ(Tex(name).height, 16);
  EXPECT_EQ(Tex(name).mipmap, 1);
  EXPECT_EQ(GL_LoadDetailTexture(-1), 0u);
}

TEST_F(SpecialTextures, SkinRegistryByPathWithoutCase) {
  GL_ClearSkinRegistry();
  // The two paths differ in case alone and no file is written for either: the registry works on
  // names, not on files.
  std::string a = dir.file("Skins/Imp.PNG"), b = dir.file("skins/imp.png");
  int i = GL_SkinIndex(a.c_str());
  EXPECT_GE(i, 0);
  EXPECT_EQ(GL_SkinIndex(b.c_str()), i);
  EXPECT_EQ(SkinTex(b.c_str()), GL_GetSkinEntry(i));
  EXPECT_NE(GL_SkinIndex(dir.file("other.png").c_str()), i);
  EXPECT_EQ(GL_SkinIndex(""), -1);
  EXPECT_EQ(GL_GetSkinEntry(-1), nullptr);
  // The count is one past the last valid index.
  EXPECT_EQ(GL_GetSkinEntry(GL_SkinCount()), nullptr);
  // A relative path is kept whole.
  EXPECT_EQ(GL_GetSkinEntry(GL_SkinIndex("rel/skin.png"))->path[0], '/');
  GL_ClearSkinRegistry();
}

TEST_F(SpecialTextures, SkinTexturesFromTheModelsSkinTable) {
  GL_ClearSkinRegistry();
  std::vector<uint8_t> rgba(4 * 2 * 2, 255);
  // One transparent texel in an otherwise opaque white image.
  rgba[3] = 0;
  WriteBytes(dir.file("red.png"), MakePNG(2, 2, PNG_COLOR_TYPE_RGBA, 8, rgba));
  ModelSkin skins[2] = {};
  snprintf(skins[0].path, sizeof(skins[0].path), "%s", dir.file("red.png").c_str());
  // GL_PrepareSkin finds the registry entry by this id, not by the path, so the id must be filled
  // in before the call.
  skins[0].id = GL_SkinIndex(skins[0].path);
  snprintf(skins[1].path, sizeof(skins[1].path), "%s", dir.file("gone.png").c_str());
  // This path is registered but its file is never written, so preparing skin 1 has to be fatal.
  skins[1].id = GL_SkinIndex(skins[1].path);
  ModelFile mf{};
  mf.info.numSkins = 2;
  mf.skins = skins;
  unsigned tex = GL_PrepareSkin(&mf, 0);
  ASSERT_NE(tex, 0u);
  EXPECT_EQ(Tex(tex).format, QGL_RGBA);
  EXPECT_NE(Tex(tex).mipmap, 0);
  EXPECT_EQ(Tex(tex).params.at(QGL_WRAP_S), QGL_CLAMP);
  EXPECT_EQ(GL_PrepareSkin(&mf, 7), tex);  // outside the table: skin 0
  EXPECT_FATAL(GL_PrepareSkin(&mf, 1), "GL_PrepareSkin: ");
  ModelFile none{};
  EXPECT_EQ(GL_PrepareSkin(&none, 0), 0u);
  // The texture goes with the others and comes back on next use.
  GL_ClearTextureMemory();
  // The clearing zeroes the name inside the entry while the entry and its index stay, which is why
  // the next call can load it again.
  EXPECT_EQ(GL_GetSkinEntry(skins[0].id)->tex, 0u);
  EXPECT_NE(GL_PrepareSkin(&mf, 0), 0u);
  // Textures are cleared before the registry, because the texture manager holds addresses inside
  // the entries that the next call destroys.
  GL_ClearTextureMemory();
  GL_ClearSkinRegistry();
}

}  // namespace
