// The client's side of the game packets. Each packet is read whole into a
// record and checked (d_netread) before anything changes: a bad one is
// dropped with a message naming its type and the fault.
#include <cstdio>
#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/net/d_net.h"
#include "game/rules/net/d_netread.h"
#include "game/rules/save/sv_save.h"
#include "game/rules/player/p_player.h"
#include "game/ui/automap/am_local.h"
#include "game/ui/finale/f_local.h"
#include "game/ui/statusbar/st_local.h"
#include "game/ui/intermission/wi_local.h"
#include "kv/imports.h"
#include "kv/values.h"
#include "kv/zone_tags.h"

namespace {
// Applies what the server sends to this client's copy of the game. NetCl_HandlePacket picks the
// handler by type, a reader fills a record of fields, and only a record that was read without
// fault is applied; otherwise Drop logs the reason. The game state packet has to come first: it
// sets EV_GOTFRAME_GAMESTATE, and until then player state packets are ignored without a message.
// Most packets carry flag bits, and only the parts whose bits are set are touched.
constexpr int kSentPowers[] = {POW_INVULNERABILITY, POW_INVISIBILITY, POW_ALLMAP, POW_INFRARED};

int ConsolePlayer() { return static_cast<int>(BW_GetValue(EV_CONSOLEPLAYER)) & 15; }
bool InTheGame() { return BW_GetValue(EV_GOTFRAME_GAMESTATE) != 0; }
bool Playback() { return BW_GetValue(EV_PLAYBACK) != 0; }

void Drop(int type, const char* why) {
  Con_Log("H_HandlePacket: a packet of type %i was dropped: %s.\n", type, why);
}

NetReadContext Context() { return NetReadContext{gameMode, ConsolePlayer()}; }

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
  GameStateFields g;
  if (!NetCl_ReadGameState(r, Context(), &g)) return Drop(GPT_GAME_STATE, r.bad);
  int flags = g.flags, episode = g.episode, map = g.map, rules = g.rules, skill = g.skill, gravity = g.gravity;
  int x = g.x, y = g.y, z = g.z, angle = g.angle, mode = g.mode;
  // A live client has already had this state, and applying it again would restart its map; a demo
  // being played back still needs it.
  if ((flags & GSF_REPEATED) && !Playback()) return;
  if (!ModeServes(mode, gameMode)) {
    Con_Log("NetCl_UpdateGameState: Game mode mismatch!\n");
    Con_ExecuteLine("stopdemo", 0);
    return;
  }
  // The low two bits are the deathmatch mode, 4 means monsters are present, 8 respawn and 16
  // jumping. For example, 13 is deathmatch 1 with monsters and respawn but no jumping. The monster
  // bit is inverted because noMonstersParm says the opposite.
  deathmatch = rules & 3;
  noMonstersParm = !(rules & 4);
  respawnParm = (rules & 8) != 0;
  static const char* const modes[] = {"Co-op", "Deathmatch", "Deathmatch2"};
  Con_Log("Game state: Map=%i Episode=%i Skill=%i %s\n", map, episode, skill, modes[deathmatch]);
  Con_Log("  Respawn=%s Monsters=%s Jumping=%s Gravity=%.1f\n", respawnParm ? "yes" : "no",
          noMonstersParm ? "no" : "yes", (rules & 16) ? "yes" : "no", gravity / 256.0);
  if (flags & GSF_NEW_GAME) {
    // Must come before the position below, which is meant for the player's object in the new map.
    G_StartNewGame(skill, episode, map);
  } else {
    gameSkill = skill;
    gameEpisode = episode;
    gameMap = map;
  }
  // Gravity arrives with 8 fraction bits and is stored with 16: 256 is printed as 1.0 and becomes
  // 65536.
  BW_SetValue(EV_GRAVITY, gravity << 8);
  if (flags & GSF_POSITION) {
    Player& p = players[ConsolePlayer()];
    Mobj* mo = P_PlayerMobj(&p);
    if (mo) {
      // The object is unlinked before its coordinates change and linked again after, so that the
      // map's links match its place.
      P_UnlinkMobj(mo);
      mo->x = x << 16;
      mo->y = y << 16;
      mo->z = z << 16;
      P_LinkMobj(mo);
      // The packet holds the upper 16 bits of the angle: 0x4000 becomes 0x40000000, a quarter
      // turn.
      mo->angle = static_cast<angle_t>(angle) << 16;
      p.plr->clAngle = mo->angle;
      p.plr->viewZ = mo->z + p.plr->viewHeight;
      // Run for its side effect: it leaves the floor and ceiling heights at the new place in
      // trial, from where they are copied.
      P_CheckSpot(mo, mo->x, mo->y, mo->z);
      mo->floorz = trial.floorZ;
      mo->ceilingz = trial.ceilingZ;
    }
  }
  // From here on InTheGame() is true and player state packets are accepted.
  BW_SetValue(EV_GOTFRAME_GAMESTATE, 1);
  Net_SendPacketTo(static_cast<int>(NSP_RELIABLE_BIT), 1, nullptr, 0);  // ready
}

