// The commands of the finale scripts. Each handler reads its own operands
// from the cursor; the interpreter has checked that they are there.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "game/mapfix/mapfix.h"
#include "game/rules/g_local.h"
#include "game/ui/finale/f_local.h"
#include "kv/defs.h"
#include "kv/imports.h"
#include "kv/sprite_info.h"
#include "kv/values.h"

namespace {

// Carries out the finale script commands, one small handler for each name in the fiCommands table.
// A handler takes its operands from the script cursor with the FI_Get functions, and every read
// moves on to the next operand, so the order of the reads is the order in the script. Results go
// into the picture or text named by the first operand, or into the shared state fi, where flags
// such as wait, skipNext and gotoSkip steer the script. That is why handlers keep the picture or
// text in a local before reading anything else.
FiPic* Pic() { return FI_GetPic(FI_GetToken()); }
FiText* Text() { return FI_GetText(FI_GetToken()); }

int LumpNum() { return W_FindNumForName(FI_GetToken()); }

// The first slot after the last real frame; -1 when all are real.
int FreeFrame(FiPic* pic) {
  // A lump number of zero or below counts as free, so a frame stored with a name that was not
  // found is overwritten by the next append.
  for (int i = 0; i < FI_MAX_FRAMES; i++)
    if (pic->lump[i] <= 0) return i;
  return -1;
}

// When all frames are in use the new one is dropped without a message.
void AppendFrame(FiPic* pic, int lump, int tics, int flip) {
  int i = FreeFrame(pic);
  if (i < 0) return;
  pic->lump[i] = static_cast<int16_t>(lump);
  pic->tics[i] = tics;
  pic->flip[i] = static_cast<uint8_t>(flip);
}

// Words match in any letter case. An unknown word is false, so "if" skips the next command and
// "ifnot" runs it.
bool Condition(const char* word) {
  if (!strcasecmp(word, "secret")) return secretExit != 0;
  if (!strcasecmp(word, "netgame")) return BW_GetValue(EV_NETGAME) != 0;
  if (!strcasecmp(word, "deathmatch")) return deathmatch != 0;
  if (!strcasecmp(word, "mondrel")) return gameMode == GM_MONDREL;
  if (!strcasecmp(word, "altivor")) return gameMode == GM_ALTIVOR;
  if (!strcasecmp(word, "brevane")) return gameMode == GM_BREVANE;
  return false;
}

const char* TextDef(const char* id) {
  const char* text = nullptr;
  if (Def_Get(DEF_TEXT, id, &text) < 0 || !text) return "(undefined)";
  return text;
}

// x is read before y, in separate statements, to follow the operand order.
void PlaceText(FiText* text) {
  FI_ValueReset(&text->x, FI_GetFloat());
  FI_ValueReset(&text->y, FI_GetFloat());
  text->pos = 0;
}

// Gives null both for an undefined thing and when the engine supplies no table; the callers then
// play nothing.
MobjInfo* Thing(const char* id) {
  int n = Def_Get(DEF_THING, id, nullptr);
  MobjInfo* info = engineTable.mobjInfo ? *engineTable.mobjInfo : nullptr;
  return info && n >= 0 ? &info[n] : nullptr;
}

// Sound numbers of zero or below are ignored, so a name without a definition stays silent.
void PlaySound(int sound) {
  if (sound > 0) S_PlaySoundLocal(sound, nullptr);
}

void CmdEnd() {
  fi.cursor = fi.scriptEnd;  // the finale ends when the script has no more tokens
  fi.wait = 1;
}
void CmdIf() {
  if (!Condition(FI_GetToken())) fi.skipNext = 1;
}
void CmdIfNot() {
  if (Condition(FI_GetToken())) fi.skipNext = 1;
}
// The target must be copied before the cursor moves, as its name is read from there. Searching
// from the start of the script lets a marker stand before or after the goto. strncpy does not
// terminate a name that fills the limit, hence the explicit zero.
void CmdGoto() {
  strncpy(fi.gotoTarget, FI_GetToken(), FI_NAME_LEN - 1);
  fi.gotoTarget[FI_NAME_LEN - 1] = 0;
  fi.gotoSkip = 1;
  fi.cursor = fi.script;
}
void CmdMarker() {
  // Compares no more characters than CmdGoto keeps, so a long name still finds its marker. With no
  // goto pending, the operand is not read here.
  if (fi.gotoSkip && !strncasecmp(FI_GetToken(), fi.gotoTarget, FI_NAME_LEN - 1)) fi.gotoSkip = 0;
}
void CmdIn() { fi.inTime = FI_GetTics(); }
void CmdPause() {
  fi.paused = 1;
  fi.wait = 1;
  if (verbose) Con_Log("FI_Ticker: the script waits for a key.\n");
}
void CmdTic() { fi.wait = 1; }
void CmdWait() { fi.wait = FI_GetTics(); }
void CmdWaitText() { fi.waitText = Text(); }
void CmdWaitAnim() { fi.waitPic = Pic(); }
void CmdCanSkip() { fi.canSkip = 1; }
void CmdNoSkip() { fi.canSkip = 0; }
void CmdSkipHere() { fi.skipping = 0; }
void CmdColor() {
  for (FiValue& c : fi.bgColor) FI_ValueTarget(&c, FI_GetFloat());
}
void CmdFlat() { fi.bgFlat = LumpNum(); }
void CmdNoFlat() { fi.bgFlat = -1; }
void CmdOffX() { FI_ValueTarget(&fi.imgOffset[0], FI_GetFloat()); }
void CmdOffY() { FI_ValueTarget(&fi.imgOffset[1], FI_GetFloat()); }
void CmdFilter() {
  for (FiValue& f : fi.filter) FI_ValueTarget(&f, FI_GetFloat());
}
void CmdSound() { PlaySound(Def_Get(DEF_SOUND, FI_GetToken(), nullptr)); }
void CmdSoundAt() {
  int sound = Def_Get(DEF_SOUND, FI_GetToken(), nullptr);
  // The script's volume is scaled by 128 and capped at 127: 0.5 becomes 64 and 1.0 becomes 127,
  // which plays at full volume. Anything below 1/128 becomes 0 and plays nothing.
  int volume = std::min(static_cast<int>(FI_GetFloat() * 128), 127);
  if (sound > 0 && volume > 0) S_PlaySoundLocalAtVolume(sound, nullptr, volume / 127.0f);
}
void CmdSeeSound() {
  if (MobjInfo* info = Thing(FI_GetToken())) PlaySound(info->seeSound);
}
void CmdDieSound() {
  if (MobjInfo* info = Thing(FI_GetToken())) PlaySound(info->deathSound);
}
void CmdMusic() { S_StartMusic(FI_GetToken(), 1); }
void CmdMusicOnce() { S_StartMusic(FI_GetToken(), 0); }
void CmdNoMusic() { S_HaltMusic(); }
void CmdDelPic() { Pic()->used = 0; }
// Turns the picture into a still one: the old animation is cleared first, then frame 0 is filled.
// The patch flag tells a patch from a raw image.
void SetFrame0(FiPic* pic, int lump, bool patch) {
  FI_ClearAnimation(pic);
  pic->lump[0] = static_cast<int16_t>(lump);
  if (patch) pic->flags |= FIPF_PATCH;
  else pic->flags &= ~FIPF_PATCH;
}
void CmdImage() {
  // Kept apart from the call below, because C++ does not fix the order in which arguments are
  // evaluated; LumpNum could otherwise read the picture's name.
  FiPic* pic = Pic();
  SetFrame0(pic, LumpNum(), false);
}
void PlacePic(FiPic* pic) {
  FI_ValueReset(&pic->x, FI_GetFloat());
  FI_ValueReset(&pic->y, FI_GetFloat());
}
void CmdImageAt() {
  FiPic* pic = Pic();
  PlacePic(pic);
  SetFrame0(pic, LumpNum(), false);
}
void CmdPatch() {
  FiPic* pic = Pic();
  PlacePic(pic);
  SetFrame0(pic, LumpNum(), true);
}
// Unlike CmdPatch, this replaces frame 0 alone and leaves the position and any later frames as
// they are.
void CmdSet() {
  FiPic* pic = Pic();
  pic->lump[0] = static_cast<int16_t>(LumpNum());
  pic->flags |= FIPF_PATCH;
}
void CmdX() {
  FiPic* pic = Pic();
  FI_ValueTarget(&pic->x, FI_GetFloat());
}
void CmdY() {
  FiPic* pic = Pic();
  FI_ValueTarget(&pic->y, FI_GetFloat());
}
void CmdSX() {
  FiPic* pic = Pic();
  FI_ValueTarget(&pic->scale[0], FI_GetFloat());
}
void CmdSY() {
  FiPic* pic = Pic();
  FI_ValueTarget(&pic->scale[1], FI_GetFloat());
}
void CmdScale() {
  FiPic* pic = Pic();
  FI_ValueTarget(&pic->scale[0], FI_GetFloat());
  FI_ValueTarget(&pic->scale[1], FI_GetFloat());
}
void CmdRGB() {
  FiPic* pic = Pic();
  for (int i = 0; i < 3; i++) FI_ValueTarget(&pic->color[i], FI_GetFloat());
}
void CmdAlpha() {
  FiPic* pic = Pic();
  FI_ValueTarget(&pic->color[3], FI_GetFloat());
}
void CmdClrAnim() { FI_ClearAnimation(Pic()); }
// The patch flag belongs to the whole picture, so the last frame added decides how all its frames
// are treated. The done flag is cleared because there is a new frame to show.
void AnimFrame(bool patch) {
  FiPic* pic = Pic();
  int lump = LumpNum();
  int tics = FI_GetTics();
  if (patch) pic->flags |= FIPF_PATCH;
  else pic->flags &= ~FIPF_PATCH;
  pic->flags &= ~FIPF_DONE;
  AppendFrame(pic, lump, tics, 0);
}
void CmdAnim() { AnimFrame(true); }
void CmdImageAnim() { AnimFrame(false); }
// The sound goes to the last frame added. With three frames the first free slot is 3, so frame 2
// gets it; a full picture uses its last slot and an empty one uses slot 0.
void CmdPicSound() {
  FiPic* pic = Pic();
  int sound = Def_Get(DEF_SOUND, FI_GetToken(), nullptr);
  int last = FreeFrame(pic);
  last = last < 0 ? FI_MAX_FRAMES - 1 : std::max(last - 1, 0);
  pic->sound[last] = static_cast<int16_t>(sound);
}
void CmdRepeat() {
  FiPic* pic = Pic();
  int i = FreeFrame(pic);
  // The loop marker takes the slot after the last frame. A full picture has no room for it and is
  // left unchanged.
  if (i >= 0) pic->lump[i] = FI_LUMP_LOOP;
}
// Builds an animation by following the engine's state chain. It stops after count states or at a
// next state of 0, so a request for 10 on a chain of 4 adds 4 frames, and a chain that loops is
// still bounded. An undefined state adds none.
void CmdStates() {
  FiPic* pic = Pic();
  int state = Def_Get(DEF_STATE, FI_GetToken(), nullptr);
  int count = FI_GetInteger();
  pic->flags |= FIPF_PATCH;
  pic->flags &= ~FIPF_DONE;
  State* states = engineTable.states ? *engineTable.states : nullptr;
  while (states && count > 0 && state > 0) {
    const State& st = states[state];
    SpriteFrameInfo info{};
    R_SpriteFrameInfo(st.sprite, st.frame & 0x7FFF, &info);
    // A state lasting 0 tics is given 1, so that every frame has a duration; bit 15 of the frame
    // number was masked off above.
    AppendFrame(pic, info.lump, st.tics ? st.tics : 1, info.flip);
    state = st.nextState;
    count--;
  }
}
void CmdDelText() { Text()->used = 0; }
void CmdText() {
  FiText* text = Text();
  PlaceText(text);
  FI_SetText(text, FI_GetToken());
}
void CmdTextDef() {
  FiText* text = Text();
  PlaceText(text);
  FI_SetText(text, TextDef(FI_GetToken()));
}
void CmdTextLump() {
  FiText* text = Text();
  PlaceText(text);
  int lump = LumpNum();
  if (lump < 0) {
    FI_SetText(text, "(not found)");
    return;
  }
  int length = W_LumpLength(lump);
  const char* data = static_cast<const char*>(W_CacheLumpNum(lump, 1));
  std::string copy;
  // Each newline grows into the two characters backslash and n, so the text can at most double.
  // The five bytes of "ab", a newline and "cd" become six characters.
  copy.reserve(2 * static_cast<size_t>(length) + 1);
  for (int i = 0; i < length && data[i]; i++) {
    if (data[i] == '\n') copy += "\\n";
    else copy += data[i];
  }
  // The tag is changed only after copying has finished; the lump's data is not used beyond this
  // point.
  Z_ChangeTag(const_cast<char*>(data), 101);
  FI_SetText(text, copy.c_str());
}
void CmdSetText() {
  FiText* text = Text();
  FI_SetText(text, FI_GetToken());
}
void CmdSetTextDef() {
  FiText* text = Text();
  FI_SetText(text, TextDef(FI_GetToken()));
}
void CmdPreColor() {
  // Script colours count from 1 and the array from 0. Values outside 1 to 9 are clamped: 0 selects
  // the first colour and 12 the ninth.
  int i = std::clamp(FI_GetInteger(), 1, 9) - 1;
  for (FiValue& c : fi.textColor[i]) FI_ValueTarget(&c, FI_GetFloat());
}
void CmdTextRGB() {
  FiText* text = Text();
  for (int i = 0; i < 3; i++) FI_ValueTarget(&text->color[i], FI_GetFloat());
}
void CmdTextAlpha() {
  FiText* text = Text();
  FI_ValueTarget(&text->color[3], FI_GetFloat());
}
void CmdTX() {
  FiText* text = Text();
  FI_ValueTarget(&text->x, FI_GetFloat());
}
void CmdTY() {
  FiText* text = Text();
  FI_ValueTarget(&text->y, FI_GetFloat());
}
void CmdTSX() {
  FiText* text = Text();
  FI_ValueTarget(&text->scale[0], FI_GetFloat());
}
void CmdTSY() {
  FiText* text = Text();
  FI_ValueTarget(&text->scale[1], FI_GetFloat());
}
void CmdTextScale() {
  FiText* text = Text();
  FI_ValueTarget(&text->scale[0], FI_GetFloat());
  FI_ValueTarget(&text->scale[1], FI_GetFloat());
}
void CmdCenter() { Text()->flags |= FITF_CENTER; }
void CmdNoCenter() { Text()->flags &= ~FITF_CENTER; }
// The timer restarts, so a new period begins in full.
void CmdScroll() {
  FiText* text = Text();
  text->scrollPeriod = FI_GetInteger();
  text->scrollTimer = 0;
}
void CmdPos() {
  FiText* text = Text();
  text->pos = FI_GetInteger();
}
void CmdRate() {
  FiText* text = Text();
  text->rate = FI_GetInteger();
}
// Choosing a font also sets its line height, 11 here and 15 for font B, so "linehgt" has effect
// only when it comes after the font command.
void CmdFontA() {
  FiText* text = Text();
  text->flags &= ~FITF_FONTB;
  text->lineHeight = 11;
}
void CmdFontB() {
  FiText* text = Text();
  text->flags |= FITF_FONTB;
  text->lineHeight = 15;
}
void CmdLineHeight() {
  FiText* text = Text();
  text->lineHeight = FI_GetInteger();
}

}  // namespace

