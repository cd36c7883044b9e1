// The client's work of each tic and the sounds the server plays for it.
#include "engine/core/defs/def_main.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_values.h"
#include "engine/net/client/cl_main.h"
#include "engine/net/clworld/cl_world.h"
#include "engine/net/core/net_main.h"
#include "engine/net/msgbuf/net_packets.h"
#include "engine/world/map/p_mapdata.h"

namespace {
constexpr float WEAPON_TOP = 32.0f;
constexpr float WEAPON_BOTTOM = 128.0f;
// Carried from tic to tic, so lowering and raising continue from the height last reached.
float weaponHeight = WEAPON_TOP;

// Converts 16.16 fixed point, so 2097152 gives 32.0; without the module's export the result is 0.
float GameValue(int id) { return gx.G_GetValue ? static_cast<float>(gx.G_GetValue(id)) / 65536.0f : 0.0f; }

// Position 0 rests where the game module says, 1 holds the top, 2 lowers and 3 raises. With
// pspriteSpeed 393216 the step is 6, so going from 32 to 128 takes 16 tics.
void MoveWeaponSprite(int console) {
  EnginePlayer* pl = BW_GetPlayerRecord(console);
  ClientPspriteState* pos = Cl_PspriteState(console, 0);
  for (EnginePlayerSprite& ps : pl->psprites)
    if (ps.tics > 0) ps.tics--;
  EnginePlayerSprite& ps = pl->psprites[0];
  const float step = bw_values.pspriteSpeed / 65536.0f;
  switch (pos->position) {
    case 0:
      weaponHeight = WEAPON_TOP;
      ps.x = GameValue(38);
      ps.y = GameValue(39);
      break;
    case 1:
      weaponHeight = WEAPON_TOP;
      ps.y = WEAPON_TOP;
      break;
    case 2:
      weaponHeight += step;
      if (weaponHeight > WEAPON_BOTTOM) weaponHeight = WEAPON_BOTTOM;
      ps.y = weaponHeight;
      break;
    case 3:
      weaponHeight -= step;
      if (weaponHeight <= WEAPON_TOP) {
        weaponHeight = WEAPON_TOP;
        // The sprite is at rest from here on: the offsets below are already skipped this tic, and
        // the module's coordinates apply from the next.
        pos->position = 0;
      }
      ps.y = weaponHeight;
      break;
    default: break;
  }
  if (pos->position != 0) {
    // A zero offset means no override, leaving the coordinate chosen above.
    if (pos->offsetX) ps.x = pos->offsetX;
    if (pos->offsetY) ps.y = pos->offsetY;
  }
  pl->psprites[1].x = ps.x;
  pl->psprites[1].y = ps.y;
}
}  // namespace

float Cl_WeaponSpriteHeight() { return weaponHeight; }

void Cl_TicUpdate() {
  if (!Cl_InGame()) return;
  const int console = bw_values.consolePlayer & 15;
  ClientPlayerState* s = Cl_PlayerState(console);
  const uint8_t* last = netClients[console].lastCommand;
  // Bytes 1 and 2 are read, hence the size check. They are signed: 0xCE is -50 and gives -102400.
  // With no command the previous moves stay.
  if (last && gx.ticcmdSize >= 3) {
    s->forwardMove = static_cast<int8_t>(last[1]) * 2048;
    s->sideMove = static_cast<int8_t>(last[2]) * 2048;
  }
  s->angle = BW_GetPlayerRecord(console)->clAngle;
  s->turn = 0;
  Cl_MoveMobjs();
  MoveWeaponSprite(console);
}

// Flag 0x2 (sector) wins over 0x1 (point), and 0x4 (player) counts only without both. The player
// number sits in bits 4 to 7: flags 0x34 play from player 3.
void Cl_Sound(const SoundRecord& sound) {
  int id = sound.sound;
  if (id == 0 || id >= countSounds.num) {
    Con_Log("Cl_Sound: Out of bounds ID %i.\n", id);
    return;
  }
  int volume = 127;
  // A volume of 64 gives a gain of about 0.5. Above 127 the gain stays 1 and the id's top bit is
  // set, which must follow the range check because it makes the id negative.
  if (sound.flags & 0x8) {
    if (sound.volume > 127) id |= static_cast<int>(0x80000000u);
    else volume = sound.volume;
  }
  const float gain = volume / 127.0f;
  if (sound.flags & 0x2) {
    if (sound.sector < 0 || sound.sector >= bw_map.numSectors) {
      Con_Log("Cl_Sound: Invalid sector number %i.\n", sound.sector);
      return;
    }
    auto* origin = reinterpret_cast<MobjBase*>(&P_SectorAt(sound.sector)->soundOrg);
    // Stopping comes first, as afterwards it could cut off the sound just started at this origin.
    S_StopMatchingSounds(0, origin);
    S_PlaySoundLocalAtVolume(id, origin, gain);
  } else if (sound.flags & 0x1) {
    const float point[3] = {static_cast<float>(sound.x), static_cast<float>(sound.y), static_cast<float>(sound.z)};
    S_LocalSound(id, nullptr, point, gain);
  } else {
    MobjBase* from = (sound.flags & 0x4) ? BW_GetPlayerRecord((sound.flags >> 4) & 15)->mo : nullptr;
    S_PlaySoundLocalAtVolume(id, from, gain);
  }
}
