// The server's side of the game packets: the game state, the players'
// state, HUD messages, intermission, finale, player info and client saves,
// the kill messages and the per-tic net ticker.
#include <cstdio>
#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/net/d_net.h"
#include "game/rules/net/d_netbuf.h"
#include "game/rules/player/p_player.h"
#include "game/ui/statusbar/st_local.h"
#include "kv/imports.h"
#include "kv/values.h"

int netSvAllowSendMsg = 1;

namespace {
constexpr int kMessageMax = 255;      // characters of a network message
constexpr int kKillMessageMax = 159;  // characters of an expanded kill message
// The powers a state packet carries; each one's bit in the mask is its number.
constexpr int kSentPowers[] = {POW_INVULNERABILITY, POW_INVISIBILITY, POW_ALLMAP, POW_INFRARED};

bool IsClient() { return BW_GetValue(EV_CLIENT) != 0; }
bool InGame(int i) { return i >= 0 && i < GAME_MAXPLAYERS && players[i].plr && players[i].plr->inGame; }

int Reliable(int reliable) { return reliable ? static_cast<int>(NSP_RELIABLE_BIT) : 0; }

void Send(int destination, int type, const PacketWriter& w) {
  Net_SendPacketTo(destination, type, w.data, w.length);
}

// Saturates instead of wrapping: 300 becomes 255 where a plain cast would give 44, and -3 becomes
// 0.
uint8_t ClampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// The body of a player state packet (68 or 69).
void WritePlayerState(PacketWriter& w, const Player& p, int flags) {
  // NetCl_ReadPlayerState walks the same flags in the same order, so a field added or moved here
  // must change there too; nothing in the packet marks where a field starts.
  w.U16(static_cast<uint16_t>(flags));
  if (flags & PSF_STATE) w.U8(static_cast<uint8_t>((p.playerState & 0xF) | ((p.armorType & 0xF) << 4)));
  if (flags & PSF_HEALTH) w.U8(ClampByte(p.health));
  if (flags & PSF_ARMOR_POINTS) w.U8(ClampByte(p.armorPoints));
  if (flags & PSF_POWERS) {
    uint8_t mask = 0;
    for (int pw : kSentPowers)
      if (p.powers[pw] > 0) mask |= static_cast<uint8_t>(1 << pw);
    w.U8(mask);
    // Rounds up to seconds, so a power still running is never sent as 0: 35 tics give 1, 36 give
    // 2. The 64-bit sum keeps the added 34 from overflowing. The mask goes first because the
    // reader takes one byte per set bit.
    for (int pw : kSentPowers)
      if (p.powers[pw] > 0) w.U8(ClampByte(static_cast<int>((static_cast<int64_t>(p.powers[pw]) + 34) / 35)));
  }
  if (flags & PSF_KEYS) {
    uint8_t mask = 0;
    for (int i = 0; i < NUM_KEYS; i++)
      if (p.keys[i]) mask |= static_cast<uint8_t>(1 << i);
    w.U8(mask);
  }
  if (flags & PSF_FRAGS) {
    // Counts the nonzero entries, negative ones included, because the loop below writes one word
    // for each of them and the reader takes exactly that many.
    int count = 0;
    for (int f : p.frags) count += f != 0;
    w.U8(static_cast<uint8_t>(count));
    for (int i = 0; i < GAME_MAXPLAYERS; i++) {
      if (!p.frags[i]) continue;
      // The player number takes the top four bits and leaves twelve for the frags, hence the
      // limits 0 and 0xFFF: player 1 with 4 frags becomes 0x1004.
      int frags = p.frags[i] < 0 ? 0 : p.frags[i] > 0xFFF ? 0xFFF : p.frags[i];
      w.U16(static_cast<uint16_t>((i << 12) | frags));
    }
  }
  if (flags & PSF_OWNED_WEAPONS) {
    uint8_t mask = 0;
    for (int i = 0; i < 8; i++)
      if (p.weaponOwned[i]) mask |= static_cast<uint8_t>(1 << i);
    w.U8(mask);
  }
  if (flags & PSF_AMMO)
    for (int a : p.ammo) w.U16(static_cast<uint16_t>(a));
  if (flags & PSF_MAX_AMMO)
    for (int a : p.maxAmmo) w.U16(static_cast<uint16_t>(a));
  if (flags & PSF_COUNTERS) {
    w.U16(static_cast<uint16_t>(p.killCount));
    w.U8(static_cast<uint8_t>(p.itemCount));
    w.U8(static_cast<uint8_t>(p.secretCount));
  }
  // Both weapons share one byte, sent when either flag is set. The half without its flag stays 0,
  // and the reader does not check that half.
  if (flags & (PSF_PENDING_WEAPON | PSF_READY_WEAPON)) {
    uint8_t b = 0;
    if (flags & PSF_PENDING_WEAPON) b |= static_cast<uint8_t>(p.pendingWeapon & 0xF);
    if (flags & PSF_READY_WEAPON) b |= static_cast<uint8_t>((p.readyWeapon & 0xF) << 4);
    w.U8(b);
  }
  if (flags & PSF_VIEW_HEIGHT) w.U8(ClampByte(p.plr ? p.plr->viewHeight >> 16 : 0));
}

// The player's number, or -1 for a pointer that is no player.
int Number(const Player* p) {
  if (!p || p < players || p >= players + GAME_MAXPLAYERS) return -1;
  return static_cast<int>(p - players);
}

const char* ClientName(int player) {
  const char* name = Net_ClientName(player);
  return name ? name : "";
}

// The destination matches the player: every player, or that one.
bool Matches(int destination, int player) {
  if (static_cast<uint32_t>(destination) & NSP_TO_ALL) return true;
  return (destination & 15) == player;
}
}  // namespace

