// The model readers over files of the model writer: what they read, and
// every damaged count, offset and index refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "engine/render/model/r_model.h"
#include "tools/modelwriter/model_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads four bytes lowest first. The top byte is widened to unsigned before its shift so that it
// can fill the sign bit. Nothing checks the range, so `at + 3` must lie inside the buffer.
int32_t Get(const Bytes& b, size_t at) {
  return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}
// The reverse of Get, overwriting in place without changing the file's size. Going through
// unsigned makes -1 come out as four 0xFF bytes.
void Put(Bytes& b, size_t at, int32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
}
// Byte position of the k-th 32-bit field of the info chunk. As the damage cases below use them, 2
// is the frame size, 3 the skin count, 4 the vertex count, 6 the frame count, 7 the level count,
// and 8, 10 and 11 the offsets of skins, frames and levels.
size_t QmdInfo(int k) { return modelwriter::QMD_INFO_AT + 4 * static_cast<size_t>(k); }

// Owns one parsed model and frees it even when the read was refused. A copy would free the same
// arrays twice, so keep one object per read. Several tests pass a temporary buffer that dies once
// the constructor returns, so the model must not point into the file's bytes.
struct Read {
  ModelFile mf{};
  std::string error;
  bool ok;
  explicit Read(const Bytes& b, float aspect = 1) { ok = R_ReadModel(b.data(), b.size(), aspect, &mf, &error); }
  ~Read() { R_FreeModelData(&mf); }
};

TEST(ModelFile, QmdFieldsAsWritten) {
  const Bytes b = modelwriter::WriteQmd(modelwriter::SampleModel());
  Read r(b, 0.5f);
  ASSERT_TRUE(r.ok) << r.error;
  const ModelFile& m = r.mf;
  EXPECT_EQ(m.magic, QMD_MAGIC);
  EXPECT_EQ(m.info.numFrames, 2);
  EXPECT_EQ(m.info.numVertices, 4);
  EXPECT_EQ(m.info.numLODs, 1);
  EXPECT_EQ(m.info.offsetEnd, static_cast<int32_t>(b.size()));
  EXPECT_STREQ(m.skins[0].path, "skin");
  EXPECT_EQ(m.skins[0].id, -1);
  EXPECT_EQ(m.texCoords[2], 63);  // coordinate 1: s
  EXPECT_STREQ(m.frames[1].name, "move");
  // Position: scale x byte + translation; z times the aspect.
  const ModelVertex& top = m.frames[1].vertices[3];
  // Read with an aspect of 0.5, so the height of 15 is 30 before the aspect is applied; x and y
  // are not scaled by it.
  EXPECT_FLOAT_EQ(top.xyz[0], 4);
  EXPECT_FLOAT_EQ(top.xyz[1], 0);
  EXPECT_FLOAT_EQ(top.xyz[2], 15);
  // Packed normals: 0 points down, pitch 127 up, yaw 128 is a quarter turn.
  EXPECT_NEAR(m.frames[0].vertices[0].norm[2], -1, 1e-6);
  EXPECT_NEAR(m.frames[0].vertices[3].norm[2], 1, 1e-6);
  EXPECT_EQ(m.lodInfo[0].numTriangles, 4);
  EXPECT_EQ(m.lods[0].triangles[1].vertexIndices[1], 3);
  // A command run starts with its vertex count, here 3, and a count of 0 ends the list.
  EXPECT_EQ(m.lods[0].glCommands[0], 3);
  EXPECT_EQ(m.lods[0].glCommands[m.lodInfo[0].numGlCommands - 1], 0);
  // Bit n of a vertex's usage is set when level n uses it; with a single level that gives 1.
  for (int v = 0; v < 4; ++v) EXPECT_EQ(m.vertexUsage[v], 1);
}

TEST(ModelFile, QmdPackedNormalYawAndPitch) {
  modelwriter::Model model = modelwriter::SampleModel();
  // Yaw takes the low 9 bits and pitch the 7 above: 128 of 512 is a quarter turn, and 63 of 127
  // gives (0.496 - 0.5) * pi, about -0.012 radians. Yaw and pitch differ from their neighbours'
  // simple values, so swapped fields would show.
  model.frames[0].normals[1] = 128 | (63 << 9);  // yaw 90 degrees, pitch just below level
  Read r(modelwriter::WriteQmd(model));
  ASSERT_TRUE(r.ok) << r.error;
  const float* n = r.mf.frames[0].vertices[1].norm;
  const double pitch = (63 / 127.0 - 0.5) * M_PI;
  EXPECT_NEAR(n[0], 0, 1e-6);
  EXPECT_NEAR(n[1], std::cos(pitch), 1e-6);
  EXPECT_NEAR(n[2], std::sin(pitch), 1e-6);
}

