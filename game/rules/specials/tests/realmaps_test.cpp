// The specials on the game's real maps: every line and sector special the
// 100 maps use is one the dispatch knows, and on the first map of each
// story IWAD the first door reachable from the start opens to its height in
// the tics its speed gives and closes again.
#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "game/mapfix/tests/realmap_fixture.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/specials/p_spec.h"
#include "kv/tables.h"
#include "specials_fixture.h"

namespace {

struct Lump {
  std::string name;
  uint32_t pos, size;
};

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24;
}

std::vector<Lump> Directory(const std::vector<uint8_t>& wad) {
  std::vector<Lump> out;
  uint32_t count = Le32(wad, 4), dir = Le32(wad, 8);
  for (uint32_t i = 0; i < count; i++) {
    size_t at = dir + 16 * i;
    char name[9] = {};
    memcpy(name, &wad.at(at + 8), 8);
    out.push_back({name, Le32(wad, at), Le32(wad, at + 4)});
  }
  return out;
}

bool IsMapMarker(const std::string& n) {
  return (n.size() == 4 && n[0] == 'E' && n[2] == 'M' && isdigit(n[1]) && isdigit(n[3])) ||
         (n.size() == 5 && n.compare(0, 3, "MAP") == 0 && isdigit(n[3]) && isdigit(n[4]));
}

