/*
 * Decodes received packets into plain records, reading fields in the same order as the server's
 * senders write them. The readers of flagged packets clear their record, read the flags, then take
 * just the fields those flags announce, so absent fields stay zero and a caller must look at the
 * flags before using one. Range checks run only while the reader is not yet bad, which leaves an
 * earlier failure as the reported reason. A false result can leave a record partly filled.
 */
#include "game/rules/net/d_netread.h"

#include "game/rules/net/d_net.h"

namespace {
constexpr int kMessageMax = 255;
constexpr int kModeBrevane = 2;   // the 32-map edition
// Lies outside the weapon range, so the pending check names it as an exception; a ready weapon of
// 10 is refused.
constexpr int kWeaponNoChange = 10;
// The powers a state packet carries; each one's bit in the mask is its number
// (invulnerability, invisibility, all-map, light amplification).
constexpr int kSentPowers[] = {0, 2, 4, 5};

// Returns the byte read even when it fails the range check, so a caller must test r.bad before
// indexing with it.
int PlayerByte(PacketReader& r) {
  int n = r.U8();
  if (!r.bad && n >= GAME_MAXPLAYERS) r.Fail("a player number out of range");
  return n;
}

// Highest map number of the client's edition.
int MaxMap(const NetReadContext& c) { return c.gameMode == kModeBrevane ? 32 : 9; }

bool Weapon(int w) { return w >= 0 && w < NUM_WEAPONS; }
}  // namespace

bool NetCl_ReadGameState(PacketReader& r, const NetReadContext& c, GameStateFields* f) {
  *f = GameStateFields{};
  f->mode = r.U8();
  f->flags = r.U8();
  f->episode = r.U8();
  f->map = r.U8();
  f->rules = r.U8();
  // The sender writes a zero byte here; it must be consumed or gravity would be read one byte
  // early.
  r.U8();
  f->gravity = r.S16();
  if (f->flags & GSF_POSITION) {
    f->x = r.S16();
    f->y = r.S16();
    f->z = r.S16();
    f->angle = r.U16();
  }
  // The top three bits hold the skill: 0x44 gives skill 2 with deathmatch 0, while 0xE4 gives 7
  // and is refused.
  f->skill = f->rules >> 5;
  if (!r.bad && (f->episode < 1 || f->episode > 9 || f->map < 1 || f->map > MaxMap(c))) r.Fail("a map that cannot be");
  if (!r.bad && f->skill > 4) r.Fail("a skill that cannot be");
  if (!r.bad && (f->rules & 3) == 3) r.Fail("a deathmatch mode that cannot be");
  return !r.bad;
}

bool NetCl_ReadPlayerState(PacketReader& r, int type, const NetReadContext& c, PlayerStateFields* f) {
  *f = PlayerStateFields{};
  // Only the other-player type carries a number; the console player's packet starts straight with
  // its flags.
  f->player = type == GPT_PLAYER_STATE ? PlayerByte(r) : c.consolePlayer & 15;
  f->flags = r.U16();
  if (f->flags & PSF_STATE) {
    int b = r.U8();
    f->state = b & 0xF;
    f->armorType = b >> 4;
    if (!r.bad && f->state > PST_REBORN) r.Fail("a player state that cannot be");
  }
  if (f->flags & PSF_HEALTH) f->health = r.U8();
  if (f->flags & PSF_ARMOR_POINTS) f->armor = r.U8();
  if (f->flags & PSF_POWERS) {
    int mask = r.U8();
    // Times travel in seconds and become tics at 35 per second, so a byte of 2 gives 70.
    for (int pw : kSentPowers) f->powers[pw] = (mask >> pw) & 1 ? r.U8() * 35 : 0;
  }
  if (f->flags & PSF_KEYS) f->keys = r.U8();
  if (f->flags & PSF_FRAGS) {
    // Bounding the count before the loop keeps writes inside frags, and testing r.bad each round
    // stops at the first short entry.
    f->fragCount = r.U8();
    if (!r.bad && f->fragCount > GAME_MAXPLAYERS) r.Fail("more frag entries than players");
    for (int i = 0; i < f->fragCount && !r.bad; i++) f->frags[i] = r.U16();
  }
  if (f->flags & PSF_OWNED_WEAPONS) f->owned = r.U8();
  if (f->flags & PSF_AMMO)
    for (int16_t& a : f->ammo) a = r.S16();
  if (f->flags & PSF_MAX_AMMO)
    for (int16_t& a : f->maxAmmo) a = r.S16();
  if (f->flags & PSF_COUNTERS) {
    f->kills = r.S16();
    f->items = r.U8();
    f->secrets = r.U8();
  }
  if (f->flags & (PSF_PENDING_WEAPON | PSF_READY_WEAPON)) {
    int b = r.U8();
    f->pending = b & 0xF;
    f->ready = b >> 4;
    if (!r.bad && (f->flags & PSF_PENDING_WEAPON) && f->pending != kWeaponNoChange && !Weapon(f->pending))
      r.Fail("a pending weapon that cannot be");
    if (!r.bad && (f->flags & PSF_READY_WEAPON) && !Weapon(f->ready)) r.Fail("a ready weapon that cannot be");
  }
  if (f->flags & PSF_VIEW_HEIGHT) f->viewHeight = r.U8();
  return !r.bad;
}

bool NetCl_ReadPlayerState2(PacketReader& r, int type, const NetReadContext& c, PlayerState2Fields* f) {
  *f = PlayerState2Fields{};
  f->player = type == GPT_PLAYER_STATE2 ? PlayerByte(r) : c.consolePlayer & 15;
  f->flags = r.U32();
  if (f->flags & PSF2_OWNED_WEAPONS) f->owned = r.U16();
  return !r.bad;
}

bool NetCl_ReadIntermission(PacketReader& r, const NetReadContext& c, IntermissionFields* f) {
  *f = IntermissionFields{};
  f->flags = r.U8();
  if (f->flags & 1) {
    f->maxKills = r.S16();
    f->maxItems = r.S16();
    f->maxSecret = r.S16();
    f->next = r.U8();
    f->last = r.U8();
    f->didSecret = r.U8();
    // The accepted range starts at 0, so 8 is the last value taken on a 9-map edition.
    if (!r.bad && (f->next >= MaxMap(c) || f->last >= MaxMap(c))) r.Fail("a map that cannot be");
  }
  if (f->flags & 4) f->state = static_cast<int8_t>(r.U8());
  // The time is not kept, but reading it makes a packet cut short here fail.
  if (f->flags & 8) r.U16();
  return !r.bad;
}

bool NetCl_ReadFinale(PacketReader& r, FinaleFields* f) {
  *f = FinaleFields{};
  f->flags = r.U8();
  if (f->flags & 4) f->script = r.Text(GAME_PACKET_MAX);
  return !r.bad;
}

bool NetCl_ReadPlayerInfo(PacketReader& r, PlayerInfoFields* f) {
  f->player = PlayerByte(r);
  f->color = r.U8();
  if (!r.bad && f->color > 3) r.Fail("a colour that cannot be");
  return !r.bad;
}

const char* NetCl_ReadMessage(PacketReader& r) { return r.Text(kMessageMax); }

bool NetCl_ReadSpriteState(PacketReader& r, int numStates, int* state) {
  *state = r.U16();
  if (!r.bad && *state >= numStates) r.Fail("a state number out of range");
  return !r.bad;
}