TEST(ModelFile, Md2FieldsAndNormalsFromTheTriangles) {
  Read r(modelwriter::WriteMd2(modelwriter::SampleModel()));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.mf.magic, MD2_MAGIC);
  EXPECT_EQ(r.mf.info.numLODs, 1);
  EXPECT_EQ(r.mf.lodInfo[0].numTriangles, 4);
  EXPECT_STREQ(r.mf.frames[0].name, "stand");
  EXPECT_FLOAT_EQ(r.mf.frames[0].vertices[3].xyz[2], 32);
  // Each corner's normal is a unit vector pointing out of the solid.
  const ModelVertex* vs = r.mf.frames[0].vertices;
  // The mean of the four corners lies inside the solid, so a normal with a positive product
  // against the direction from it to its corner points outward. Normals of reversed sign would
  // fail here though their length is still 1.
  float centre[3] = {0, 0, 0};
  for (int v = 0; v < 4; ++v)
    for (int k = 0; k < 3; ++k) centre[k] += vs[v].xyz[k] / 4;
  for (int v = 0; v < 4; ++v) {
    const float* n = vs[v].norm;
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1, 1e-5);
    float out = 0;
    for (int k = 0; k < 3; ++k) out += n[k] * (vs[v].xyz[k] - centre[k]);
    EXPECT_GT(out, 0) << "corner " << v;
  }
}

TEST(ModelFile, MoreThanFourLevelsKeepFour) {
  modelwriter::Model model = modelwriter::SampleModel();
  model.lods.assign(6, model.lods[0]);
  // The sample has vertices 0 to 3, so this index would have the file refused if levels past the
  // fourth were checked.
  model.lods[5][0].vertices[0] = 9;  // out of range, but in a level not kept
  Read r(modelwriter::WriteQmd(model));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.mf.info.numLODs, 4);
  // Four kept levels set bits 0 to 3, which is 0xF; the two dropped levels must leave no bits.
  EXPECT_EQ(r.mf.vertexUsage[0], 0xF);
}

TEST(ModelFile, DamagedFilesAreRefused) {
  const Bytes qmd = modelwriter::WriteQmd(modelwriter::SampleModel());
  const Bytes md2 = modelwriter::WriteMd2(modelwriter::SampleModel());
  // Positions are taken from the intact files so that each case hits the field it names. A level
  // entry holds the triangle count, the command count, the triangle offset and the command offset,
  // at bytes 0, 4, 8 and 12.
  const size_t lods = static_cast<size_t>(Get(qmd, QmdInfo(11)));
  const size_t tris = static_cast<size_t>(Get(qmd, lods + 8));
  const size_t cmds = static_cast<size_t>(Get(qmd, lods + 12));
  const size_t md2Frames = static_cast<size_t>(Get(md2, 56));
  struct Case {
    const char* what;
    bool md2;
    // Edits a copy of the intact file in place, and may also shorten it.
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"another magic", false, [](Bytes& b) { b[0] = 'X'; }},
      {"no frames", false, [](Bytes& b) { Put(b, QmdInfo(6), 0); }},
      {"negative skin count", false, [](Bytes& b) { Put(b, QmdInfo(3), -1); }},
      {"more vertices than a frame holds", false, [](Bytes& b) { Put(b, QmdInfo(4), 40); }},
      {"frame size too small", false, [](Bytes& b) { Put(b, QmdInfo(2), 12); }},
      {"frames past the end", false, [](Bytes& b) { Put(b, QmdInfo(6), 1000); }},
      {"skins offset past the end", false, [&](Bytes& b) { Put(b, QmdInfo(8), static_cast<int32_t>(b.size())); }},
      {"levels past the end", false, [](Bytes& b) { Put(b, QmdInfo(7), 0x10000000); }},
      {"no levels", false, [](Bytes& b) { Put(b, QmdInfo(7), 0); }},
      {"triangle vertex out of range", false, [&](Bytes& b) { b[tris] = 4; }},
      {"triangle coordinate out of range", false, [&](Bytes& b) { b[tris + 6] = 0xFF; }},
      {"triangles past the end", false, [&](Bytes& b) { Put(b, lods, 0x7FFFFFFF); }},
      {"command vertex out of range", false, [&](Bytes& b) { Put(b, cmds + 12, 7); }},
      {"command run past the list", false, [&](Bytes& b) { Put(b, cmds, -1000); }},
      {"command list without its end", false, [&](Bytes& b) { Put(b, lods + 4, Get(b, lods + 4) - 1); }},
      {"chunk past the end", false, [](Bytes& b) { Put(b, 16, 0x7FFFFFF0); }},
      {"info chunk cut short", false, [](Bytes& b) { Put(b, 16, 8); }},
      {"cut after the header", false, [](Bytes& b) { b.resize(12); }},
      {"cut in the frames", false, [&](Bytes& b) { b.resize(static_cast<size_t>(Get(b, QmdInfo(10))) + 30); }},
      {"MD2 normal index past the table", true, [&](Bytes& b) { b[md2Frames + 40 + 3] = 200; }},
      {"MD2 triangle vertex out of range", true, [](Bytes& b) { b[static_cast<size_t>(Get(b, 52))] = 9; }},
      {"MD2 frames offset negative", true, [](Bytes& b) { Put(b, 56, -4); }},
      {"MD2 header cut short", true, [](Bytes& b) { b.resize(40); }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps the damage from adding up.
    Bytes b = c.md2 ? md2 : qmd;
    c.damage(b);
    Read r(b);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_FALSE(r.error.empty()) << c.what;
    // A refused read must leave no frame pointer behind, as Read's destructor still hands the
    // model to R_FreeModelData.
    EXPECT_EQ(r.mf.frames, nullptr) << c.what;
  }
}

