// Demo files: the records of a demo as the packed-file layer stores them.
// A record is one message as it travels, with the tic it came at:
//
//   tic   uint8    tics since the recording started (paused time left out), modulo 256
//   size  uint16   bytes that follow: the type byte and the data
//   message        type byte, then size - 1 data bytes
//
// Reading never trusts the file: a record cut short, a size of 0 or one
// larger than the message buffer can hold, or a block the packed-file layer
// found damaged ends the reading with a reason, and nothing of that record
// is handed out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/net/msgbuf/net_msg.h"
#include "platform/lzss/lzss.h"

constexpr int DEMO_RECORD_HEADER = 3;         // tic byte and size word
constexpr int DEMO_PATH_SIZE = 200;           // "demo\" + name + NUL
constexpr const char* DEMO_DIRECTORY = "demo\\";
constexpr int DEMO_NAME_MAX = DEMO_PATH_SIZE - 6;  // characters of a name

// A path that a demo command may use: relative, inside the user directory
// (no absolute path, drive letter, "~", base-directory prefix or ".."
// part), naming a file, at most DEMO_NAME_MAX characters. On refusal *why
// says what is wrong with it.
bool Demo_PathAllowed(const char* path, const char** why);
// "demo\" + name into path (DEMO_PATH_SIZE bytes); false (with *why) when
// the name is refused.
bool Demo_FilePath(const char* name, char* path, const char** why);

enum DemoReadStatus {
  DEMO_RECORD_OK,
  DEMO_RECORD_END,        // the file ended between records
  DEMO_RECORD_CUT_SHORT,  // the file ended inside a record
  DEMO_RECORD_EMPTY,      // a size of 0: no type byte
  DEMO_RECORD_TOO_LARGE,  // more than the message buffer holds
  DEMO_RECORD_DAMAGED,    // the packed-file layer found a damaged block
};

struct DemoRecord {
  uint8_t tic;
  int size;  // type byte and data
  uint8_t message[NETBUFFER_MAXMESSAGE];
};

DemoReadStatus Demo_ReadRecord(LZFile* file, DemoRecord* record);
// What a status means, for messages ("" for DEMO_RECORD_OK).
const char* Demo_ReadProblem(DemoReadStatus status);

// Writes the message of a buffer (type byte and length data bytes) as one
// record; false when the file could not take it.
bool Demo_WriteRecord(LZFile* file, int tic, const NetBuffer* message);
