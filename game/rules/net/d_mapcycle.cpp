// Map cycling on a server: the rotation text of server-game-mapcycle with
// its time and frag rules, the countdown that announces the rules, watches
// them and warps to the next entry, the startcycle and endcycle commands,
// and what the server does when a new player enters.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "game/rules/g_local.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/net/d_net.h"
#include "game/rules/player/p_player.h"
#include "kv/imports.h"
#include "kv/values.h"

// Moves a server through a text of map entries with time and frag limits. NetSv_CheckCycling is a
// small state machine on one countdown: while playing it checks the limits at intervals, while
// warping it counts down and steps to the next entry, and while announcing it waits a little
// before it sends the rules of the new map. The text is parsed afresh at each use; between calls
// only mapCycleState is kept. The map change itself runs through the console command setmap, and
// startcycle sets the machine going.
MapCycleState mapCycleState;

namespace {
constexpr int SFX_CYCLE = 93;
constexpr int kRandomTries = 100;

bool InGame(int i) { return players[i].plr && players[i].plr->inGame; }
const char* CycleText() { return mapCycle ? mapCycle : ""; }

bool IsSeparator(char c) { return c == ',' || c == '+' || c == ';' || c == '/' || c == '\\'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A rule's number: any base, bounded to what an int holds.
int RuleNumber(const char* text, const char** end) {
  char* stop = nullptr;
  // Base 0 lets the prefix choose the base: "20", "0x14" and "024" all give 20. Without a digit
  // the value is 0 and stop stays at text, so the parser goes on right after the colon.
  long long v = strtoll(text, &stop, 0);
  *end = stop;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

bool LumpExists(int a, int b) {
  char name[16];
  if (gameMode == GM_BREVANE) snprintf(name, sizeof(name), "MAP%i%i", a, b);
  else snprintf(name, sizeof(name), "E%iM%i", a, b);
  return W_FindNumForName(name) >= 0;
}

// The code of a two-character entry; -1 when it names no map of this game.
int EntryCode(char first, char second) {
  bool ok1 = IsDigit(first) || first == '*', ok2 = IsDigit(second) || second == '*';
  if (!ok1 || !ok2) return -1;
  if (first != '*' && second != '*') {
    int a = first - '0', b = second - '0';
    return LumpExists(a, b) ? a * 10 + b : -1;
  }
  bool brevane = gameMode == GM_BREVANE;
  // A '*' is drawn again at each parse, so two parses of the same entry can give different maps.
  // The draws cover 0 to 3 and 0 to 9 for MAP names, 1 to 4 and 1 to 9 for episode names; a pair
  // without a lump is drawn again.
  for (int tries = 0; tries < kRandomTries; tries++) {
    int a = first - '0', b = second - '0';
    if (second == '*') b = brevane ? M_Random() % 10 : M_Random() % 9 + 1;
    if (first == '*') a = brevane ? M_Random() & 3 : (M_Random() & 3) + 1;
    if (LumpExists(a, b)) return a * 10 + b;
  }
  // The entry read as a decimal number.
  if (first == '*') return 0;
  return IsDigit(second) ? (first - '0') * 10 + (second - '0') : first - '0';
}

void ToAll(const char* text) { NetSv_SendMessage(static_cast<int>(NSP_TO_ALL), text); }

// The entry's code and rules; on an invalid entry entry 0; -1 (and the cycle
// ended) when that is invalid too.
int EntryOrFirst(CycleRules* rules) {
  int code = MapCycle_Parse(mapCycleState.index, rules);
  if (code >= 0) return code;
  // This is also how the rotation wraps: the warp steps index past the last entry, the parse
  // fails, and entry 0 is taken.
  mapCycleState.index = 0;
  code = MapCycle_Parse(0, rules);
  if (code >= 0) return code;
  Con_Log("NetSv_CheckCycling: All of a sudden MapCycle is invalid!\n");
  Con_ExecuteLine("endcycle", 0);
  return -1;
}

// The frag total of a player: its frags against the others minus those
// against itself.
int FragTotal(int player) {
  int total = 0;
  for (int i = 0; i < GAME_MAXPLAYERS; i++)
    total += i == player ? -players[player].frags[i] : players[player].frags[i];
  return total;
}

void CheckRules() {
  mapCycleState.countdown = 350;
  CycleRules rules;
  if (EntryOrFirst(&rules) < 0) return;
  // A minute is 2100 tics at 35 a second, and the warp is started 1015 tics (29 seconds) before
  // the limit: for 10 minutes, once leveltime is above 19985. The product is taken as long long
  // because rules.time may be as large as INT_MAX.
  if (rules.useTime && static_cast<long long>(leveltime) > static_cast<long long>(rules.time) * 2100 - 1015) {
    mapCycleState.phase = CYCLE_WARPING;
    mapCycleState.countdown = 1085;
  }
  if (rules.useFrags) {
    for (int i = 0; i < GAME_MAXPLAYERS; i++) {
      if (!InGame(i)) continue;
      int total = FragTotal(i);
      if (total < rules.frags) continue;
      char text[256];
      const char* name = Net_ClientName(i);
      snprintf(text, sizeof(text), "--- %s REACHES %i FRAGS ---", name ? name : "", total);
      ToAll(text);
      S_PlaySoundShared(SFX_CYCLE, nullptr);
      mapCycleState.phase = CYCLE_WARPING;
      // Replaces a countdown just set by the time rule. Starting at 525 it is already below 526,
      // so the first warning is the one for 10 seconds.
      mapCycleState.countdown = 525;
      break;
    }
  }
}
}  // namespace

// Walks the text from its start, since rules stay in force for the entries after them. In "t:10
// 11, f:20 12" entry 0 has 10 minutes only, while entry 1 is map 12 with 10 minutes or 20 frags.
int MapCycle_Parse(int index, CycleRules* rules) {
  CycleRules scratch;
  CycleRules& r = rules ? *rules : scratch;
  r = CycleRules{};
  if (index < 0) return -1;
  const char* p = CycleText();
  bool afterRule = false;  // the last item was a rule, with no separator since
  int entry = 0;
  while (*p) {
    char c = *p;
    if (IsSpace(c)) {
      p++;
    } else if (IsSeparator(c)) {
      afterRule = false;
      p++;
    } else if (c == 't' || c == 'T' || c == 'f' || c == 'F') {
      // Whatever stands between the letter and the next colon is skipped, so "time:10" reads like
      // "t:10".
      const char* colon = strchr(p, ':');
      if (!colon) return -1;
      int value = RuleNumber(colon + 1, &p);
      if (c == 't' || c == 'T') {
        r.useTime = 1;
        r.time = value;
        // Two rules with only spaces between them replace each other: "t:10 f:20" leaves the frag
        // rule alone, "t:10,f:20" keeps both.
        if (afterRule) r.useFrags = 0;
      } else {
        r.useFrags = 1;
        r.frags = value;
        if (afterRule) r.useTime = 0;
      }
      afterRule = true;
    } else if (c == '*' || IsDigit(c)) {
      char first = c, second = p[1];
      if (!second) {  // a single character at the very end: "0" and it
        second = first;
        first = '0';
        p++;
      } else {
        p += 2;
      }
      afterRule = false;
      if (entry++ == index) return EntryCode(first, second);
    } else {
      p++;
    }
  }
  return -1;
}

void MapCycle_Warp(int code) {
  char line[64];
  if (gameMode == GM_BREVANE) {
    snprintf(line, sizeof(line), "setmap 1 %i", code);
  } else {
    char digits[16];
    // Padding to two digits gives both arguments a character: code 12 becomes "setmap 1 2", code 3
    // "setmap 0 3".
    snprintf(digits, sizeof(digits), "%02i", code);
    snprintf(line, sizeof(line), "setmap %c %c", digits[0], digits[1]);
  }
  Con_ExecuteLine(line, 0);
  mapCycleState.phase = CYCLE_ANNOUNCE;
  mapCycleState.countdown = 105;
}

void MapCycle_RulesText(const CycleRules& rules, char* dest, int size) {
  int n = snprintf(dest, static_cast<size_t>(size), "MAP RULES: ");
  if (n < 0 || n >= size) return;
  if (!rules.useTime && !rules.useFrags) {
    snprintf(dest + n, static_cast<size_t>(size - n), "NONE");
    return;
  }
  if (rules.useTime) n += snprintf(dest + n, static_cast<size_t>(size - n), "%i MINUTES", rules.time);
  // snprintf returns the length the whole text would have had, so n can pass size here; size - n
  // would then turn into a huge size_t.
  if (n < size && rules.useFrags)
    snprintf(dest + n, static_cast<size_t>(size - n), "%s%i FRAGS", rules.useTime ? " OR " : "", rules.frags);
}

void NetSv_CheckCycling() {
  // The value before the decrement is tested, so a countdown of 350 runs out on the 350th call.
  int before = mapCycleState.countdown--;
  bool counting = before >= 2;
  switch (mapCycleState.phase) {
    case CYCLE_PLAYING:
      if (!counting) CheckRules();
      break;
    case CYCLE_ANNOUNCE: {
      if (counting) break;
      CycleRules rules;
      MapCycle_Parse(mapCycleState.index, &rules);
      char text[128];
      MapCycle_RulesText(rules, text, sizeof(text));
      ToAll(text);
      mapCycleState.phase = CYCLE_PLAYING;
      break;
    }
    case CYCLE_WARPING: {
      // One tic above whole seconds: 1051 gives 30, 526 gives 15, 351 gives 10 and 176 gives 5.
      if (before == 1051 || before == 526 || before == 351 || before == 176) {
        char text[64];
        snprintf(text, sizeof(text), "--- WARPING IN %i SECONDS ---", (before - 1) / 35);
        ToAll(text);
        S_PlaySoundShared(SFX_CYCLE, nullptr);
      }
      if (counting) break;
      mapCycleState.index++;
      int code = EntryOrFirst(nullptr);
      if (code >= 0) MapCycle_Warp(code);
      break;
    }
    default: mapCycleState.phase = CYCLE_PLAYING; break;
  }
}

int CCmdMapCycle(int argc, char** argv) {
  if (!BW_GetValue(EV_SERVER)) {
    Con_Print("Only allowed for a server.\n");
    return 0;
  }
  if (!strcasecmp(argv[0], "startcycle")) {
    mapCycleState.index = 0;
    // Parsed before anything is started, so an invalid text leaves cycling and the current map as
    // they were.
    int code = MapCycle_Parse(0, nullptr);
    if (code < 0) {
      Con_Print("MapCycle \"%s\" is invalid.\n", CycleText());
      return 0;
    }
    MapCycle_Warp(code);
    mapCycleState.cycling = 1;
    return 1;
  }
  if (mapCycleState.cycling) {
    mapCycleState.cycling = 0;
    ToAll("MAP ROTATION ENDS");
  }
  return 1;
}

void NetSv_NewPlayerEnters(int player) {
  Con_Log("NetSv_NewPlayerEnters: spawning player %i.\n", player);
  Player& p = players[player];
  p.playerState = PST_REBORN;
  // Without a level the player waits for one; it is spawned with the others.
  if (gameState != GS_LEVEL || numPlayerStarts <= 0) return;
  P_AssignPlayerStarts();
  // The check above made sure there is at least one start, so spot 0 exists as the fallback.
  int spot = p.startSpot >= 0 && p.startSpot < numPlayerStarts ? p.startSpot : 0;
  P_SpawnPlayerMobj(&playerStarts[spot], player);
  if (Mobj* mo = P_PlayerMobj(&p)) P_StompMove(mo, mo->x, mo->y, 1);
}
