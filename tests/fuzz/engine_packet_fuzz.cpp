// Fuzz target: the engine's packet reader. Whatever the bytes, a received
// message is read without leaving the buffer; an accepted packet's texts
// end inside their limits, its counts fit the message and its player
// numbers name a player.
// fuzz-sources: engine/net/msgbuf/net_msg.cpp engine/net/msgbuf/net_packets.cpp
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/net/msgbuf/net_msg.h"
#include "engine/net/msgbuf/net_packets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  bool serverToClient = data[0] & 1;
  if (!Net_SetReceived(&netBuffer, data + 1, static_cast<int>(size - 1))) return 0;
  EnginePacket p;
  const char* why = Net_ReadPacket(&p, 8, serverToClient);
  if (Net_MessageOffset() > netBuffer.length) abort();
  if (why) return 0;
  if (p.text && strlen(p.text) > static_cast<size_t>(netBuffer.length)) abort();
  if (p.type == pkt_chat && strlen(p.text) > NET_CHAT_LENGTH) abort();
  if (strlen(p.name) > NET_NAME_LENGTH) abort();
  if ((p.type == pkt_player_info || p.type == pkt_chat || p.type == psv_player_exit) && (p.console < 0 || p.console > 15))
    abort();
  if (p.commandCount * 8 > netBuffer.length) abort();
  Net_FreePacket(&p);
  return 0;
}
