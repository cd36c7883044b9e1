// Kelvarne with the built game module on the real data: the edition
// identified at start-up, in a dedicated run.
#include "game_fixture.h"
#include "kv_program.h"
#include "tools/wadwriter/wad_writer.h"

#include <fstream>
#include <sstream>

namespace {

// TEXTURE1 with the switch textures every edition has (no patches): the
// start-up reads the switch list and needs its textures.
wad::Bytes SwitchTextures() {
  std::vector<std::string> names;
  std::ifstream in(KV_SOURCE_DIR "/data/tables/switches.txt");
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string a, b;
    int edition = 0;
    if (line.empty() || line[0] == '#' || !(words >> a >> b >> edition) || edition != 1) continue;
    names.push_back(a);
    names.push_back(b);
  }
  wad::Bytes out;
  auto put = [&out](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(static_cast<uint32_t>(names.size()), 4);
  for (size_t i = 0; i < names.size(); i++) put(static_cast<uint32_t>(4 + 4 * names.size() + 22 * i), 4);
  for (const std::string& n : names) {
    for (size_t i = 0; i < 8; i++) out.push_back(i < n.size() ? static_cast<uint8_t>(n[i]) : 0);
    put(0, 4);   // masked
    put(64, 2);  // width
    put(64, 2);  // height
    put(0, 4);   // column directory
    put(0, 2);   // no patches
  }
  return out;
}

std::string RunDedicated(const std::string& iwad, const std::vector<std::string>& extra) {
  TempDir dir;
  LinkRunData(dir.path());
  std::vector<std::string> args = {"-dedicated", "-userdir", dir.path(), "-iwad", iwad};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), {"-command", "quit!"});
  ProgramOptions options;
  options.timeoutSeconds = 60;
  ProgramResult r = RunProgram(KelvarnePath(), args, options);
  std::string log = ReadTextFile(dir.file("Kelvarne.out"));
  EXPECT_EQ(r.exitCode, 0) << r.output << log;
  return log;
}

TEST(Program, IdentifiesTheEditionAtStartUp) {
  REQUIRE_GAME_DATA(data);
  struct Case {
    const char* file;
    std::vector<std::string> args;
    const char* banner;
  } cases[] = {
      {"Vorn.wad", {}, "The Altivor VORN Startup\n"},
      {"Vorn2.wad", {}, "VORN 2: Qex Edition Startup\n"},
      {"Vorn2.wad", {"-vorn2"}, "VORN 2: Brevane Startup\n"},
  };
  for (const Case& c : cases) {
    std::string log = RunDedicated(data + "/iwad/" + c.file, c.args);
    EXPECT_NE(log.find(c.banner), std::string::npos) << c.file << "\n" << log;
  }

  // Data with none of the lists: the warning, and the undetermined banner.
  TempDir dir;
  wad::Writer w;
  w.add("PLAYPAL", wad::Bytes(768, 0));
  w.add("COLORMAP", wad::Bytes(34 * 256, 0));
  w.add("PNAMES", wad::Bytes(4, 0));    // no patches
  w.add("TEXTURE1", SwitchTextures());  // only the switch textures
  w.add("F_SKY1", wad::Bytes(4096, 0));  // the sky flat the refresh looks up
  w.save(dir.file("none.wad"), true);
  std::string log = RunDedicated(dir.file("none.wad"), {});
  EXPECT_NE(log.find("IdentifyVersion: VORN version unknown.\n** Important data might be missing! **\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Public VORN Startup\n"), std::string::npos) << log;
}

}  // namespace
