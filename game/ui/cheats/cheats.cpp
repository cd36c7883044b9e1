// The cheats: key sequences typed during play and the console commands
// that do the same by name.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "game/rules/player/p_player.h"
#include "game/rules/g_local.h"
#include "game/rules/inter/p_inter.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/monsters/p_monsters.h"
#include "game/ui/automap/am_local.h"
#include "game/ui/statusbar/st_local.h"
#include "kv/event.h"
#include "kv/imports.h"
#include "kv/values.h"

// Turns typed key sequences and console commands into cheat effects on the console player. Each
// key runs through CHT_Responder to CHT_MatchKey, which remembers between calls how far every
// sequence has got; a finished sequence calls an effect function such as CHT_GodMode. The console
// commands call the same effect functions directly, except the one that replays its argument as
// key events through ST_Responder. The sequences are built on first use, so an entry point calls
// Build before matching. This flag, off at the start, decides whether a network game accepts
// cheats; the level warp and the automap sequence are matched without asking it.
uint8_t cheatsInNetGames = 0;

namespace {
// The order must match kTyped, since Build pairs them by index. CH_POWER0 to CH_POWER5 must stay
// six consecutive values, because CHT_Responder uses the offset from CH_POWER0 as the power
// number: "qxpowa" is CH_POWER0 + 4 and toggles power 4.
enum {
  CH_GOD, CH_ARMS, CH_ARMSKEYS, CH_MUSIC, CH_NOCLIP1, CH_NOCLIP2,
  CH_POWER0, CH_POWER5 = CH_POWER0 + 5,
  CH_POWERMENU, CH_CHAINSAW, CH_POSITION, CH_WARP, CH_AUTOMAP, NUM_CHEATS
};
// The typed keys; '#' is a parameter character.
const char* const kTyped[NUM_CHEATS] = {
    "qxgod",   "qzrb",    "qzkrb",   "qxmus##", "qxwalk", "qxghost", "qxpowv", "qxpows",
    "qxpowi",  "qxpowr",  "qxpowa",  "qxpowl",  "qxpow",  "qxsaw",   "qxwhere", "qxwarp##",
    "qxmap",
};
// A row needs one byte per typed character plus the end marker, and one more for the parameter
// mark if there are parameters. The longest, "qxwarp##", takes 8 + 1 + 1 = 10 of the 16 bytes.
uint8_t storage[NUM_CHEATS][16];
CheatSequence cheats[NUM_CHEATS];
bool built = false;

void Build() {
  if (built) return;
  for (int i = 0; i < NUM_CHEATS; i++) {
    uint8_t* out = storage[i];
    bool marked = false;
    for (const char* c = kTyped[i]; *c; c++) {
      if (*c == '#') {
        // One mark stands before the whole run of parameters, and each '#' then gets an empty
        // slot. "qxmus##" becomes five permuted letters, the mark, two zeros and the end marker.
        if (!marked) *out++ = CHT_PARAM_MARK;
        marked = true;
        *out++ = 0;
      } else {
        *out++ = CHT_Permute(static_cast<uint8_t>(*c));
      }
    }
    *out = CHT_END;
    // The null position makes CHT_MatchKey begin at the first key on its next call.
    cheats[i] = {storage[i], nullptr};
  }
  built = true;
}

bool NetGame() { return BW_GetValue(EV_NETGAME) != 0; }
// The mend: a network game takes cheats only when its server allows them.
bool Refused() { return NetGame() && !cheatsInNetGames; }

// A console player number outside the player array falls back to player 0, so the result always
// points into the array.
Player* ConsolePlayer() {
  int n = static_cast<int>(BW_GetValue(EV_CONSOLEPLAYER));
  return &players[n >= 0 && n < GAME_MAXPLAYERS ? n : 0];
}

void Message(Player* player, int text) { P_SetPlayerMessage(player, G_Text(text)); }

// Asking is not free of effects: it feeds the key to the sequence and moves its position. Call it
// once per key and sequence.
bool Matches(int index, int key) { return CHT_MatchKey(&cheats[index], key) != 0; }
}  // namespace

// Rearranges the bits of a key, using a table filled on the first call. Every key bit is used
// exactly once, so different keys give different results and only 0 gives 0. For 'a' (0x61) bits
// 0, 5 and 6 are set; they land in bits 2, 3 and 1, giving 0x0E.
uint8_t CHT_Permute(uint8_t key) {
  static uint8_t table[256];
  static bool made = false;
  if (!made) {
    static const int bit[8] = {3, 6, 0, 5, 1, 7, 2, 4};  // stored bit i is key bit bit[i]
    for (int k = 0; k < 256; k++) {
      int v = 0;
      for (int i = 0; i < 8; i++)
        if (k & (1 << bit[i])) v |= 1 << i;
      table[k] = static_cast<uint8_t>(v);
    }
    made = true;
  }
  return table[key];
}

