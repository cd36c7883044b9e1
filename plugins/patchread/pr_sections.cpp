// The sections of a Snapwelt patch: what each one writes into the
// definition database. Every number that picks a record is checked against
// the database's counts; a bad one is reported and its value dropped.
#include <array>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "kv/imports.h"
#include "plugins/patchread/patchread.h"

namespace {

// ---- References and fields ----

DefDatabase& Db() { return *patch.db; }

// Text that does not fit is cut to size - 1 characters, and strncpy fills unused room with zeros.
// The size must be at least 1.
void CopyField(char* dest, size_t size, const char* text) {
  strncpy(dest, text, size - 1);
  dest[size - 1] = 0;
}

// The id of state v, or NULL (reported) when there is no such state.
const char* StateRef(int v, const char* key) {
  // The result points into the database itself, so it must be copied before something can move the
  // state array.
  if (v >= 0 && v < Db().count[DEFK_STATE].num) return Db().states[v].id;
  Con_Log("State %d out of range in %s.\n", v, key);
  return nullptr;
}
const char* SoundRef(int v, const char* key) {
  if (v >= 0 && v < Db().count[DEFK_SOUND].num) return Db().sounds[v].id;
  Con_Log("Sound %d out of range in %s.\n", v, key);
  return nullptr;
}
const char* SpriteRef(int v, const char* key) {
  if (v >= 0 && v < Db().count[DEFK_SPRITE].num) return Db().sprites[v].id;
  Con_Log("Sprite %d out of range in %s.\n", v, key);
  return nullptr;
}

// Says how SetRecordField stores a patch number: as an int, as the id text of the record it picks,
// or as a float.
enum FieldKind { F_INT, F_STATE, F_SOUND, F_SPRITE, F_SPEED, F_FIXED };

// One row ties a patch key to a field by its byte offset, so a single routine serves both ThingDef
// and StateDef. Kind must match the field's real type, because the value is written through a raw
// pointer. A row with a null key ends the table.
struct RecordKey {
  const char* key;
  size_t offset;
  FieldKind kind;
  size_t size;  // of a text field
};

// Expands to the last three members of a RecordKey row, so that a reference field's size is taken
// from its declaration and cannot drift from it.
#define KV_REF(type, field, kind) offsetof(type, field), kind, sizeof(type::field)
const RecordKey kThingKeys[] = {
    {"ID #", offsetof(ThingDef, vornEdNum), F_INT, 0},
    {"Initial frame", KV_REF(ThingDef, spawnState, F_STATE)},
    {"Hit points", offsetof(ThingDef, spawnHealth), F_INT, 0},
    {"First moving frame", KV_REF(ThingDef, seeState, F_STATE)},
    {"Reaction time", offsetof(ThingDef, reactionTime), F_INT, 0},
    {"Injury frame", KV_REF(ThingDef, painState, F_STATE)},
    {"Pain chance", offsetof(ThingDef, painChance), F_INT, 0},
    {"Close attack frame", KV_REF(ThingDef, meleeState, F_STATE)},
    {"Far attack frame", KV_REF(ThingDef, missileState, F_STATE)},
    {"Death frame", KV_REF(ThingDef, deathState, F_STATE)},
    {"Exploding frame", KV_REF(ThingDef, xdeathState, F_STATE)},
    {"Speed", offsetof(ThingDef, speed), F_SPEED, 0},
    {"Width", offsetof(ThingDef, radius), F_FIXED, 0},
    {"Height", offsetof(ThingDef, height), F_FIXED, 0},
    {"Mass", offsetof(ThingDef, mass), F_INT, 0},
    {"Missile damage", offsetof(ThingDef, damage), F_INT, 0},
    {"Respawn frame", KV_REF(ThingDef, raiseState, F_STATE)},
    {"Alert sound", KV_REF(ThingDef, seeSound, F_SOUND)},
    {"Attack sound", KV_REF(ThingDef, attackSound, F_SOUND)},
    {"Pain sound", KV_REF(ThingDef, painSound, F_SOUND)},
    {"Death sound", KV_REF(ThingDef, deathSound, F_SOUND)},
    {"Action sound", KV_REF(ThingDef, activeSound, F_SOUND)},
    {nullptr, 0, F_INT, 0},
};
const RecordKey kFrameKeys[] = {
    {"Sprite number", KV_REF(StateDef, sprite, F_SPRITE)},
    {"Sprite subnumber", offsetof(StateDef, frame), F_INT, 0},
    {"Duration", offsetof(StateDef, tics), F_INT, 0},
    {"Next frame", KV_REF(StateDef, nextState, F_STATE)},
    {"Unknown 1", offsetof(StateDef, misc), F_INT, 0},
    {"Unknown 2", offsetof(StateDef, misc) + sizeof(int32_t), F_INT, 0},
    {nullptr, 0, F_INT, 0},
};
#undef KV_REF

// Stores the number as the table says; 1 when the key is not in the table.
int SetRecordField(const RecordKey* table, void* record, const char* key, int v) {
  // Returns 0 for a known key even if its reference was out of range: the reference routine has
  // then reported it, and the field keeps its old text.
  for (const RecordKey* k = table; k->key; k++) {
    if (strcasecmp(k->key, key) != 0) continue;
    char* field = static_cast<char*>(record) + k->offset;
    const char* ref = nullptr;
    switch (k->kind) {
      case F_INT: memcpy(field, &v, sizeof v); return 0;
      case F_SPEED: {
        // Small speeds are whole units and large ones 16.16 fixed point, with 8192 as the border:
        // 8 is stored as 8.0, and 655360 as 655360 / 65536 = 10.0.
        float f = v < 8192 ? static_cast<float>(v) : static_cast<float>(v / 65536.0);
        memcpy(field, &f, sizeof f);
        return 0;
      }
      case F_FIXED: {
        // 16.16 fixed point to float: a Width of 1048576 becomes 16.0.
        float f = static_cast<float>(v / 65536.0);
        memcpy(field, &f, sizeof f);
        return 0;
      }
      case F_STATE: ref = StateRef(v, k->key); break;
      case F_SOUND: ref = SoundRef(v, k->key); break;
      case F_SPRITE: ref = SpriteRef(v, k->key); break;
    }
    if (ref) CopyField(field, k->size, ref);
    return 0;
  }
  return 1;
}

void UnknownKey(const char* section, int number) {
  Con_Log("Unknown key %s encountered in %s %d.\n", patch.key, section, number);
}

// ---- Bits ----

struct BitName {
  const char* name;
  int word;  // 0 first, 1 second
  uint32_t bits;
};

#define B1(name, bit) {#name, 0, 1u << (bit)}
#define B2(name, bit) {#name, 1, 1u << (bit)}
// Maps a mnemonic to its flag word and bits. Several names may share a bit, and TRANSLUC75 sets
// bits 29 and 30 together. The search takes the first match, so the order of rows matters when a
// name is added.
const BitName kBitMnemonics[] = {
    B1(SPECIAL, 0), B1(SOLID, 1), B1(SHOOTABLE, 2), B1(NOSECTOR, 3), B1(NOBLOCKMAP, 4), B1(AMBUSH, 5),
    B1(JUSTHIT, 6), B1(JUSTATTACKED, 7), B1(SPAWNCEILING, 8), B1(NOGRAVITY, 9), B1(DROPOFF, 10),
    B1(PICKUP, 11), B1(NOCLIP, 12), B1(FLOAT, 14), B1(TELEPORT, 15), B1(MISSILE, 16), B1(DROPPED, 17),
    B1(SHADOW, 18), B1(NOBLOOD, 19), B1(CORPSE, 20), B1(INFLOAT, 21), B1(COUNTKILL, 22), B1(COUNTITEM, 23),
    B1(SKULLFLY, 24), B1(NOTDMATCH, 25), B1(TRANSLATION1, 26), B1(TRANSLATION, 26), B1(TRANSLATION2, 27),
    B1(UNUSED1, 27), B1(STEALTH, 28), B1(UNUSED2, 28), B1(TRANSLUC25, 29), B1(UNUSED3, 29),
    B1(TRANSLUC50, 30), {"TRANSLUC75", 0, (1u << 29) | (1u << 30)}, B1(UNUSED4, 30), B1(TRANSLUCENT, 30),
    B1(RESERVED, 31),
    B2(LOGRAV, 0), B2(WINDTHRUST, 1), B2(FLOORBOUNCE, 2), B2(BLASTED, 3), B2(FLY, 4), B2(FLOORCLIP, 5),
    B2(SPAWNFLOAT, 6), B2(NOTELEPORT, 7), B2(RIP, 8), B2(PUSHABLE, 9), B2(CANSLIDE, 10), B2(ONMOBJ, 11),
    B2(PASSMOBJ, 12), B2(CANNOTPUSH, 13), B2(DROPPED, 14), B2(BOSS, 15), B2(FIREDAMAGE, 16),
    B2(NODMGTHRUST, 17), B2(TELESTOMP, 18), B2(FLOATBOB, 19), B2(DONTDRAW, 20), B2(IMPACT, 21),
    B2(PUSHWALL, 22), B2(MCROSS, 23), B2(PCROSS, 24), B2(CANTLEAVEFLOORPIC, 25), B2(NONSHOOTABLE, 26),
    B2(INVULNERABLE, 27), B2(DORMANT, 28), B2(ICEDAMAGE, 29), B2(SEEKERMISSILE, 30), B2(REFLECTIVE, 31),
};
#undef B1
#undef B2

constexpr uint32_t SPAWNCEILING_BIT = 1u << 8;

// A token that reads as a whole as a C number (decimal, 0x hexadecimal or
// 0 octal).
bool IsCNumber(const char* token) {
  // Base 0 lets strtoll accept the three notations. A token such as "12abc" leaves text behind the
  // number and is then looked up as a mnemonic instead.
  char* end = nullptr;
  errno = 0;
  strtoll(token, &end, 0);
  if (end == token) return false;
  while (*end && isspace(static_cast<unsigned char>(*end))) end++;
  return *end == 0;
}

// The token's decimal reading (a 0x number reads as 0), low 28 bits.
uint32_t DecimalBits(const char* token) {
  const char* p = token;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Unsigned arithmetic lets a long number wrap without undefined behaviour. The mask then clears
  // the top four bits, so -1 gives 0x0FFFFFFF.
  uint32_t n = 0;
  for (; *p >= '0' && *p <= '9'; p++) n = n * 10 + static_cast<uint32_t>(*p - '0');
  if (negative) n = 0u - n;
  return n & 0x0FFFFFFFu;
}

// Reads a Bits value; returns which words were given.
void ReadBits(const char* value, uint32_t words[2], bool given[2]) {
  std::string text(value);
  // The separators leave a minus sign inside its token, while a plus sign splits:
  // "SOLID+SHOOTABLE" is two tokens and gives 2 | 4 = 6.
  const char* separators = ",+| \t\f\r";
  char* save = nullptr;
  for (char* t = strtok_r(text.data(), separators, &save); t; t = strtok_r(nullptr, separators, &save)) {
    if (IsCNumber(t)) {
      // Numbers go into the first word and combine with mnemonics on the same line. A plain 0 adds
      // no bit but still marks the word as given, which lets a patch clear a thing's flags.
      words[0] |= DecimalBits(t);
      given[0] = true;
      continue;
    }
    const BitName* found = nullptr;
    for (const BitName& b : kBitMnemonics)
      if (strcasecmp(b.name, t) == 0) {
        found = &b;
        break;
      }
    if (!found) {
      Con_Log("Unknown bit mnemonic %s\n", t);
      continue;
    }
    words[found->word] |= found->bits;
    given[found->word] = true;
  }
}

// A table of runs: {first, last, value}.
struct Run {
  int first, last, value;
};

// Unrolls the runs into a flat array at compile time. A negative value means that an entry holds
// its own position: {9, 12, -1} adds 9, 10, 11, 12, while {0, 3, 56} adds 56 four times.
template <size_t N, size_t R>
constexpr std::array<int, N> Expand(const Run (&runs)[R]) {
  std::array<int, N> out{};
  size_t n = 0;
  for (const Run& r : runs)
    for (int i = r.first; i <= r.last; i++) out[n++] = r.value < 0 ? i : r.value;
  return out;
}

// Counts the entries the runs unroll to. The static_asserts compare it with the array size, since
// Expand would leave zeros at the end if the runs were too short.
template <size_t R>
constexpr int RunLength(const Run (&runs)[R]) {
  int n = 0;
  for (const Run& r : runs) n += r.last - r.first + 1;
  return n;
}

// Heights by thing index, for SPAWNCEILING things given no height.
constexpr Run kHeightRuns[] = {
    {0, 3, 56},     {4, 4, 16},     {5, 5, 56},     {6, 6, 8},      {7, 7, 16},     {8, 8, 64},
    {9, 9, 8},      {10, 14, 56},   {15, 15, 64},   {16, 16, 8},    {17, 17, 64},   {18, 18, 56},
    {19, 19, 100},  {20, 20, 64},   {21, 21, 110},  {22, 23, 56},   {24, 24, 72},   {25, 25, 16},
    {26, 28, 32},   {29, 29, 16},   {30, 30, 42},   {31, 36, 8},    {37, 100, 16},  {101, 101, 68},
    {102, 103, 84}, {104, 104, 68}, {105, 105, 52}, {106, 106, 84}, {107, 107, 68}, {108, 109, 52},
    {110, 110, 68}, {111, 127, 16}, {128, 129, 88}, {130, 133, 64}, {134, 136, 16},
};
constexpr int DEFAULT_HEIGHTS = 137;
static_assert(RunLength(kHeightRuns) == DEFAULT_HEIGHTS);
constexpr std::array<int, DEFAULT_HEIGHTS> kDefaultHeights = Expand<DEFAULT_HEIGHTS>(kHeightRuns);

// The state of each code pointer number, ascending.
#define S(a) {a, a, -1}
#define SS(a, b) {a, b, -1}
// Unrolled, the position is the patch's pointer number and the entry is the state: pointers 0 to 3
// are states 1 to 4, pointer 4 is state 6 and pointer 5 is state 9. Dropping or adding a state
// shifts the numbers after it.
constexpr Run kPointerRuns[] = {
    SS(1, 4),     S(6),         SS(9, 12),    S(14),        SS(16, 20),   S(22),        SS(29, 34),
    S(36),        SS(38, 39),   S(41),        SS(43, 44),   SS(47, 63),   SS(65, 89),   S(119),
    S(127),       S(157),       SS(159, 160), SS(166, 167), SS(174, 185), S(188),       SS(190, 191),
    SS(195, 196), SS(207, 218), S(221),       SS(223, 224), SS(228, 229), SS(241, 264), S(270),
    SS(272, 273), SS(281, 310), SS(316, 317), SS(321, 342), S(344),       SS(347, 348), SS(362, 385),
    S(387),       SS(389, 390), S(397),       SS(406, 419), S(421),       SS(423, 424), SS(430, 431),
    SS(442, 454), S(456),       S(458),       S(460),       S(463),       S(465),       SS(475, 487),
    S(489),       S(491),       S(493),       SS(502, 506), S(508),       S(511),       S(514),
    SS(527, 539), S(541),       S(543),       S(545),       S(548),       SS(556, 568), S(570),
    S(572),       S(574),       SS(585, 590), S(594),       S(596),       S(598),       SS(601, 618),
    SS(620, 622), SS(631, 633), SS(635, 648), S(650),       SS(652, 654), S(659),       SS(674, 690),
    S(692),       S(696),       SS(700, 711), S(713),       S(715),       S(718),       SS(726, 741),
    S(743),       SS(745, 746), SS(750, 751), S(766),       S(774),       S(777),       SS(779, 780),
    SS(783, 798), S(801),       S(809),       S(811),
};
#undef S
#undef SS
constexpr int CODE_POINTERS = 448;
static_assert(RunLength(kPointerRuns) == CODE_POINTERS);
constexpr std::array<int, CODE_POINTERS> kCodePointerStates = Expand<CODE_POINTERS>(kPointerRuns);

// Indexed by patch.versionIndex, so it must keep the order that VersionIndex returns.
const int kSpriteBases[5] = {129044, 129044, 129044, 129284, 129380};
// Indexed by the number of the Ammo section; the names become the last part of the value keys.
const char* const kAmmoNames[4] = {"Clip", "Shell", "Cell", "Misl"};
// Indexed by the number given for "Ammo type" in a Weapon section, which PatchWeapon limits to 0
// to 5.
const char* const kWeaponAmmoNames[6] = {"clip", "shell", "cell", "misl", "-", "noammo"};

}  // namespace

