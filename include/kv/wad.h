// The lump directory's record, read in place by the engine's subsystems.
#pragma once

#include <cstdint>

// One lump of the directory; the lump number is the index.
struct LumpInfo {
  char name[8];      // as in the file's directory: not case-folded, not terminated when 8 long
  int32_t handle;    // the open file handle of the lump's file
  int32_t position;  // byte offset of the data in that file
  int32_t size;      // length in bytes
};
static_assert(sizeof(LumpInfo) == 20, "LumpInfo holds no pointers: its layout is fixed");

// The name query tag of W_CacheLumpNum: the lump's name as a terminated text.
enum { WAD_NAME_QUERY_TAG = 100000 };