// Feeds one key to a sequence and returns 1 when that key completes it. A zero byte is an empty
// parameter slot and takes whatever key comes, stored unpermuted but in lower case. Once filled, a
// slot is compared like a normal key, so CHT_TakeParam must empty the slots after a match before
// the sequence can take new parameters.
int CHT_MatchKey(CheatSequence* cheat, int key) {
  if (!cheat->position) cheat->position = cheat->sequence;
  uint8_t k = static_cast<uint8_t>(tolower(key & 0xFF));
  if (*cheat->position == 0) {
    *cheat->position++ = k;
  } else if (CHT_Permute(k) == *cheat->position) {
    cheat->position++;
  } else {
    // The wrong key is dropped, not tried again as a first key, so "qqxgod" does not match: the
    // second q only resets the position.
    cheat->position = cheat->sequence;
  }
  // The mark is stepped over as soon as it is reached, so it never uses up a key. This must come
  // before the end test, which looks at the byte after it.
  if (*cheat->position == CHT_PARAM_MARK) cheat->position++;
  if (*cheat->position == CHT_END) {
    cheat->position = cheat->sequence;
    return 1;
  }
  return 0;
}

// Copies the typed parameters out as a string and zeroes their slots for the next use. The buffer
// needs room for all slots plus the terminator; without a mark the result is an empty string.
void CHT_TakeParam(CheatSequence* cheat, char* out) {
  uint8_t* p = cheat->sequence;
  while (*p != CHT_PARAM_MARK && *p != CHT_END) p++;
  if (*p == CHT_PARAM_MARK) p++;
  // The slots are those before the end marker; at most two here.
  while (*p != CHT_END) {
    *out++ = static_cast<char>(*p);
    *p++ = 0;
  }
  *out = 0;
}

// Rebuilding drops half-typed sequences as well as parameters left in their slots.
void CHT_ResetSequences() {
  built = false;
  Build();
}

// While a network game refuses cheats, the sequences inside the first block do not advance at all.
// In an else-if chain, a key that completes one sequence is not shown to the later ones. The
// result is 0 whether or not a cheat fired.
int CHT_Responder(int key) {
  Build();
  Player* p = ConsolePlayer();
  if (!NetGame() || cheatsInNetGames) {
    if (Matches(CH_GOD, key)) {
      CHT_GodMode(p);
    } else if (Matches(CH_ARMS, key)) {
      CHT_GiveItems(p, 1, 1, 1, 0);
      Message(p, 235);
    } else if (Matches(CH_ARMSKEYS, key)) {
      CHT_GiveItems(p, 1, 1, 1, 1);
      Message(p, 234);
    } else if (Matches(CH_MUSIC, key)) {
      // Sent before the change, so that the message 231 for a bad track number comes after it.
      Message(p, 230);
      char digits[4];
      CHT_TakeParam(&cheats[CH_MUSIC], digits);
      CHT_ChangeMusic(p, digits[0], digits[1]);
    } else if (Matches(CH_NOCLIP1, key) || Matches(CH_NOCLIP2, key)) {
      CHT_NoClipping(p);
    }
    // "qxpow" also completes CH_POWERMENU below. The power sequences keep their own positions, so
    // the next letter can still finish "qxpowv".
    for (int i = 0; i < 6; i++)
      if (Matches(CH_POWER0 + i, key)) {
        CHT_TogglePower(p, i);
        Message(p, 239);
      }
    if (Matches(CH_POWERMENU, key)) {
      Message(p, 238);
    } else if (Matches(CH_CHAINSAW, key)) {
      CHT_Chainsaw(p);
      Message(p, 240);
    } else if (Matches(CH_POSITION, key)) {
      CHT_ShowPosition(p);
    }
  }
  if (Matches(CH_WARP, key)) {
    char digits[4];
    CHT_TakeParam(&cheats[CH_WARP], digits);
    CHT_WarpLevel(p, digits[0], digits[1]);
  }
  return 0;
}

int CHT_AutomapKey(int key) {
  Build();
  return Matches(CH_AUTOMAP, key);
}