// ---- Value definitions and flags ----

void SetPatchValue(const char* prefix, const char* name, const char* text) {
  // Builds the id with a bar between the parts: "Player|Max ammo" and "Shell" make "Player|Max
  // ammo|Shell". With a null name the prefix is the whole id.
  std::string key = name ? std::string(prefix) + "|" + name : std::string(prefix);
  DefDatabase& db = Db();
  int index = -1;
  for (int i = 0; i < db.count[DEFK_VALUE].num; i++)
    if (db.values[i].id && strcasecmp(db.values[i].id, key.c_str()) == 0) {
      index = i;
      break;
    }
  // An existing value is overwritten and a new one is added only when the id, compared without
  // case, is not found. A later patch thus replaces an earlier one's value instead of adding a
  // duplicate.
  if (index < 0) index = QED_AddValue(&db, key.c_str());
  size_t n = strlen(text);
  // The copy is made before the old text is freed, so a failed allocation leaves the old value in
  // place. The database entry then owns the malloc'd copy.
  char* copy = static_cast<char*>(malloc(n + 1));
  if (!copy) {
    Con_Log("Out of memory.\n");
    return;
  }
  memcpy(copy, text, n + 1);
  free(db.values[index].text);
  db.values[index].text = copy;
}

void SetPatchValueInt(const char* prefix, const char* name, int number) {
  char text[16];
  snprintf(text, sizeof text, "%d", number);
  SetPatchValue(prefix, name, text);
}

