// Fuzz target: the game packets a client receives. The first input byte
// picks the packet type (64 + byte mod 19), the second the client's edition
// and console player; the rest is the packet body. Whatever the bytes, the
// readers stay inside the body, and a packet they accept names only players,
// frag entries, weapons, maps, skills, states and texts that can be.
// fuzz-sources: game/rules/net/d_netread.cpp
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/rules/net/d_net.h"
#include "game/rules/net/d_netread.h"

namespace {
void Check(bool ok) {
  if (!ok) abort();
}
bool Inside(const char* text, const std::vector<uint8_t>& body) {
  auto* p = reinterpret_cast<const uint8_t*>(text);
  if (p < body.data() || p >= body.data() + body.size()) return false;
  return memchr(p, 0, static_cast<size_t>(body.data() + body.size() - p)) != nullptr;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int type = 64 + data[0] % 19;
  NetReadContext c{data[1] & 3 ? 3 : 2, data[1] >> 4};
  // The body in a block of its own size, so that a read past it is caught.
  std::vector<uint8_t> body(data + 2, data + size);
  PacketReader r(body.data(), static_cast<int>(body.size()));
  bool ok = false, read = true;
  switch (type) {
    case GPT_GAME_STATE: {
      GameStateFields f;
      ok = NetCl_ReadGameState(r, c, &f);
      if (ok) Check(f.map >= 1 && f.map <= 32 && f.episode >= 1 && f.skill <= 4 && (f.rules & 3) != 3);
      break;
    }
    case GPT_MESSAGE: {
      const char* text = NetCl_ReadMessage(r);
      ok = !r.bad;
      if (ok) Check(Inside(text, body) && strlen(text) <= 255);
      break;
    }
    case GPT_CONSOLEPLAYER_STATE:
    case GPT_PLAYER_STATE: {
      PlayerStateFields f;
      ok = NetCl_ReadPlayerState(r, type, c, &f);
      if (ok) {
        Check(f.player >= 0 && f.player < GAME_MAXPLAYERS && f.fragCount <= GAME_MAXPLAYERS && f.state <= 2);
        if (f.flags & PSF_READY_WEAPON) Check(f.ready >= 0 && f.ready < NUM_WEAPONS);
      }
      break;
    }
    case GPT_PSPRITE_STATE: {
      int state = -1;
      ok = NetCl_ReadSpriteState(r, 968, &state);
      if (ok) Check(state >= 0 && state < 968);
      break;
    }
    case GPT_INTERMISSION: {
      IntermissionFields f;
      ok = NetCl_ReadIntermission(r, c, &f);
      if (ok && (f.flags & 1)) Check(f.next < 32 && f.last < 32);
      break;
    }
    case GPT_FINALE: {
      FinaleFields f;
      ok = NetCl_ReadFinale(r, &f);
      if (ok && f.script) Check(Inside(f.script, body));
      break;
    }
    case GPT_PLAYER_INFO: {
      PlayerInfoFields f;
      ok = NetCl_ReadPlayerInfo(r, &f);
      if (ok) Check(f.player < GAME_MAXPLAYERS && f.color <= 3);
      break;
    }
    case GPT_CONSOLEPLAYER_STATE2:
    case GPT_PLAYER_STATE2: {
      PlayerState2Fields f;
      ok = NetCl_ReadPlayerState2(r, type, c, &f);
      if (ok) Check(f.player >= 0 && f.player < GAME_MAXPLAYERS);
      break;
    }
    default: read = false; break;  // no game packet of this client: nothing to read
  }
  Check(r.pos <= r.length);
  if (read) Check(ok == (r.bad == nullptr));
  return 0;
}