// Switching on fills the health of both the player and its map object, which hold separate copies.
// Switching off leaves health as it is.
void CHT_GodMode(Player* player) {
  player->cheats ^= CF_GODMODE;
  if (player->cheats & CF_GODMODE) {
    player->health = maxHealth;
    if (player->plr && player->plr->mo) static_cast<Mobj*>(player->plr->mo)->health = maxHealth;
  }
  Message(player, player->cheats & CF_GODMODE ? 232 : 233);
}

void CHT_GiveItems(Player* player, int weapons, int ammo, int armor, int keys) {
  if (armor) {
    player->armorType = 2;
    player->armorPoints = blueArmor;
  }
  if (weapons)
    for (int& w : player->weaponOwned) w = 1;
  if (ammo)
    for (int i = 0; i < NUM_AMMO; i++) player->ammo[i] = player->maxAmmo[i];
  if (keys)
    for (int& k : player->keys) k = 1;
}

// Brevane reads the digits as a decimal number from 1 to 35: "02" starts track 34. The other modes
// read episode and map, nine maps to an episode: "23" gives 1 * 9 + 2 = 11 and starts track 12.
void CHT_ChangeMusic(Player* player, char d1, char d2) {
  if (gameMode == GM_BREVANE) {
    int n = (d1 - '0') * 10 + (d2 - '0');
    if (n >= 1 && n <= 35) {
      S_StartMusicByIndex(n + 32, 1);
      return;
    }
  } else {
    int n = (d1 - '1') * 9 + (d2 - '1');
    if (n >= 0 && n <= 31) {
      S_StartMusicByIndex(n + 1, 1);
      return;
    }
  }
  Message(player, 231);
}

void CHT_NoClipping(Player* player) {
  player->cheats ^= CF_NOCLIP;
  Message(player, player->cheats & CF_NOCLIP ? 236 : 237);
}

// Returns 1 only if a new game was requested. The characters may be any typed keys, so they are
// checked as digits first. "25" means map 25 in Brevane and episode 2, map 5 elsewhere.
int CHT_WarpLevel(Player* player, char c1, char c2) {
  if (!isdigit(static_cast<unsigned char>(c1)) || !isdigit(static_cast<unsigned char>(c2))) return 0;
  int episode, map;
  if (gameMode == GM_BREVANE) {
    episode = 1;
    map = (c1 - '0') * 10 + (c2 - '0');
  } else {
    episode = c1 - '0';
    map = c2 - '0';
  }
  if (episode < 1 || map < 1) return 0;
  int maxEpisode = gameMode == GM_MONDREL ? 1 : gameMode == GM_QUINTARY ? 3 : gameMode == GM_ALTIVOR ? 4 : 1;
  int maxMap = gameMode == GM_BREVANE ? 32 : 9;
  if (episode > maxEpisode || map > maxMap) return 0;
  // The edition must hold the map: a shareware file has no later episodes.
  char id[16];
  if (gameMode == GM_BREVANE) snprintf(id, sizeof(id), "MAP%02d", map);
  else snprintf(id, sizeof(id), "E%dM%d", episode, map);
  if (W_FindNumForName(id) < 0) return 0;
  Message(player, 241);
  G_RequestNewGame(gameSkill, episode, map);
  skipBriefing = 1;
  return 1;
}

// Toggling off sets the power to 1 so that it runs out by itself, except strength, which is
// cleared directly.
void CHT_TogglePower(Player* player, int power) {
  if (power < 0 || power >= NUM_POWERS) return;
  if (!player->powers[power]) P_GivePower(player, power);
  else player->powers[power] = power == POW_STRENGTH ? 0 : 1;
}

void CHT_Chainsaw(Player* player) {
  player->weaponOwned[7] = 1;
  player->powers[0] = 1;
}

void CHT_ShowPosition(Player* player) {
  MobjBase* mo = player->plr ? player->plr->mo : nullptr;
  if (!mo) return;
  char text[80];
  snprintf(text, sizeof(text), "ang=0x%x;x,y=(0x%x,0x%x)", static_cast<unsigned>(mo->angle),
           static_cast<unsigned>(mo->x), static_cast<unsigned>(mo->y));
  P_SetPlayerMessage(player, text);
}

// ---- Console commands

int CCmdCheat(int argc, char** argv) {
  if (argc != 2) {
    Con_Print("Usage: cheat (cheat)\nFor example, 'cheat qxwarp25'.\n");
    return 1;
  }
  // The keys continue from whatever was typed before. No refusal test is needed here, because
  // CHT_Responder applies the network rule.
  for (const char* c = argv[1]; *c; c++) {
    InputEvent ev{};
    ev.type = EV_KEY_DOWN;
    ev.data1 = static_cast<unsigned char>(*c);
    ST_Responder(&ev);
  }
  return 1;
}