// Adds a flag definition with a fresh name and returns that name, which points into the flag array
// and must be copied before another flag is added. The new number is one above the highest in use:
// after swtf_spec0 and swtf_spec4 comes swtf_spec5, and the first is swtf_spec0.
const char* AddSpecFlag(int bits) {
  DefDatabase& db = Db();
  int highest = -1;
  for (int i = 0; i < db.count[DEFK_FLAG].num; i++) {
    int n;
    if (strncmp(db.flags[i].id, "swtf_spec", 9) == 0 && sscanf(db.flags[i].id, "swtf_spec%i", &n) == 1 &&
        n > highest)
      highest = n;
  }
  char id[32];
  snprintf(id, sizeof id, "swtf_spec%i", highest + 1);
  int index = QED_AddFlag(&db, id, bits);
  return db.flags[index].id;
}

// ---- Sections ----

int PatchThing(int number) {
  DefDatabase& db = Db();
  // Thing numbers in a patch start at 1 while the records start at 0: "Thing 20" is index 19.
  // Frame, Sprite and Ammo numbers are used as they stand.
  int index = number - 1;
  bool valid = index >= 0 && index < db.count[DEFK_THING].num;
  // Takes the values of a section whose number is out of range, so that its lines are still read
  // and its unknown keys still reported without touching the database.
  ThingDef scratch{};
  if (valid) {
    if (patch.verbose) Con_Log("Thing %d\n", index);
  } else {
    Con_Log("Thing %d out of range. Create more Thing defs!\n", number);
  }
  bool heightGiven = false;
  bool spawnCeiling = false;
  int kind;
  while ((kind = ReadPatchLine()) == PL_KEY) {
    // The record is looked up anew for every line: adding a flag may move
    // the arrays of the database.
    ThingDef* thing = valid ? &db.things[index] : &scratch;
    if (strcasecmp(patch.key, "Bits") == 0) {
      uint32_t words[2] = {0, 0};
      bool given[2] = {false, false};
      ReadBits(patch.value, words, given);
      // Tested on the combined word, so it works for a mnemonic and for a number: 768 is 256 + 512
      // and includes bit 8.
      if (words[0] & SPAWNCEILING_BIT) spawnCeiling = true;
      if (valid) {
        for (int w = 0; w < 2; w++) {
          // A word with no token on the line keeps the flags the thing already has.
          if (!given[w]) continue;
          // The thing's flag fields hold names of flag definitions, not bits, so each given word
          // gets a definition of its own and its name is stored in the field.
          const char* flag = AddSpecFlag(static_cast<int>(words[w]));
          thing = &db.things[index];
          CopyField(w == 0 ? thing->flags : thing->flags2, DEF_FLAGS_TEXT, flag);
        }
      }
      if (patch.verbose)
        Con_Log("Bits: %d,%d (0x%08x,0x%08x)\n", static_cast<int>(words[0]), static_cast<int>(words[1]), words[0],
                words[1]);
      continue;
    }
    if (strcasecmp(patch.key, "Height") == 0) heightGiven = true;
    if (SetRecordField(kThingKeys, thing, patch.key, PatchNumber(patch.value))) UnknownKey("Thing", index);
  }
  // Done after the section's last line because Bits and Height may come in either order. "Thing
  // 20" with SPAWNCEILING and no Height gets kDefaultHeights[19], which is 100.
  if (valid && spawnCeiling && !heightGiven && index < DEFAULT_HEIGHTS) db.things[index].height = kDefaultHeights[index];
  return kind;
}