void NetSv_SendGameState(int flags, int destination) {
  if (IsClient() || gameState != GS_LEVEL) return;
  if (BW_GetValue(EV_DEDICATED) || ArgFind("-verbose")) {
    char rules[16] = "co-op, ";
    if (deathmatch) snprintf(rules, sizeof(rules), "dm%i, ", deathmatch);
    Con_Print("Game setup: ep%i, map%i, skill%i, %s%smonst, %srespawn%s\n", gameEpisode, gameMap, gameSkill, rules,
              noMonstersParm ? "!" : "", respawnParm ? "" : "!", cfg.jumpEnabled ? ", jump" : "");
  }
  for (int i = 0; i < GAME_MAXPLAYERS; i++) {
    if (!InGame(i) || !Matches(destination, i)) continue;
    PacketWriter w;
    // A copy per player, since one player without an object must not cost the next ones their
    // position.
    int sendFlags = flags;
    Mobj* mo = P_PlayerMobj(&players[i]);
    if (!mo) sendFlags &= ~GSF_POSITION;  // nothing to place yet
    w.U8(static_cast<uint8_t>(gameMode));
    w.U8(static_cast<uint8_t>(sendFlags));
    w.U8(static_cast<uint8_t>(gameEpisode));
    w.U8(static_cast<uint8_t>(gameMap));
    // Packs the rules into one byte: deathmatch in the lowest two bits, then 4 for monsters, 8 for
    // respawn, 16 for jumping, and the skill in the top three bits. Deathmatch 1 with monsters and
    // skill 2 gives 1 + 4 + 64 = 69.
    w.U8(static_cast<uint8_t>((deathmatch & 3) | (noMonstersParm ? 0 : 4) | (respawnParm ? 8 : 0) |
                              (cfg.jumpEnabled ? 16 : 0) | ((gameSkill & 7) << 5)));
    w.U8(0);
    w.U16(static_cast<uint16_t>(BW_GetValue(EV_GRAVITY) >> 8));
    if (sendFlags & GSF_POSITION) {
      w.U16(static_cast<uint16_t>(mo->x >> 16));
      w.U16(static_cast<uint16_t>(mo->y >> 16));
      w.U16(static_cast<uint16_t>(mo->z >> 16));
      w.U16(static_cast<uint16_t>(mo->angle >> 16));
    }
    Send(i | static_cast<int>(NSP_RELIABLE_BIT), GPT_GAME_STATE, w);
  }
}

