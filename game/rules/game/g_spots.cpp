// Player rebirth in a net game and the choice of the spot: the player's own
// start, a free start of its colour, a forced start, or a random deathmatch
// start; the dead bodies left behind go into the body queue.
#include "game/rules/g_local.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/player/p_player.h"
#include "kv/imports.h"
#include "kv/tables.h"
#include "kv/values.h"

namespace {
constexpr int SFX_TELEPORT = 35;

Mobj* bodyQueue[BODYQUEUE_SIZE];
Mobj* probe = nullptr;  // the stand-in object of a player without one during the spot tests

void QueueBody(Mobj* body) {
  if (body == probe) return;  // removed again right after the tests
  int slot = bodyQueueSlot % BODYQUEUE_SIZE;
  if (bodyQueueSlot >= BODYQUEUE_SIZE && bodyQueue[slot]) P_DestroyMobj(bodyQueue[slot]);
  bodyQueue[slot] = body;
  bodyQueueSlot++;
}

void Telefrag(int player) {
  if (Mobj* mo = P_PlayerMobj(&players[player])) P_StompMove(mo, mo->x, mo->y, 1);
}
}  // namespace

int G_SpotIsFree(int player, const MapThing* start) {
  fixed_t x = start->x << FRACBITS, y = start->y << FRACBITS;
  Mobj* mo = P_PlayerMobj(&players[player]);
  if (!mo) {
    for (int i = 0; i < player; i++) {
      Mobj* other = P_PlayerMobj(&players[i]);
      if (other && other->x == x && other->y == y) return 0;
    }
    return 1;
  }
  if (!P_CheckSpotXY(mo, x, y)) return 0;
  QueueBody(mo);
  angle_t an = ANG45 * static_cast<angle_t>((start->angle / 45) % 8);
  Mobj* fog = P_CreateMobj(x + 20 * finecosine[an >> ANGLETOFINESHIFT], y + 20 * finesine[an >> ANGLETOFINESHIFT],
                           ONFLOORZ, MT_TFOG);
  EnginePlayer* console = players[BW_GetValue(EV_CONSOLEPLAYER) & 15].plr;
  if (!console || console->viewZ != 1) S_PlaySoundShared(SFX_TELEPORT, fog);
  return 1;
}

void G_SpawnAtRandomStart(int player) {
  Player& p = players[player];
  int count = static_cast<int>(deathmatchP - deathmatchStarts);
  if (count < 2) Con_FatalError("Only %i deathmatch spots, 2 required", count);
  // A stand-in object so that the position tests can run. It stands on the
  // first start (an object does not block itself): far outside the map its
  // box would pass the range of the fixed-point coordinates.
  bool probing = !P_PlayerMobj(&p) && p.plr;
  if (probing) {
    probe = P_CreateMobj(deathmatchStarts[0].x << FRACBITS, deathmatchStarts[0].y << FRACBITS, ONFLOORZ, MT_PLAYER);
    p.plr->mo = probe;
  }
  int pick = 0;
  for (int tries = 0; tries < 20; tries++) {
    pick = P_Random() % count;
    if (G_SpotIsFree(player, &deathmatchStarts[pick])) break;
  }
  if (probing) {
    P_DestroyMobj(probe);
    probe = nullptr;
    p.plr->mo = nullptr;
  }
  P_SpawnPlayerMobj(&deathmatchStarts[pick], player);
  Telefrag(player);
}

void G_NetReborn(int player) {
  Player& p = players[player];
  if (Mobj* body = P_PlayerMobj(&p)) {
    body->player = nullptr;
    body->dplayer = nullptr;
  }
  if (BW_GetValue(EV_CLIENT)) {
    // The server sends the real position later; the client's own object is
    // not solid, so it waits on its start (far outside the map its box
    // would pass the range of the fixed-point coordinates).
    MapThing wait{0, 0, 0, 1, 0};
    if (p.startSpot >= 0 && p.startSpot < numPlayerStarts) wait = playerStarts[p.startSpot];
    if (p.plr) p.plr->mo = nullptr;
    P_SpawnPlayerMobj(&wait, player);
    return;
  }
  Con_Print("G_DoReborn for %i.\n", player);
  if (deathmatch) {
    G_SpawnAtRandomStart(player);
    return;
  }
  if (player < numPlayerStarts && G_SpotIsFree(player, &playerStarts[player])) {
    P_SpawnPlayerMobj(&playerStarts[player], player);
    return;
  }
  for (int i = 0; i < numPlayerStarts; i++) {
    if (playerStarts[i].type - 1 != cfg.playerColor[player]) continue;
    if (!G_SpotIsFree(player, &playerStarts[i])) continue;
    Con_Print("- spawning at spot %i.\n", i);
    P_SpawnPlayerMobj(&playerStarts[i], player);
    return;
  }
  int spot = p.startSpot >= 0 && p.startSpot < numPlayerStarts ? p.startSpot : 0;
  Con_Print("- force spawning at %i.\n", spot);
  if (numPlayerStarts <= 0) return;
  P_SpawnPlayerMobj(&playerStarts[spot], player);
  Telefrag(player);
}