int PatchFrame(int number) {
  DefDatabase& db = Db();
  bool valid = number >= 0 && number < db.count[DEFK_STATE].num;
  StateDef scratch{};
  if (valid) {
    if (patch.verbose) Con_Log("Frame %d\n", number);
  } else {
    Con_Log("Frame %d out of range (Create more State defs!)\n", number);
  }
  // One lookup is enough here, unlike in PatchThing: storing frame fields adds no record, so the
  // state array stays where it is during the loop.
  StateDef* state = valid ? &db.states[number] : &scratch;
  int kind;
  while ((kind = ReadPatchLine()) == PL_KEY)
    if (SetRecordField(kFrameKeys, state, patch.key, PatchNumber(patch.value))) UnknownKey("Frame", number);
  return kind;
}

int PatchSprite(int number) {
  DefDatabase& db = Db();
  // The constant 137 is the last of the PATCH_SAVED_SPRITES names, counted from 0.
  bool valid = number >= 0 && number <= 137 && number < db.count[DEFK_SPRITE].num;
  if (valid) {
    if (patch.verbose) Con_Log("Sprite %d\n", number);
  } else {
    Con_Log("Sprite %d out of range. Create more Sprite defs!\n", number);
  }
  int offset = 0;
  int kind;
  while ((kind = ReadPatchLine()) == PL_KEY) {
    if (strcasecmp(patch.key, "Offset") == 0)
      offset = PatchNumber(patch.value);
    else
      UnknownKey("Sprite", number);
  }
  // Acts after the section has been read, so of several Offset lines the last one counts. An
  // offset of 0 or below changes nothing.
  if (offset > 0 && valid) {
    // Turns the offset into a sprite number at 8 bytes an entry. For version 19 the base is
    // 129284, so 151344 gives (151344 - 129284 - 22044) / 8 = 2. The 64-bit type keeps the
    // subtraction from overflowing.
    int64_t s = (static_cast<int64_t>(offset) - kSpriteBases[patch.versionIndex] - 22044) / 8;
    // The name comes from the saved list, not the live one. If an earlier section renamed sprite
    // s, this sprite still gets the original name.
    if (s >= 0 && s < db.count[DEFK_SPRITE].num && s < patch.savedSpriteCount)
      CopyField(db.sprites[number].id, sizeof db.sprites[number].id, patch.savedSprites[s]);
    else
      Con_Log("Sprite name %d out of range.\n", static_cast<int>(s));
  }
  return kind;
}

