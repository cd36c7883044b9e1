// The bodies of the engine's packets, written and read field by field on the
// message buffer. A reader checks everything that comes from outside: a
// body shorter than its fields, a count beyond the body, a console number
// outside 0..15, a text without its NUL: the packet is refused with a reason
// and nothing of it is used.
#pragma once

#include <cstdint>

#include "engine/net/msgbuf/net_msg.h"

constexpr int NET_NAME_LENGTH = 80;  // player names
constexpr int NET_CHAT_LENGTH = 80;  // chat texts
constexpr int NET_PLAYER_INFO_SIZE = 82;
constexpr int NET_HANDSHAKE_SIZE = 12;
constexpr int NET_PROTOCOL_VERSION = 6;
constexpr int NET_TEXT_MAX = NETBUFFER_MAXDATA;  // longest text a packet can hold

struct CameraRecord {
  uint8_t flags;  // 1 on the ground, 2 a field of view follows, 4 camera mode
  int32_t x, y, z;  // fixed, the low 8 bits dropped
  int16_t angle;
  int16_t lookDir;
  int16_t fov;
};

struct SoundRecord {
  uint8_t flags;  // 1 origin point, 2 sector origin, 4 player's object (bits 4..7), 8 volume
  uint8_t sound;
  uint8_t volume;  // 127 when not sent
  int32_t sector;  // -1 when not sent
  int16_t x, y, z;
};

// What a reader found in an engine packet.
struct EnginePacket {
  int type;
  uint32_t clientId;                       // pcl_hello
  int console;                             // player info, chat sender, player exit, handshake receiver
  char name[NET_NAME_LENGTH + 1];          // player info
  int recipients;                          // chat mask
  char* text;                              // chat, console text, pcl_command, login (a copy, freed by the reader's caller)
  int commandCount;                        // pcl_commands
  const uint8_t* commands;                 // into the message buffer
  int32_t clock;                           // ping
  int protocol, playerMask;                // handshake
  int32_t tic;                             // handshake, sync
  int32_t flags;                           // console text print flags, filter colour
  int silent;                              // pcl_command
  int loggedIn;                            // login answer
  int ackCount;                            // acks
  const uint8_t* acks;
  int16_t coords[3];                       // coords
  CameraRecord camera;                     // democam
  SoundRecord sound;                       // psv_sound
};

// Reads the body of the packet in the message buffer (cursor at the data
// start). cmdSize is the game's tic command size; serverToClient tells the
// login packet's direction. Returns nullptr when it was read, else the
// reason for refusing it. Types the engine does not know (2, 21..63) and the
// game's types are left to their owners: nothing is read and nullptr
// returned. out->text is released with Net_FreePacket.
const char* Net_ReadPacket(EnginePacket* out, int cmdSize, bool serverToClient);
void Net_FreePacket(EnginePacket* packet);

// Writers of the bodies (after Net_BeginMessage).
void Net_WritePlayerInfo(int console, const char* name);
void Net_WriteChat(int sender, int recipients, const char* text);
void Net_WriteCameraRecord(const CameraRecord& c);
void Net_WriteSoundRecord(const SoundRecord& s);
