// The line special lists of the tagged-sector analysis.
#include <algorithm>
#include <iterator>

#include "game/mapfix/tagged/mf_tagged.h"

namespace mapfix {

namespace {
// Sorts line specials into light and static ones by searching two fixed lists, where order does
// not matter. A light special also counts as static, so a number added here changes both answers.
constexpr int lightSpecials[] = {12,  13,  17,  35,  79,  80,  81,  104, 138, 139, 156,
                                 157, 169, 170, 171, 172, 173, 192, 193, 194, 213};
// Holds just the static specials that are not light specials.
constexpr int staticSpecials[] = {1,  11, 26, 27, 28,  31,  32,  33,  34,  39,  48,  51,  52,  85,
                                  97, 117, 118, 124, 125, 126, 174, 195, 197, 198, 207, 208, 209, 210};
}  // namespace

bool IsLightSpecial(int special) {
  return std::find(std::begin(lightSpecials), std::end(lightSpecials), special) != std::end(lightSpecials);
}

bool IsStaticSpecial(int special) {
  return IsLightSpecial(special) ||
         std::find(std::begin(staticSpecials), std::end(staticSpecials), special) != std::end(staticSpecials);
}

}  // namespace mapfix
