// The finale interpreter: script state, the reader, ticker, drawer and
// responder of the scripted interludes.
#include "game/ui/finale/f_local.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/game/g_qgl.h"
#include "game/rules/net/d_net.h"
#include "game/mapfix/mapfix.h"
#include "game/rules/level/p_setup.h"
#include "game/ui/hud/hu_local.h"
#include "kv/defs.h"
#include "kv/event.h"
#include "kv/imports.h"
#include "kv/qgl.h"
#include "kv/values.h"

// Runs a scripted interlude tic by tic: commands are read from a private copy of the script and
// act on fixed tables of pictures and texts. FI_Start resets the shared state in fi and sets its
// cursor on the copy. FI_Ticker moves the interpolated values, checks the waits and feeds tokens
// to FI_Execute until a handler sets a wait or the script runs out. FI_Responder and
// FI_SkipRequest release waits or set the skipping flag, which FI_Execute obeys from the next tic
// on. FI_Drawer only reads this state, and FI_End hands the game back to the level or to its
// completion.
FiState fi;
FiPic fiPics[FI_MAX_PICS];
FiText fiTexts[FI_MAX_TEXTS];
FiPic fiDummyPic;
FiText fiDummyText;

namespace {
// fi.script, fi.cursor and fi.scriptEnd point into this string, so it must not change while a
// script runs; FI_Start assigns it and then sets all three again.
std::string scriptCopy;
constexpr int kCommandsPerTic = 4096;
bool loopReported = false;  // once a script

void CopyName(char* dest, const char* name) {
  strncpy(dest, name, FI_NAME_LEN - 1);
  dest[FI_NAME_LEN - 1] = 0;
}

void ClearPic(FiPic* pic) {
  *pic = FiPic{};
  for (FiValue& c : pic->color) FI_ValueReset(&c, 1);
  for (FiValue& s : pic->scale) FI_ValueReset(&s, 1);
  FI_ClearAnimation(pic);
}

void ClearText(FiText* text) {
  *text = FiText{};
  // Only red and alpha are raised from 0, so a new text is opaque red until the script colours it.
  FI_ValueReset(&text->color[0], 1);
  FI_ValueReset(&text->color[3], 1);
  for (FiValue& s : text->scale) FI_ValueReset(&s, 1);
  text->rate = 3;
  text->lineHeight = 11;
}
}  // namespace

// ---- Interpolated values

void FI_ValueReset(FiValue* v, float value) {
  v->value = v->target = value;
  v->steps = 0;
}

void FI_ValueTarget(FiValue* v, float value) {
  v->target = value;
  v->steps = fi.inTime;
  if (!fi.inTime) v->value = value;
}

void FI_ValueStep(FiValue* v) {
  if (v->steps > 0) {
    // Dividing the way left by the steps left gives even steps and makes the last one, divided by
    // 1, land on the target: 0 to 40 in 4 steps goes 10, 20, 30, 40.
    v->value += (v->target - v->value) / v->steps;
    v->steps--;
  } else {
    v->value = v->target;
    v->steps = 0;
  }
}

// ---- The reader

int FI_ReadToken() {
  const char* p = fi.cursor;
  const char* end = fi.scriptEnd;
  if (!p) return 0;
  while (p < end && strchr(" \t\n\v\f\r", *p)) p++;
  if (p >= end) {
    fi.cursor = p;
    fi.token[0] = 0;
    return 0;
  }
  size_t n = 0;
  if (*p == '"') {
    p++;
    while (p < end) {
      if (*p == '"') {
        // The pair is taken whole, so its second half is not mistaken for the closing quote:
        // "a""b" reads as a"b.
        if (p + 1 < end && p[1] == '"') {
          if (n < FI_TOKEN_LEN - 1) fi.token[n++] = '"';
          p += 2;
          continue;
        }
        p++;
        break;
      }
      if (n < FI_TOKEN_LEN - 1) fi.token[n++] = *p;
      p++;
    }
  } else {
    while (p < end && !strchr(" \t\n\v\f\r", *p)) {
      if (n < FI_TOKEN_LEN - 1) fi.token[n++] = *p;
      p++;
    }
  }
  fi.token[n] = 0;
  fi.cursor = p;
  return 1;
}

const char* FI_GetToken() {
  FI_ReadToken();
  return fi.token;
}

