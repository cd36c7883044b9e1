// The control panel's help file and the default key map, read by the rules
// of their readers.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "data_files.h"

namespace {

const std::string kData = std::string(KV_RUN_DIR) + "/Data/";

// ---------------------------------------------------------------- help file

struct HelpEntry {
  int type;  // 0 description, 1 console variable, 2 default
  std::string text;
};

// Sections stay in file order, which findHelp depends on because its first match wins.
struct HelpSection {
  std::string name;
  std::vector<HelpEntry> entries;  // at most 16 are kept
  int dropped = 0;                 // entries beyond the 16th
};

// Only leading spaces and tabs go; blanks at the end stay part of the text. A string of blanks
// alone becomes empty, since substr accepts a start equal to the size.
std::string trimLeft(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// The casts matter because std::tolower is undefined for negative char values. An empty prefix
// matches every string.
bool startsNoCase(const std::string& s, const std::string& prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// Collects problems instead of stopping at the first, so one test run can list them all. Each "key
// = value" line belongs to the last section header above it; one that comes before any header is
// reported and skipped.
std::vector<HelpSection> readHelp(const std::string& path, std::vector<std::string>& problems) {
  std::istringstream in(datatest::readText(path));
  std::vector<HelpSection> sections;
  std::string raw;
  int lineNo = 0;
  // Continued lines are fetched through here as well as ordinary ones, so lineNo stays the real
  // line number in the file and the length limit covers both.
  auto next = [&](std::string& out) {
    if (!std::getline(in, out)) return false;
    ++lineNo;
    if (out.size() > 2047) problems.push_back("line " + std::to_string(lineNo) + " is longer than 2047");
    return true;
  };
  while (next(raw)) {
    const std::string line = trimLeft(raw);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      const auto end = line.find(']');
      // For "[Sky]" the bracket is found at 4, and substr(1, 3) gives "Sky". With no closing
      // bracket the rest of the line is the name.
      sections.push_back({line.substr(1, end == std::string::npos ? std::string::npos : end - 1), {}, 0});
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos || sections.empty()) {
      problems.push_back("line " + std::to_string(lineNo) + " is ignored: " + line);
      continue;
    }
    const std::string key = line.substr(0, eq);
    int type = 0;
    // Keys match by their first letters in any case, so "des", "Desc" and "description" are the
    // same key, and the blank left before "=" does no harm. After an unknown key the value is
    // still read, so its continued lines are not taken for new entries.
    if (startsNoCase(key, "des")) type = 0;
    else if (startsNoCase(key, "cv")) type = 1;
    else if (startsNoCase(key, "def")) type = 2;
    else problems.push_back("line " + std::to_string(lineNo) + ": unknown key " + key);
    // The value, with its escapes and continued lines.
    std::string value, rest = trimLeft(line.substr(eq + 1));
    // Each pass adds one physical line to the value. "one \" followed by an indented "two" gives
    // "one two": the blank before the backslash is kept, while the indentation of the next line is
    // trimmed.
    for (;;) {
      bool more = false;
      for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '\\') {
          value += rest[i];
          continue;
        }
        // A backslash with nothing but blanks after it continues the line. This has to be settled
        // before an escape is read, so that ++i below always lands on a character of the line.
        const std::string after = rest.substr(i + 1);
        if (after.find_first_not_of(" \t") == std::string::npos) {
          more = true;
          break;
        }
        const char e = rest[++i];
        if (e == '\\') value += '\\';
        else if (e == 'n') value += '\n';
        else if (e == 'b') value += '\b';
        else problems.push_back("line " + std::to_string(lineNo) + ": unknown escape \\" + e);
      }
      if (!more) break;
      // When the file ends after a continuation mark, the value read so far is kept as the entry.
      if (!next(raw)) break;
      rest = trimLeft(raw);
    }
    if (value.size() > 65535) problems.push_back(sections.back().name + ": value too long");
    HelpSection& s = sections.back();
    if (s.entries.size() < 16) s.entries.push_back({type, value});
    else ++s.dropped;
  }
  return sections;
}

// The first section whose name begins the label, as the panel looks it up.
const HelpSection* findHelp(const std::vector<HelpSection>& sections, const std::string& label) {
  // The section name is the prefix and the label the longer text. A section "Sound" placed before
  // "Sound volume" would be returned for the label "Sound volume".
  for (const HelpSection& s : sections)
    if (startsNoCase(label, s.name)) return &s;
  return nullptr;
}