// ---- 68 and 69 player state
void ApplyPlayerState(const PlayerStateFields& f) {
  Player& p = players[f.player];
  Mobj* mo = P_PlayerMobj(&p);
  if (f.flags & PSF_STATE) {
    // Kept before it is overwritten, since the weapon sprites are reset only on the step from dead
    // to another state.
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
    // Health is held twice, in the player and in its object, and both must agree.
    if (mo) mo->health = f.health;
  }
  if (f.flags & PSF_ARMOR_POINTS) p.armorPoints = f.armor;
  // Only the powers listed in kSentPowers are replaced; the others keep their local values.
  if (f.flags & PSF_POWERS)
    for (int pw : kSentPowers) p.powers[pw] = f.powers[pw];
  if (f.flags & PSF_KEYS)
    for (int i = 0; i < NUM_KEYS; i++) p.keys[i] = (f.keys >> i) & 1;
  if (f.flags & PSF_FRAGS) {
    // The packet lists some players only, so those it leaves out must fall to 0. An entry holds
    // the player above bit 11 and the count below: 0x3005 is 5 frags against player 3.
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
  // Sent in whole units and kept in 16.16 fixed point, so 41 becomes 41 << 16.
  if ((f.flags & PSF_VIEW_HEIGHT) && p.plr) p.plr->viewHeight = f.viewHeight << 16;
}

void UpdatePlayerState2(PacketReader& r, int type) {
  PlayerState2Fields f;
  if (!NetCl_ReadPlayerState2(r, type, Context(), &f)) return Drop(type, r.bad);
  // One bit for each weapon, from bit 0 up: 5 means weapons 0 and 2 are owned and the others are
  // not.
  if (f.flags & PSF2_OWNED_WEAPONS)
    for (int i = 0; i < NUM_WEAPONS; i++) players[f.player].weaponOwned[i] = (f.owned >> i) & 1;
}

// ---- 75 intermission
void Intermission(PacketReader& r) {
  IntermissionFields f;
  if (!NetCl_ReadIntermission(r, Context(), &f)) return Drop(GPT_INTERMISSION, r.bad);
  int flags = f.flags;
  // The three bits are independent and handled in this order, so one packet can start the screen
  // and then set its state. wmInfo must be filled before WI_Start receives it.
  if (flags & 1) {
    wmInfo.maxKills = f.maxKills;
    wmInfo.maxItems = f.maxItems;
    wmInfo.maxSecret = f.maxSecret;
    wmInfo.next = nextMap = f.next;
    wmInfo.last = f.last;
    wmInfo.didSecret = f.didSecret;
    G_PrepareIntermission();
    gameState = GS_INTERMISSION;
    viewActive = 0;
    if (automapActive) AM_Stop();
    automapActive = 0;
    WI_Start(&wmInfo);
  }
  if (flags & 2) WI_End();
  if (flags & 4) WI_SetState(f.state);
}

// ---- 76 finale
void Finale(PacketReader& r) {
  FinaleFields f;
  if (!NetCl_ReadFinale(r, &f)) return Drop(GPT_FINALE, r.bad);
  int flags = f.flags;
  const char* script = f.script;
  char* copy = nullptr;
  if (script) {
    size_t n = strlen(script) + 1;
    // The script gets a copy of its own in level memory, so the finale can go on using it after
    // the packet's buffer is gone.
    copy = static_cast<char*>(Z_Malloc(n, ZONE_LEVEL, nullptr));
    memcpy(copy, script, n);
  }
  // Bit 8 only qualifies a start: it tells FI_Start that the finale comes after the map. Without a
  // script nothing is started.
  if ((flags & 1) && copy) FI_Start(copy, (flags & 8) != 0);
  if (flags & 2) FI_End();
  if (flags & 0x10) FI_SkipRequest();
}

void UpdatePlayerInfo(PacketReader& r) {
  PlayerInfoFields f;
  if (!NetCl_ReadPlayerInfo(r, &f)) return Drop(GPT_PLAYER_INFO, r.bad);
  cfg.playerColor[f.player] = f.color;
  ST_LoadFaceBackground();
  Con_Print("NetCl_UpdatePlayerInfo: pl=%i color=%i\n", f.player, f.color);
}
}  // namespace

void NetCl_HandlePacket(int type, const uint8_t* data, int length) {
  PacketReader r(data, length);
  switch (type) {
    case GPT_GAME_STATE: UpdateGameState(r); break;
    case GPT_MESSAGE: {
      const char* text = NetCl_ReadMessage(r);
      // The reader returns a text and not a success flag, so the fault has to be looked up in
      // r.bad.
      if (r.bad) return Drop(type, r.bad);
      D_NetMessage(text, 1);
      break;
    }
    case GPT_CONSOLEPLAYER_STATE:
    case GPT_PLAYER_STATE: {
      if (!InTheGame()) return;
      PlayerStateFields f;
      if (!NetCl_ReadPlayerState(r, type, Context(), &f)) return Drop(type, r.bad);
      ApplyPlayerState(f);
      break;
    }
    case GPT_PSPRITE_STATE: {
      int state = 0;
      // The number of states is passed in as the bound for the state number.
      if (!NetCl_ReadSpriteState(r, static_cast<int>(BW_GetValue(EV_NUM_STATES)), &state)) return Drop(type, r.bad);
      if (!engineTable.states) return;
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
      // A demo being played back must not write or load this computer's client saves, so the
      // packet is read but not acted on.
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
