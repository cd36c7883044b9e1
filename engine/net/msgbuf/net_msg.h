// The message buffer: every network message of the engine is built in, sent
// from, received into and read out of one global NetBuffer. A message on the
// wire is the type byte followed by `length` data bytes, little-endian.
//
// Writers check the room left: a write that would pass the data limit writes
// nothing and marks the message overflowed, so that the sender can drop it.
// Readers never pass the received length: a read beyond it gives zeros and
// marks the message short.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int NETBUFFER_MAXDATA = 32768;                     // data bytes after the type byte
constexpr int NETBUFFER_MAXMESSAGE = NETBUFFER_MAXDATA + 1;  // type byte and data

// Packet types of the engine (64 and above belong to the game module).
enum {
  pcl_hello = 0,
  pcl_ready = 1,
  pkt_player_info = 3,
  pkt_chat = 4,
  pcl_commands = 5,
  pkt_ping = 6,
  psv_handshake = 7,
  psv_server_close = 8,
  psv_frame = 9,
  psv_player_exit = 10,
  psv_console_text = 11,
  pcl_ack_shake = 12,
  psv_sync = 13,
  psv_filter = 14,
  pcl_command = 15,
  pkt_login = 16,
  pcl_acks = 17,
  pkt_coords = 18,
  pkt_democam = 19,
  pkt_democam_resume = 20,
  psv_sound = 71,
  pkt_game_marker = 64,  // first type of the game module
};

struct NetBuffer {
  int32_t player;        // receive: sender's console number or -1; send: destination, -1 every client
  int32_t length;        // data bytes after the type byte
  int32_t headerLength;  // bytes before the data: the type byte
  uint8_t* cursor;       // next byte to write or read inside data
  uint8_t type;
  uint8_t data[NETBUFFER_MAXDATA + 16];
  uint8_t overflowed;    // a writer ran out of room: the message is not to be sent
  uint8_t readShort;     // a reader wanted more than the message holds
};

extern NetBuffer netBuffer;

// Clears the buffer; the header length is 1.
void Net_ClearBuffer(NetBuffer* b);
// Copies one buffer into another, the cursor pointing into the copy's data
// at the same offset.
void Net_CopyBuffer(NetBuffer* dest, const NetBuffer* src);
// Receives a raw message (type byte and data) into the buffer; refuses an
// empty one or one above NETBUFFER_MAXMESSAGE bytes.
bool Net_SetReceived(NetBuffer* b, const uint8_t* message, int size);

void Net_BeginMessage(int type);
void Net_WriteByte(int v);
void Net_WriteShort(int v);
void Net_WritePackedShort(int v);  // 0..32767; other values are written as 0
void Net_WriteLong(int32_t v);
void Net_WriteBlock(const void* data, int n);
// The characters and a NUL.
void Net_WriteText(const char* text);

int Net_ReadByte();
int Net_ReadShort();
int Net_ReadPackedShort();
int32_t Net_ReadLong();
// Copies n bytes out (zeros for the part past the end); returns n.
int Net_ReadBlock(void* dest, int n);
// Copies a NUL-terminated text of the message into dest (at most size - 1
// characters, always terminated); stops at the end of the message when the
// NUL is missing. Returns the number of characters stored.
int Net_ReadText(char* dest, int size);

int Net_MessageOffset();
bool Net_MessageEnded();
// Data bytes not yet read.
int Net_BytesLeft();

// The same on any buffer (the loop-back store, tests, the fuzz target).
void Net_BeginMessageIn(NetBuffer* b, int type);
int Net_MessageOffsetIn(const NetBuffer* b);