int CCmdGod(int argc, char** argv) {
  if (Refused()) return 0;
  CHT_GodMode(ConsolePlayer());
  return 1;
}

int CCmdNoClip(int argc, char** argv) {
  if (Refused()) return 0;
  CHT_NoClipping(ConsolePlayer());
  return 1;
}

int CCmdWarp(int argc, char** argv) {
  if (Refused()) return 0;
  char c1, c2;
  if (gameMode == GM_BREVANE) {
    if (argc != 2) return 0;
    char digits[16];
    // Pads to two digits: 7 becomes "07" and 125 becomes "25". A negative number starts with '-',
    // which CHT_WarpLevel rejects.
    snprintf(digits, sizeof(digits), "%.2i", atoi(argv[1]) % 100);
    c1 = digits[0], c2 = digits[1];
  } else if (argc == 2 && strlen(argv[1]) >= 2) {
    c1 = argv[1][0], c2 = argv[1][1];
  } else if (argc == 3) {
    c1 = argv[1][0], c2 = argv[2][0];
  } else {
    return 0;
  }
  CHT_WarpLevel(ConsolePlayer(), c1, c2);
  return 1;
}

int CCmdReveal(int argc, char** argv) {
  if (Refused()) return 0;
  if (argc != 2) {
    Con_Print("Usage: reveal (0-3)\n");
    Con_Print("0=nothing, 1=show unseen, 2=full map, 3=map+things\n");
    return 1;
  }
  Player* p = ConsolePlayer();
  // Both map cheats are cleared before the option is checked, so "reveal 7" fails but still turns
  // them off.
  amCheating = 0;
  p->powers[POW_ALLMAP] = 0;
  char* end;
  long option = strtol(argv[1], &end, 10);
  if (end == argv[1] || *end || option < 0 || option > 3) return 0;
  if (option == 1) p->powers[POW_ALLMAP] = 1;
  else if (option == 2) amCheating = 1;
  else if (option == 3) amCheating = 2;
  return 1;
}

int CCmdGive(int argc, char** argv) {
  if (Refused()) return 0;
  if (argc != 2) {
    static const char* const usage[] = {
        "Usage: give (stuff)\n", "Stuff consists of one or more of:\n", " a - ammo\n", " b - berserk\n",
        " g - light amplification visor\n", " i - invulnerability\n", " k - key cards/skulls\n",
        " m - computer area map\n", " r - armor\n", " s - radiation shielding suit\n", " v - invisibility\n",
        " w - weapons\n", "Example: 'give arw' corresponds the cheat QZRB.\n"};
    for (const char* line : usage) Con_Print("%s", line);
    return 1;
  }
  char stuff[100];
  snprintf(stuff, sizeof(stuff), "%s", argv[1]);
  Player* p = ConsolePlayer();
  for (char* c = stuff; *c; c++) {
    *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
    // These letters differ from the typed ones: 'v' here is power 2, while "qxpowv" toggles power
    // 0. Powers toggle, so "ii" gives invulnerability and then lets it run out.
    switch (*c) {
      case 'a': Con_Print("Ammo given.\n"); CHT_GiveItems(p, 0, 1, 0, 0); break;
      case 'b': Con_Print("Your vision blurs! Yaarrrgh!!\n"); CHT_TogglePower(p, 1); break;
      case 'g': Con_Print("Light amplification visor given.\n"); CHT_TogglePower(p, 5); break;
      case 'i': Con_Print("You feel invincible!\n"); CHT_TogglePower(p, 0); break;
      case 'k': Con_Print("Key cards and skulls given.\n"); CHT_GiveItems(p, 0, 0, 0, 1); break;
      case 'm': Con_Print("Computer area map given.\n"); CHT_TogglePower(p, 4); break;
      case 'r': Con_Print("Full armor given.\n"); CHT_GiveItems(p, 0, 0, 1, 0); break;
      case 's': Con_Print("Radiation shielding suit given.\n"); CHT_TogglePower(p, 3); break;
      case 'v': Con_Print("You are suddenly almost invisible!\n"); CHT_TogglePower(p, 2); break;
      case 'w': Con_Print("Weapons given.\n"); CHT_GiveItems(p, 1, 0, 0, 0); break;
      default: Con_Print("What do you mean, '%c'?\n", *c); break;
    }
  }
  return 1;
}

int CCmdKill(int argc, char** argv) {
  if (Refused()) return 0;
  Con_Print("%i monsters killed.\n", P_Massacre());
  return 1;
}