int FI_GetInteger() { return static_cast<int>(strtol(FI_GetToken(), nullptr, 0)); }

float FI_GetFloat() { return strtof(FI_GetToken(), nullptr); }

// Seconds as tics; a time beyond the counter's range is held at its limits.
int FI_GetTics() {
  // Adding 0.5 before the truncation rounds positive times to the nearest tic: 2 seconds give 70.5
  // and so 70, 0.01 gives 0.85 and so 0.
  float tics = FI_GetFloat() * 35 + 0.5f;
  if (tics != tics) return 0;
  if (tics >= 2147483647.0f) return INT_MAX;
  if (tics <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(tics);
}

// Goes over the operands twice. The first pass checks that enough tokens follow and leaves the
// cursor behind them, where a passed-over command has to leave it; for a command that runs, the
// cursor goes back so that its handler can read them itself.
void FI_Execute(const char* name) {
  if (!strcmp(name, ";")) return;
  const FiCommand* cmd = nullptr;
  for (int i = 0; i < fiNumCommands; i++)
    if (!strcasecmp(fiCommands[i].name, name)) {
      cmd = &fiCommands[i];
      break;
    }
  if (!cmd) {
    Con_Log("FI_Execute: unknown cmd \"%s\".\n", name);
    return;
  }
  const char* operands = fi.cursor;
  for (int i = 0; i < cmd->operands; i++)
    if (!FI_ReadToken()) {
      fi.cursor = operands;
      Con_Log("FI_Execute: cmd \"%s\" has too few operands.\n", cmd->name);
      return;
    }
  // A false condition passes over one known command with its operands; a semicolon or an unknown
  // name returns earlier and leaves the flag set for the next command.
  if (fi.skipNext) {
    fi.skipNext = 0;
    return;
  }
  // Commands marked whileSkipping still run here, as one of them has to end the skipping or the
  // search for a marker.
  if ((fi.skipping || fi.gotoSkip) && !cmd->whileSkipping) return;
  fi.cursor = operands;
  cmd->handler();
}

// ---- Objects

FiPic* FI_GetPic(const char* name) {
  for (FiPic& pic : fiPics)
    if (pic.used && !strncasecmp(pic.name, name, FI_NAME_LEN - 1)) return &pic;
  for (FiPic& pic : fiPics)
    if (!pic.used) {
      ClearPic(&pic);
      CopyName(pic.name, name);
      pic.used = 1;
      return &pic;
    }
  Con_Log("FI_GetPic: No room for \"%s\".", name);
  // The spare lies outside fiPics, so it is neither ticked nor drawn. Handlers can write to it
  // like to any other picture and need no null check.
  ClearPic(&fiDummyPic);
  return &fiDummyPic;
}

FiText* FI_GetText(const char* name) {
  for (FiText& text : fiTexts)
    if (text.used && !strncasecmp(text.name, name, FI_NAME_LEN - 1)) return &text;
  for (FiText& text : fiTexts)
    if (!text.used) {
      ClearText(&text);
      CopyName(text.name, name);
      text.used = 1;
      return &text;
    }
  Con_Log("FI_GetText: No room for \"%s\".", name);
  ClearText(&fiDummyText);
  fiDummyText.flags |= FITF_ALL;  // never ticked: waiting on it must not hold the script
  return &fiDummyText;
}

void FI_ClearAnimation(FiPic* pic) {
  for (int i = 0; i < FI_MAX_FRAMES; i++) {
    pic->lump[i] = FI_LUMP_NONE;
    pic->sound[i] = -1;
    pic->flip[i] = 0;
    pic->tics[i] = 0;
  }
  pic->frame = 0;
  // A picture without frames counts as done, so a wait on it does not hold the script.
  pic->flags |= FIPF_DONE;
}

void FI_SetText(FiText* text, const char* value) {
  text->text = value ? value : "";
  text->hasText = value != nullptr;
}

// The counts the type-in gives the characters and escapes, as the drawer
// walks them.
static int EscapeCount(char c, int rate) {
  if (!rate) return 0;
  switch (c) {
    // A count lasts rate tics, so 35 / rate counts make about a second: at rate 5, w takes 3
    // counts, W 7, p 35 and P 70.
    case 'w': return static_cast<int>(35.0 / rate / 2);
    case 'W': return static_cast<int>(35.0 / rate);
    case 'p': return static_cast<int>(35.0 / rate * 5);
    case 'P': return static_cast<int>(35.0 / rate * 10);
    default: return 0;
  }
}

// Has to count just as DrawText does, or StepText would set FITF_ALL before the last character
// shows or well after it. At rate 5, A\wB is 1 + 3 + 1 = 5 counts; colour escapes take none.
int FI_TextLength(const char* text, int rate) {
  int count = 0;
  for (const char* p = text; *p; p++) {
    if (*p != '\\') {
      count++;
      continue;
    }
    if (!*++p) break;
    if (*p >= '0' && *p <= '9') continue;
    if (*p == 'n' || *p == 'N') count++;
    else if (strchr("wWpP", *p)) count += EscapeCount(*p, rate);
    else count++;
  }
  return count;
}

// ---- Start and end

void FI_Start(const char* script, int after) {
  NetSv_Finale(1 | (after ? 8 : 0), script);
  fi.after = after;
  gameAction = GAV_NOTHING;
  int console = static_cast<int>(BW_GetValue(EV_CONSOLEPLAYER));
  if (console >= 0 && console < GAME_MAXPLAYERS) players[console].message = nullptr;
  fi.gotoTarget[0] = 0;
  gameState = GS_INFINE;
  automapActive = 0;

  loopReported = false;
  scriptCopy = script ? script : "";
  fi.script = scriptCopy.c_str();
  fi.cursor = fi.script;
  fi.scriptEnd = fi.script + scriptCopy.size();
  fi.active = 1;
  fi.timer = 0;
  fi.canSkip = 1;
  fi.skipping = fi.wait = fi.inTime = fi.paused = fi.gotoSkip = fi.skipNext = 0;
  fi.waitText = nullptr;
  fi.waitPic = nullptr;
  fi.bgFlat = -1;
  GL_SetScreenFilter(0);

  for (FiValue& c : fi.bgColor) FI_ValueReset(&c, 1);
  // Clearing the used mark is enough here: FI_GetPic and FI_GetText give a slot its defaults when
  // they take it.
  for (FiPic& pic : fiPics) pic = FiPic{};
  for (FiText& text : fiTexts) text = FiText{};
  for (FiValue& o : fi.imgOffset) FI_ValueReset(&o, 0);
  for (FiValue& f : fi.filter) FI_ValueReset(&f, 0);
  for (auto& color : fi.textColor)
    for (FiValue& c : color) FI_ValueReset(&c, 1);
}

void FI_End() {
  if (!fi.active || gameState != GS_INFINE) return;
  fi.active = 0;
  NetSv_Finale(2, nullptr);
  if (fi.after) {
    // The level is completed again, this time without the debriefing that
    // has just ended: it would start once more and never let the game go on.
    if (!BW_GetValue(EV_CLIENT)) {
      skipBriefing = 1;
      gameAction = GAV_COMPLETED;
    }
  } else {
    gameState = GS_LEVEL;
    // The level's clock starts from this tic, so the time spent in the interlude does not count as
    // level time.
    levelStartTic = static_cast<int>(BW_GetValue(EV_GAMETIC));
    leveltime = mapTime = 0;
    P_StartLevelMusic();
  }
}

static int StartFromDefinition(int kind, int episode, int map, int after) {
  // Refuses while a finale runs, for a network client, during playback, and when FI_End has set
  // skipBriefing for the completion it repeats.
  if (skipBriefing || (fi.active && gameState == GS_INFINE) || BW_GetValue(EV_CLIENT) ||
      BW_GetValue(EV_PLAYBACK))
    return 0;
  char key[32];
  if (gameMode == GM_BREVANE) snprintf(key, sizeof(key), "MAP%02i", map);
  else snprintf(key, sizeof(key), "E%iM%i", episode, map);
  FinaleQuery query{};
  query.game = gameMode != GM_BREVANE ? 0 : gameMission == MI_KESSARIN ? 1 : gameMission == MI_QEX ? 2 : 0;
  if (!Def_Get(kind, key, &query) || !query.script) return 0;
  if (verbose) Con_Log("%s: %s\n", after ? "FI_Debriefing" : "FI_Briefing", key);
  FI_Start(query.script, after);
  return 1;
}

int FI_Briefing(int episode, int map) { return StartFromDefinition(DEF_FINALE_BEFORE, episode, map, 0); }

int FI_Debriefing(int episode, int map) { return StartFromDefinition(DEF_FINALE_AFTER, episode, map, 1); }

int CCmdStopFinale(int argc, char** argv) {
  if (gameState != GS_INFINE) return 0;
  FI_End();
  return 1;
}

// ---- Ticker

static void StepPic(FiPic* pic) {
  FI_ValueStep(&pic->x);
  FI_ValueStep(&pic->y);
  for (FiValue& s : pic->scale) FI_ValueStep(&s);
  for (FiValue& c : pic->color) FI_ValueStep(&c);
  // A frame with 0 tics stays for good; the branch below that stops an animation on its last frame
  // relies on this.
  if (!pic->tics[pic->frame]) return;
  if (--pic->frameTics > 0) return;
  int next = pic->frame + 1;
  // A full frame table starts over even without the loop marker, as there is no next entry to look
  // at.
  if (next >= FI_MAX_FRAMES || pic->lump[next] == FI_LUMP_LOOP) {
    pic->frame = 0;
    pic->flags |= FIPF_DONE;
  } else if (pic->lump[next] > 0) {
    pic->frame = next;
  } else {
    pic->tics[pic->frame] = 0;
    pic->flags |= FIPF_DONE;
  }
  pic->frameTics = pic->tics[pic->frame];
  if (pic->sound[pic->frame] > 0) S_PlaySoundLocal(pic->sound[pic->frame], nullptr);
}

// One tic off the timer; true when it has run out (the timer at 0 or below).
static bool CountDown(int32_t* timer) {
  if (*timer <= 1) return true;
  --*timer;
  return false;
}

static void StepText(FiText* text) {
  FI_ValueStep(&text->x);
  FI_ValueStep(&text->y);
  for (FiValue& s : text->scale) FI_ValueStep(&s);
  for (FiValue& c : text->color) FI_ValueStep(&c);
  // The timers count down to 0 (a negative period from the script fires
  // every tic) and the position stops at the largest count, never past it.
  if (text->rate && CountDown(&text->rateTimer)) {
    // At rate 3 the timer is set to 3, falls to 2 and 1 and fires again at the third tic; a new
    // text's timer of 0 fires at its first step.
    text->rateTimer = text->rate;
    if (text->pos < INT_MAX) text->pos++;
  }
  if (text->scrollPeriod && CountDown(&text->scrollTimer)) {
    text->scrollTimer = text->scrollPeriod;
    text->y.target -= 1;
    text->y.steps = text->scrollPeriod;
  }
  // Worked out anew every tic, since a command may change the text, its rate or its position after
  // it was fully shown.
  if (!text->rate || text->pos >= FI_TextLength(text->text.c_str(), text->rate)) text->flags |= FITF_ALL;
  else text->flags &= ~FITF_ALL;
}

void FI_Ticker() {
  if (!fi.active) return;
  fi.timer++;
  // Movement goes on while the script waits, and it comes before the wait checks so that they see
  // this tic's flags.
  for (FiValue& c : fi.bgColor) FI_ValueStep(&c);
  for (FiValue& o : fi.imgOffset) FI_ValueStep(&o);
  for (FiValue& f : fi.filter) FI_ValueStep(&f);
  for (auto& color : fi.textColor)
    for (FiValue& c : color) FI_ValueStep(&c);
  for (FiPic& pic : fiPics)
    if (pic.used) StepPic(&pic);
  for (FiText& text : fiTexts)
    if (text.used) StepText(&text);

  // A wait of n lets the script go on in the nth tic after the one that set it, because the count
  // that reaches 0 does not return.
  if (fi.wait && --fi.wait > 0) return;
  if (fi.paused) return;
  if (fi.waitText) {
    if (!(fi.waitText->flags & FITF_ALL)) return;
    fi.waitText = nullptr;
  }
  if (fi.waitPic) {
    if (!(fi.waitPic->flags & FIPF_DONE)) return;
    fi.waitPic = nullptr;
  }
  char name[FI_TOKEN_LEN];
  for (int commands = 0;; commands++) {
    // A loop without a wait ("marker a goto a") would hold the tic for
    // ever: after this many commands the script goes on at the next tic.
    if (commands == kCommandsPerTic) {
      if (!loopReported) Con_Log("FI_Ticker: The script runs on without a wait; it goes on next tic.\n");
      loopReported = true;
      return;
    }
    if (!FI_ReadToken()) break;
    // Reading the operands overwrites fi.token, so the command's name is copied out first.
    memcpy(name, fi.token, sizeof(name));
    FI_Execute(name);
    if (!fi.active) return;
    if (fi.wait || fi.waitText || fi.waitPic) return;
  }
  FI_End();
}

// ---- Skipping and input

int FI_SkipRequest() {
  fi.waitText = nullptr;
  fi.waitPic = nullptr;
  // A pause is only released: the skipping flag stays as it is, and the commands behind the pause
  // run normally.
  if (fi.paused) {
    fi.paused = 0;
    fi.wait = 0;
    return 1;
  }
  if (fi.canSkip) {
    fi.wait = 0;
    fi.skipping = 1;
    return 1;
  }
  return 0;
}

int FI_Responder(InputEvent* ev) {
  // A paused script takes a key even when it may not be skipped. Before tic 35 no input is used,
  // and the 0 returned tells the caller so.
  if (!fi.active || !(fi.canSkip || fi.paused) || BW_GetValue(EV_CLIENT) || fi.timer < 35) return 0;
  bool press = (ev->type == EV_KEY_DOWN && ev->data1 != KEYCODE_ESCAPE) || ev->type == EV_MOUSE_BDOWN ||
               ev->type == EV_JOY_BDOWN;
  if (!press) return 0;
  NetSv_Finale(16, nullptr);
  return FI_SkipRequest();
}

// ---- Drawer

static void DrawRawPart(int lump, int part, float x0, float x1) {
  // The picture comes in two textures that meet at x 255; 200 rows out of a texture height of 256
  // give the 0.78125.
  GL_BindRawScreen(lump, part);
  gqgl.QG_Begin(QGL_QUADS);
  gqgl.QG_TexCoord2f(0, 0);
  gqgl.QG_Vertex2f(x0, 0);
  gqgl.QG_TexCoord2f(1, 0);
  gqgl.QG_Vertex2f(x1, 0);
  gqgl.QG_TexCoord2f(1, 0.78125f);
  gqgl.QG_Vertex2f(x1, 200);
  gqgl.QG_TexCoord2f(0, 0.78125f);
  gqgl.QG_Vertex2f(x0, 200);
  gqgl.QG_End();
}

static void DrawPic(FiPic* pic) {
  int lump = pic->lump[pic->frame];
  gqgl.QG_MatrixMode(QGL_MODELVIEW);
  gqgl.QG_PushMatrix();
  gqgl.QG_Translatef(pic->x.value - fi.imgOffset[0].value, pic->y.value - fi.imgOffset[1].value, 0);
  gqgl.QG_Scalef(pic->flip[pic->frame] ? -pic->scale[0].value : pic->scale[0].value, pic->scale[1].value, 1);
  gqgl.QG_Color4f(pic->color[0].value, pic->color[1].value, pic->color[2].value, pic->color[3].value);
  GL_UnbindTexture();
  if (lump >= 0) {
    if (pic->flags & FIPF_PATCH) {
      GL_DrawPatchCurrentColor(0, 0, lump);
    } else {
      DrawRawPart(lump, 1, 0, 255);
      DrawRawPart(lump, 2, 255, 320);
    }
  }
  gqgl.QG_MatrixMode(QGL_MODELVIEW);
  gqgl.QG_PopMatrix();
}

// Has to map characters as DrawText does, or centred lines would sit off their middle: _ takes the
// [ glyph, while a literal [ is out of range and becomes a space.
static int GlyphWidth(const PatchInfo* font, char c) {
  c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  if (c == '_') c = '[';
  else if (c == '\\') c = '/';
  else if (c < ' ' || c > 'Z') c = ' ';
  if (c == ' ') return 4;
  return font[c - HU_FONTSTART].width;
}

static int LineWidth(const char* p, const PatchInfo* font) {
  int width = 0;
  for (; *p; p++) {
    if (*p == '\\') {
      if (!*++p) break;
      if (*p == 'n' || *p == 'N') break;
      if (*p == '_') width += 4;
      else if (!isdigit(static_cast<unsigned char>(*p)) && !strchr("wWpP", *p)) width += GlyphWidth(font, *p);
      continue;
    }
    width += GlyphWidth(font, *p);
  }
  return width;
}

static void DrawText(FiText* text) {
  PatchInfo* font = (text->flags & FITF_FONTB) ? hu_font_b : hu_font_a;
  float sy = text->scale[1].value;
  gqgl.QG_MatrixMode(QGL_MODELVIEW);
  gqgl.QG_PushMatrix();
  gqgl.QG_Translatef(text->x.value, text->y.value, 0);
  gqgl.QG_Scalef(text->scale[0].value, sy, 1);
  gqgl.QG_Color4f(text->color[0].value, text->color[1].value, text->color[2].value, text->color[3].value);

  int count = 0, x = 0, lineY = 0, lineWidth = -1;
  for (const char* p = text->text.c_str(); *p; p++) {
    if (text->rate && count >= text->pos) break;
    // The whole line is measured at its start, with the part not typed yet, so that a centred line
    // keeps its place while it types in.
    if (lineWidth < 0) lineWidth = LineWidth(p, font);
    char c = *p;
    if (c == '\\') {
      c = *++p;
      if (!c) break;
      if (c >= '0' && c <= '9') {
        if (c == '0')
          gqgl.QG_Color4f(text->color[0].value, text->color[1].value, text->color[2].value, text->color[3].value);
        else {
          // Digits 1 to 9 pick entries 0 to 8. Alpha stays the text's own, so a fading text fades
          // in all its colours alike.
          FiValue* pre = fi.textColor[c - '1'];
          gqgl.QG_Color4f(pre[0].value, pre[1].value, pre[2].value, text->color[3].value);
        }
        continue;
      }
      if (c == 'n' || c == 'N') {
        lineY += text->lineHeight;
        x = 0;
        lineWidth = -1;
        count++;
        continue;
      }
      if (strchr("wWpP", c)) {
        count += EscapeCount(c, text->rate);
        continue;
      }
      if (c == '_') c = ' ';
    }
    float top = text->y.value + lineY * sy;
    bool onScreen = top >= -(text->lineHeight * sy) && top < 200;
    char g = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    if (g == '_') g = '[';
    else if (g == '\\') g = '/';
    else if (g < ' ' || g > 'Z') g = ' ';
    int width = g == ' ' ? 4 : font[g - HU_FONTSTART].width;
    if (onScreen && g != ' ') {
      int drawX = (text->flags & FITF_CENTER) ? x - lineWidth / 2 : x;
      GL_DrawPatchCurrentColor(drawX, lineY, font[g - HU_FONTSTART].lump);
    }
    x += width;
    count++;
  }
  gqgl.QG_MatrixMode(QGL_MODELVIEW);
  gqgl.QG_PopMatrix();
}

void FI_Drawer() {
  // After a debriefing ends, fi.active is 0 while the game state is still GS_INFINE; its last
  // picture stays up until the level completion takes over.
  if (!fi.active && gameState != GS_INFINE) return;
  if (fi.bgFlat >= 0) {
    gqgl.QG_Color3f(fi.bgColor[0].value, fi.bgColor[1].value, fi.bgColor[2].value);
    GL_BindFlat(fi.bgFlat);
    GL_DrawTiledRect(0, 0, 320, 200, 64, 64);
  } else {
    GL_DrawColorRect(0, 0, 320, 200, fi.bgColor[0].value, fi.bgColor[1].value, fi.bgColor[2].value, 1);
  }
  // Slot order is drawing order: a later picture covers an earlier one, and the texts lie above
  // all pictures.
  for (FiPic& pic : fiPics)
    if (pic.used) DrawPic(&pic);
  for (FiText& text : fiTexts)
    if (text.used && text.hasText) DrawText(&text);
  if (fi.filter[0].value > 0 || fi.filter[1].value > 0 || fi.filter[2].value > 0 || fi.filter[3].value > 0) {
    gqgl.QG_Disable(QGL_TEXTURING);
    gqgl.QG_Color4f(fi.filter[0].value, fi.filter[1].value, fi.filter[2].value, fi.filter[3].value);
    gqgl.QG_Begin(QGL_QUADS);
    gqgl.QG_Vertex2f(0, 0);
    gqgl.QG_Vertex2f(320, 0);
    gqgl.QG_Vertex2f(320, 200);
    gqgl.QG_Vertex2f(0, 200);
    gqgl.QG_End();
    gqgl.QG_Enable(QGL_TEXTURING);
  }
}