TEST(SpecialsOnRealMaps, EverySpecialTheMapsUseIsKnown) {
  REQUIRE_GAME_DATA(data);
  std::map<unsigned, int> lines;  // special -> maps using it
  std::map<int, int> sectors;
  int maps = 0;
  for (const char* name : {"Vorn.wad", "Vorn2.wad", "Arena.wad"}) {
    std::ifstream in(data + "/iwad/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    std::vector<uint8_t> wad((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Lump> dir = Directory(wad);
    for (size_t i = 0; i < dir.size(); i++) {
      if (!IsMapMarker(dir[i].name)) continue;
      maps++;
      std::set<unsigned> mapLines;
      std::set<int> mapSectors;
      for (size_t k = i + 1; k < dir.size() && k <= i + 10; k++) {
        const Lump& l = dir[k];
        if (l.name == "LINEDEFS")
          for (uint32_t at = 0; at + 14 <= l.size; at += 14)
            mapLines.insert(wad.at(l.pos + at + 6) | wad.at(l.pos + at + 7) << 8);
        if (l.name == "SECTORS")
          for (uint32_t at = 0; at + 26 <= l.size; at += 26)
            mapSectors.insert(static_cast<int16_t>(wad.at(l.pos + at + 22) | wad.at(l.pos + at + 23) << 8));
      }
      for (unsigned s : mapLines) lines[s]++;
      for (int s : mapSectors) sectors[s]++;
    }
  }
  EXPECT_EQ(maps, 100);
  std::ostringstream list;
  list << "line specials (maps):";
  for (auto [s, n] : lines) list << " " << s << "(" << n << ")";
  list << "\nsector specials (maps):";
  for (auto [s, n] : sectors) list << " " << s << "(" << n << ")";
  std::cout << list.str() << "\n";
  // 340 stands on four lines of E2M1 (tag 0); no rule of the game gives it
  // an effect, so those lines do nothing.
  const std::set<unsigned> withoutEffect = {340};
  for (auto [s, n] : lines)
    EXPECT_TRUE(P_KnownLineSpecial(s) || withoutEffect.count(s)) << "line special " << s << " on " << n << " maps";
  for (auto [s, n] : sectors) EXPECT_TRUE(P_KnownSectorSpecial(s)) << "sector special " << s << " on " << n << " maps";
}

class SpecialsRealMap : public RealMapTest {
 public:
  void SetUp() override {
    RealMapTest::SetUp();
    SpecialsFixtureSetUp(false);
  }
  void TearDown() override {
    SpecialsFixtureTearDown();
    RealMapTest::TearDown();
  }
};

bool ManualDoor(unsigned special) { return special == 1 || special == 117; }  // doors that close again

// Breadth first from the start's sector through openings a player passes
// (56 high, steps of 24 at most, lines that do not block): the first manual
// door without a key whose front faces a reached sector.
Line* FirstReachableDoor(Sector* start) {
  std::set<Sector*> seen{start};
  std::deque<Sector*> queue{start};
  while (!queue.empty()) {
    Sector* s = queue.front();
    queue.pop_front();
    for (int i = 0; i < s->lineCount; i++) {
      Line* l = s->lines[i];
      if (!l->backSector) continue;
      if (ManualDoor(P_LineSpecial(l)) && l->frontSector == s) return l;
      Sector* o = P_OtherSector(l, s);
      if (!o || seen.count(o) || (l->flags & ML_BLOCKING)) continue;
      fixed_t top = std::min(s->ceilingHeight, o->ceilingHeight), bottom = std::max(s->floorHeight, o->floorHeight);
      if (top - bottom < U(56) || o->floorHeight - s->floorHeight > U(24)) continue;
      seen.insert(o);
      queue.push_back(o);
    }
  }
  return nullptr;
}

TEST_F(SpecialsRealMap, FirstDoorFromTheStartOpensAndCloses) {
  REQUIRE_GAME_DATA(data);
  for (const RealMap& map : {RealMap{"Vorn.wad", GM_ALTIVOR, 1, 1, "E1M1"},
                             RealMap{"Vorn2.wad", GM_BREVANE, 1, 1, "Vorn2:MAP01"}}) {
    SCOPED_TRACE(map.name);
    ASSERT_TRUE(SetUpMap(data, map)) << TakeLog();
    const MapThing& start = playerStarts[players[0].startSpot];
    Sector* startSector = R_SubsectorAtPoint(U(start.x), U(start.y))->sector;
    Line* door = FirstReachableDoor(startSector);
    ASSERT_NE(door, nullptr);
    Sector* s = door->backSector;
    fixed_t top = P_LowestNeighborCeiling(s) - U(4);
    unsigned special = P_LineSpecial(door);
    fixed_t speed = special == 117 || special == 118 ? U(8) : U(2);
    int ticsToOpen = static_cast<int>((static_cast<int64_t>(top) - s->ceilingHeight + speed - 1) / speed);
    std::cout << map.name << ": door line " << (door - Lines()) << " (special " << special << "), sector "
              << P_SectorIndex(s) << ", " << ((top - s->ceilingHeight) >> 16) << " units in " << ticsToOpen
              << " tics\n";

    // The player stands 24 units in front of the door's middle, facing it.
    double len = std::hypot(door->dx / 65536.0, door->dy / 65536.0);
    double mx = (door->v1->x + door->dx / 2) / 65536.0, my = (door->v1->y + door->dy / 2) / 65536.0;
    double nx = door->dy / 65536.0 / len, ny = -door->dx / 65536.0 / len;  // the front side's normal
    Mobj* player = SpecialsTest::SpawnPlayer(static_cast<int>(mx + 24 * nx), static_cast<int>(my + 24 * ny));
    player->angle = static_cast<angle_t>(std::llround(std::atan2(-ny, -nx) / (2 * M_PI) * 4294967296.0));
    P_UseLinesFrom(&players[0]);
    ASSERT_NE(s->specialData[MOVER_CEILING], nullptr) << "the use did not reach the door";

    SpecialsTest::Tick(ticsToOpen - 1);
    EXPECT_LT(s->ceilingHeight, top);
    SpecialsTest::Tick(1);
    EXPECT_EQ(s->ceilingHeight, top);
    int tics = 0;
    while (s->specialData[MOVER_CEILING] && tics < 2000) SpecialsTest::Tick(), tics++;
    EXPECT_EQ(s->specialData[MOVER_CEILING], nullptr);
    EXPECT_EQ(s->ceilingHeight, s->floorHeight);
  }
}

}  // namespace
