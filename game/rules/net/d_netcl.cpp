// The client's side of the game packets. Each packet is read whole into a
// record and checked (length, player numbers, counts, texts, weapon, map
// and state numbers) before anything changes: a bad one is dropped with a
// message naming its type and the fault.
#include <cstdio>
#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/g_unbuilt.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/net/d_net.h"
#include "game/rules/save/sv_save.h"
#include "game/rules/net/d_netbuf.h"
#include "game/rules/player/p_player.h"
#include "game/ui/am_local.h"
#include "game/ui/f_local.h"
#include "game/ui/st_local.h"
#include "game/ui/wi_local.h"
#include "kv/imports.h"
#include "kv/values.h"
#include "kv/zone_tags.h"

namespace {
constexpr int kMessageMax = 255;
constexpr int kGameStates = 968;  // the states of the game's definitions
constexpr int kSentPowers[] = {POW_INVULNERABILITY, POW_INVISIBILITY, POW_ALLMAP, POW_INFRARED};

int ConsolePlayer() { return static_cast<int>(BW_GetValue(EV_CONSOLEPLAYER)) & 15; }
bool InTheGame() { return BW_GetValue(EV_GOTFRAME_GAMESTATE) != 0; }
bool Playback() { return BW_GetValue(EV_PLAYBACK) != 0; }

void Drop(int type, const char* why) {
  Con_Log("H_HandlePacket: a packet of type %i was dropped: %s.\n", type, why);
}

// A player number byte of a packet.
int PlayerByte(PacketReader& r) {
  int n = r.U8();
  if (!r.bad && n >= GAME_MAXPLAYERS) r.Fail("a player number out of range");
  return n;
}

// Highest map number the client's edition has.
int MaxMap() { return gameMode == GM_BREVANE ? 32 : 9; }

// ---- 64 game state
bool ModeServes(int server, int client) {
  switch (server) {
    case GM_MONDREL: return client == GM_MONDREL || client == GM_QUINTARY || client == GM_ALTIVOR;
    case GM_QUINTARY: return client == GM_QUINTARY || client == GM_ALTIVOR;
    case GM_BREVANE: return client == GM_BREVANE;
    case GM_ALTIVOR: return client == GM_ALTIVOR;
    default: return false;
  }
}

void UpdateGameState(PacketReader& r) {
  int mode = r.U8(), flags = r.U8(), episode = r.U8(), map = r.U8(), rules = r.U8();
  r.U8();
  int gravity = r.S16();
  int x = 0, y = 0, z = 0, angle = 0;
  if (flags & GSF_POSITION) {
    x = r.S16(), y = r.S16(), z = r.S16();
    angle = r.U16();
  }
  int skill = rules >> 5;
  if (!r.bad && (episode < 1 || episode > 9 || map < 1 || map > MaxMap())) r.Fail("a map that cannot be");
  if (!r.bad && skill > 4) r.Fail("a skill that cannot be");
  if (!r.bad && (rules & 3) == 3) r.Fail("a deathmatch mode that cannot be");
  if (r.bad) return Drop(GPT_GAME_STATE, r.bad);

  if ((flags & GSF_REPEATED) && !Playback()) return;
  if (!ModeServes(mode, gameMode)) {
    Con_Log("NetCl_UpdateGameState: Game mode mismatch!\n");
    Con_ExecuteLine("stopdemo", 0);
    return;
  }
  deathmatch = rules & 3;
  noMonstersParm = !(rules & 4);
  respawnParm = (rules & 8) != 0;
  static const char* const modes[] = {"Co-op", "Deathmatch", "Deathmatch2"};
  Con_Log("Game state: Map=%i Episode=%i Skill=%i %s\n", map, episode, skill, modes[deathmatch]);
  Con_Log("  Respawn=%s Monsters=%s Jumping=%s Gravity=%.1f\n", respawnParm ? "yes" : "no",
          noMonstersParm ? "no" : "yes", (rules & 16) ? "yes" : "no", gravity / 256.0);
  if (flags & GSF_NEW_GAME) {
    G_StartNewGame(skill, episode, map);
  } else {
    gameSkill = skill;
    gameEpisode = episode;
    gameMap = map;
  }
  BW_SetValue(EV_GRAVITY, gravity << 8);
  if (flags & GSF_POSITION) {
    Player& p = players[ConsolePlayer()];
    Mobj* mo = P_PlayerMobj(&p);
    if (mo) {
      P_UnlinkMobj(mo);
      mo->x = x << 16;
      mo->y = y << 16;
      mo->z = z << 16;
      P_LinkMobj(mo);
      mo->angle = static_cast<angle_t>(angle) << 16;
      p.plr->clAngle = mo->angle;
      p.plr->viewZ = mo->z + p.plr->viewHeight;
      P_CheckSpot(mo, mo->x, mo->y, mo->z);
      mo->floorz = trial.floorZ;
      mo->ceilingz = trial.ceilingZ;
    }
  }
  BW_SetValue(EV_GOTFRAME_GAMESTATE, 1);
  Net_SendPacketTo(static_cast<int>(NSP_RELIABLE_BIT), 1, nullptr, 0);  // ready
}

// ---- 68 and 69 player state
struct PlayerStateFields {
  int player;
  int flags;
  int state, armorType, health, armor;
  int powers[NUM_POWERS];
  int keys;
  int fragCount;
  uint16_t frags[GAME_MAXPLAYERS];
  int owned;
  int16_t ammo[NUM_AMMO], maxAmmo[NUM_AMMO];
  int kills, items, secrets;
  int pending, ready;
  int viewHeight;
};

bool ReadPlayerState(PacketReader& r, int type, PlayerStateFields& f) {
  f = PlayerStateFields{};
  f.player = type == GPT_PLAYER_STATE ? PlayerByte(r) : ConsolePlayer();
  f.flags = r.U16();
  if (f.flags & PSF_STATE) {
    int b = r.U8();
    f.state = b & 0xF;
    f.armorType = b >> 4;
    if (!r.bad && f.state > PST_REBORN) r.Fail("a player state that cannot be");
  }
  if (f.flags & PSF_HEALTH) f.health = r.U8();
  if (f.flags & PSF_ARMOR_POINTS) f.armor = r.U8();
  if (f.flags & PSF_POWERS) {
    int mask = r.U8();
    for (int pw : kSentPowers) f.powers[pw] = (mask >> pw) & 1 ? r.U8() * 35 : 0;
  }
  if (f.flags & PSF_KEYS) f.keys = r.U8();
  if (f.flags & PSF_FRAGS) {
    f.fragCount = r.U8();
    if (!r.bad && f.fragCount > GAME_MAXPLAYERS) r.Fail("more frag entries than players");
    for (int i = 0; i < f.fragCount && !r.bad; i++) f.frags[i] = r.U16();
  }
  if (f.flags & PSF_OWNED_WEAPONS) f.owned = r.U8();
  if (f.flags & PSF_AMMO)
    for (int16_t& a : f.ammo) a = r.S16();
  if (f.flags & PSF_MAX_AMMO)
    for (int16_t& a : f.maxAmmo) a = r.S16();
  if (f.flags & PSF_COUNTERS) {
    f.kills = r.S16();
    f.items = r.U8();
    f.secrets = r.U8();
  }
  if (f.flags & (PSF_PENDING_WEAPON | PSF_READY_WEAPON)) {
    int b = r.U8();
    f.pending = b & 0xF;
    f.ready = b >> 4;
    if (!r.bad && (f.flags & PSF_PENDING_WEAPON) && f.pending != WP_NOCHANGE && P_CheckWeaponNumber(f.pending) < 0)
      r.Fail("a pending weapon that cannot be");
    if (!r.bad && (f.flags & PSF_READY_WEAPON) && P_CheckWeaponNumber(f.ready) < 0)
      r.Fail("a ready weapon that cannot be");
  }
  if (f.flags & PSF_VIEW_HEIGHT) f.viewHeight = r.U8();
  return !r.bad;
}

void ApplyPlayerState(const PlayerStateFields& f) {
  Player& p = players[f.player];
  Mobj* mo = P_PlayerMobj(&p);
  if (f.flags & PSF_STATE) {
    int old = p.playerState;
    p.playerState = f.state;
    p.armorType = f.armorType;
    if (p.plr) {
      if (f.state != PST_LIVE) p.plr->flags |= EPF_DEAD;
      else p.plr->flags &= ~EPF_DEAD;
    }
    if (old == PST_DEAD && f.state != PST_DEAD) P_ResetWeaponSprites(&p);
  }
  if (f.flags & PSF_HEALTH) {
    p.health = f.health;
    if (mo) mo->health = f.health;
  }
  if (f.flags & PSF_ARMOR_POINTS) p.armorPoints = f.armor;
  if (f.flags & PSF_POWERS)
    for (int pw : kSentPowers) p.powers[pw] = f.powers[pw];
  if (f.flags & PSF_KEYS)
    for (int i = 0; i < NUM_KEYS; i++) p.keys[i] = (f.keys >> i) & 1;
  if (f.flags & PSF_FRAGS) {
    memset(p.frags, 0, sizeof(p.frags));
    for (int i = 0; i < f.fragCount; i++) p.frags[f.frags[i] >> 12] = f.frags[i] & 0xFFF;
  }
  if (f.flags & PSF_OWNED_WEAPONS)
    for (int i = 0; i < NUM_WEAPONS; i++) p.weaponOwned[i] = (f.owned >> i) & 1;
  if (f.flags & PSF_AMMO)
    for (int i = 0; i < NUM_AMMO; i++) p.ammo[i] = f.ammo[i];
  if (f.flags & PSF_MAX_AMMO)
    for (int i = 0; i < NUM_AMMO; i++) p.maxAmmo[i] = f.maxAmmo[i];
  if (f.flags & PSF_COUNTERS) {
    p.killCount = f.kills;
    p.itemCount = f.items;
    p.secretCount = f.secrets;
  }
  if (f.flags & PSF_PENDING_WEAPON) p.pendingWeapon = f.pending;
  if (f.flags & PSF_READY_WEAPON) p.readyWeapon = f.ready;
  if ((f.flags & PSF_VIEW_HEIGHT) && p.plr) p.plr->viewHeight = f.viewHeight << 16;
}

void UpdatePlayerState2(PacketReader& r, int type) {
  int player = type == GPT_PLAYER_STATE2 ? PlayerByte(r) : ConsolePlayer();
  uint32_t flags = r.U32();
  int owned = flags & PSF2_OWNED_WEAPONS ? r.U16() : 0;
  if (r.bad) return Drop(type, r.bad);
  if (flags & PSF2_OWNED_WEAPONS)
    for (int i = 0; i < NUM_WEAPONS; i++) players[player].weaponOwned[i] = (owned >> i) & 1;
}

// ---- 75 intermission
void Intermission(PacketReader& r) {
  int flags = r.U8();
  int maxKills = 0, maxItems = 0, maxSecret = 0, next = 0, last = 0, didSecret = 0, state = 0;
  if (flags & 1) {
    maxKills = r.S16(), maxItems = r.S16(), maxSecret = r.S16();
    next = r.U8(), last = r.U8(), didSecret = r.U8();
    if (!r.bad && (next >= MaxMap() || last >= MaxMap())) r.Fail("a map that cannot be");
  }
  if (flags & 4) state = static_cast<int8_t>(r.U8());
  if (flags & 8) r.U16();
  if (r.bad) return Drop(GPT_INTERMISSION, r.bad);
  if (flags & 1) {
    wmInfo.maxKills = maxKills;
    wmInfo.maxItems = maxItems;
    wmInfo.maxSecret = maxSecret;
    wmInfo.next = nextMap = next;
    wmInfo.last = last;
    wmInfo.didSecret = didSecret;
    G_PrepareIntermission();
    gameState = GS_INTERMISSION;
    viewActive = 0;
    if (automapActive) AM_Stop();
    automapActive = 0;
    WI_Start(&wmInfo);
  }
  if (flags & 2) WI_End();
  if (flags & 4) WI_SetState(state);
}

// ---- 76 finale
void Finale(PacketReader& r) {
  int flags = r.U8();
  const char* script = flags & 4 ? r.Text(GAME_PACKET_MAX) : nullptr;
  if (r.bad) return Drop(GPT_FINALE, r.bad);
  char* copy = nullptr;
  if (script) {
    size_t n = strlen(script) + 1;
    copy = static_cast<char*>(Z_Malloc(n, ZONE_LEVEL, nullptr));
    memcpy(copy, script, n);
  }
  if ((flags & 1) && copy) FI_Start(copy, (flags & 8) != 0);
  if (flags & 2) FI_End();
  if (flags & 0x10) FI_SkipRequest();
}

void UpdatePlayerInfo(PacketReader& r) {
  int player = PlayerByte(r);
  int color = r.U8();
  if (!r.bad && color > 3) r.Fail("a colour that cannot be");
  if (r.bad) return Drop(GPT_PLAYER_INFO, r.bad);
  cfg.playerColor[player] = color;
  ST_LoadFaceBackground();
  Con_Print("NetCl_UpdatePlayerInfo: pl=%i color=%i\n", player, color);
}
}  // namespace