void NetSv_SendMessage(int player, const char* text) {
  if (IsClient() || !netSvAllowSendMsg || !text) return;
  bool all = static_cast<uint32_t>(player) & NSP_TO_ALL;
  // A single recipient must be a bare player number: with the reliable bit set, InGame would fail
  // and the message be dropped.
  if (!all && !InGame(player)) return;
  char line[kMessageMax + 1];
  // Cuts the text to 255 characters, the most the client accepts, so a long message arrives
  // shortened instead of being refused.
  snprintf(line, sizeof(line), "%s", text);
  if (all) D_NetMessage(line, 1);
  PacketWriter w;
  w.Text(line);
  Send(all ? static_cast<int>(NSP_TO_ALL | NSP_RELIABLE_BIT) : (player | static_cast<int>(NSP_RELIABLE_BIT)),
       GPT_MESSAGE, w);
}

namespace {
// Sends a state packet about the player: the own type when the destination
// is that player, else the other type with the player's number first.
void SendState(int player, int destination, int reliable, int ownType, int otherType,
               void (*body)(PacketWriter&, const Player&, int), int flags) {
  if (IsClient() || !InGame(player)) return;
  bool all = static_cast<uint32_t>(destination) & NSP_TO_ALL;
  if (!all && !InGame(destination & 15)) return;
  // A broadcast always uses the other type, as its receivers cannot tell whose state it is without
  // the number.
  bool own = !all && (destination & 15) == player;
  PacketWriter w;
  if (!own) w.U8(static_cast<uint8_t>(player));
  body(w, players[player], flags);
  int to = all ? static_cast<int>(NSP_TO_ALL) : (destination & 15);
  Send(to | Reliable(reliable), own ? ownType : otherType, w);
}

void WritePlayerState2(PacketWriter& w, const Player& p, int flags) {
  w.U32(static_cast<uint32_t>(flags));
  if (flags & PSF2_OWNED_WEAPONS) {
    uint16_t mask = 0;
    for (int i = 0; i < NUM_WEAPONS; i++)
      if (p.weaponOwned[i]) mask |= static_cast<uint16_t>(1 << i);
    w.U16(mask);
  }
}
}  // namespace

void NetSv_SendPlayerState(int player, int destination, int flags, int reliable) {
  SendState(player, destination, reliable, GPT_CONSOLEPLAYER_STATE, GPT_PLAYER_STATE, WritePlayerState, flags);
}

void NetSv_SendPlayerState2(int player, int destination, int flags, int reliable) {
  SendState(player, destination, reliable, GPT_CONSOLEPLAYER_STATE2, GPT_PLAYER_STATE2, WritePlayerState2, flags);
}

// The flags pick the parts that follow: 1 the totals and maps, 4 the state, 8 the time. The client
// reads the time without keeping it, and refuses map numbers beyond its edition.
void NetSv_Intermission(int flags, int state, int time) {
  if (IsClient()) return;
  PacketWriter w;
  w.U8(static_cast<uint8_t>(flags));
  if (flags & 1) {
    w.U16(static_cast<uint16_t>(wmInfo.maxKills));
    w.U16(static_cast<uint16_t>(wmInfo.maxItems));
    w.U16(static_cast<uint16_t>(wmInfo.maxSecret));
    w.U8(static_cast<uint8_t>(wmInfo.next));
    w.U8(static_cast<uint8_t>(wmInfo.last));
    w.U8(static_cast<uint8_t>(wmInfo.didSecret));
  }
  if (flags & 4) w.U8(static_cast<uint8_t>(state));
  if (flags & 8) w.U16(static_cast<uint16_t>(time));
  Send(static_cast<int>(NSP_TO_ALL | NSP_RELIABLE_BIT), GPT_INTERMISSION, w);
}