// Entries with empty text are passed over, so an empty value counts as missing. The pointer leads
// into the section and is good only while the list of sections lives unchanged.
const std::string* entry(const HelpSection& s, int type) {
  for (const HelpEntry& e : s.entries)
    if (e.type == type && !e.text.empty()) return &e.text;
  return nullptr;
}

// The labelled settings of the control panel and the variables they change
// (empty when none).
struct Setting {
  const char* label;
  // Compared as one whole string with the section's cv entry, so a setting with two variables
  // lists them exactly as the help file does, comma and blank included.
  const char* cvar;
};
const Setting kPanel[] = {
    {"Gamma correction", "vid-gamma"}, {"Display contrast", "vid-contrast"},
    {"Display brightness", "vid-bright"}, {"Horizontal resolution", ""}, {"Vertical resolution", ""},
    {"Default resolution", "vid-res-x, vid-res-y"},
    {"Sound volume", "sound-volume"}, {"Music volume", "music-volume"},
    {"Preferred music source", "music-source"}, {"16-bit sound effects", "sound-16bit"},
    {"Sound effects sample rate", "sound-rate"}, {"3D sounds", "sound-3d"},
    {"General reverb strength", "sound-reverb-volume"}, {"Show status of channels", "sound-info"},
    {"Invert mouse Y axis", "input-mouse-y-inverse"}, {"Disable mouse X axis", "input-mouse-x-disable"},
    {"Disable mouse Y axis", "input-mouse-y-disable"}, {"Enable joystick", "input-joy"},
    {"Joystick sensitivity", "input-joy-sensi"}, {"Joystick dead zone (%)", "input-joy-deadzone"},
    {"Key repeat delay", "input-key-wait1"}, {"Key repeat rate", "input-key-wait2"},
    {"Print scancodes of pressed keys", "input-key-show-scancodes"},
    {"Smooth camera movement", "rend-camera-smooth"}, {"Field Of View angle", "rend-camera-fov"},
    {"Sky sphere radius", "rend-sky-distance"}, {"Always render full sky", "rend-sky-full"},
    {"Objects cast shadows", "rend-shadow"}, {"Shadow darkness factor", "rend-shadow-darkness"},
    {"Shadow visible distance", "rend-shadow-far"}, {"Maximum shadow radius", "rend-shadow-radius-max"},
    {"Print triangle counts", "rend-info-tris"},
    {"Enable dynamic lights", "rend-light"}, {"Blending mode", "rend-light-blend"},
    {"Dynamic light brightness", "rend-light-bright"}, {"Dynamic light radius factor", "rend-light-radius-scale"},
    {"Maximum dynamic light radius", "rend-light-radius-max"},
    {"Maximum number of dynamic lights", "rend-light-num"}, {"Clip dynamic lights", "rend-light-clip"},
    {"Lightpoly edge shrink units", "rend-light-shrink"}, {"Ambient light level", "rend-light-ambient"},
    {"Enable glowing textures", "rend-glow"}, {"Floor/ceiling glow on walls", "rend-glow-wall"},
    {"Floor/ceiling glow height", "rend-glow-height"},
    {"Number of flares per halo", "rend-halo"}, {"Halo brightness", "rend-halo-bright"},
    {"Halo size factor", "rend-halo-size"}, {"Occlusion fade speed", "rend-halo-occlusion"},
    {"Minimum halo radius", "rend-halo-radius-min"}, {"Flare visibility limitation", "rend-halo-secondary-limit"},
    {"Halo fading start", "rend-halo-dim-near"}, {"Halo fading end", "rend-halo-dim-far"},
    {"Z magnification divisor", "rend-halo-zmag-div"},
    {"Enable textures", "rend-tex"}, {"Mipmapping and texture filter", "rend-tex-mipmap"},
    {"Texture quality", "rend-tex-quality"}, {"Bilinear filtering for sprites", "rend-tex-filter-sprite"},
    {"Bilinear filtering for raw screens", "rend-tex-filter-raw"}, {"Enable detail textures", "rend-tex-detail"},
    {"Detail texture scaling factor", "rend-tex-detail-scale"},
    {"Detail texture contrast", "rend-tex-detail-strength"},
    {"Detail texture max distance", "rend-tex-detail-far"}, {"Force texture reset", ""},
    {"Enable 3D models", "rend-model"}, {"Interpolate between frames", "rend-model-inter"},
    {"3D model visibility limit", "rend-model-distance"}, {"Precache 3D models", "rend-model-precache"},
    {"Max dynamic lights on 3D models", "rend-model-lights"}, {"LOD level zero distance", "rend-model-lod"},
    {"Precache sprites (slow)", "rend-sprite-precache"}, {"Disable Z-writes for sprites", "rend-sprite-noz"},
    {"Additive blending for sprites", "rend-sprite-blend"}, {"Sprites lit by dynamic lights", "rend-sprite-lit"},
    {"Align sprites to...", "rend-sprite-align"}, {"Smooth actor rotation", "rend-mobj-smooth-turn"},
    {"Smooth actor movement", "rend-mobj-smooth-move"},
    {"Enable particle effects", "rend-particle"}, {"Maximum number of particles", "rend-particle-max"},
    {"Spawn rate factor", "rend-particle-rate"}, {"Near diffusion factor", "rend-particle-diffuse"},
    {"Near clip distance", "rend-particle-visible-near"},
    {"Continuous screen refresh", "net-nosleep"}, {"Show development info", "net-dev"},
    {"Print packet queue info", "net-queue-show"}, {"Maximum queued packets", "net-queue-packets"},
    {"Cl-to-sv pos transmit tics", "client-pos-interval"}, {"Server login password", "server-password"},
    {"Print sv-to-cl delta info", "server-delta-show"}, {"Print delta generation timing", "server-refresh-show"},
    {"Print debug info in console", "server-latencies"}, {"Frame interval tics", "server-frame-interval"},
    {"Unack'd frame resend tics", "server-frame-resend"}, {"Maximum client pos inaccuracy", "server-dif-max"},
    {"Block range for forced sector deltas", "server-sector-min"},
    {"Block limit for full sector deltas", "server-sector-full"},
    {"Max block range for sector deltas", "server-sector-max"},
    {"Display FPS counter", "con-fps"}, {"Display progress bar", "con-progress"},
    {"Display Control Panel help window", "ui-panel-help"}, {"Silent console variables", "con-var-silent"},
    {"Dump messages to Kelvarne.out", "con-dump"}, {"Show ASCII codes of pressed keys", "con-key-show"},
    {"Command completion with Tab", "con-completion"}, {"Background translucency", "con-alpha"},
    {"Background light", "con-light"}, {"Console text has shadows", "con-text-shadow"},
    {"Activation key", "con-key-activate"},
};

