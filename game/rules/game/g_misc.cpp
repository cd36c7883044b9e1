// Small services of the game: the two random streams, numbered
// screenshots, quoting for console commands, the view size and the player
// and weapon values that the definitions may set.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/rules/g_local.h"
#include "kv/defs.h"
#include "kv/imports.h"

// Supplies table-driven random numbers, numbered screenshots, command quoting and the numbers that
// definitions can override. P_InitValues and P_ReadPlayerValues build key names, and G_ReadValue
// or G_ReadStateValue writes through the given pointer only when the key is found, so whatever was
// there before stays as the default. The two random streams share the table below but step
// separate indices, so draws from one never shift the other.
const uint8_t rndTable[256] = {
    0,   8,   109, 220, 222, 241, 149, 107, 75,  248, 254, 140, 16,  66,  74,  21,  211, 47,  80,  242, 154, 27,
    205, 128, 161, 89,  77,  36,  95,  110, 85,  48,  212, 140, 211, 249, 22,  79,  200, 50,  28,  188, 52,  140,
    202, 120, 68,  145, 62,  70,  184, 190, 91,  197, 152, 224, 149, 104, 25,  178, 252, 182, 202, 182, 141, 197,
    4,   81,  181, 242, 145, 42,  39,  227, 156, 198, 225, 193, 219, 93,  122, 175, 249, 0,   175, 143, 70,  239,
    46,  246, 163, 53,  163, 109, 168, 135, 2,   235, 25,  92,  20,  145, 138, 77,  69,  166, 78,  176, 173, 212,
    166, 113, 94,  161, 41,  50,  239, 49,  111, 164, 70,  60,  2,   37,  171, 75,  136, 156, 11,  56,  42,  146,
    138, 229, 73,  146, 77,  61,  98,  196, 135, 106, 63,  197, 195, 86,  96,  203, 113, 101, 170, 247, 181, 113,
    80,  250, 108, 7,   255, 237, 129, 226, 79,  107, 112, 166, 103, 241, 24,  223, 239, 120, 198, 58,  60,  82,
    128, 3,   184, 66,  143, 224, 145, 224, 81,  206, 163, 45,  63,  90,  168, 114, 59,  33,  159, 95,  28,  139,
    123, 98,  125, 196, 15,  70,  194, 253, 54,  14,  109, 226, 71,  17,  161, 93,  186, 87,  244, 138, 20,  52,
    123, 251, 26,  36,  17,  46,  52,  231, 232, 76,  31,  221, 84,  37,  216, 165, 212, 106, 197, 242, 98,  43,
    39,  175, 254, 145, 190, 84,  118, 222, 187, 136, 120, 163, 236, 249,
};

int prndIndex = 0, rndIndex = 0;
int viewSize = 10;
int monsterInfight = 0;
int maxAmmo[NUM_AMMO] = {200, 50, 300, 50};
int clipAmmo[NUM_AMMO] = {10, 4, 20, 1};

// The index moves before the read, so the first draw after M_ClearRandom is entry 1, which is 8,
// and entry 0 comes only on draw 256, when the mask wraps the index.
int P_Random() {
  prndIndex = (prndIndex + 1) & 0xFF;
  return rndTable[prndIndex];
}

int M_Random() {
  rndIndex = (rndIndex + 1) & 0xFF;
  return rndTable[rndIndex];
}

// Two draws taken one after the other: the first minus the second.
int P_RandomSpread() {
  // The first draw is stored because C++ does not fix which operand of a minus is evaluated first;
  // in a single expression the sign of the result could flip.
  int first = P_Random();
  return first - P_Random();
}

void M_ClearRandom() { prndIndex = rndIndex = 0; }

// Takes the lowest number from 00 to 99 whose file cannot be read, so gaps in the numbering are
// filled and a readable shot is not overwritten.
void M_ScreenShot() {
  char name[16];
  for (int i = 0; i < 100; i++) {
    snprintf(name, sizeof(name), "VORN%02i.TGA", i);
    if (M_FileReadable(name)) continue;
    M_SaveScreenshotTGA(name, 24);
    Con_Log("Wrote %s.\n", name);
    return;
  }
  Con_Log("M_ScreenShot: Couldn't find a valid filename (too many shots already?)");
}

// Measures first and writes second, so a text that does not fit changes nothing and returns 0.
// dest must already hold a terminated string. Quotes and backslashes cost two bytes: a"b needs 2 +
// 1 + 2 + 1 = 6, and refusing at equality keeps one more for the closing zero, so 7 must be free.
int M_AppendQuoted(char* dest, size_t size, const char* text) {
  size_t used = strnlen(dest, size);
  size_t need = 2;  // the quotes
  for (const char* c = text; *c; c++) need += (*c == '"' || *c == '\\') ? 2 : 1;
  if (used >= size || need >= size - used) return 0;  // the line is left as it was
  char* out = dest + used;
  *out++ = '"';
  for (; *text; text++) {
    if (*text == '"' || *text == '\\') *out++ = '\\';
    *out++ = *text;
  }
  *out++ = '"';
  *out = 0;
  return 1;
}