void NetSv_Finale(int flags, const char* script) {
  if (IsClient()) return;
  PacketWriter w;
  if (script) flags |= 4;
  w.U8(static_cast<uint8_t>(flags));
  if (script && !w.Text(script)) {
    Con_Log("NetSv_Finale: the script is too long for a packet; the clients are told without it.\n");
    // Starts the packet over, since the flags byte already written promises a script. Clearing bit
    // 4 keeps the client from reading text that is not there.
    w.length = 0;
    w.U8(static_cast<uint8_t>(flags & ~4));
  }
  Send(static_cast<int>(NSP_TO_ALL | NSP_RELIABLE_BIT), GPT_FINALE, w);
}

void NetSv_SendPlayerInfo(int player, int destination) {
  if (IsClient() || player < 0 || player >= GAME_MAXPLAYERS) return;
  PacketWriter w;
  w.U8(static_cast<uint8_t>(player));
  w.U8(static_cast<uint8_t>(cfg.playerColor[player] & 3));
  bool all = static_cast<uint32_t>(destination) & NSP_TO_ALL;
  Send((all ? static_cast<int>(NSP_TO_ALL) : (destination & 15)) | static_cast<int>(NSP_RELIABLE_BIT),
       GPT_PLAYER_INFO, w);
}

// The client's form holds the colour alone, without the player number that the server's form puts
// first.
void NetCl_SendPlayerInfo() {
  if (!IsClient()) return;
  PacketWriter w;
  w.U8(cfg.netColor);
  Send(static_cast<int>(NSP_RELIABLE_BIT), GPT_PLAYER_INFO, w);
}

namespace {
void SendGameId(int type, uint32_t gameId) {
  if (IsClient() || !BW_GetValue(EV_NETGAME)) return;
  PacketWriter w;
  w.U32(gameId);
  Send(static_cast<int>(NSP_TO_ALL | NSP_RELIABLE_BIT), type, w);
}
}  // namespace

void NetSv_SaveGame(uint32_t gameId) { SendGameId(GPT_SAVE, gameId); }
void NetSv_LoadGame(uint32_t gameId) { SendGameId(GPT_LOAD, gameId); }

// Broadcasts just the frag list, at once, without waiting for the player's turn in NetSv_Ticker. A
// pointer outside the players array is ignored.
void NetSv_SendFrags(Player* player) {
  int n = Number(player);
  if (n >= 0) NetSv_SendPlayerState(n, static_cast<int>(NSP_TO_ALL), PSF_FRAGS, 1);
}

// Replaces %1 with the killer, %2 with the victim and %% with a percent sign; any other % is
// copied as it is. Inserted names are not scanned again. What does not fit is dropped, and size
// must be at least 1, because the closing zero is always written.
void NetSv_ExpandKillMessage(char* dest, int size, const char* format, const char* killer, const char* victim) {
  int n = 0;
  auto put = [&](char c) {
    if (n < size - 1) dest[n++] = c;
  };
  for (const char* c = format; *c; c++) {
    if (*c == '%' && (c[1] == '1' || c[1] == '2')) {
      for (const char* s = c[1] == '1' ? killer : victim; *s; s++) put(*s);
      c++;
    } else if (*c == '%' && c[1] == '%') {
      put('%');
      c++;
    } else {
      put(*c);
    }
  }
  dest[n] = 0;
}