// Turns the keys into value definitions, not record fields: "Max ammo = 400" under "Ammo 1" sets
// "Player|Max ammo|Shell" to 400. An out-of-range section is read through, and its known keys are
// dropped.
int PatchAmmo(int number) {
  bool valid = number >= 0 && number < 4;
  if (valid) {
    if (patch.verbose) Con_Log("Ammo %d.\n", number);
  } else {
    Con_Log("Ammo %d out of range.\n", number);
  }
  int kind;
  while ((kind = ReadPatchLine()) == PL_KEY) {
    const char* prefix = nullptr;
    if (strcasecmp(patch.key, "Max ammo") == 0)
      prefix = "Player|Max ammo";
    else if (strcasecmp(patch.key, "Per ammo") == 0)
      prefix = "Player|Clip ammo";
    if (!prefix)
      UnknownKey("Ammo", number);
    else if (valid)
      SetPatchValueInt(prefix, kAmmoNames[number], PatchNumber(patch.value));
  }
  return kind;
}

int PatchWeapon(int number) {
  // A negative number drops the whole section unread. There is no upper limit, because the number
  // merely becomes part of a value id and indexes no array.
  if (number < 0) {
    Con_Log("Weapon %d out of range.\n", number);
    return SkipPatchSection();
  }
  if (patch.verbose) Con_Log("Weapon %d\n", number);
  static const struct {
    const char* key;
    const char* name;
  } kFrames[] = {{"Deselect frame", "Up"},
                 {"Select frame", "Down"},
                 {"Bobbing frame", "Ready"},
                 {"Shooting frame", "Atk"},
                 {"Firing frame", "Flash"}};
  // Room enough for the longest case: 12 characters of prefix, 10 digits and the terminator.
  char prefix[32];
  snprintf(prefix, sizeof prefix, "Weapon Info|%d", number);
  int kind;
  while ((kind = ReadPatchLine()) == PL_KEY) {
    int v = PatchNumber(patch.value);
    if (strcasecmp(patch.key, "Ammo type") == 0) {
      if (v >= 0 && v < 6)
        SetPatchValue(prefix, "Type", kWeaponAmmoNames[v]);
      else
        Con_Log("Ammo type %d out of range.\n", v);
      continue;
    }
    bool known = false;
    for (const auto& f : kFrames) {
      if (strcasecmp(patch.key, f.key) != 0) continue;
      known = true;
      // The id points into the state array, so SetPatchValue is given a separate copy. An
      // out-of-range frame has been reported by StateRef and sets nothing.
      if (const char* id = StateRef(v, f.key)) SetPatchValue(prefix, f.name, std::string(id).c_str());
    }
    if (!known) UnknownKey("Weapon", number);
  }
  return kind;
}

