// The analysis on every map of the three IWADs, at level setup: no error,
// the same fields on a second run, and a summary per map that matches the
// committed one (KV_MAPFIX_WRITE_SUMMARY=1 writes it anew).
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "realmap_fixture.h"

namespace {
const char* kSummaryFile = KV_SOURCE_DIR "/game/mapfix/tests/data/realmaps_summary.txt";
}

TEST_F(RealMapTest, EveryMapIsAnalysedTheSameWayTwiceAndAsRecorded) {
  REQUIRE_GAME_DATA(data);
  std::ostringstream summary;
  for (const RealMap& map : AllRealMaps()) {
    ASSERT_TRUE(SetUpMap(data, map)) << map.name << "\n" << TakeLog();
    std::string log = TakeLog();
    EXPECT_EQ(log.find("not analysed"), std::string::npos) << map.name << "\n" << log;
    uint64_t first = FieldHash();
    std::string line = Summary(map.name);
    ASSERT_TRUE(SetUpMap(data, map)) << map.name;
    TakeLog();
    EXPECT_EQ(FieldHash(), first) << map.name << ": a second run differs";
    summary << line << "\n";
  }
  if (getenv("KV_MAPFIX_WRITE_SUMMARY")) {
    std::ofstream(kSummaryFile) << summary.str();
    return;
  }
  std::ifstream in(kSummaryFile);
  ASSERT_TRUE(in) << kSummaryFile << " is missing; run with KV_MAPFIX_WRITE_SUMMARY=1 to write it";
  std::stringstream expected;
  expected << in.rdbuf();
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  std::vector<std::string> want = lines(expected.str()), got = lines(summary.str());
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(got[i], want[i]);
}
