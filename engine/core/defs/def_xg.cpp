// XG line and sector type definitions turned into the numeric records that
// the game's XG lines and sectors run on.
#include <cstring>

#include "engine/core/defs/def_main.h"

namespace {

// How the text of a line class parameter becomes a number. Flags go through Def_ParseFlags, and
// the other four look a name up and give 0 when it isn't found.
enum ParmConv { PC_FLAGS, PC_SOUND, PC_TEXTURE, PC_LUMP, PC_MUSIC };

struct ParmRule {
  int parm;
  ParmConv conv;
};

// Only the first count entries of rules are read. The rest of the array is zero-filled, which
// looks just like a rule for parameter 0 with PC_FLAGS, so count has to be raised whenever a rule
// is added.
struct ClassRules {
  int lineClass;
  int count;
  ParmRule rules[20];
};

// The search goes by lineClass, so the order of the rows is free. A class without a row keeps its
// iparm values as plain numbers.
const ClassRules kClassRules[] = {
    {1, 2, {{0, PC_FLAGS}, {0, PC_FLAGS}}},
    {2, 12, {{0, PC_FLAGS}, {2, PC_FLAGS}, {3, PC_FLAGS}, {4, PC_SOUND}, {5, PC_SOUND}, {6, PC_SOUND},
             {7, PC_FLAGS}, {8, PC_LUMP}, {9, PC_FLAGS}, {10, PC_LUMP}, {11, PC_FLAGS}, {13, PC_FLAGS}}},
    {3, 5, {{0, PC_FLAGS}, {4, PC_SOUND}, {5, PC_SOUND}, {6, PC_SOUND}, {7, PC_SOUND}}},
    {7, 1, {{0, PC_FLAGS}}},
    {8, 3, {{0, PC_FLAGS}, {4, PC_FLAGS}, {6, PC_FLAGS}}},
    {6, 1, {{0, PC_FLAGS}}},
    {9, 1, {{0, PC_FLAGS}}},
    {11, 1, {{0, PC_MUSIC}}},
    {12, 1, {{0, PC_FLAGS}}},
    {14, 1, {{0, PC_FLAGS}}},
    {15, 1, {{0, PC_FLAGS}}},
    {17, 3, {{0, PC_FLAGS}, {2, PC_FLAGS}, {3, PC_LUMP}}},
    {18, 4, {{0, PC_FLAGS}, {3, PC_TEXTURE}, {4, PC_TEXTURE}, {5, PC_TEXTURE}}},
    {20, 2, {{0, PC_FLAGS}, {2, PC_SOUND}}},
};

// Failed lookups give negative numbers, and the records store 0 in their place.
int NotNegative(int n) { return n < 0 ? 0 : n; }

int SoundNum(const char* id) { return NotNegative(Def_SoundNumForId(id)); }
int TextureNum(const char* name) { return NotNegative(DefL_TextureNum(name)); }

}  // namespace

