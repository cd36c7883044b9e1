// The intermission: the finished level's statistics counted up with
// ticking sounds, then the episode map with splats on the finished levels,
// a blinking marker on the next one and its animations, then the next level.
#include <cstdio>
#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/net/d_net.h"
#include "game/mapfix/mapfix.h"
#include "game/ui/menus/m_local.h"
#include "game/ui/intermission/wi_local.h"
#include "kv/imports.h"
#include "kv/values.h"

int wiState = WI_STATS;
int wiSubState = 0;
int wiAccelerate = 0;
int wiCount = 0;
int wiBackgroundTic = 0;
int wiPointerOn = 0;
int wiKills[4], wiItems[4], wiSecret[4], wiFrags[4];
int wiTime = -1, wiPar = -1;
int wiDmFrags[4][4], wiDmTotals[4];
IntermissionTeam wiTeams[4];

namespace {
enum { ANIM_ALWAYS = 0, ANIM_RANDOM = 1, ANIM_LEVEL = 2 };
enum { SFX_PISTOL = 1, SFX_BAREXP = 82, SFX_SGCOCK = 3, SFX_SLOP = 31, SFX_PLDETH = 57 };
constexpr int kPause = 35;

struct Anim {
  int type, period, frames, x, y, data1, data2;
  PatchInfo patch[3];
  int nextTic, frame;
};

Anim anims0[10] = {
    {0, 11, 3, 224, 104}, {0, 11, 3, 184, 160}, {0, 11, 3, 112, 136}, {0, 11, 3, 72, 112}, {0, 11, 3, 88, 96},
    {0, 11, 3, 64, 48},   {0, 11, 3, 192, 40},  {0, 11, 3, 136, 16},  {0, 11, 3, 80, 16},  {0, 11, 3, 64, 24},
};
Anim anims1[9] = {
    {2, 11, 1, 128, 136, 1}, {2, 11, 1, 128, 136, 2}, {2, 11, 1, 128, 136, 3}, {2, 11, 1, 128, 136, 4},
    {2, 11, 1, 128, 136, 5}, {2, 11, 1, 128, 136, 6}, {2, 11, 1, 128, 136, 7}, {2, 11, 3, 192, 144, 8},
    {2, 11, 1, 128, 136, 8},
};
Anim anims2[6] = {
    {0, 11, 3, 104, 168}, {0, 11, 3, 40, 136}, {0, 11, 3, 160, 96},
    {0, 11, 3, 104, 80},  {0, 11, 3, 120, 32}, {0, 8, 3, 40, 0},
};
Anim* const animTables[3] = {anims0, anims1, anims2};
const int animCounts[3] = {10, 9, 6};

const int nodes[3][9][2] = {
    {{185, 164}, {148, 143}, {69, 122}, {209, 102}, {116, 89}, {166, 55}, {71, 56}, {135, 29}, {71, 24}},
    {{254, 25}, {97, 50}, {188, 64}, {128, 78}, {214, 92}, {133, 130}, {208, 136}, {148, 140}, {235, 158}},
    {{156, 168}, {48, 154}, {174, 95}, {265, 75}, {130, 48}, {279, 23}, {198, 48}, {140, 25}, {281, 136}},
};

IntermissionInfo* info = nullptr;
int consolePlayer = 0, consoleTeam = 0;
int pause = kPause;
int fragsShown = 0;
PatchInfo background, splat, pointer[2], minus, numbers[10], percent, finished, entering, kills, secret, sp_secret,
    items, frags, colon, timePatch, sucks, par, killers, victims, total, face, deadFace;
PatchInfo teamPatches[16], greyTeamPatches[16];
PatchInfo levelNameRecords[32];
PatchInfo* levelNames = nullptr;
int numLevelNames = 0;
bool backgroundShown = false;

bool Brevane() { return gameMode == GM_BREVANE; }
bool NetGame() { return BW_GetValue(EV_NETGAME) != 0; }

void Load(PatchInfo* p, const char* format, int a = 0, int b = 0, int c = 0) {
  char name[16];
  snprintf(name, sizeof(name), format, a, b, c);
  p->width = p->height = p->leftOffset = p->topOffset = 0;
  HU_LoadPatchInfo(p, name);
}

void Draw(int x, int y, const PatchInfo& p) {
  if (p.lump >= 0) GL_DrawPatchPlain(x, y, p.lump);
}

int Episode() { return info ? info->epsd : 0; }
bool EpisodeMap() { return !Brevane() && Episode() >= 0 && Episode() < 3; }

void LoadData() {
  if (Brevane() || (gameMode == GM_ALTIVOR && Episode() == 3)) Load(&background, "INTERPIC");
  else Load(&background, "WIMAP%d", Episode());
  backgroundShown = !BW_GetValue(EV_NOVIDEO);

  numLevelNames = Brevane() ? 32 : 9;
  levelNames = levelNameRecords;
  for (int i = 0; i < numLevelNames; i++) {
    if (Brevane()) Load(&levelNames[i], "CWILV%2.2d", i);
    else Load(&levelNames[i], "WILV%d%d", Episode(), i);
  }
  if (!Brevane()) {
    Load(&pointer[0], "WIURH0");
    Load(&pointer[1], "WIURH1");
    Load(&splat, "WISPLAT");
    if (Episode() >= 0 && Episode() < 3)
      for (int j = 0; j < animCounts[Episode()]; j++) {
        Anim& a = animTables[Episode()][j];
        for (int f = 0; f < a.frames; f++) {
          if (Episode() == 1 && j == 8) a.patch[f] = anims1[4].patch[f];
          else Load(&a.patch[f], "WIA%d%.2d%.2d", Episode(), j, f);
        }
      }
  }
  Load(&minus, "WIMINUS");
  for (int i = 0; i < 10; i++) Load(&numbers[i], "WINUM%d", i);
  Load(&percent, "WIPCNT");
  Load(&finished, "WIF");
  Load(&entering, "WIENTER");
  Load(&kills, "WIOSTK");
  Load(&secret, "WIOSTS");
  Load(&sp_secret, "WISCRT2");
  Load(&items, "WIOSTI");
  Load(&frags, "WIFRGS");
  Load(&colon, "WICOLON");
  Load(&timePatch, "WITIME");
  Load(&sucks, "WISUCKS");
  Load(&par, "WIPAR");
  Load(&killers, "WIKILRS");
  Load(&victims, "WIVCTMS");
  Load(&total, "WIMSTT");
  Load(&face, "STFST01");
  Load(&deadFace, "STFDEAD0");
  for (int i = 0; i < 16; i++) {
    Load(&teamPatches[i], "STPB%d", i);
    Load(&greyTeamPatches[i], "WIBP%d", i + 1);
  }
}

void BuildTeams() {
  memset(wiTeams, 0, sizeof(wiTeams));
  for (int i = 0; i < GAME_MAXPLAYERS; i++) {
    if (!players[i].plr || !players[i].plr->inGame) continue;
    int t = cfg.playerColor[i] & 3;
    IntermissionTeam& team = wiTeams[t];
    team.members++;
    for (int k = 0; k < GAME_MAXPLAYERS; k++) team.frags[cfg.playerColor[k] & 3] += info->plyr[i].frags[k];
    if (info->plyr[i].items > team.items) team.items = info->plyr[i].items;
    if (info->plyr[i].kills > team.kills) team.kills = info->plyr[i].kills;
    if (info->plyr[i].secret > team.secret) team.secret = info->plyr[i].secret;
  }
  for (int t = 0; t < 4; t++) {
    wiTeams[t].totalFrags = 0;
    for (int k = 0; k < 4; k++) wiTeams[t].totalFrags += k == t ? -wiTeams[t].frags[k] : wiTeams[t].frags[k];
  }
}

// ---- Animations

void InitAnimations() {
  if (!EpisodeMap()) return;
  for (int i = 0; i < animCounts[Episode()]; i++) {
    Anim& a = animTables[Episode()][i];
    a.frame = -1;
    if (a.type == ANIM_ALWAYS) a.nextTic = wiBackgroundTic + 1 + M_Random() % a.period;
    else if (a.type == ANIM_RANDOM) a.nextTic = wiBackgroundTic + 1 + a.data2 + M_Random() % (a.data1 ? a.data1 : 1);
    else a.nextTic = wiBackgroundTic + 1;
  }
}

void UpdateAnimations() {
  if (!EpisodeMap()) return;
  for (int i = 0; i < animCounts[Episode()]; i++) {
    Anim& a = animTables[Episode()][i];
    if (wiBackgroundTic != a.nextTic) continue;
    switch (a.type) {
      case ANIM_ALWAYS:
        if (++a.frame >= a.frames) a.frame = 0;
        a.nextTic = wiBackgroundTic + a.period;
        break;
      case ANIM_RANDOM:
        if (++a.frame == a.frames) {
          a.frame = -1;
          a.nextTic = wiBackgroundTic + a.data2 + M_Random() % (a.data1 ? a.data1 : 1);
        } else {
          a.nextTic = wiBackgroundTic + a.period;
        }
        break;
      case ANIM_LEVEL:
        if (!(wiState == WI_STATS && i == 7) && info->next == a.data1) {
          if (++a.frame == a.frames) a.frame--;
          a.nextTic = wiBackgroundTic + a.period;
        }
        break;
    }
  }
}

void DrawAnimations() {
  if (!EpisodeMap()) return;
  for (int i = 0; i < animCounts[Episode()]; i++) {
    const Anim& a = animTables[Episode()][i];
    if (a.frame >= 0) Draw(a.x, a.y, a.patch[a.frame]);
  }
}

void DrawBackground() {
  if (backgroundShown) Draw(0, 0, background);
  DrawAnimations();
}

// ---- Parts of the screens

const PatchInfo* LevelName(int map) {
  return levelNames && map >= 0 && map < numLevelNames ? &levelNames[map] : nullptr;
}

void DrawFinished() {
  int y = 2;
  if (const PatchInfo* name = LevelName(info->last)) {
    Draw((320 - name->width) / 2, y, *name);
    y = name->height * 5 / 4 + 2;
  }
  Draw((320 - finished.width) / 2, y, finished);
}

void DrawEntering() {
  Draw((320 - entering.width) / 2, 2, entering);
  if (const PatchInfo* name = LevelName(info->next)) Draw((320 - name->width) / 2, name->height * 5 / 4 + 2, *name);
}

void DrawOnNode(int node, const PatchInfo* patches, int count) {
  if (Episode() < 0 || Episode() > 2 || node < 0 || node > 8) return;
  int nx = nodes[Episode()][node][0], ny = nodes[Episode()][node][1];
  for (int i = 0; i < count; i++) {
    const PatchInfo& p = patches[i];
    if (p.lump < 0) continue;
    int left = nx - p.leftOffset, top = ny - p.topOffset;
    int right = left + p.width, bottom = top + p.height;
    if (left >= 0 && right < 320 && top >= 0 && bottom < 200) {
      Draw(nx, ny, p);
      return;
    }
  }
  Con_Log("Could not place patch on level %d", node + 1);
}

void DrawNextLoc() {
  DrawBackground();
  if (!Brevane()) {
    if (Episode() > 2) {
      DrawEntering();
      return;
    }
    int last = info->last == 8 ? info->next - 1 : info->last;
    for (int i = 0; i <= last; i++) DrawOnNode(i, &splat, 1);
    if (info->didSecret) DrawOnNode(8, &splat, 1);
    if (wiPointerOn) DrawOnNode(info->next, pointer, 2);
    DrawEntering();
  } else if (info->next != 30) {
    DrawEntering();
  }
}

void DrawPercent(int x, int y, int p) {
  if (p < 0) return;
  Draw(x, y, percent);
  WI_DrawNumber(x, y, p, -1);
}

int Percent(int value, int maximum) { return value * 100 / maximum; }

// ---- State changes

void InitEndCountdown() {
  wiState = WI_ENDCOUNT;
  wiAccelerate = 0;
  wiCount = 10;
  NetSv_Intermission(4, 255, 0);
}

void InitNextLoc() {
  wiState = WI_NEXTLOC;
  wiAccelerate = 0;
  wiCount = 140;
  InitAnimations();
  NetSv_Intermission(4, 1, 0);
}

void LeaveStats() {
  if (Brevane()) InitEndCountdown();
  else InitNextLoc();
}

void InitSoloStats() {
  wiState = WI_STATS;
  wiAccelerate = 0;
  wiSubState = 1;
  pause = kPause;
  wiKills[0] = wiItems[0] = wiSecret[0] = -1;
  wiTime = wiPar = -1;
  InitAnimations();
}

void InitTeamStats() {
  wiState = WI_STATS;
  wiAccelerate = 0;
  wiSubState = 1;
  pause = kPause;
  for (int t = 0; t < 4; t++) wiKills[t] = wiItems[t] = wiSecret[t] = wiFrags[t] = 0;
  int sum = 0;
  for (const IntermissionTeam& t : wiTeams) sum += t.totalFrags;
  fragsShown = sum != 0;
  InitAnimations();
}

void InitDmStats() {
  wiState = WI_STATS;
  wiAccelerate = 0;
  wiSubState = 1;
  pause = kPause;
  memset(wiDmFrags, 0, sizeof(wiDmFrags));
  memset(wiDmTotals, 0, sizeof(wiDmTotals));
  InitAnimations();
}

void Sound(int id) { S_LocalSound(id, nullptr, nullptr, 1.0f); }
void Tick() {
  if (!(wiBackgroundTic & 3)) Sound(SFX_PISTOL);
}

// Counts a value up by a step; true when it reached the target.
bool CountUp(int* value, int target, int step) {
  *value += step;
  if (*value >= target) {
    *value = target;
    return true;
  }
  return false;
}

// The sub-states between the counts: an odd one pauses, the last one
// leaves the statistics at a press.
void PauseOrLeave(int last, int sound) {
  if (wiSubState == last) {
    if (wiAccelerate) {
      Sound(sound);
      LeaveStats();
    }
  } else if ((wiSubState & 1) && !--pause) {
    wiSubState++;
    pause = kPause;
  }
}

void UpdateSoloStats() {
  UpdateAnimations();
  const auto& me = info->plyr[consolePlayer];
  int finalKills = Percent(me.kills, info->maxKills), finalItems = Percent(me.items, info->maxItems),
      finalSecret = Percent(me.secret, info->maxSecret);
  if (wiAccelerate && wiSubState != 10) {
    wiAccelerate = 0;
    wiKills[0] = finalKills;
    wiItems[0] = finalItems;
    wiSecret[0] = finalSecret;
    wiTime = me.time / 35;
    wiPar = info->parTime / 35;
    Sound(SFX_BAREXP);
    wiSubState = 10;
    return;
  }
  switch (wiSubState) {
    case 2:
      Tick();
      if (CountUp(&wiKills[0], finalKills, 2)) Sound(SFX_BAREXP), wiSubState++;
      break;
    case 4:
      Tick();
      if (CountUp(&wiItems[0], finalItems, 2)) Sound(SFX_BAREXP), wiSubState++;
      break;
    case 6:
      Tick();
      if (CountUp(&wiSecret[0], finalSecret, 2)) Sound(SFX_BAREXP), wiSubState++;
      break;
    case 8: {
      Tick();
      bool timeDone = CountUp(&wiTime, me.time / 35, 3);
      bool parDone = CountUp(&wiPar, info->parTime / 35, 3);
      if (timeDone && parDone) Sound(SFX_BAREXP), wiSubState++;
      break;
    }
    default: PauseOrLeave(10, SFX_SGCOCK); break;
  }
}

void UpdateTeamStats() {
  UpdateAnimations();
  auto finalOf = [](int t, int which) {
    const IntermissionTeam& team = wiTeams[t];
    return which == 0 ? Percent(team.kills, info->maxKills)
           : which == 1 ? Percent(team.items, info->maxItems)
                        : Percent(team.secret, info->maxSecret);
  };
  if (wiAccelerate && wiSubState != 10) {
    wiAccelerate = 0;
    for (int t = 0; t < 4; t++) {
      wiKills[t] = finalOf(t, 0);
      wiItems[t] = finalOf(t, 1);
      wiSecret[t] = finalOf(t, 2);
      if (fragsShown) wiFrags[t] = wiTeams[t].totalFrags;
    }
    Sound(SFX_BAREXP);
    wiSubState = 10;
    return;
  }
  int* counters[3] = {wiKills, wiItems, wiSecret};
  switch (wiSubState) {
    case 2:
    case 4:
    case 6: {
      int which = (wiSubState - 2) / 2;
      Tick();
      bool done = true;
      for (int t = 0; t < 4; t++)
        if (!CountUp(&counters[which][t], finalOf(t, which), 2)) done = false;
      if (done) {
        Sound(SFX_BAREXP);
        wiSubState += which == 2 && !fragsShown ? 3 : 1;
      }
      break;
    }
    case 8: {
      Tick();
      bool done = true;
      for (int t = 0; t < 4; t++) {
        if (wiFrags[t] < wiTeams[t].totalFrags) wiFrags[t]++;
        if (wiFrags[t] < wiTeams[t].totalFrags) done = false;
      }
      if (done) {
        Sound(SFX_PLDETH);
        wiSubState++;
      }
      break;
    }
    default: PauseOrLeave(10, SFX_SGCOCK); break;
  }
}

int Clamp99(int v) { return v < -99 ? -99 : v > 99 ? 99 : v; }

void UpdateDmStats() {
  UpdateAnimations();
  if (wiAccelerate && wiSubState != 4) {
    wiAccelerate = 0;
    for (int i = 0; i < 4; i++) {
      for (int k = 0; k < 4; k++) wiDmFrags[i][k] = wiTeams[i].frags[k];
      wiDmTotals[i] = wiTeams[i].totalFrags;
    }
    Sound(SFX_BAREXP);
    wiSubState = 4;
    return;
  }
  if (wiSubState == 2) {
    Tick();
    bool moved = false;
    for (int i = 0; i < 4; i++) {
      for (int k = 0; k < 4; k++) {
        int target = Clamp99(wiTeams[i].frags[k]);
        if (wiDmFrags[i][k] != target) {
          wiDmFrags[i][k] += target < 0 ? -1 : 1;
          moved = true;
        }
      }
      wiDmTotals[i] = Clamp99(wiTeams[i].totalFrags);
    }
    if (!moved) {
      Sound(SFX_BAREXP);
      wiSubState++;
    }
  } else {
    PauseOrLeave(4, SFX_SLOP);
  }
}

void UpdateNextLoc() {
  UpdateAnimations();
  if (!--wiCount || wiAccelerate) InitEndCountdown();
  else wiPointerOn = (wiCount & 31) < 20;
}

void UpdateEndCountdown() {
  UpdateAnimations();
  if (!--wiCount && !BW_GetValue(EV_CLIENT)) {
    WI_End();
    gameAction = GAV_WORLDDONE;
    if (secretExit) players[consolePlayer].didSecret = 1;
  }
}

void CheckButtons() {
  for (int i = 0; i < GAME_MAXPLAYERS; i++) {
    Player& p = players[i];
    if (!p.plr || !p.plr->inGame) continue;
    if (p.cmd.buttons & BT_ATTACK) {
      if (!p.attackDown) wiAccelerate = 1;
      p.attackDown = 1;
    } else {
      p.attackDown = 0;
    }
    if (p.cmd.buttons & BT_USE) {
      if (!p.useDown) wiAccelerate = 1;
      p.useDown = 1;
    } else {
      p.useDown = 0;
    }
  }
}

// ---- Screens

void DrawSoloStats() {
  DrawBackground();
  DrawFinished();
  int h = numbers[0].height * 3 / 2;
  Draw(50, 50, kills);
  DrawPercent(270, 50, wiKills[0]);
  Draw(50, 50 + h, items);
  DrawPercent(270, 50 + h, wiItems[0]);
  Draw(50, 50 + 2 * h, sp_secret);
  DrawPercent(270, 50 + 2 * h, wiSecret[0]);
  Draw(16, 168, timePatch);
  WI_DrawTime(144, 168, wiTime);
  if (Episode() < 3) {
    Draw(176, 168, par);
    WI_DrawTime(304, 168, wiPar);
  }
}

void DrawTeamStats() {
  DrawBackground();
  DrawFinished();
  int s = face.width / 2, f = fragsShown ? 0 : 32;
  Draw(s + f + 96 - kills.width, 50, kills);
  Draw(s + f + 160 - items.width, 50, items);
  Draw(s + f + 224 - secret.width, 50, secret);
  if (fragsShown) Draw(s + 288 - frags.width, 50, frags);
  int y = 50 + kills.height;
  int w = percent.width;
  for (int t = 0; t < 4; t++) {
    if (!wiTeams[t].members) continue;
    int x = s + f + 32;
    const PatchInfo& patch = teamPatches[t];
    Draw(x - patch.width, y, patch);
    if (wiTeams[t].members > 1) {
      char text[8];
      snprintf(text, sizeof(text), "%i", wiTeams[t].members);
      M_DrawText(x - patch.width + 1, y + patch.height - 8, text, hu_font_a, 1, 1, 1);
    }
    if (t == consoleTeam) Draw(x - patch.width, y, face);
    int x2 = x + 64;
    DrawPercent(x2 - w, y + 10, wiKills[t]);
    DrawPercent(x2 + 64 - w, y + 10, wiItems[t]);
    DrawPercent(x2 + 128 - w, y + 10, wiSecret[t]);
    if (fragsShown) WI_DrawNumber(x2 + 192, y + 10, wiFrags[t], -1);
    y += 33;
  }
}

void DrawDmStats() {
  DrawBackground();
  DrawFinished();
  Draw(269 - total.width / 2, 45, total);
  Draw(10, 100, killers);
  Draw(5, 50, victims);
  for (int i = 0; i < 4; i++) {
    int column = 82 + 40 * i, row = 68 + 33 * i;
    if (wiTeams[i].members) {
      const PatchInfo& patch = teamPatches[i];
      Draw(column - patch.width / 2, 35, patch);
      Draw(42 - patch.width / 2, row, patch);
      if (i == consoleTeam) {
        Draw(column - patch.width / 2, 35, deadFace);
        Draw(42 - patch.width / 2, row, face);
      }
      if (wiTeams[i].members > 1) {
        char text[8];
        snprintf(text, sizeof(text), "%i", wiTeams[i].members);
        M_DrawText(column - patch.width / 2 + 1, patch.height + 27, text, hu_font_a, 1, 1, 1);
        M_DrawText(43 - patch.width / 2, row + patch.height - 8, text, hu_font_a, 1, 1, 1);
      }
    } else {
      Draw(column - greyTeamPatches[i].width / 2, 35, greyTeamPatches[i]);
      Draw(42 - greyTeamPatches[i].width / 2, row, greyTeamPatches[i]);
    }
  }
  int w = numbers[0].width;
  for (int j = 0; j < 4; j++) {
    if (!wiTeams[j].members) continue;
    int y = 78 + 33 * j;
    for (int i = 0; i < 4; i++)
      if (wiTeams[i].members) WI_DrawNumber(82 + 40 * i + w, y, wiDmFrags[j][i], 2);
    WI_DrawNumber(269 + w, y, wiDmTotals[j], 2);
  }
}
}  // namespace

