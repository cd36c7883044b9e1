/*
 * Checks demo names, builds their paths, and turns messages into records on a packed file and
 * back. Writer and reader must agree on one layout: the size goes low byte first and counts the
 * type byte as well as the data. Nothing is kept between calls except the position in the caller's
 * LZFile, so records come back in the order they were written.
 */
#include "engine/net/demo/demo_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/fs/fs_path.h"

bool Demo_PathAllowed(const char* path, const char** why) {
  // This limit is what keeps snprintf in Demo_FilePath from cutting a name: 5 + 194 + NUL is
  // exactly 200. A null path is left to the next check.
  if (path && strlen(path) > static_cast<size_t>(DEMO_NAME_MAX)) {
    if (why) *why = "the name is too long";
    return false;
  }
  return FS_UserPathAllowed(path, why);
}

bool Demo_FilePath(const char* name, char* path, const char** why) {
  if (!Demo_PathAllowed(name, why)) return false;
  snprintf(path, DEMO_PATH_SIZE, "%s%s", DEMO_DIRECTORY, name);
  return true;
}

DemoReadStatus Demo_ReadRecord(LZFile* file, DemoRecord* record) {
  // A damaged block can show up as an end of file or a short read, so the error flag overrides
  // either status.
  auto failed = [file](DemoReadStatus status) {
    return (file->flags & LZ_ERROR) ? DEMO_RECORD_DAMAGED : status;
  };
  if (file->flags & LZ_EOF) return failed(DEMO_RECORD_END);
  uint8_t header[DEMO_RECORD_HEADER];
  if (LZ_Read(header, sizeof header, file) != sizeof header) return failed(DEMO_RECORD_CUT_SHORT);
  int size = header[1] | header[2] << 8;
  if (size == 0) return DEMO_RECORD_EMPTY;
  if (size > NETBUFFER_MAXMESSAGE) return DEMO_RECORD_TOO_LARGE;
  // tic and size are set only after a full read, but a short one may already have overwritten
  // message, so callers must go by the status.
  if (LZ_Read(record->message, static_cast<size_t>(size), file) != static_cast<size_t>(size))
    return failed(DEMO_RECORD_CUT_SHORT);
  record->tic = header[0];
  record->size = size;
  return DEMO_RECORD_OK;
}

const char* Demo_ReadProblem(DemoReadStatus status) {
  switch (status) {
    case DEMO_RECORD_OK: return "";
    case DEMO_RECORD_END: return "the demo has no more records";
    case DEMO_RECORD_CUT_SHORT: return "the demo is cut short inside a record";
    case DEMO_RECORD_EMPTY: return "a record holds no message";
    case DEMO_RECORD_TOO_LARGE: return "a record is larger than the message buffer";
    case DEMO_RECORD_DAMAGED: return "the demo file is damaged";
  }
  return "unknown problem";
}

bool Demo_WriteRecord(LZFile* file, int tic, const NetBuffer* message) {
  // With 3 data bytes the size is 4 and the header holds tic, 4, 0 and the type.
  int size = 1 + message->length;  // the type byte is the whole header
  if (message->length < 0 || size > NETBUFFER_MAXMESSAGE) return false;
  uint8_t header[DEMO_RECORD_HEADER + 1] = {static_cast<uint8_t>(tic), static_cast<uint8_t>(size),
                                            static_cast<uint8_t>(size >> 8), message->type};
  if (LZ_Write(header, sizeof header, file) != sizeof header) return false;
  if (message->length == 0) return true;
  return LZ_Write(message->data, static_cast<size_t>(message->length), file) == static_cast<size_t>(message->length);
}
