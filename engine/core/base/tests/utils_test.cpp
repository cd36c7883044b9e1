// Numeric utilities: fixed point, fine tables, the vector angle, the random
// table, boxes and float vectors.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>

#include "engine/core/base/m_bbox.h"
#include "engine/core/base/m_random.h"
#include "engine/core/base/m_tables.h"
#include "engine/core/base/m_vector.h"
#include "kv/fixed.h"
#include "kv_test.h"

namespace {

TEST(Fixed, MulAndDiv) {
  struct Case {
    fixed_t a, b, mul, div;
  } cases[] = {
      {3 * FRACUNIT, 2 * FRACUNIT, 6 * FRACUNIT, 0x18000},
      {-FRACUNIT, 3 * FRACUNIT, -3 * FRACUNIT, -21845},        // division cuts toward zero
      {-1, 1, -1, -FRACUNIT},                                 // the product shifts arithmetically
      {300 * FRACUNIT, 100 * FRACUNIT, 30000 * FRACUNIT, 196608},  // needs the 64-bit product
      {16383, 1, 0, 16383 << 16},                             // (|a| >> 14) < |b|: divides
      {16384, 1, 0, INT32_MAX},                               // (|a| >> 14) == |b|: saturates
      {-16384, 1, -1, INT32_MIN},                             // signs differ
      {INT32_MIN, -1, 32768, INT32_MAX},                      // both negative
      {5, 0, 0, INT32_MAX},                                   // division by zero saturates
      {0, 0, 0, INT32_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FixedMul(c.a, c.b), c.mul) << c.a << " * " << c.b;
    EXPECT_EQ(FixedDiv(c.a, c.b), c.div) << c.a << " / " << c.b;
  }
}

TEST(FineTables, MatchTheFormulaAndTheAnchors) {
  EXPECT_EQ(finesine[0], 25);
  EXPECT_EQ(finesine[2048], 65535);
  EXPECT_EQ(finesine[4096], -25);
  EXPECT_EQ(finesine[6144], -65535);
  EXPECT_EQ(finesine.size(), 10240u);
  for (int i = 0; i < 10240; i++) {
    long double v = std::sin((i + 0.5L) * 2 * 3.141592653589793238462643383279502884L / 8192) * 65536;
    ASSERT_EQ(finesine[i], static_cast<fixed_t>(v)) << i;
  }
  // Cosine is the table a quarter turn on; angles index through the shift.
  EXPECT_EQ(&finecosine[0], &finesine[2048]);
  EXPECT_EQ(finesine[ANG90 >> ANGLETOFINESHIFT], 65535);
  EXPECT_EQ(finecosine[ANG180 >> ANGLETOFINESHIFT], -65535);
  EXPECT_EQ(finecosine[(ANG270 + ANG45) >> ANGLETOFINESHIFT], finesine[ANG45 >> ANGLETOFINESHIFT]);
}

class VectorAngle : public ::testing::Test {
 protected:
  void SetUp() override { M_InitAtanTable(); }
};

TEST_F(VectorAngle, Cases) {
  struct Case {
    int y, x;
    uint16_t angle;
  } cases[] = {
      {0, 0, 0},          {0, 5, 0},           {5, 5, 8192},        {5, 0, 0x4000},
      {0, -5, 0x8000},    {-5, 0, 0xC000},     {1, 8192, 1},        {8192, 1, 0x4000 - 1},
      {-5, -5, 0xA000},   {3, -4, 0x8000 - 6711},
      {0x3FFFFFFF, 0x40000000, 8191},  // the product needs 64 bits
      {INT_MIN, INT_MIN, 0xA000},      // magnitudes without overflow
  };
  for (const Case& c : cases) EXPECT_EQ(M_VectorAngle16(c.y, c.x), c.angle) << c.y << ", " << c.x;
}

TEST_F(VectorAngle, FollowsTheArctangentAllRound) {
  std::mt19937 rng(5);
  for (int k = 0; k < 20000; k++) {
    int y = int(rng() % 200001) - 100000, x = int(rng() % 200001) - 100000;
    if (!x && !y) continue;
    double want = std::atan2(double(y), double(x)) * 65536 / (2 * M_PI);
    // Both the index and the table entry are cut, so the angle is off by up to
    // a little over two units.
    double diff = std::fmod(M_VectorAngle16(y, x) - want + 3 * 65536.0, 65536.0);
    if (diff > 32768) diff -= 65536;
    ASSERT_LE(std::fabs(diff), 3.0) << y << ", " << x;
  }
}

// The cursors start with the program (each test runs in a process of its own).
TEST(Random, TablePassesAndFraction) {
  EXPECT_EQ(M_RandomByte(), 202);  // 201 + 1
  EXPECT_EQ(M_RandomByte(), 188);  // (201 + 243) mod 256
  for (int i = 3; i < 256; i++) M_RandomByte();
  EXPECT_EQ(M_RandomByte(), 146);  // the 256th: the first entry twice
  EXPECT_EQ(M_RandomByte(), 2);    // the next pass pairs the second entry with itself
  EXPECT_EQ(M_RandomByte(), 244);  // 1 + 243
  // Two bytes: (1 + 19) and (1 + 18).
  EXPECT_FLOAT_EQ(M_RandomFraction(), (20 * 256 + 19) / 65535.0f);
}

TEST(Box, ClearThenAddPoints) {
  fixed_t box[4];
  M_BoxClear(box);
  M_BoxAddPoint(box, 3, 4);
  EXPECT_EQ(box[BOXLEFT], 3);
  EXPECT_EQ(box[BOXRIGHT], 3);
  EXPECT_EQ(box[BOXBOTTOM], 4);
  EXPECT_EQ(box[BOXTOP], 4);
  M_BoxAddPoint(box, -7, 10);
  M_BoxAddPoint(box, 1, -2);
  EXPECT_EQ(box[BOXLEFT], -7);
  EXPECT_EQ(box[BOXRIGHT], 3);
  EXPECT_EQ(box[BOXBOTTOM], -2);
  EXPECT_EQ(box[BOXTOP], 10);
}

TEST(Vectors, DistancesAndLines) {
  EXPECT_FLOAT_EQ(M_RoughDistance(3, 4), 5.5f);
  EXPECT_FLOAT_EQ(M_RoughDistance(-4, -3), 5.5f);

  float u[2] = {9, 9};
  M_LineUnitVector(3 * FRACUNIT, -4 * FRACUNIT, u);
  EXPECT_FLOAT_EQ(u[0], 3 / 5.5f);
  EXPECT_FLOAT_EQ(u[1], -4 / 5.5f);
  M_LineUnitVector(0, 0, u);
  EXPECT_EQ(u[0], 0);
  EXPECT_EQ(u[1], 0);

  // The foot of the perpendicular from (1, 1) on the x axis, then moved half
  // a unit back toward the point.
  fixed_t p[2] = {FRACUNIT, FRACUNIT}, a[2] = {0, 0}, d[2] = {2 * FRACUNIT, 0};
  float out[2] = {};
  M_ClosestPointOnLine(p, a, d, 0, out);
  EXPECT_FLOAT_EQ(out[0], 1);
  EXPECT_FLOAT_EQ(out[1], 0);
  M_ClosestPointOnLine(p, a, d, 0.5f, out);
  EXPECT_FLOAT_EQ(out[0], 1);
  EXPECT_FLOAT_EQ(out[1], 0.5f);
  fixed_t none[2] = {0, 0};
  float kept[2] = {7, 8};
  M_ClosestPointOnLine(p, a, none, 0, kept);
  EXPECT_EQ(kept[0], 7);
  EXPECT_EQ(kept[1], 8);
}

TEST(Vectors, ProductsNormalsAndRotation) {
  float v[3] = {3, 4, 0};
  EXPECT_FLOAT_EQ(M_NormalizeVec3(v), 5);
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  EXPECT_FLOAT_EQ(v[1], 0.8f);
  float zero[3] = {0, 0, 0};
  EXPECT_EQ(M_NormalizeVec3(zero), 0);
  EXPECT_EQ(zero[0], 0);

  float x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, c[3];
  EXPECT_EQ(M_DotVec3(x, y), 0);
  M_CrossVec3(x, y, c);
  EXPECT_EQ(c[2], 1);
  float o[3] = {1, 1, 1}, p2[3] = {2, 1, 1}, p3[3] = {1, 3, 1}, n[3];
  M_TriangleNormal(o, p2, p3, n);
  EXPECT_EQ(n[0], 0);
  EXPECT_EQ(n[1], 0);
  EXPECT_EQ(n[2], 2);  // not normalised

  float r[3] = {1, 0, 0};
  M_RotateVecYawPitch(r, 90, 0);
  EXPECT_NEAR(r[0], 0, 1e-6);
  EXPECT_NEAR(r[1], -1, 1e-6);
  float q[3] = {1, 0, 0};
  M_RotateVecYawPitch(q, 0, 90);
  EXPECT_NEAR(q[0], 0, 1e-6);
  EXPECT_NEAR(q[2], 1, 1e-6);
  // Pitch works on the x left by the yaw.
  float s[3] = {0, 1, 0};
  M_RotateVecYawPitch(s, -90, 90);
  EXPECT_NEAR(s[0], 0, 1e-6);
  EXPECT_NEAR(s[1], 0, 1e-6);
  EXPECT_NEAR(s[2], -1, 1e-6);
}

}  // namespace

#include "engine/core/modules/exports.h"

namespace {

// Each utility export is the engine's function, not the trap (a definition
// that missed the C declaration would leave the slot empty).
TEST(UtilityExports, AreInTheTable) {
  for (int ordinal : {133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 202, 204, 208, 209, 210})
    EXPECT_FALSE(BW_ExportIsTrap(ordinal)) << ordinal;
}

}  // namespace
