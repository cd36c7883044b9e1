/*
 * Turns the message in netBuffer into an EnginePacket and writes some of the same records the
 * other way. Net_ReadPacket clears the packet, ReadBody picks the layout by type, and the result
 * is null or the reason for refusal. Text is a heap copy that the caller releases with
 * Net_FreePacket, while commands and acks point into netBuffer and hold only until it is used
 * again. The writers append at the cursor, so the message must have been begun before.
 */
#include "engine/net/msgbuf/net_packets.h"

#include <cstdlib>
#include <cstring>

namespace {
// A text of the packet into a fresh copy, at most limit characters (the rest
// of a longer text is skipped); refused without its NUL.
bool ReadTextCopy(EnginePacket* out, int limit) {
  // The copy is stored in the packet before it is read, so Net_ReadPacket can free it when the
  // text is refused. The short mark must be clear on entry, or a good text would be refused for an
  // earlier field.
  out->text = static_cast<char*>(malloc(static_cast<size_t>(limit) + 1));
  if (!out->text) return false;
  Net_ReadText(out->text, limit + 1);
  return !netBuffer.readShort;
}

bool ValidConsole(int n) { return n >= 0 && n < 16; }

// Fixed value: short integer part, byte of the fraction.
int32_t ReadFixed8() {
  int whole = Net_ReadShort();
  int frac = Net_ReadByte();
  // The result has 16 fraction bits, of which the lowest eight are zero: short -2 and byte 0x80
  // give 0xFFFE8000, which is -1.5. Shifting as unsigned avoids a left shift of a negative number.
  return static_cast<int32_t>(static_cast<uint32_t>(whole) << 16 | static_cast<uint32_t>(frac) << 8);
}
void WriteFixed8(int32_t v) {
  // The lowest eight fraction bits are lost: 0x00018012 is sent as 1 and 0x80 and comes back as
  // 0x00018000.
  Net_WriteShort(v >> 16);
  Net_WriteByte(v >> 8);
}

// Always returns null; a record that ends early is caught by the short mark in Net_ReadPacket. The
// same goes for ReadSound.
const char* ReadCamera(CameraRecord* c) {
  c->flags = static_cast<uint8_t>(Net_ReadByte());
  c->x = ReadFixed8();
  c->y = ReadFixed8();
  c->z = ReadFixed8();
  c->angle = static_cast<int16_t>(Net_ReadShort());
  c->lookDir = static_cast<int16_t>(Net_ReadShort());
  c->fov = (c->flags & 2) ? static_cast<int16_t>(Net_ReadShort()) : 0;
  return nullptr;
}

const char* ReadSound(SoundRecord* s) {
  s->flags = static_cast<uint8_t>(Net_ReadByte());
  s->sound = static_cast<uint8_t>(Net_ReadByte());
  // A field whose flag is missing takes no bytes and gets a default: volume 127, sector -1, and a
  // position left at the zeros of the cleared packet.
  s->volume = (s->flags & 8) ? static_cast<uint8_t>(Net_ReadByte()) : 127;
  s->sector = (s->flags & 2) ? Net_ReadPackedShort() : -1;
  if (s->flags & 1) {
    s->x = static_cast<int16_t>(Net_ReadShort());
    s->y = static_cast<int16_t>(Net_ReadShort());
    s->z = static_cast<int16_t>(Net_ReadShort());
  }
  return nullptr;
}

// A null result is not yet a good packet, because missing bytes read as zeros and only set the
// short mark, which Net_ReadPacket tests afterwards.
const char* ReadBody(EnginePacket* out, int cmdSize, bool serverToClient) {
  switch (out->type) {
    case pcl_hello: out->clientId = static_cast<uint32_t>(Net_ReadLong()); break;
    case pkt_player_info: {
      uint8_t block[NET_PLAYER_INFO_SIZE];
      // Tested up front because Net_ReadBlock would fill the missing bytes with zeros, and a zero
      // console number passes as valid.
      if (Net_BytesLeft() < NET_PLAYER_INFO_SIZE) return "player info shorter than its 82 bytes";
      Net_ReadBlock(block, NET_PLAYER_INFO_SIZE);
      out->console = block[0];
      if (!ValidConsole(out->console)) return "player info names no player";
      memcpy(out->name, block + 1, NET_NAME_LENGTH);
      out->name[NET_NAME_LENGTH] = '\0';  // byte 81 of the block: at most 80 characters
      break;
    }
    case pkt_chat:
      out->console = Net_ReadByte();
      out->recipients = Net_ReadShort() & 0xFFFF;
      // Leaves before the zeros of a short read are judged as values or memory is taken for the
      // text; Net_ReadPacket then refuses the packet.
      if (netBuffer.readShort) break;
      if (!ValidConsole(out->console)) return "chat from no player";
      if (!ReadTextCopy(out, NET_CHAT_LENGTH)) return "chat text without its end";
      break;
    case pcl_commands:
      out->commandCount = Net_ReadByte();
      if (netBuffer.readShort) break;
      if (cmdSize <= 0) return "commands where the game has none";
      // The count comes from the packet, so it is checked before the cursor moves: 3 commands of
      // 10 bytes need 30 bytes left.
      if (out->commandCount * cmdSize > Net_BytesLeft()) return "more commands counted than the packet holds";
      out->commands = netBuffer.cursor;
      netBuffer.cursor += out->commandCount * cmdSize;
      break;
    case pkt_ping: out->clock = Net_ReadLong(); break;
    case psv_handshake: {
      if (Net_BytesLeft() < NET_HANDSHAKE_SIZE) return "handshake shorter than its 12 bytes";
      out->protocol = Net_ReadByte();
      // The values read and dropped here and below keep the later fields in place: 1+1+2+1+1+2+4
      // makes the 12 bytes.
      Net_ReadByte();
      out->playerMask = Net_ReadShort() & 0xFFFF;
      out->console = Net_ReadByte();
      Net_ReadByte();
      Net_ReadShort();
      out->tic = Net_ReadLong();
      if (!ValidConsole(out->console)) return "handshake gives no player number";
      break;
    }
    case psv_player_exit:
      out->console = Net_ReadByte();
      if (!netBuffer.readShort && !ValidConsole(out->console)) return "exit of no player";
      break;
    case psv_console_text:
      out->flags = Net_ReadLong();
      if (netBuffer.readShort) break;
      // The limit is all that is left, NUL included, so this text is never cut.
      if (!ReadTextCopy(out, Net_BytesLeft())) return "console text without its end";
      break;
    case psv_sync: out->tic = Net_ReadLong(); break;
    case psv_filter: out->flags = Net_ReadLong(); break;
    case pcl_command: {
      int word = Net_ReadShort() & 0xFFFF;
      if (netBuffer.readShort) break;
      // The top bit is the silent flag, the rest the length: 0x8005 is a silent command of 4
      // characters and its NUL.
      int length = word & 0x7FFF;  // with the NUL
      out->silent = (word & 0x8000) != 0;
      if (length < 1 || length > Net_BytesLeft()) return "command length beyond the packet";
      if (!ReadTextCopy(out, length - 1)) return "command text without its end";
      break;
    }
    case pkt_login:
      // This type has a different body in each direction, so a wrong serverToClient would read a
      // password as a status byte.
      if (serverToClient) {
        out->loggedIn = Net_ReadByte();
      } else if (!ReadTextCopy(out, Net_BytesLeft())) {
        return "password without its end";
      }
      break;
    case pcl_acks:
      out->ackCount = Net_BytesLeft();
      out->acks = netBuffer.cursor;
      netBuffer.cursor += out->ackCount;
      break;
    case pkt_coords:
      for (int16_t& c : out->coords) c = static_cast<int16_t>(Net_ReadShort());
      break;
    case pkt_democam:
    case pkt_democam_resume: return ReadCamera(&out->camera);
    case psv_sound: return ReadSound(&out->sound);
    default: break;  // no body, unused types, or the game's own
  }
  return nullptr;
}
}  // namespace