// Gives each test its own files and an empty search path. Slots and paths are global, so both are
// cleared afterwards; the expected slot number 1 below depends on that.
class ModelSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's files.
    dir = std::filesystem::temp_directory_path() / ("kv-models-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "sub");
    R_ClearModelPath();
  }
  void TearDown() override {
    R_FreeModels();
    R_ClearModelPath();
    std::filesystem::remove_all(dir);
  }
  // Returns the full path, which loads without a search path. Directories in `rel` must exist
  // already; SetUp makes only "sub".
  std::string Write(const std::string& rel, const Bytes& b) {
    const std::string path = (dir / rel).string();
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
    return path;
  }
  std::filesystem::path dir;
};

TEST_F(ModelSlots, OneSlotPerFileAndQmdBeforeMd2) {
  const modelwriter::Model model = modelwriter::SampleModel();
  Write("sub/thing.md2", modelwriter::WriteMd2(model));
  Write("sub/thing.qmd", modelwriter::WriteQmd(model));
  R_AddModelPath((dir / "sub").c_str(), 1);
  // The MD2 name is asked for, yet the QMD file beside it is the one loaded.
  const int a = R_LoadModel("thing.md2");
  ASSERT_GT(a, 0);
  EXPECT_EQ(R_ModelForIndex(a)->magic, QMD_MAGIC);
  EXPECT_EQ(R_LoadModel("thing.md2"), a);
  // Frame names match whatever their case. An unknown name gives 0, which is also the number of
  // the first frame, so callers cannot tell the two apart.
  EXPECT_EQ(R_ModelFrameNumber(a, "MOVE"), 1);
  EXPECT_EQ(R_ModelFrameNumber(a, "walk"), 0);
  EXPECT_EQ(R_ModelFrameNumber(0, "move"), 0);
  float min[3], max[3];
  R_GetModelBounds(a, 0, min, max);
  EXPECT_FLOAT_EQ(min[0], -16);
  EXPECT_FLOAT_EQ(max[2], 32 * modelAspect);
  // The model has frames 0 and 1, so 2 is the first number past the end.
  EXPECT_EQ(R_ModelFrame(a, 2), nullptr);
  EXPECT_EQ(R_ModelFrame(a, -1), nullptr);
  EXPECT_STREQ(R_ModelForIndex(0)->fileName, "Dummy-Dummy");
}

TEST_F(ModelSlots, DamagedOrMissingFileGivesNoModel) {
  Bytes b = modelwriter::WriteQmd(modelwriter::SampleModel());
  // Claims 50 frames where the file holds two, so the frames run past its end.
  Put(b, QmdInfo(6), 50);
  const std::string path = Write("broken.qmd", b);
  EXPECT_EQ(R_LoadModel(path.c_str()), 0);
  EXPECT_EQ(R_LoadModel((dir / "absent.qmd").c_str()), 0);
  EXPECT_EQ(R_LoadModel(""), 0);
  const std::string good = Write("good.qmd", modelwriter::WriteQmd(modelwriter::SampleModel()));
  EXPECT_EQ(R_LoadModel(good.c_str()), 1);  // the refused file took no slot
}

}  // namespace
