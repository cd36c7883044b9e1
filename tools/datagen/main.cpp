// kvdatagen: makes the engine's and the game's own data files.
//
//   kvdatagen <source dir> <face dir> <run dir>
//
// The source dir holds the text tables (switches.txt, animated.txt); the face
// dir the DejaVu TrueType files. Written below the run dir:
//   Data/Brimwold.wad       the renderer's light, glow and flare textures
//   Data/Kelvarne.wad       the start-up logo and the UI mouse cursor
//   Data/Corva/Corva.wad    switches, animations, menu title, menu fonts, fog
//   Data/Fonts/<name>.qfn   the bitmap fonts
//   Data/KeyMaps/Default.qkm the built-in key map
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tools/datagen/fonts.h"
#include "tools/datagen/keymap.h"
#include "tools/datagen/pictures.h"
#include "tools/datagen/tables.h"
#include "tools/wadwriter/wad_writer.h"

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << data;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void addFont(wad::Writer& w, const char* prefix, const datagen::PatchFont& font) {
  for (int c = 33; c <= 95; ++c) {
    char name[9];
    std::snprintf(name, sizeof name, "%s%03d", prefix, c);
    w.add(name, font.glyphs[c - 33]);
  }
}

void run(const fs::path& source, const fs::path& faces, const fs::path& runDir) {
  const fs::path data = runDir / "Data";
  const std::string bold = (faces / "DejaVuSans-Bold.ttf").string();

  wad::Writer engine;
  engine.add("DLIGHT", datagen::dynamicLight());
  engine.add("WDLIGHT", datagen::wallGlow());
  engine.add("FLARE", datagen::flare());
  engine.add("BRFLARE", datagen::ringFlare());
  engine.add("BIGFLARE", datagen::bigFlare());
  fs::create_directories(data);
  engine.save((data / "Brimwold.wad").string(), false);

  wad::Writer program;
  program.add("BWLOGO", datagen::startupLogo(bold));
  program.add("BWCURSOR", datagen::mouseCursor());
  program.save((data / "Kelvarne.wad").string(), false);

  wad::Writer game;
  game.add("SWITCHES", datagen::switchesLump(readText(source / "switches.txt")));
  game.add("ANIMATED", datagen::animatedLump(readText(source / "animated.txt")));
  game.add("M_VORN", datagen::menuTitle(bold));
  addFont(game, "FONTA", datagen::menuFont(bold, 7, 0, false));
  addFont(game, "FONTB", datagen::menuFont(bold, 12, 2, true));
  game.add("MENUFOG", datagen::menuFog());
  fs::create_directories(data / "Corva");
  game.save((data / "Corva" / "Corva.wad").string(), false);

  for (const datagen::FontSpec& entry : datagen::fontSpecs()) {
    const wad::Bytes font = datagen::buildFont((faces / entry.face).string(), entry.pixelSize);
    writeFile(data / "Fonts" / (std::string(entry.name) + ".qfn"), std::string(font.begin(), font.end()));
  }

  writeFile(data / "KeyMaps" / "Default.qkm", datagen::qkmText(datagen::defaultKeyMaps()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "Usage: %s <source dir> <face dir> <run dir>\n", argv[0]);
    return 2;
  }
  try {
    run(argv[1], argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvdatagen: %s\n", e.what());
    return 1;
  }
  return 0;
}