// Gives the state behind pointer number the action that state "Codep Frame" had before the first
// patch. With "Pointer 4" and "Codep Frame = 1", state 6 receives the saved action of state 1.
int PatchPointer(int number) {
  DefDatabase& db = Db();
  bool valid = number >= 0 && number < CODE_POINTERS;
  if (valid) {
    if (patch.verbose) Con_Log("Pointer %d\n", number);
  } else {
    Con_Log("Pointer %d out of range.\n", number);
  }
  int kind;
  while ((kind = ReadPatchLine()) == PL_KEY) {
    if (!valid || strcasecmp(patch.key, "Codep Frame") != 0) {
      UnknownKey("Pointer", number);
      continue;
    }
    int from = PatchNumber(patch.value);
    int target = kCodePointerStates[number];
    // The source is checked against the saved actions and the target against the live states, as
    // the two counts can differ.
    if (from < 0 || from >= patch.savedActionCount)
      Con_Log("Codep Frame %d out of range.\n", from);
    else if (target >= db.count[DEFK_STATE].num)
      Con_Log("Pointer %d: state %d out of range.\n", number, target);
    else
      CopyField(db.states[target].action, sizeof db.states[target].action, patch.savedActions[from]);
  }
  return kind;
}

int PatchMisc(int) {
  if (patch.verbose) Con_Log("Misc\n");
  static const struct {
    const char* key;
    const char* prefix;
    const char* name;
  } kMisc[] = {{"Initial Health", "Player|Health", nullptr},
               {"Initial Bullets", "Player|Init ammo", "Clip"},
               {"BFG Cells/Shot", "Weapon Info|6", "Per shot"},
               {"Monsters Infight", "AI", "Infight"}};
  int kind;
  while ((kind = ReadPatchLine()) == PL_KEY) {
    bool known = false;
    for (const auto& m : kMisc)
      if (strcasecmp(patch.key, m.key) == 0) {
        SetPatchValueInt(m.prefix, m.name, PatchNumber(patch.value));
        known = true;
      }
    if (!known) Con_Log("Unknown miscellaneous info %s = %s.\n", patch.key, patch.value);
  }
  return kind;
}