int WI_DrawNumber(int x, int y, int n, int digits) {
  int w = numbers[0].width;
  bool negative = n < 0;
  int v = negative ? -n : n;
  if (v == 1994) return 0;
  if (digits < 0) {
    digits = 0;
    for (int t = v; t; t /= 10) digits++;
    if (!digits) digits = 1;
  }
  while (digits--) {
    x -= w;
    Draw(x, y, numbers[v % 10]);
    v /= 10;
  }
  if (negative) Draw(x -= 8, y, minus);
  return x;
}

void WI_DrawTime(int x, int y, int seconds) {
  if (seconds < 0) return;
  if (seconds > 3599) {
    Draw(x - sucks.width, y, sucks);
    return;
  }
  int div = 1;
  do {
    int n = (seconds / div) % 60;
    x = WI_DrawNumber(x, y, n, 2) - colon.width;
    div *= 60;
    if (div == 60 || seconds / div) Draw(x, y, colon);
  } while (seconds / div);
}

void WI_Start(IntermissionInfo* stats) {
  GL_SetScreenFilter(0);
  info = stats;
  wiAccelerate = 0;
  wiBackgroundTic = 0;
  wiCount = 0;
  consolePlayer = stats->pnum >= 0 && stats->pnum < GAME_MAXPLAYERS ? stats->pnum : 0;
  consoleTeam = cfg.playerColor[consolePlayer] & 3;
  if (!info->maxKills) info->maxKills = 1;
  if (!info->maxItems) info->maxItems = 1;
  if (!info->maxSecret) info->maxSecret = 1;
  // The mend: an episode or map outside the edition's tables is held to them.
  if (gameMode != GM_ALTIVOR && info->epsd > 2) info->epsd -= 3;
  int maxEpisode = gameMode == GM_ALTIVOR ? 3 : Brevane() ? 0 : 2;
  if (info->epsd < 0 || info->epsd > maxEpisode) info->epsd = 0;
  int maxMap = Brevane() ? 31 : 8;
  if (info->last < 0 || info->last > maxMap) info->last = -1;
  if (info->next < 0 || info->next > maxMap) info->next = -1;
  if (verbose) {
    const auto& me = info->plyr[consolePlayer];
    Con_Log("WI_Start: kills %d/%d, items %d/%d, secrets %d/%d, time %d, par %d tics\n", me.kills, info->maxKills,
            me.items, info->maxItems, me.secret, info->maxSecret, me.time, info->parTime);
  }
  LoadData();
  BuildTeams();
  if (deathmatch) InitDmStats();
  else if (NetGame()) InitTeamStats();
  else InitSoloStats();
}

