// The players as the client knows them: the reader of the player section
// and the prediction of a player from its last known moves.
#include <cstring>

#include "engine/core/defs/def_main.h"
#include "engine/core/modules/bw_values.h"
#include "engine/net/clworld/cl_internal.h"
#include "engine/net/deltas/sv_delta_wire.h"
#include "engine/net/msgbuf/net_msg.h"
#include "engine/world/map/p_mapdata.h"
#include "kv/fixed.h"
#include "kv/tables.h"

namespace {
// Holds what the client knows of each player and moves players between frames.
// Cl_ReadPlayerSection parses an entry into PlayerFields, and Apply stores the moves here and the
// view values in the player's record. TakeMirror ties a player to the ClientMobj that mirrors its
// real object. In prediction the flow turns round: Cl_PredictPlayer moves the real object and
// copies the result back to the mirror, so the next delta builds on the predicted values.
ClientPlayerState playerStates[MAXPLAYERS];
ClientPspriteState pspriteStates[MAXPLAYERS][2];
// The real object each player's mirror last gave all its values to: the
// game may spawn a player's object after its mirror came, or anew.
MobjBase* filledReal[MAXPLAYERS];

// 0xE800 is 0.90625 in fixed point, the same as a friction byte of 0xE8 shifted by 8. It holds
// until the server sends another.
constexpr fixed_t DEFAULT_FRICTION = 0xE800;
constexpr int32_t MF_AIRMOVE = 0x200000;

struct PspriteFields {
  int flags;
  int state, light, alpha, position, offsetX, offsetY;
};

struct PlayerFields {
  int player;
  uint32_t flags;
  int mobjId, forward, side, angle, turn, friction, light;
  int32_t filter;
  int clAngle, clLook;
  PspriteFields psp[2];
};

void ReadFields(PlayerFields& f) {
  const uint32_t fl = f.flags;
  if (fl & PDF_MOBJ) f.mobjId = static_cast<uint16_t>(Net_ReadShort());
  // The cast restores the sign: byte 0xFF is a move of -1.
  if (fl & PDF_FORWARDMOVE) f.forward = static_cast<int8_t>(Net_ReadByte());
  if (fl & PDF_SIDEMOVE) f.side = static_cast<int8_t>(Net_ReadByte());
  if (fl & PDF_ANGLE) f.angle = Net_ReadByte();
  if (fl & PDF_TURN) f.turn = static_cast<int8_t>(Net_ReadByte());
  if (fl & PDF_FRICTION) f.friction = Net_ReadByte();
  if (fl & PDF_EXTRALIGHT) f.light = Net_ReadByte();
  if (fl & PDF_FILTER) f.filter = Net_ReadLong();
  if (fl & PDF_CLYAW) f.clAngle = Net_ReadShort();
  if (fl & PDF_CLPITCH) f.clLook = Net_ReadShort();
  if (fl & PDF_PSPRITES) {
    // Both sprites are on the wire whenever PDF_PSPRITES is set, each with its own flag byte, even
    // if that byte is 0.
    for (PspriteFields& p : f.psp) {
      p.flags = Net_ReadByte();
      if (p.flags & PSDF_STATE) p.state = Net_ReadPackedShort();
      if (p.flags & PSDF_LIGHT) p.light = Net_ReadByte();
      if (p.flags & PSDF_ALPHA) p.alpha = Net_ReadByte();
      if (p.flags & PSDF_STATEPOS) p.position = Net_ReadByte();
      if (p.flags & PSDF_OFFSET) {
        p.offsetX = static_cast<int8_t>(Net_ReadByte());
        p.offsetY = static_cast<int8_t>(Net_ReadByte());
      }
    }
  }
}

// The copy becomes the player's mirror: out of the world, the real object in
// its place; the previous mirror goes back into the world.
void TakeMirror(int player, ClientMobj* cmo) {
  ClientPlayerState& s = playerStates[player];
  EnginePlayer* pl = BW_GetPlayerRecord(player);
  const int other = Cl_MirroredPlayer(cmo);
  // If the copy mirrored another player, that player loses it; it is out of the world already, so
  // only a plain copy needs detaching.
  if (other >= 0 && other != player) {
    playerStates[other].cmo = nullptr;
    playerStates[other].mobjId = 0;
  } else if (other < 0) {
    P_DetachMobj(&cmo->mo);
  }
  if (s.cmo && s.cmo != cmo) {
    // Without its dplayer the old mirror counts as a plain copy again, and as such it needs links
    // in the world.
    s.cmo->mo.dplayer = nullptr;
    Cl_LinkCopy(s.cmo);
  }
  cmo->mo.dplayer = pl;
  s.cmo = cmo;
  s.mobjId = static_cast<int16_t>(cmo->mo.thinker.id);
  // The mask selects every field, since the real object may differ from the mirror in all of them.
  // With no real object yet, nothing is copied and filledReal stays null, so Cl_PredictPlayer
  // fills the object once it appears.
  Cl_CopyMirrorToReal(cmo->mo, pl->mo, 0xFFFF);
  filledReal[player] = pl->mo;
}

void Apply(const PlayerFields& f) {
  ClientPlayerState& s = playerStates[f.player];
  EnginePlayer* pl = BW_GetPlayerRecord(f.player);
  const uint32_t fl = f.flags;
  // The stored id is a signed short, so it is cast back before comparing: 40000 is kept as -25536.
  // A known id still counts as new when its copy was destroyed and cmo is null.
  if ((fl & PDF_MOBJ) && (f.mobjId != static_cast<uint16_t>(s.mobjId) || !s.cmo)) {
    if (ClientMobj* cmo = Cl_FindMobj(f.mobjId)) TakeMirror(f.player, cmo);
  }
  if (fl & PDF_FORWARDMOVE) s.forwardMove = f.forward * 2048;
  if (fl & PDF_SIDEMOVE) s.sideMove = f.side * 2048;
  // The byte is the top eight bits of the angle: 64 becomes 0x40000000, or 90 degrees.
  if (fl & PDF_ANGLE) s.angle = static_cast<angle_t>(f.angle) << 24;
  // Multiplied, not shifted, because the turn may be negative. A turn of 16 gives 0x01000000,
  // about 1.4 degrees a tic.
  if (fl & PDF_TURN) s.turn = static_cast<angle_t>(f.turn * (1 << 20));
  if (fl & PDF_FRICTION) s.friction = f.friction << 8;
  // One byte carries two values: 0x2B gives colormap 3 and extra light 0x28.
  if (fl & PDF_EXTRALIGHT) {
    pl->fixedColormap = f.light & 7;
    pl->extraLight = f.light & 0xF8;
  }
  if (fl & PDF_FILTER) pl->filter = static_cast<uint32_t>(f.filter);
  if (fl & PDF_CLYAW) pl->clAngle = static_cast<angle_t>(f.clAngle) << 16;
  if (fl & PDF_CLPITCH) pl->clLookDir = static_cast<float>(f.clLook * DELTA_SHORT_TO_LOOK);
  if (!(fl & PDF_PSPRITES)) return;
  for (int i = 0; i < 2; i++) {
    const PspriteFields& p = f.psp[i];
    EnginePlayerSprite& ps = pl->psprites[i];
    if (p.flags & PSDF_STATE) {
      // States travel plus one, with 0 for no state: 5 means states[4]. A number past the table
      // leaves the sprite as it was.
      if (p.state == 0) {
        ps.state = nullptr;
      } else if (states && p.state - 1 < countStates.num) {
        ps.state = &states[p.state - 1];
        ps.tics = ps.state->tics;
      }
    }
    if (p.flags & PSDF_LIGHT) ps.light = p.light / 255.0f;
    if (p.flags & PSDF_ALPHA) ps.alpha = p.alpha / 255.0f;
    if (p.flags & PSDF_STATEPOS) pspriteStates[f.player][i].position = p.position;
    if (p.flags & PSDF_OFFSET) {
      pspriteStates[f.player][i].offsetX = static_cast<float>(p.offsetX * 2);
      pspriteStates[f.player][i].offsetY = static_cast<float>(p.offsetY * 2);
    }
  }
}
}  // namespace

