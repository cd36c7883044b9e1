// Fuzz target: the demo reader. The first byte chooses what the rest is:
// even, the contents of a demo (its records) stored as a sound packed file;
// odd, the file itself, however damaged. Whatever the bytes, reading ends;
// every record handed out is one the contents really hold, whole, of 1 to
// 32769 bytes, and its message reads without leaving the buffer; the
// reading stops with "no more records" only where the contents end.
// fuzz-sources: engine/net/demo/demo_file.cpp platform/lzss/lzss.cpp platform/fs/fs_path.cpp engine/net/msgbuf/net_msg.cpp engine/net/msgbuf/net_packets.cpp
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/net/demo/demo_file.h"
#include "engine/net/msgbuf/net_packets.h"
#include "fuzz_temp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  bool rawFile = data[0] & 1;
  const uint8_t* contents = data + 1;
  size_t length = size - 1;
  std::string path;
  if (rawFile) {
    path = FuzzWriteFile("input", contents, length);
  } else {
    path = FuzzTempDir() + "/output";
    LZFile* w = LZ_Open(path.c_str(), "wp");
    if (!w) abort();
    if (length && LZ_Write(contents, length, w) != length) abort();
    if (LZ_Close(w) != 0) abort();
  }
  LZFile* f = LZ_Open(path.c_str(), "rp");
  if (!f) {
    if (!rawFile) abort();  // a packed file just written opens
    return 0;
  }
  static DemoRecord record;
  size_t at = 0;  // bytes of the contents read so far
  DemoReadStatus status;
  while ((status = Demo_ReadRecord(f, &record)) == DEMO_RECORD_OK) {
    if (record.size < 1 || record.size > NETBUFFER_MAXMESSAGE) abort();
    if (!rawFile) {
      if (at + DEMO_RECORD_HEADER + static_cast<size_t>(record.size) > length) abort();
      if (contents[at] != record.tic || memcmp(contents + at + DEMO_RECORD_HEADER, record.message, record.size)) abort();
    }
    at += DEMO_RECORD_HEADER + static_cast<size_t>(record.size);
    if (!Net_SetReceived(&netBuffer, record.message, record.size)) abort();
    EnginePacket p;
    if (!Net_ReadPacket(&p, 8, true)) Net_FreePacket(&p);
    if (Net_MessageOffset() > netBuffer.length) abort();
  }
  if (!rawFile) {
    if (status == DEMO_RECORD_DAMAGED) abort();  // the packed file is sound
    if ((status == DEMO_RECORD_END) != (at == length)) abort();
  }
  bool ended = status == DEMO_RECORD_END || status == DEMO_RECORD_CUT_SHORT || status == DEMO_RECORD_DAMAGED;
  if (ended && Demo_ReadRecord(f, &record) == DEMO_RECORD_OK) abort();  // nothing after the end
  LZ_Close(f);
  return 0;
}