void G_SetViewSize(int size, int detail) { viewSize = size; }

// A number in any base (decimal, 0x hexadecimal, leading-0 octal); 1 when
// the whole text was a number.
int G_ParseNumber(const char* text, int* value) {
  if (!text) return 0;
  char* end = nullptr;
  long v = strtol(text, &end, 0);
  // Without digits, value keeps its old content. Text such as 12abc stores 12 and still returns 0,
  // so check the result before using value.
  if (end == text) return 0;
  *value = static_cast<int>(v);
  return *end == 0;
}

// A missing key returns 0 and leaves target untouched; a key that holds 0 also returns 0 but
// stores it.
int G_ReadValue(const char* key, int* target) {
  const char* text = nullptr;
  if (!Def_Get(DEF_VALUE, key, &text) || !text) return 0;
  int v = static_cast<int>(strtol(text, nullptr, 0));
  if (target) *target = v;
  return v;
}

void G_ReadStateValue(const char* key, int* target) {
  const char* text = nullptr;
  if (!Def_Get(DEF_VALUE, key, &text) || !text) return;
  // The key gave a state's name, and this second lookup turns the name into its number. An unknown
  // name becomes state 0, while a missing key has already left target alone.
  int state = Def_Get(DEF_STATE, text, nullptr);
  *target = state < 0 ? 0 : state;
}

namespace {
// The order is the ammo number: entry i belongs to maxAmmo[i], clipAmmo[i] and a player's ammo[i].
const char* const kAmmoKeys[NUM_AMMO] = {"Clip", "Shell", "Cell", "Misl"};
}

void P_InitValues() {
  char key[64];
  for (int i = 0; i < NUM_AMMO; i++) {
    snprintf(key, sizeof(key), "Player|Max ammo|%s", kAmmoKeys[i]);
    G_ReadValue(key, &maxAmmo[i]);
    snprintf(key, sizeof(key), "Player|Clip ammo|%s", kAmmoKeys[i]);
    G_ReadValue(key, &clipAmmo[i]);
  }
  // The position in this list is the number stored in ammo, so shell gives 1 and noammo gives 5;
  // an unlisted word keeps the default.
  static const char* const types[] = {"clip", "shell", "cell", "misl", "-", "noammo"};
  for (int w = 0; w < NUM_WEAPONS; w++) {
    WeaponInfo& wi = weaponInfo[w];
    const char* text = nullptr;
    snprintf(key, sizeof(key), "Weapon Info|%i|Type", w);
    if (Def_Get(DEF_VALUE, key, &text) && text)
      for (int t = 0; t < 6; t++)
        if (!strcasecmp(text, types[t])) wi.ammo = t;
    snprintf(key, sizeof(key), "Weapon Info|%i|Per shot", w);
    G_ReadValue(key, &wi.perShot);
    static const char* const stateKeys[] = {"Up", "Down", "Ready", "Atk", "Flash"};
    // Runs parallel to stateKeys, so both must keep the same order and length.
    int* targets[] = {&wi.upState, &wi.downState, &wi.readyState, &wi.atkState, &wi.flashState};
    for (int s = 0; s < 5; s++) {
      snprintf(key, sizeof(key), "Weapon Info|%i|%s", w, stateKeys[s]);
      G_ReadStateValue(key, targets[s]);
    }
  }
}

void P_ReadPlayerValues(Player* p) {
  char key[64];
  G_ReadValue("Player|Health", &p->health);
  // Starts from the current weapon so that a missing key leaves it unchanged.
  int w = p->readyWeapon;
  G_ReadValue("Player|Weapon", &w);
  if (w >= 0 && w < NUM_WEAPONS) p->readyWeapon = w;  // a weapon that does not exist is ignored
  p->pendingWeapon = p->readyWeapon;
  for (int w = 0; w < NUM_WEAPONS; w++) {
    snprintf(key, sizeof(key), "Weapon Info|%i|Owned", w);
    G_ReadValue(key, &p->weaponOwned[w]);
  }
  for (int i = 0; i < NUM_AMMO; i++) {
    snprintf(key, sizeof(key), "Player|Init ammo|%s", kAmmoKeys[i]);
    G_ReadValue(key, &p->ammo[i]);
  }
}

// Indexed by the weapon number that also stands in the Weapon Info keys.
WeaponInfo weaponInfo[NUM_WEAPONS] = {
    {5, 0, 4, 3, 2, 5, 0},       {0, 1, 12, 11, 10, 13, 17}, {1, 1, 20, 19, 18, 21, 30},
    {0, 1, 51, 50, 49, 52, 55},  {3, 1, 59, 58, 57, 60, 63}, {2, 1, 76, 75, 74, 77, 79},
    {2, 40, 83, 82, 81, 84, 88}, {5, 0, 70, 69, 67, 71, 0},  {1, 2, 34, 33, 32, 35, 47},
};

const char* G_Text(int number) {
  char** texts = engineTable.texts ? *engineTable.texts : nullptr;
  return texts && number >= 0 ? texts[number] : nullptr;
}