int PatchPars(int) {
  if (patch.verbose) Con_Log("[Pars]\n");
  DefDatabase& db = Db();
  int kind;
  // Unlike the other sections, this one is made of keyword lines: "par 1 3 90" has no equals sign.
  // The loop therefore runs past PL_KEYWORD and stops at a keyword other than par, which is
  // returned for ReadPatch to dispatch.
  while ((kind = ReadPatchLine()) != PL_END) {
    if (kind == PL_KEY) {
      Con_Log("Unknown key in [PARS] section: %s\n", patch.key);
      continue;
    }
    if (strcasecmp(patch.key, "par") != 0) return kind;
    // One number cannot be enough, so a value without a space is turned down before parsing.
    if (!strchr(patch.value, ' ')) {
      Con_Log("Need data after par.\n");
      continue;
    }
    // Up to three numbers; what follows them (a "#" remark) is no number.
    int number[3] = {};
    char lead[2] = {};  // the first character of the first two numbers
    int n = 0;
    for (const char* p = patch.value; n < 3;) {
      while (*p == ' ' || *p == '\t') p++;
      const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
      // Stops at the first thing that is not a number, so "par 12 90 # remark" yields two numbers.
      if (*digits < '0' || *digits > '9') break;
      if (n < 2) lead[n] = *p;
      number[n++] = PatchNumber(p);
      for (p = digits; *p >= '0' && *p <= '9'; p++) {
      }
    }
    if (n < 2) {
      Con_Log("Need data after par.\n");
      continue;
    }
    char id[16];
    int seconds;
    // Three numbers are episode, map and seconds: "par 1 3 90" sets E1M3 to 90. Two are map and
    // seconds: "par 12 90" sets MAP12 to 90.
    if (n == 3) {
      // The episode and map are taken as single characters, which keeps the id at four characters.
      snprintf(id, sizeof id, "E%cM%c", lead[0], lead[1]);
      seconds = number[2];
    } else {
      snprintf(id, sizeof id, "MAP%02d", number[0] % 100);
      seconds = number[1];
    }
    bool found = false;
    for (int i = 0; i < db.count[DEFK_MAPINFO].num; i++) {
      if (strcasecmp(db.mapInfo[i].id, id) != 0) continue;
      db.mapInfo[i].parTime = static_cast<float>(seconds);
      found = true;
      Con_Log("Par for %s changed to %d\n", id, seconds);
      break;
    }
    if (!found) Con_Log("No map information for %s: par ignored.\n", id);
  }
  return kind;
}