// Every problem is added as a failure of its own, so one run shows all the lines that need
// attention.
TEST(DataHelp, ReadsWithoutLinesTheReaderWouldDrop) {
  std::vector<std::string> problems;
  const auto sections = readHelp(kData + "CPHelp.txt", problems);
  for (const std::string& p : problems) ADD_FAILURE() << p;
  for (const HelpSection& s : sections) EXPECT_EQ(s.dropped, 0) << s.name << " has more than 16 entries";
}

// Parse problems are left to the test above; here only the lookup and the entries count. A missing
// section ends the test at once, because h is dereferenced right after.
TEST(DataHelp, EveryPanelLabelFindsItsOwnHelp) {
  std::vector<std::string> problems;
  const auto sections = readHelp(kData + "CPHelp.txt", problems);
  for (const Setting& s : kPanel) {
    const HelpSection* h = findHelp(sections, s.label);
    ASSERT_NE(h, nullptr) << "no help for " << s.label;
    // A shorter section earlier in the file would take the label.
    EXPECT_EQ(h->name, s.label);
    const std::string* des = entry(*h, 0);
    EXPECT_TRUE(des && des->size() > 10) << s.label << " has no description";
    const std::string* cv = entry(*h, 1);
    // An empty cvar string starts with its NUL, which reads as false. Such settings must have no
    // cv entry at all, so a stray one fails too.
    if (*s.cvar)
      EXPECT_TRUE(cv && *cv == s.cvar) << s.label << ": " << (cv ? *cv : "no cv");
    else
      EXPECT_EQ(cv, nullptr) << s.label;
  }
}

// ---------------------------------------------------------------- key map

struct KeyMaps {
  // plain is indexed by scan code, shift and alt by the code that plain gives. Scan code 2 gives
  // 49, which is '1', and shift['1'] then gives '!'.
  int plain[256], shift[256], alt[256];
};

// A single character stands for itself, so "5" means code 53, not 5; the number five has to be
// written "05" or "0x5". Longer words are read as hexadecimal after "0x", otherwise as decimal:
// "0x1B" and "27" both give 27. std::stoi throws for a word that does not start with a number.
int keyWord(const std::string& w) {
  if (w.size() == 1) return static_cast<unsigned char>(w[0]);
  if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) return std::stoi(w.substr(2), nullptr, 16);
  return std::stoi(w);
}