// A row holds the name, the operand count, the handler and a flag. The count must cover every
// token the handler reads: "imageat" has 4, for picture, x, y and lump. The flag is set for
// "marker" and "skiphere" alone, the two commands that end a skip and so have to run during one.
const FiCommand fiCommands[] = {
    {"end", 0, CmdEnd, 0},           {"if", 1, CmdIf, 0},
    {"ifnot", 1, CmdIfNot, 0},       {"goto", 1, CmdGoto, 0},
    {"marker", 1, CmdMarker, 1},     {"in", 1, CmdIn, 0},
    {"pause", 0, CmdPause, 0},       {"tic", 0, CmdTic, 0},
    {"wait", 1, CmdWait, 0},         {"waittext", 1, CmdWaitText, 0},
    {"waitanim", 1, CmdWaitAnim, 0}, {"canskip", 0, CmdCanSkip, 0},
    {"noskip", 0, CmdNoSkip, 0},     {"skiphere", 0, CmdSkipHere, 1},
    {"color", 3, CmdColor, 0},       {"flat", 1, CmdFlat, 0},
    {"noflat", 0, CmdNoFlat, 0},     {"offx", 1, CmdOffX, 0},
    {"offy", 1, CmdOffY, 0},         {"filter", 4, CmdFilter, 0},
    {"sound", 1, CmdSound, 0},       {"soundat", 2, CmdSoundAt, 0},
    {"seesound", 1, CmdSeeSound, 0}, {"diesound", 1, CmdDieSound, 0},
    {"music", 1, CmdMusic, 0},       {"musiconce", 1, CmdMusicOnce, 0},
    {"nomusic", 0, CmdNoMusic, 0},   {"delpic", 1, CmdDelPic, 0},
    {"image", 2, CmdImage, 0},       {"imageat", 4, CmdImageAt, 0},
    {"patch", 4, CmdPatch, 0},       {"set", 2, CmdSet, 0},
    {"x", 2, CmdX, 0},               {"y", 2, CmdY, 0},
    {"sx", 2, CmdSX, 0},             {"sy", 2, CmdSY, 0},
    {"scale", 3, CmdScale, 0},       {"rgb", 4, CmdRGB, 0},
    {"alpha", 2, CmdAlpha, 0},       {"clranim", 1, CmdClrAnim, 0},
    {"anim", 3, CmdAnim, 0},         {"imageanim", 3, CmdImageAnim, 0},
    {"picsound", 2, CmdPicSound, 0}, {"repeat", 1, CmdRepeat, 0},
    {"states", 3, CmdStates, 0},     {"deltext", 1, CmdDelText, 0},
    {"text", 4, CmdText, 0},         {"textdef", 4, CmdTextDef, 0},
    {"textlump", 4, CmdTextLump, 0}, {"settext", 2, CmdSetText, 0},
    {"settextdef", 2, CmdSetTextDef, 0}, {"precolor", 4, CmdPreColor, 0},
    {"textrgb", 4, CmdTextRGB, 0},   {"textalpha", 2, CmdTextAlpha, 0},
    {"tx", 2, CmdTX, 0},             {"ty", 2, CmdTY, 0},
    {"tsx", 2, CmdTSX, 0},           {"tsy", 2, CmdTSY, 0},
    {"textscale", 3, CmdTextScale, 0}, {"center", 1, CmdCenter, 0},
    {"nocenter", 1, CmdNoCenter, 0}, {"scroll", 2, CmdScroll, 0},
    {"pos", 2, CmdPos, 0},           {"rate", 2, CmdRate, 0},
    {"fonta", 1, CmdFontA, 0},       {"fontb", 1, CmdFontB, 0},
    {"linehgt", 2, CmdLineHeight, 0},
};
const int fiNumCommands = sizeof(fiCommands) / sizeof(fiCommands[0]);
// Adding or removing a command stops the build until this number is changed to match.
static_assert(sizeof(fiCommands) / sizeof(fiCommands[0]) == 67, "finale command table");