ClientPlayerState* Cl_PlayerState(int player) {
  return player >= 0 && player < MAXPLAYERS ? &playerStates[player] : nullptr;
}
ClientPspriteState* Cl_PspriteState(int player, int sprite) {
  if (player < 0 || player >= MAXPLAYERS || sprite < 0 || sprite > 1) return nullptr;
  return &pspriteStates[player][sprite];
}

void Cl_ClearPlayerStates() {
  for (ClientPlayerState& s : playerStates) {
    s = ClientPlayerState{};
    s.friction = DEFAULT_FRICTION;
  }
  for (auto& p : pspriteStates) p[0] = p[1] = ClientPspriteState{};
  // Makes the next prediction of a mirrored player fill its real object again.
  for (MobjBase*& m : filledReal) m = nullptr;
}

bool Cl_ReadPlayerSection(FrameRead& r) {
  for (;;) {
    const int first = Net_ReadByte();
    if (netBuffer.readShort) return r.Fail("players cut short");
    if (first == DSET_END_PLAYERS) return true;
    PlayerFields f{};
    f.player = first & 0x0F;
    // The first byte holds the player in its low half and flag bits 12 to 15 in its high half; the
    // second byte holds bits 0 to 7. Bytes 0x23 and 0x05 mean player 3 with flags 0x2005.
    f.flags = static_cast<uint32_t>(first & 0xF0) << 8 | static_cast<uint32_t>(Net_ReadByte());
    ReadFields(f);
    if (netBuffer.readShort) return r.Fail("a player cut short");
    if (f.flags & PDF_MOBJ) {
      if (!f.mobjId) return r.Fail("a player's object id is 0");
      // The object must already have a copy or come earlier in this same frame. Only the checking
      // pass asks, because when applying, the map-object section has created the copy by then.
      if (!r.apply && !Cl_FindMobj(f.mobjId) && !r.Seen(static_cast<uint16_t>(f.mobjId)))
        return r.Fail("a player's object id names no object");
    }
    if (r.apply) Apply(f);
  }
}