void WI_SetState(int state) {
  if (state == 0) InitSoloStats();
  else if (state == 1) InitNextLoc();
  else if (state == -1) InitEndCountdown();
}

void WI_End() {
  NetSv_Intermission(2, 0, 0);
  levelNames = nullptr;
}

void WI_ReloadData() {
  if (!info) return;
  LoadData();
  if (wiBackgroundTic >= 1) S_StartMusicByIndex(Brevane() ? 67 : 28, 1);
}

void WI_Ticker() {
  if (!info) return;
  if (++wiBackgroundTic == 1) S_StartMusicByIndex(Brevane() ? 67 : 28, 1);
  CheckButtons();
  switch (wiState) {
    case WI_ENDCOUNT: UpdateEndCountdown(); break;
    case WI_STATS:
      if (deathmatch) UpdateDmStats();
      else if (NetGame()) UpdateTeamStats();
      else UpdateSoloStats();
      break;
    case WI_NEXTLOC: UpdateNextLoc(); break;
    default: break;
  }
}

void WI_Drawer() {
  if (!info) return;
  switch (wiState) {
    case WI_ENDCOUNT:
      wiPointerOn = 1;
      DrawNextLoc();
      break;
    case WI_STATS:
      if (deathmatch) DrawDmStats();
      else if (NetGame()) DrawTeamStats();
      else DrawSoloStats();
      break;
    case WI_NEXTLOC: DrawNextLoc(); break;
    default: break;
  }
}