// Reads lines of two words, key and result, into the map chosen by the latest modifier lines. Bad
// lines are reported and skipped, and reading goes on.
KeyMaps readQkm(const std::string& path, std::vector<std::string>& problems, int& plainLines) {
  KeyMaps m;
  // Plain entries start at -1, so a scan code without a line differs from one mapped to 0. Shift
  // and alt start as identity, so the file needs to name only the keys they change.
  for (int i = 0; i < 256; ++i) m.plain[i] = -1, m.shift[i] = i, m.alt[i] = i;
  std::istringstream in(datatest::readText(path));
  std::string line;
  bool shift = false, alt = false;
  int lineNo = 0;
  plainLines = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // std::getline leaves the carriage return of a CRLF file on the line, where it would stick to
    // the last character.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string t = trimLeft(line);
    if (t.empty() || t[0] == '#') continue;
    // "+shift" turns the modifier on; any other first character, as in "-shift", turns it off. The
    // state holds until the next such line. These lines have to be caught before the split below,
    // which would report their single word as a problem.
    if (startsNoCase(t.substr(1), "shift")) {
      shift = t[0] == '+';
      continue;
    }
    if (startsNoCase(t.substr(1), "alt")) {
      alt = t[0] == '+';
      continue;
    }
    std::istringstream words(t);
    std::string a, b, extra;
    // Exactly two words are accepted: a missing second word and a third one are both problems.
    if (!(words >> a >> b) || (words >> extra)) {
      problems.push_back("line " + std::to_string(lineNo) + " does not hold two words");
      continue;
    }
    const int key = keyWord(a), map = keyWord(b);
    // The range check keeps both numbers within 0 to 255, so key can index the 256-entry arrays
    // below.
    if (key < 0 || key > 255 || map < 0 || map > 255) {
      problems.push_back("line " + std::to_string(lineNo) + " is out of range");
      continue;
    }
    // Shift wins when both modifiers are on. plainLines counts lines, not different keys: a
    // repeated scan code counts twice and its later line replaces the earlier one.
    if (shift) m.shift[key] = map;
    else if (alt) m.alt[key] = map;
    else m.plain[key] = map, ++plainLines;
  }
  return m;
}

TEST(DataKeyMap, DefaultMapReadsBackAsTheBuiltInMaps) {
  std::vector<std::string> problems;
  int plainLines = 0;
  const KeyMaps m = readQkm(kData + "KeyMaps/Default.qkm", problems, plainLines);
  for (const std::string& p : problems) ADD_FAILURE() << p;
  // Counts the accepted lines of the plain section, so a skipped or missing line shows up here
  // even when no sample below covers its scan code.
  EXPECT_EQ(plainLines, 256) << "every scan code has its line";
  // Samples across the plain map: letters and digits, the keys written as
  // codes, the extended keys, and scan codes that give nothing.
  const int plain[][2] = {{1, 27},   {2, 49},   {11, 48},  {14, 127}, {15, 9},   {16, 113}, {28, 13},
                          {29, 159}, {41, 96},  {42, 158}, {54, 158}, {56, 160}, {57, 32},  {59, 132},
                          {87, 142}, {156, 13}, {200, 130}, {203, 129}, {205, 128}, {208, 131}, {211, 162},
                          {0, 0},    {58, 0},   {84, 0},   {255, 0}};
  for (const auto& p : plain) EXPECT_EQ(m.plain[p[0]], p[1]) << "scan code " << p[0];
  // Shift swaps letter case both ways, 'a' to 'A' and 'A' to 'a'. Space and 130, the code that
  // scan code 200 gives, have no shifted form and come back unchanged.
  const int shift[][2] = {{'1', '!'}, {'2', '@'}, {'\'', '"'}, {'-', '_'}, {'=', '+'}, {'[', '{'},
                          {'a', 'A'}, {'z', 'Z'}, {'A', 'a'}, {' ', ' '},  {130, 130}};
  for (const auto& p : shift) EXPECT_EQ(m.shift[p[0]], p[1]) << "shift of " << p[0];
  // Alt must change nothing. As the map starts as identity, this holds both for a file without alt
  // lines and for one that maps each key to itself.
  for (int k = 0; k < 256; ++k) EXPECT_EQ(m.alt[k], k) << "alt of " << k;
}

}  // namespace