// The output comes first here, while Def_ConvertSectorType takes it last. The sparm texts are
// stored as pointers into d, not as copies, so d must stay in place for as long as out is used.
void Def_ConvertLineType(XgLineType* out, const LineTypeDef* d) {
  memset(out, 0, sizeof(*out));
  out->id = d->id;
  out->flags = Def_ParseFlags(d->flags);
  out->flags2 = Def_ParseFlags(d->flags2);
  out->flags3 = Def_ParseFlags(d->flags3);
  out->lineClass = Def_ParseFlags(d->lineClass);
  out->actType = Def_ParseFlags(d->actType);
  out->actCount = d->actCount;
  out->actTime = d->actTime;
  out->actTag = d->actTag;
  out->aparm[0] = d->aparm0;
  out->aparm[1] = d->aparm1;
  out->aparm[2] = d->aparm2;
  out->aparm[3] = d->aparm3;
  out->aparm[4] = Def_ParseFlags(d->aparm4);
  out->aparm[5] = d->aparm5;
  out->aparm[6] = Def_ParseFlags(d->aparm6);
  out->aparm[7] = d->aparm7;
  out->aparm[8] = d->aparm8;
  out->aparm[9] = Def_ThingNumForId(d->aparm9);
  out->tickerStart = d->tickerStart;
  out->tickerEnd = d->tickerEnd;
  out->tickerInterval = d->tickerInterval;
  out->actSound = SoundNum(d->actSound);
  out->deactSound = SoundNum(d->deactSound);
  out->evChain = d->evChain;
  out->actChain = d->actChain;
  out->deactChain = d->deactChain;
  out->wallSection = Def_ParseFlags(d->wallSection);
  out->actTex = TextureNum(d->actTex);
  out->deactTex = TextureNum(d->deactTex);
  out->actMsg = d->actMsg;
  out->deactMsg = d->deactMsg;
  out->texMoveAngle = d->texMoveAngle;
  out->texMoveSpeed = d->texMoveSpeed;
  // The plain numbers go in first because the class rules below overwrite some of them.
  for (int i = 0; i < 20; i++) {
    out->iparm[i] = d->iparm[i];
    out->fparm[i] = d->fparm[i];
  }
  for (int i = 0; i < 5; i++) out->sparm[i] = d->sparm[i];

  // This needs out->lineClass, so it has to run after the class text has been parsed. For class 3,
  // for example, iparm[0] is replaced by parsed flags and iparm[4] to iparm[7] by sound numbers,
  // while iparm[1] keeps the number copied above.
  for (const ClassRules& c : kClassRules) {
    if (c.lineClass != out->lineClass) continue;
    for (int k = 0; k < c.count; k++) {
      int p = c.rules[k].parm;
      const char* text = d->iparmStr[p];
      switch (c.rules[k].conv) {
        case PC_FLAGS: out->iparm[p] = Def_ParseFlags(text); break;
        case PC_SOUND: out->iparm[p] = SoundNum(text); break;
        case PC_TEXTURE: out->iparm[p] = TextureNum(text); break;
        case PC_LUMP:
          // Without a text the number copied earlier stays, so a lump can be given by number or by
          // name.
          if (text[0]) out->iparm[p] = NotNegative(DefL_LumpNumForName(text));
          break;
        case PC_MUSIC: out->iparm[p] = NotNegative(Def_MusicNumForId(text)); break;
      }
    }
    break;
  }
}

// Flag texts and the ambient sound are resolved to numbers, and the rest is carried over as it
// stands. The colFunc entries point into d, which must therefore outlive the record.
void Def_ConvertSectorType(const SectorTypeDef* d, XgSectorType* out) {
  memset(out, 0, sizeof(*out));
  out->id = d->id;
  out->flags = Def_ParseFlags(d->flags);
  out->actTag = d->actTag;
  for (int i = 0; i < 5; i++) {
    out->chain[i] = d->chain[i];
    out->chainFlags[i] = Def_ParseFlags(d->chainFlags[i]);
    out->start[i] = d->start[i];
    out->end[i] = d->end[i];
    out->interval[i][0] = d->interval[i][0];
    out->interval[i][1] = d->interval[i][1];
    out->count[i] = d->count[i];
  }
  out->ambientSound = SoundNum(d->ambientSound);
  for (int i = 0; i < 2; i++) {
    out->soundInterval[i] = d->soundInterval[i];
    out->texMoveAngle[i] = d->texMoveAngle[i];
    out->texMoveSpeed[i] = d->texMoveSpeed[i];
    out->lightInterval[i] = d->lightInterval[i];
    out->floorInterval[i] = d->floorInterval[i];
    out->ceilInterval[i] = d->ceilInterval[i];
  }
  out->windAngle = d->windAngle;
  out->windSpeed = d->windSpeed;
  out->verticalWind = d->verticalWind;
  out->gravity = d->gravity;
  out->friction = d->friction;
  out->lightFunc = d->lightFunc;
  for (int i = 0; i < 3; i++) {
    out->colFunc[i] = d->colFunc[i];
    out->colInterval[i][0] = d->colInterval[i][0];
    out->colInterval[i][1] = d->colInterval[i][1];
  }
  out->floorFunc = d->floorFunc;
  out->floorMul = d->floorMul;
  out->floorOff = d->floorOff;
  out->ceilFunc = d->ceilFunc;
  out->ceilMul = d->ceilMul;
  out->ceilOff = d->ceilOff;
}
