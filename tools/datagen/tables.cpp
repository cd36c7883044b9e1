/*
 * Turns the text tables of switches and animations into binary lumps. Both builders take the rows
 * that rows() yields, check the word count, append fixed-size records through putName and number,
 * and close with an end record. Errors go through bad(), which throws with the line number, so a
 * malformed table never gives a partial lump.
 */
#include "tools/datagen/tables.h"

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace datagen {

namespace {

// The words of every line that is not empty or a "#" comment, with the
// line's number.
std::vector<std::pair<int, std::vector<std::string>>> rows(const std::string& text) {
  std::vector<std::pair<int, std::vector<std::string>>> out;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Skipped lines count too, so an error names the line as an editor shows it.
    ++number;
    const auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (!w.empty()) out.emplace_back(number, std::move(w));
  }
  return out;
}

[[noreturn]] void bad(int line, const std::string& what) {
  throw std::runtime_error("line " + std::to_string(line) + ": " + what);
}

void putName(wad::Bytes& out, const std::string& name, int line) {
  if (name.empty() || name.size() > 8) bad(line, "a name of 1 to 8 characters is needed: " + name);
  // Nine bytes for at most 8 characters, so a NUL always ends the name: "sw1" becomes "SW1" and
  // six zeros.
  for (std::size_t i = 0; i < 9; ++i) {
    char c = i < name.size() ? name[i] : '\0';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    out.push_back(static_cast<std::uint8_t>(c));
  }
}

long number(const std::string& word, int line, long low, long high) {
  std::size_t used = 0;
  long v = 0;
  try {
    v = std::stol(word, &used);
  } catch (const std::exception&) {
    // stol throws on no digits or overflow; 0 then fails the length test, as does "12x" with 2 of
    // 3 characters used.
    used = 0;
  }
  if (used != word.size() || v < low || v > high)
    bad(line, "a number from " + std::to_string(low) + " to " + std::to_string(high) + " is needed: " + word);
  return v;
}

}  // namespace

wad::Bytes switchesLump(const std::string& text) {
  wad::Bytes out;
  for (const auto& [line, w] : rows(text)) {
    if (w.size() != 3) bad(line, "expected: first-state second-state episode");
    putName(out, w[0], line);
    putName(out, w[1], line);
    const long episode = number(w[2], line, 1, 3);
    // An episode of 1 to 3 fits the low byte of the int16.
    out.push_back(static_cast<std::uint8_t>(episode));
    out.push_back(0);
  }
  out.resize(out.size() + 20, 0);  // episode 0 ends the list
  return out;
}

wad::Bytes animatedLump(const std::string& text) {
  wad::Bytes out;
  for (const auto& [line, w] : rows(text)) {
    if (w.size() != 4) bad(line, "expected: flat|texture first-frame last-frame tics");
    // bad never returns, so type is set wherever the code goes on.
    int type;
    if (w[0] == "flat")
      type = 0;
    else if (w[0] == "texture")
      type = 1;
    else
      bad(line, "the kind is flat or texture: " + w[0]);
    out.push_back(static_cast<std::uint8_t>(type));
    // The record holds the last frame before the first, the reverse of the text.
    putName(out, w[2], line);
    putName(out, w[1], line);
    // One tic would wrap the first wait round to 256 tics.
    const long tics = number(w[3], line, 2, 255);
    out.push_back(static_cast<std::uint8_t>(tics));
    out.push_back(0);
    out.push_back(0);
    out.push_back(0);
  }
  // 1 type byte, two names of 9 and 4 bytes of tics make 23.
  wad::Bytes end(23, 0);
  end[0] = 0xFF;
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

}  // namespace datagen