const char* Net_ReadPacket(EnginePacket* out, int cmdSize, bool serverToClient) {
  // This also wipes the text pointer, so a packet that is used again must go through
  // Net_FreePacket first or its text leaks.
  memset(out, 0, sizeof(*out));
  out->type = netBuffer.type;
  netBuffer.readShort = 0;
  const char* why = ReadBody(out, cmdSize, serverToClient);
  // A specific reason from ReadBody wins over the general one.
  if (!why && netBuffer.readShort) why = "body shorter than its fields";
  if (why) Net_FreePacket(out);
  return why;
}

void Net_FreePacket(EnginePacket* packet) {
  free(packet->text);
  // With the pointer cleared, freeing the same packet twice does nothing the second time.
  packet->text = nullptr;
}

void Net_WritePlayerInfo(int console, const char* name) {
  uint8_t block[NET_PLAYER_INFO_SIZE] = {};
  block[0] = static_cast<uint8_t>(console);
  // The block starts as zeros and the copy stops before its last byte, so a name of full length
  // still ends in a NUL.
  if (name) strncpy(reinterpret_cast<char*>(block + 1), name, NET_NAME_LENGTH);
  Net_WriteBlock(block, NET_PLAYER_INFO_SIZE);
}

void Net_WriteChat(int sender, int recipients, const char* text) {
  char cut[NET_CHAT_LENGTH + 1] = {};
  // Cuts at the same limit the reader uses; the extra zero byte of the array keeps the text
  // terminated.
  if (text) strncpy(cut, text, NET_CHAT_LENGTH);
  Net_WriteByte(sender);
  Net_WriteShort(recipients);
  Net_WriteText(cut);
}

void Net_WriteCameraRecord(const CameraRecord& c) {
  Net_WriteByte(c.flags);
  WriteFixed8(c.x);
  WriteFixed8(c.y);
  WriteFixed8(c.z);
  Net_WriteShort(c.angle);
  Net_WriteShort(c.lookDir);
  if (c.flags & 2) Net_WriteShort(c.fov);
}

void Net_WriteSoundRecord(const SoundRecord& s) {
  Net_WriteByte(s.flags);
  Net_WriteByte(s.sound);
  // The optional fields must follow the flags and order of ReadSound. Flags 10 (8 and 2) with
  // sector 5 give four bytes: flags, sound, volume, sector.
  if (s.flags & 8) Net_WriteByte(s.volume);
  if (s.flags & 2) Net_WritePackedShort(s.sector);
  if (s.flags & 1) {
    Net_WriteShort(s.x);
    Net_WriteShort(s.y);
    Net_WriteShort(s.z);
  }
}
