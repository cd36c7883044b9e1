// Demos and network games replay the random draws in the order the game
// takes them. C++ leaves the order of two calls in one expression open (one
// compiler or optimisation level may take the right one first), so no
// statement of the game or the engine takes two draws that are not
// sequenced (by ?:, &&, || or separate declarators).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A match needs a whole word and runs through the opening parenthesis, so a name that is not
// called does not count. A draw function missing from this list goes unchecked.
const std::regex kDraw(
    R"(\b(P_Random|M_Random|M_RandomFraction|M_RandomByte|XG_RandomInt|XG_RandomPercent|P_RandomSpread|RandomSpread|RandomByteDiff|RandomFractionDiff|FractionSpread)\s*\()");
// Searched for in the text between two draws. A comma counts only when a name and a single =
// follow it, as in ", m2 = ", which starts a new declarator; the comma in "f(M_Random() & 3,
// M_Random())" only separates arguments and orders nothing.
const std::regex kSequenced(R"(\?|:|&&|\|\||,\s*\w+\s*=[^=])");

// Keeps every newline, those inside block comments included, so that line numbers counted in the
// result are those of the source.
std::string WithoutComments(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text.compare(i, 2, "//") == 0) {
      while (i < text.size() && text[i] != '\n') i++;
    } else if (text.compare(i, 2, "/*") == 0) {
      size_t end = text.find("*/", i + 2);
      for (size_t k = i; k < (end == std::string::npos ? text.size() : end + 2); k++)
        if (text[k] == '\n') out += '\n';
      // Stops on the closing slash, and the loop's i++ steps past it.
      i = end == std::string::npos ? text.size() : end + 1;
      continue;
    }
    // A line comment ends at its newline, which is copied here; at the end of the text there may
    // be none left to copy.
    if (i < text.size()) out += text[i];
  }
  return out;
}

// "file:line: statement" for each statement with two unsequenced draws.
std::vector<std::string> UnsequencedDraws(const std::string& name, const std::string& source) {
  std::vector<std::string> found;
  std::string text = WithoutComments(source);
  size_t start = 0;
  // Runs one past the last character, so that text after the last delimiter is checked as a
  // statement too.
  for (size_t i = 0; i <= text.size(); i++) {
    if (i < text.size() && text[i] != ';' && text[i] != '{' && text[i] != '}') continue;
    std::string statement = text.substr(start, i - start);
    // Each name in kDraw contains "Rand" or "Spread", so this quick test loses no draw; a name
    // added there without either would be skipped here.
    if (statement.find("Rand") == std::string::npos && statement.find("Spread") == std::string::npos) {
      start = i + 1;
      continue;
    }
    std::vector<std::pair<size_t, size_t>> draws;  // where each call starts and its name ends
    for (auto m = std::sregex_iterator(statement.begin(), statement.end(), kDraw); m != std::sregex_iterator(); ++m)
      draws.emplace_back(m->position(), m->position() + m->length());
    // Only neighbouring draws are compared. In "b = brevane ? M_Random() % 10 : M_Random() % 9 +
    // 1" the text between them is ") % 10 : ", and its colon passes the pair.
    for (size_t k = 1; k < draws.size(); k++) {
      std::string between = statement.substr(draws[k - 1].second, draws[k].first - draws[k - 1].second);
      if (std::regex_search(between, kSequenced)) continue;
      size_t first = statement.find_first_not_of(" \t\n");
      // Adding first skips the blanks and newlines left after the previous delimiter, so the line
      // is the one where the statement's own text begins.
      size_t line = 1 + std::count(text.begin(), text.begin() + static_cast<long>(start + first), '\n');
      std::string flat;
      for (char c : statement.substr(first)) flat += c == '\n' ? ' ' : c;
      found.push_back(name + ":" + std::to_string(line) + ": " + flat);
      break;
    }
    start = i + 1;
  }
  return found;
}

TEST(RandomDraws, TheCheckFindsTwoDrawsInOneExpressionAndPassesSequencedOnes) {
  struct Case {
    const char* source;
    bool flagged;
  } cases[] = {
      {"a = (P_Random() - P_Random()) << 12;", true},
      {"f(M_Random() & 3, M_Random());", true},
      {"x += (M_RandomFraction() -\n M_RandomFraction()) * 2;", true},
      {"int a = P_Random();\nint b = P_Random();", false},
      {"b = brevane ? M_Random() % 10 : M_Random() % 9 + 1;", false},
      {"int m1 = M_Random() & 0xFF, m2 = M_Random() & 0xFF;", false},
      {"if (P_Random() > 200 || P_Random() < 3) go();", false},
      {"// (P_Random() - P_Random())\nz = P_RandomSpread();", false},
  };
  for (const Case& c : cases) EXPECT_EQ(!UnsequencedDraws("case", c.source).empty(), c.flagged) << c.source;
}

TEST(RandomDraws, NoStatementOfTheGameOrTheEngineTakesTwoUnsequencedDraws) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  int files = 0;
  for (const char* dir : {"game", "engine", "plugins"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(KV_SOURCE_DIR) / dir)) {
      std::string path = entry.path().string();
      if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
      // The cases above hold unsequenced draws in their strings and would be reported if tests
      // were scanned.
      if (path.find("/tests/") != std::string::npos) continue;
      std::ifstream in(path);
      std::stringstream ss;
      ss << in.rdbuf();
      files++;
      for (std::string& f : UnsequencedDraws(path.substr(strlen(KV_SOURCE_DIR) + 1), ss.str())) found.push_back(f);
    }
  }
  // With no file read, found would be empty and the last check would pass without having looked at
  // anything.
  EXPECT_GT(files, 0);
  std::string list;
  for (const std::string& f : found) list += f + "\n";
  EXPECT_TRUE(found.empty()) << list;
}

}  // namespace