void NetCl_HandlePacket(int type, const uint8_t* data, int length) {
  PacketReader r(data, length);
  switch (type) {
    case GPT_GAME_STATE: UpdateGameState(r); break;
    case GPT_MESSAGE: {
      const char* text = r.Text(kMessageMax);
      if (r.bad) return Drop(type, r.bad);
      D_NetMessage(text, 1);
      break;
    }
    case GPT_CONSOLEPLAYER_STATE:
    case GPT_PLAYER_STATE: {
      if (!InTheGame()) return;
      PlayerStateFields f;
      if (!ReadPlayerState(r, type, f)) return Drop(type, r.bad);
      ApplyPlayerState(f);
      break;
    }
    case GPT_PSPRITE_STATE: {
      int state = r.U16();
      if (!r.bad && (state >= kGameStates || !engineTable.states)) r.Fail("a state number out of range");
      if (r.bad) return Drop(type, r.bad);
      P_SetWeaponSprite(&players[ConsolePlayer()], PS_WEAPON, state);
      break;
    }
    case GPT_INTERMISSION: Intermission(r); break;
    case GPT_FINALE: Finale(r); break;
    case GPT_PLAYER_INFO: UpdatePlayerInfo(r); break;
    case GPT_SAVE:
    case GPT_LOAD: {
      uint32_t id = r.U32();
      if (r.bad) return Drop(type, r.bad);
      if (Playback()) return;
      Player* console = &players[ConsolePlayer()];
      if (type == GPT_SAVE) {
        SV_SaveClient(id);
        P_SetPlayerMessage(console, G_Text(70));
      } else {
        SV_LoadClient(id);
        P_SetPlayerMessage(console, G_Text(305));
      }
      break;
    }
    case GPT_CONSOLEPLAYER_STATE2:
    case GPT_PLAYER_STATE2:
      if (!InTheGame()) return;
      UpdatePlayerState2(r, type);
      break;
    default: Con_Log("H_HandlePacket: received unknown packet, type=%i.\n", type); break;
  }
}