void NetSv_KillMessage(Player* killer, Player* victim) {
  if (IsClient() || !cfg.killMessages || !deathmatch) return;
  int k = Number(killer), v = Number(victim);
  if (k < 0 || v < 0) return;
  // Text 324 is for a player who killed himself; the weapons follow from 325, and a weapon number
  // out of range falls back to weapon 0's text.
  int text = k == v ? 324 : 325 + (killer->readyWeapon >= 0 && killer->readyWeapon < NUM_WEAPONS ? killer->readyWeapon : 0);
  const char* format = G_Text(text);
  if (!format) return;
  char line[kKillMessageMax + 1];
  NetSv_ExpandKillMessage(line, sizeof(line), format, ClientName(k), ClientName(v));
  NetSv_SendMessage(static_cast<int>(NSP_TO_ALL), line);
}

// Picks one filter number by priority: damage, then bonus, then POW_IRONFEET, else 0. The results
// do not overlap: 2 to 8 for damage, 10 to 12 for bonus, and 13.
int NetSv_FilterNumber(const Player& p) {
  int damage = p.damageCount;
  if (p.powers[POW_STRENGTH]) {
    // Strength counts as damage that is weaker the higher its counter stands: 64 gives 11, and
    // from 768 on nothing is left.
    int fade = 12 - (p.powers[POW_STRENGTH] >> 6);
    if (fade > damage) damage = fade;
  }
  if (damage > 0) {
    // Rounds up to steps of eight, so damage 1 gives 2, while 100 is capped at 7 and gives 8. The
    // wider type keeps the added 7 from overflowing.
    int64_t n = (static_cast<int64_t>(damage) + 7) >> 3;
    return static_cast<int>(n > 7 ? 7 : n) + 1;
  }
  if (p.bonusCount > 0) {
    int64_t n = (static_cast<int64_t>(p.bonusCount) + 7) >> 3;
    return static_cast<int>(n > 3 ? 3 : n) + 9;
  }
  // Steady above 128; from there down it follows bit 8 and so blinks: 120 gives 13, 112 gives 0.
  if (p.powers[POW_IRONFEET] > 128 || (p.powers[POW_IRONFEET] & 8)) return 13;
  return 0;
}

void NetSv_Ticker() {
  if (IsClient()) return;
  // Kept between calls so the changed flag is raised only when a player's number differs from the
  // last one stored.
  static int filters[GAME_MAXPLAYERS];
  if (mapCycleState.cycling) NetSv_CheckCycling();
  // Every map object is a thinker; the sectors' thing lists would miss the
  // objects that stand in no sector.
  if (Thinker* head = engineTable.thinkerHead)
    for (Thinker* th = head->next; th && th != head; th = th->next)
      if (Mobj* mo = P_MobjOfThinker(th)) P_UpdateEngineFlags(mo);
  for (int i = 0; i < GAME_MAXPLAYERS; i++) {
    if (!InGame(i)) continue;
    int filter = NetSv_FilterNumber(players[i]);
    if (filter != filters[i]) {
      filters[i] = filter;
      players[i].plr->flags |= 0x2;  // the filter changed
    }
    players[i].plr->filter = D_SetFilter(filter);
  }
  int tic = static_cast<int>(BW_GetValue(EV_GAMETIC));
  for (int i = 0; i < GAME_MAXPLAYERS; i++) {
    Player& p = players[i];
    // Spreads the sends over ten tics: at tic 7 players 3 and 13 have their turn. Bits of a player
    // who is skipped stay in update until a later turn.
    if ((i + tic) % 10 != 0 || !InGame(i) || !p.update) continue;
    // Owned weapons go first, in the 16-bit mask; clearing the bit keeps the 8-bit one, which has
    // no room for weapon 8, out of the next packet.
    if (p.update & PSF_OWNED_WEAPONS) {
      p.update &= ~PSF_OWNED_WEAPONS;
      NetSv_SendPlayerState2(i, i, PSF2_OWNED_WEAPONS, 1);
    }
    if (p.update) NetSv_SendPlayerState(i, i, p.update, 1);
    p.update = 0;
  }
}
