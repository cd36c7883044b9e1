/*
 * Builds and reads messages in one global buffer through a single cursor that writers and readers
 * both advance. Net_BeginMessage or Net_SetReceived puts the cursor at the start of the data and
 * clears both marks, so one of them comes before the fields. The marks outlast the call that set
 * them, which lets a caller handle a whole message and test once at the end. Writers do not keep
 * the length up to date: while building, Net_MessageOffset tells the size.
 */
#include "engine/net/msgbuf/net_msg.h"

#include <cstring>

NetBuffer netBuffer = {-1, 0, 1, netBuffer.data, 0, {}, 0, 0};

namespace {
NetBuffer& B() { return netBuffer; }

// Room for n more bytes before the data limit; marks an overflow otherwise.
bool Room(int n) {
  NetBuffer& b = B();
  // An overflow sticks. At offset 32766 a long is refused, and a following byte is refused too
  // although it would fit; otherwise the message would go on with a field missing in the middle.
  if (b.overflowed || n < 0 || Net_MessageOffset() + n > NETBUFFER_MAXDATA) {
    b.overflowed = 1;
    return false;
  }
  return true;
}

// n more bytes to read inside the received length; marks a short read.
bool Have(int n) {
  NetBuffer& b = B();
  // Unlike an overflow, a short read does not block later ones: with three bytes left Net_ReadLong
  // gives 0 and consumes nothing, and Net_ReadByte then still succeeds.
  if (n < 0 || Net_BytesLeft() < n) {
    b.readShort = 1;
    return false;
  }
  return true;
}
}  // namespace

void Net_ClearBuffer(NetBuffer* b) {
  memset(b, 0, sizeof(*b));
  b->player = -1;
  b->headerLength = 1;
  // The memset left the cursor null, and every offset is computed from it.
  b->cursor = b->data;
}

void Net_CopyBuffer(NetBuffer* dest, const NetBuffer* src) {
  ptrdiff_t at = src->cursor - src->data;
  // While building, length may still be 0 and the cursor marks the end; while reading, length
  // does. Ten bytes written with length 0 copy 10; fifty received with ten read copy 50.
  ptrdiff_t used = src->length > at ? src->length : at;  // the data bytes only
  dest->player = src->player;
  dest->length = src->length;
  dest->headerLength = src->headerLength;
  dest->type = src->type;
  dest->overflowed = src->overflowed;
  dest->readShort = src->readShort;
  memcpy(dest->data, src->data, static_cast<size_t>(used));
  dest->cursor = dest->data + at;
}

bool Net_SetReceived(NetBuffer* b, const uint8_t* message, int size) {
  // A refusal leaves the buffer as it was. Size 1 is valid: a type byte with length 0. The player
  // field is left to the caller.
  if (!message || size < 1 || size > NETBUFFER_MAXMESSAGE) return false;
  b->type = message[0];
  b->length = size - 1;
  memcpy(b->data, message + 1, static_cast<size_t>(size - 1));
  b->cursor = b->data;
  b->overflowed = b->readShort = 0;
  return true;
}

void Net_BeginMessageIn(NetBuffer* b, int type) {
  b->type = static_cast<uint8_t>(type);
  b->length = 0;
  b->cursor = b->data;
  b->overflowed = b->readShort = 0;
}
void Net_BeginMessage(int type) { Net_BeginMessageIn(&netBuffer, type); }

int Net_MessageOffsetIn(const NetBuffer* b) { return static_cast<int>(b->cursor - b->data); }
int Net_MessageOffset() { return Net_MessageOffsetIn(&netBuffer); }
bool Net_MessageEnded() { return Net_MessageOffset() >= netBuffer.length; }
int Net_BytesLeft() {
  int left = netBuffer.length - Net_MessageOffset();
  return left > 0 ? left : 0;
}

void Net_WriteByte(int v) {
  if (Room(1)) *B().cursor++ = static_cast<uint8_t>(v);
}
void Net_WriteShort(int v) {
  if (!Room(2)) return;
  B().cursor[0] = static_cast<uint8_t>(v);
  B().cursor[1] = static_cast<uint8_t>(v >> 8);
  B().cursor += 2;
}
void Net_WritePackedShort(int v) {
  if (v < 0 || v > 32767) v = 0;
  if (v < 128) {
    Net_WriteByte(v);
    return;
  }
  if (!Room(2)) return;
  // The low seven bits go first with the high bit as a "more follows" flag: 300 becomes 0xAC 0x02.
  // The limit 32767 makes the second byte at most 255.
  B().cursor[0] = static_cast<uint8_t>((v & 0x7F) | 0x80);
  B().cursor[1] = static_cast<uint8_t>(v >> 7);
  B().cursor += 2;
}
void Net_WriteLong(int32_t v) {
  if (!Room(4)) return;
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; i++) B().cursor[i] = static_cast<uint8_t>(u >> (8 * i));
  B().cursor += 4;
}
void Net_WriteBlock(const void* data, int n) {
  // Zero is tested first, so an empty block may come with a null pointer and never marks an
  // overflow.
  if (n == 0 || !Room(n)) return;
  memcpy(B().cursor, data, static_cast<size_t>(n));
  B().cursor += n;
}
void Net_WriteText(const char* text) {
  if (!text) text = "";
  Net_WriteBlock(text, static_cast<int>(strlen(text)) + 1);
}

int Net_ReadByte() {
  if (!Have(1)) return 0;
  return *B().cursor++;
}
int Net_ReadShort() {
  if (!Have(2)) return 0;
  // The value is sign-extended: FE FF reads as -2. Callers that want 0..65535 mask it with 0xFFFF.
  int v = static_cast<int16_t>(B().cursor[0] | (B().cursor[1] << 8));
  B().cursor += 2;
  return v;
}
int Net_ReadPackedShort() {
  int b = Net_ReadByte();
  if (!(b & 0x80)) return b;
  int c = Net_ReadByte();
  return (c << 7) | (b & 0x7F);
}
int32_t Net_ReadLong() {
  if (!Have(4)) return 0;
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(B().cursor[i]) << (8 * i);
  B().cursor += 4;
  return static_cast<int32_t>(v);
}
int Net_ReadBlock(void* dest, int n) {
  if (n <= 0) return 0;
  int take = Net_BytesLeft() < n ? Net_BytesLeft() : n;
  if (take < n) B().readShort = 1;
  memcpy(dest, B().cursor, static_cast<size_t>(take));
  memset(static_cast<uint8_t*>(dest) + take, 0, static_cast<size_t>(n - take));
  B().cursor += take;
  return n;
}
int Net_ReadText(char* dest, int size) {
  int stored = 0;
  bool ended = false;
  while (Net_BytesLeft() > 0) {
    char c = static_cast<char>(*B().cursor++);
    if (c == '\0') {
      ended = true;
      break;
    }
    // Characters that do not fit are consumed but not stored, so the next field starts after the
    // NUL: "hello" into size 4 stores "hel".
    if (stored < size - 1) dest[stored++] = c;
  }
  if (!ended) B().readShort = 1;
  if (size > 0) dest[stored] = '\0';
  return stored;
}