void Cl_PredictPlayer(int player) {
  ClientPlayerState& s = playerStates[player];
  EnginePlayer* pl = BW_GetPlayerRecord(player);
  MobjBase* real = pl ? pl->mo : nullptr;
  if (!real || !s.cmo) return;
  // The game has given the player a different object since the last fill, so it first takes all
  // values of the mirror.
  if (real != filledReal[player]) {
    Cl_CopyMirrorToReal(s.cmo->mo, real, 0xFFFF);
    filledReal[player] = real;
  }
  const int console = bw_values.consolePlayer & 15;
  // In playback the console player is not moved here, but its mirror still follows the real object
  // below.
  if (!(bw_values.playback && player == console)) {
    const ClientMoveInput move{s.friction, s.forwardMove, s.sideMove};
    P_ClientXYMovement(real, &move);
    P_ClientZMovement(real);
    // Only the console player gets thrust from its moves, and only while alive and on the floor or
    // flagged for air movement.
    if (player == console && (real->z <= real->floorz || (real->ddflags & MF_AIRMOVE)) && !(pl->flags & EPF_DEAD)) {
      const fixed_t mul = bw_values.playerThrustMul;
      const fixed_t forward = FixedMul(s.forwardMove, mul), side = FixedMul(s.sideMove, mul);
      // The side move acts 90 degrees clockwise of the view: at angle 0, forward pushes along +x
      // and side along -y.
      const unsigned a = s.angle >> ANGLETOFINESHIFT, b = (s.angle - ANG90) >> ANGLETOFINESHIFT;
      real->momx = P_WrapAdd(real->momx, P_WrapAdd(FixedMul(forward, finecosine[a]), FixedMul(side, finecosine[b])));
      real->momy = P_WrapAdd(real->momy, P_WrapAdd(FixedMul(forward, finesine[a]), FixedMul(side, finesine[b])));
    }
    s.angle += s.turn;
    real->angle += s.turn;
  }
  // Only angle, position, heights and momentum go back; the mirror's state and tics run on in
  // Cl_MoveMobjs.
  MobjBase& m = s.cmo->mo;
  m.angle = real->angle;
  m.x = real->x;
  m.y = real->y;
  m.z = real->z;
  m.floorz = real->floorz;
  m.ceilingz = real->ceilingz;
  m.momx = real->momx;
  m.momy = real->momy;
  m.momz = real->momz;
}
