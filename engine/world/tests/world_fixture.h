// The world model's test fixture: a zone and a fresh world for each test,
// over the maps of world_map.h.
#pragma once

#include <gtest/gtest.h>

#include "world_map.h"

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  TestMobj* Spawn(int x, int y, int z = 0, int radius = 16, int height = 56, int ddflags = 0) {
    return SpawnTestMobj(x, y, z, radius, height, ddflags);
  }
};