namespace {

// The next count characters of the patch, carriage returns left out; false
// when the patch ends first.
bool TakeChars(int count, std::string* out) {
  // Works on the raw text from the cursor, not on lines, because a text chunk may contain
  // newlines, # and equals signs. The cursor moves only on success, and the terminator stops a
  // count larger than the rest of the patch.
  char* p = patch.cursor;
  while (count > 0) {
    if (!*p) return false;
    if (*p != '\r') {
      *out += *p;
      count--;
    }
    p++;
  }
  patch.cursor = p;
  return true;
}

// Text entries are compared and stored with a newline written as a backslash and an n, so both
// strings of a chunk pass through here before they meet db.text.
std::string EscapeNewlines(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

// Tries sprite names, music lumps, map names and then text entries, and stops at the first kind
// that matches. Within the first three kinds all matching records are changed; of the text
// entries, the first. Sprite names are compared with case, the rest without.
void ReplaceText(const std::string& oldText, const std::string& newText, int oldLength) {
  DefDatabase& db = Db();
  bool done = false;
  for (int i = 0; i < db.count[DEFK_SPRITE].num; i++)
    if (strcmp(db.sprites[i].id, oldText.c_str()) == 0) {
      CopyField(db.sprites[i].id, sizeof db.sprites[i].id, newText.c_str());
      done = true;
    }
  if (done) return;
  // A lump name has at most 8 characters, two of which are the "d_" prefix, so a longer string
  // cannot be a music name.
  if (oldLength <= 6) {
    std::string lump = "d_" + oldText;
    std::string newLump = "D_" + newText;
    for (char& c : newLump) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    for (int i = 0; i < db.count[DEFK_MUSIC].num; i++)
      if (strcasecmp(db.music[i].lumpName, lump.c_str()) == 0) {
        CopyField(db.music[i].lumpName, sizeof db.music[i].lumpName, newLump.c_str());
        done = true;
      }
    if (done) return;
  }
  for (int i = 0; i < db.count[DEFK_MAPINFO].num; i++)
    if (strcasecmp(db.mapInfo[i].name, oldText.c_str()) == 0) {
      CopyField(db.mapInfo[i].name, sizeof db.mapInfo[i].name, newText.c_str());
      done = true;
    }
  if (done) return;
  std::string oldEscaped = EscapeNewlines(oldText);
  for (int i = 0; i < db.count[DEFK_TEXT].num; i++) {
    TextEntryDef& t = db.text[i];
    if (!t.text || strcasecmp(t.text, oldEscaped.c_str()) != 0) continue;
    std::string escaped = EscapeNewlines(newText);
    char* copy = static_cast<char*>(malloc(escaped.size() + 1));
    if (!copy) {
      Con_Log("Out of memory.\n");
      return;
    }
    memcpy(copy, escaped.c_str(), escaped.size() + 1);
    // Freed after the new copy exists, so running out of memory leaves the entry's old text in
    // place.
    free(t.text);
    t.text = copy;
    return;
  }
  if (patch.verbose) Con_Log("   (Unmatched)\n");
}

}  // namespace

// "Text 4 5" means that 4 old and then 5 new characters follow, starting on the next line with
// nothing between them. The old length arrives already parsed; the first token is read again just
// to get past it. ReadPatchLine has left the cursor behind the keyword line, where the characters
// begin.
int PatchText(int oldLength) {
  char* p = PatchToken(patch.value);  // the old length
  p = p ? PatchToken(p) : nullptr;
  if (!p) {
    Con_Log("Text chunk is missing size of new string.\n");
    return SkipPatchSection();
  }
  int newLength = PatchNumber(patch.token);
  if (oldLength < 0 || newLength < 0) {
    Con_Log("Text chunk has a bad size (%d, %d).\n", oldLength, newLength);
    return SkipPatchSection();
  }
  std::string oldText, newText;
  // The characters are taken even when the chunk is going to be skipped, since otherwise the line
  // reader would treat them as keys and keywords.
  if (!TakeChars(oldLength, &oldText) || !TakeChars(newLength, &newText)) {
    Con_Log("Unexpected end-of-file.\n");
    // Moves to the terminator, because TakeChars leaves the cursor where it was on failure and the
    // rest would otherwise be readable as lines.
    patch.cursor = patch.cursor + strlen(patch.cursor);
    return PL_END;
  }
  if (patch.inInclude && patch.skipTexts) {
    Con_Log("Skipping text chunk in included patch.\n");
  } else {
    if (patch.verbose) Con_Log("Searching for text:\n%s\n", oldText.c_str());
    ReplaceText(oldText, newText, oldLength);
  }
  // Passes over what is left of the line after the new text, together with key lines, up to the
  // next keyword.
  return SkipPatchSection();
}

// Like the three handlers below, it consumes its key lines so that the next section is dispatched
// normally and they are not reported as out of context.
int PatchSound(int number) {
  Con_Log("Sound %d (not supported)\n", number);
  return SkipPatchSection();
}

int PatchCheat(int) {
  Con_Log("Cheat patches are not supported!\n");
  return SkipPatchSection();
}

int PatchStrings(int) {
  Con_Log("[Strings] patches not supported\n");
  return SkipPatchSection();
}

int PatchCodePtr(int) {
  Con_Log("[CodePtr] patches not supported\n");
  return SkipPatchSection();
}
