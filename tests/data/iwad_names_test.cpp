// The switch and animation lists against the real IWADs: the names they
// give must be the game data's own.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "data_files.h"
#include "kv_test.h"

namespace {

using datatest::Bytes;
using datatest::IwadNames;

struct Edition {
  const char* file;
  int switchLimit;  // highest SWITCHES episode read in the IWAD's game mode
};

// Vorn.wad is the four-episode edition, the other two are 32-map editions.
const Edition kEditions[] = {{"Vorn.wad", 2}, {"Vorn2.wad", 3}, {"Arena.wad", 3}};

const Bytes& gameLump(const std::string& name) {
  static const datatest::Wad w = datatest::readWad(std::string(KV_RUN_DIR) + "/Data/Corva/Corva.wad");
  const datatest::Lump* l = w.find(name);
  if (!l) throw std::runtime_error("Corva.wad has no " + name);
  return l->data;
}

struct SwitchRecord {
  std::string first, second;
  int episode;
};

std::vector<SwitchRecord> switches() {
  const Bytes& b = gameLump("SWITCHES");
  std::vector<SwitchRecord> out;
  for (std::size_t at = 0; at + 20 <= b.size(); at += 20) {
    const int episode = datatest::s16(b, at + 18);
    if (episode == 0) break;
    out.push_back({datatest::name(b, at, 9), datatest::name(b, at + 9, 9), episode});
  }
  return out;
}

struct AnimRecord {
  bool texture;
  std::string first, last;
};

std::vector<AnimRecord> animations() {
  const Bytes& b = gameLump("ANIMATED");
  std::vector<AnimRecord> out;
  for (std::size_t at = 0; at + 23 <= b.size() && b[at] != 0xFF; at += 23)
    out.push_back({(b[at] & 1) != 0, datatest::name(b, at + 10, 9), datatest::name(b, at + 1, 9)});
  return out;
}

class RealIwads : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_GAME_DATA(dir);
    static std::vector<IwadNames> read;
    if (read.empty())
      for (const Edition& e : kEditions) read.push_back(datatest::readIwadNames(dir + "/iwad/" + e.file));
    iwads_ = &read;
  }
  const std::vector<IwadNames>& iwads() const { return *iwads_; }
  const std::vector<IwadNames>* iwads_ = nullptr;
};

TEST_F(RealIwads, EverySwitchAndAnimationNameIsInAnIwad) {
  auto known = [&](const std::string& n, bool texture) {
    for (const IwadNames& w : iwads())
      if (texture ? w.textureIndex(n) >= 0 : w.hasFlat(n)) return true;
    return false;
  };
  for (const SwitchRecord& s : switches()) {
    EXPECT_TRUE(known(s.first, true)) << s.first;
    EXPECT_TRUE(known(s.second, true)) << s.second;
  }
  for (const AnimRecord& a : animations()) {
    EXPECT_TRUE(known(a.first, a.texture)) << a.first;
    EXPECT_TRUE(known(a.last, a.texture)) << a.last;
  }
}

TEST_F(RealIwads, EverySwitchReadForAnEditionNamesItsTextures) {
  // The game resolves each record it reads with a lookup that is fatal for
  // an unknown texture, so one missing name stops every start of that IWAD.
  for (std::size_t i = 0; i < iwads().size(); ++i)
    for (const SwitchRecord& s : switches()) {
      if (s.episode > kEditions[i].switchLimit) continue;
      EXPECT_GE(iwads()[i].textureIndex(s.first), 0) << kEditions[i].file << ": " << s.first;
      EXPECT_GE(iwads()[i].textureIndex(s.second), 0) << kEditions[i].file << ": " << s.second;
    }
}

TEST_F(RealIwads, AnimationCyclesRunForwardOverTheirOwnFrames) {
  // A cycle is every number from the first frame to the last; one of fewer
  // than two frames is fatal at start-up, and a flat cycle must not run
  // over lumps that are not flats.
  for (const IwadNames& w : iwads())
    for (const AnimRecord& a : animations()) {
      if (a.texture) {
        const int first = w.textureIndex(a.first), last = w.textureIndex(a.last);
        if (first < 0 || last < 0) continue;
        EXPECT_GE(last - first, 1) << w.file << ": " << a.first << " .. " << a.last;
      } else {
        const int first = w.lumpIndex(a.first), last = w.lumpIndex(a.last);
        if (first < 0 || last < 0) continue;
        EXPECT_GE(last - first, 1) << w.file << ": " << a.first << " .. " << a.last;
        for (int k = first; k <= last && k >= 0; ++k)
          EXPECT_TRUE(w.hasFlat(w.lumps[k])) << w.file << ": " << w.lumps[k] << " inside " << a.first;
      }
    }
}

TEST_F(RealIwads, MenuFontColoursAreGreysOfTheGamePalette) {
  // The fonts are tinted by the colour they are drawn in; only greys keep
  // the tint's hue. The palette is the same in every IWAD.
  std::set<int> used;
  for (const char* prefix : {"FONTA", "FONTB"})
    for (int c = 33; c <= 95; ++c) {
      char n[9];
      std::snprintf(n, sizeof n, "%s%03d", prefix, c);
      const auto p = datatest::decodePatch(gameLump(n));
      ASSERT_TRUE(p) << n;
      for (int v : p->pixels)
        if (v >= 0) used.insert(v);
    }
  for (const IwadNames& w : iwads()) {
    ASSERT_GE(w.playpal.size(), 768u) << w.file;
    for (int v : used) {
      const std::uint8_t* rgb = &w.playpal[static_cast<std::size_t>(v) * 3];
      EXPECT_TRUE(rgb[0] == rgb[1] && rgb[1] == rgb[2]) << w.file << ": index " << v << " is not grey";
    }
  }
}

}  // namespace
