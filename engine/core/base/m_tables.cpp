// The arctangent table and the 16-bit vector angle.
#include "engine/core/base/m_tables.h"

#include <cmath>
#include <cstdlib>

namespace {
uint16_t g_atanTable[ATANTABLE_SIZE];
}

void M_InitAtanTable() {
  for (int i = 0; i < ATANTABLE_SIZE; i++)
    g_atanTable[i] = static_cast<uint16_t>(std::atan(i / 8192.0) * 65536.0 / (2 * M_PI));
}

int M_VectorAngle16(int y, int x) {
  if (x == 0 && y == 0) return 0;
  // Widened to 64 bits because both the size of INT_MIN and the product with 8192 can overflow an
  // int.
  int64_t ax = std::llabs(x), ay = std::llabs(y);
  int angle;
  // Equal sides are handled apart, as their index would be 8192, one past the table.
  if (ay == 0) angle = 0;
  else if (ay == ax) angle = 0x2000;
  else if (ax == 0) angle = 0x4000;
  else if (ax < ay) angle = 0x4000 - g_atanTable[ax * ATANTABLE_SIZE / ay];
  else angle = g_atanTable[ay * ATANTABLE_SIZE / ax];
  // For (-1, -1) 0x2000 becomes 0x6000, then -0x6000, masked to 0xA000.
  if (x < 0) angle = 0x8000 - angle;
  if (y < 0) angle = -angle;
  return angle & 0xFFFF;
}
