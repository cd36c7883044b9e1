// Reading the definitions and building the run-time tables from them: the
// definition file list, BW_DEFNS lumps, plug-in hooks, and the lookups by
// which names become indexes.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/defs/def_main.h"

#include "kv/fixed.h"

// Turns definition text into the tables the engine runs on. Def_Init lists the files, then
// BW_ReadDefs gathers files, BW_DEFNS lumps and hook additions in the database and builds the
// tables from it, replacing names by indexes. Lights, particle generators and the current map
// information are pointers into the database, so tables and database must be replaced together. On
// a re-reading the old database and texts are kept for one more round, while the other tables are
// freed at once.
DefDatabase defs;
MapInfoDef* defCurrentMapInfo;

SpriteName* sprnames;
DefCount countSprNames;
State* states;
DefCount countStates;
MobjInfo** stateOwners;
DefCount countStateOwners;
MobjInfo* mobjInfo;
DefCount countMobjInfo;
SoundInfo* sounds;
DefCount countSounds;
char** texts;
DefCount countTexts;
DetailInfo* details;
DefCount countDetails;

const char* defFiles[DEF_FILE_SLOTS];

namespace {

char g_mainFile[256] = ">Defs\\Brimwold.qed";
bool g_defsRead = false;
int g_filesAccepted = 0;  // definition files accepted in this reading

// Array and count are passed by address and the array may move, so element pointers taken before a
// growth must not be used after it.
template <typename T>
T* Grow(T*& array, DefCount& count, int n) {
  return static_cast<T*>(QED_ArrayGrow(reinterpret_cast<void**>(&array), &count.num, sizeof(T), n));
}

template <typename T>
void FreeTable(T*& array, DefCount& count) {
  QED_ArrayFree(reinterpret_cast<void**>(&array), &count.num);
}

// Cuts the text to size - 1 characters; strncpy alone would leave a text that fills the field
// without its NUL.
void CopyField(char* dest, size_t size, const char* text) {
  strncpy(dest, text, size - 1);
  dest[size - 1] = 0;
}

void Def_LogCount(int count, const char* words) {
  if (count || Def_Verbose()) Con_Log("%5i %s\n", count, words);
}

// Unknown references get their fallback; -verbose names them.
void ReportUnknown(const char* what, const char* name, const char* where) {
  if (Def_Verbose()) Con_Log("Def: Unknown %s '%s' in %s.\n", what, name, where);
}

MobjInfo* g_filling;  // the map-object type whose state fields are being filled

// Gives -1 for an unknown state. An empty id is not reported, since it stands for no reference.
int StateRef(const char* id, const char* where) {
  int n = Def_StateNumForId(id);
  if (n < 0 && id[0]) ReportUnknown("state", id, where);
  return n;
}

int SoundRef(const char* id, const char* where) {
  int n = Def_SoundNumForId(id);
  if (n < 0 && id[0]) ReportUnknown("sound", id, where);
  return n;
}

int ThingRef(const char* id, const char* where) {
  int n = Def_ThingNumForId(id);
  if (n < 0 && id[0]) ReportUnknown("thing", id, where);
  return n;
}

void BuildSprites() {
  Grow(sprnames, countSprNames, defs.count[DEFK_SPRITE].num);
  // Size 5 keeps four characters and the NUL, so sprite names are matched on at most four
  // characters.
  for (int i = 0; i < countSprNames.num; i++) CopyField(sprnames[i].name, 5, defs.sprites[i].id);
  Def_LogCount(countSprNames.num, "sprite names");
}

void BuildStates() {
  Grow(states, countStates, defs.count[DEFK_STATE].num);
  for (int i = 0; i < countStates.num; i++) {
    const StateDef& d = defs.states[i];
    // The slot comes from the id, not from i, so a repeated id overwrites the first record. With
    // the same id at 3 and 7, both fill states[3], the later one last, and states[7] is not
    // filled.
    int n = Def_StateNumForId(d.id);
    State& s = states[n];
    // Searches sprnames, so BuildSprites must have run.
    s.sprite = Def_SpriteNumForName(d.sprite);
    if (s.sprite < 0 && d.sprite[0]) ReportUnknown("sprite", d.sprite, d.id);
    s.flags = Def_ParseFlags(d.flags);
    s.frame = d.frame;
    s.tics = d.tics;
    s.action = GetActionPtr(d.action);
    // The lookup goes to the database, not to the half-built table, so a state may name one
    // defined after it.
    s.nextState = StateRef(d.nextState, d.id);
    for (int k = 0; k < 3; k++) s.misc[k] = d.misc[k];
  }
  Def_LogCount(countStates.num, "states");
}

// A chain of zero-tic states that loops never waits: the state that closes
// the loop gets one tic, so that running the chain always ends.
void CheckZeroTicLoops() {
  int n = countStates.num;
  std::string seen(n, 0);  // 0 unvisited, 1 on the current walk, 2 done
  for (int start = 0; start < n; start++) {
    int s = start, prev = -1;
    // The walk ends at a state that takes time, at the end of the chain, or at a state already
    // marked.
    while (s >= 0 && s < n && seen[s] == 0 && states[s].tics == 0) {
      seen[s] = 1;
      prev = s;
      s = states[s].nextState;
    }
    // Mark 1 means this walk met its own trail, a loop; mark 2 means it joined a chain checked
    // earlier. For A to B to C and back to B, all with 0 tics, the walk stops at B with prev at C,
    // and C gets the tic.
    if (s >= 0 && s < n && seen[s] == 1 && prev >= 0) {
      Con_Log("Def: State '%s' links back to '%s' and no state of the loop lasts a tic; '%s' now lasts 1 tic.\n",
              defs.states[prev].id, defs.states[s].id, defs.states[prev].id);
      states[prev].tics = 1;
    }
    // Marks the walk as done so that later walks do not take it for their own. In a loop it stops
    // on coming back to a state it has just set to 2.
    for (s = start; s >= 0 && s < n && seen[s] == 1; s = states[s].nextState) seen[s] = 2;
  }
}

void BuildThings() {
  // One owner slot per state, so the state table must already have its final size.
  Grow(stateOwners, countStateOwners, countStates.num);
  Grow(mobjInfo, countMobjInfo, defs.count[DEFK_THING].num);
  for (int i = 0; i < countMobjInfo.num; i++) {
    const ThingDef& d = defs.things[i];
    int n = Def_ThingNumForId(d.id);
    // An empty id finds nothing; such a thing keeps its slot in the table but is not filled.
    if (n < 0) continue;
    MobjInfo& m = mobjInfo[n];
    // Set before any state field, because Def_StateForThing records this type as owner of the
    // states it resolves.
    g_filling = &m;
    auto state = [&d](const char* id) {
      int s = Def_StateForThing(id);
      // Def_StateForThing gives 0 both for state 0 and for an unknown id, so a second lookup tells
      // them apart.
      if (s == 0 && id[0] && Def_StateNumForId(id) < 0) ReportUnknown("state", id, d.id);
      return s;
    };
    m.vornEdNum = d.vornEdNum;
    m.spawnState = state(d.spawnState);
    m.spawnHealth = d.spawnHealth;
    m.seeState = state(d.seeState);
    m.seeSound = SoundRef(d.seeSound, d.id);
    m.reactionTime = d.reactionTime;
    m.attackSound = SoundRef(d.attackSound, d.id);
    m.painState = state(d.painState);
    m.painChance = d.painChance;
    m.painSound = SoundRef(d.painSound, d.id);
    m.meleeState = state(d.meleeState);
    m.missileState = state(d.missileState);
    m.crashState = state(d.crashState);
    m.deathState = state(d.deathState);
    m.xdeathState = state(d.xdeathState);
    m.deathSound = SoundRef(d.deathSound, d.id);
    m.speed = FixedFromUnits(d.speed);
    m.radius = FixedFromUnits(d.radius);
    m.height = FixedFromUnits(d.height);
    m.mass = d.mass;
    m.damage = d.damage;
    m.activeSound = SoundRef(d.activeSound, d.id);
    m.flags = Def_ParseFlags(d.flags);
    m.flags2 = Def_ParseFlags(d.flags2);
    m.flags3 = Def_ParseFlags(d.flags3);
    m.raiseState = state(d.raiseState);
    for (int k = 0; k < 4; k++) m.misc[k] = d.misc[k];
  }
  // From here on Def_StateForThing is a plain lookup again and changes no owners.
  g_filling = nullptr;
  Def_LogCount(countMobjInfo.num, "things");
  Def_LogCount(defs.count[DEFK_MODEL].num, "models");
}

void BuildLights() {
  for (int i = 0; i < defs.count[DEFK_LIGHT].num; i++) {
    LightDef& l = defs.lights[i];
    int n = Def_StateNumForId(l.state);
    if (n < 0) {
      Con_Log("BW_ReadDefs(Lights): Undefined state '%s'.\n", l.state);
      continue;
    }
    // Points into the database array. When several lights name one state, the last one stays.
    states[n].light = &l;
    l.flagsValue = Def_ParseFlags(l.flags);
  }
  Def_LogCount(defs.count[DEFK_LIGHT].num, "lights");
}

void BuildSounds() {
  Grow(sounds, countSounds, defs.count[DEFK_SOUND].num);
  for (int i = 0; i < countSounds.num; i++) {
    const SoundDef& d = defs.sounds[i];
    int n = Def_SoundNumForId(d.id);
    if (n < 0) continue;
    SoundInfo& s = sounds[n];
    CopyField(s.lumpName, sizeof(s.lumpName), d.lumpName);
    s.lumpNum = DefL_LumpNumForName(s.lumpName);
    CopyField(s.name, sizeof(s.name), d.name);
    int link = SoundRef(d.link, d.id);
    // The table has its full size before the loop, so a link may point to a sound that is filled
    // in later.
    s.link = link >= 0 ? &sounds[link] : nullptr;
    s.linkPitch = d.linkPitch;
    s.linkVolume = d.linkVolume;
    s.priority = d.priority;
    s.channels = d.channels;
    s.flags = Def_ParseFlags(d.flags);
  }
  Def_LogCount(countSounds.num, "sound effects");
}

// Music has no table of its own. Lookups find the first record of an id, so a later record with
// the same id has its lump, file and CD track copied into the first: with equal ids at 2 and 5,
// record 2 ends with the data of record 5.
void BuildMusic() {
  for (int i = 0; i < defs.count[DEFK_MUSIC].num; i++) {
    int first = Def_MusicNumForId(defs.music[i].id);
    if (first < 0 || first == i) continue;
    MusicDef& to = defs.music[first];
    const MusicDef& from = defs.music[i];
    memcpy(to.lumpName, from.lumpName, sizeof(to.lumpName));
    memcpy(to.ext, from.ext, sizeof(to.ext));
    to.cdTrack = from.cdTrack;
  }
  Def_LogCount(defs.count[DEFK_MUSIC].num, "songs");
}

void BuildTexts() {
  int n = defs.count[DEFK_TEXT].num;
  Grow(texts, countTexts, n);
  // Slots match the database indexes, and a definition without text keeps a null slot.
  for (int i = 0; i < n; i++) texts[i] = defs.text[i].text ? Def_Unescape(defs.text[i].text) : nullptr;
  for (int i = 0; i < n; i++) {
    if (!texts[i]) continue;
    // The last text of an id moves into the first slot and the later slots become null. For ids A,
    // B, A, slot 0 ends with the third text and slot 2 is null. Ids are compared with case here.
    for (int j = i + 1; j < n; j++) {
      if (!texts[j] || strcmp(defs.text[i].id, defs.text[j].id) != 0) continue;
      free(texts[i]);
      texts[i] = strdup(texts[j]);
      free(texts[j]);
      texts[j] = nullptr;
    }
  }
  Def_LogCount(n, "text strings");
}

void BuildGenerators() {
  for (int i = 0; i < defs.count[DEFK_GENERATOR].num; i++) {
    GeneratorDef& g = defs.ptcGens[i];
    g.flatNum = g.flat[0] ? DefL_LumpNumForName(g.flat) : -1;
    g.flagsValue = Def_ParseFlags(g.flags);
    g.typeNum = ThingRef(g.type, g.state);
    g.type2Num = ThingRef(g.type2, g.state);
    g.damageNum = ThingRef(g.damage, g.state);
    int n = StateRef(g.state, "a generator");
    // State 0 takes no generator, and neither does an unknown state, which is -1.
    if (n > 0) states[n].ptcGen = &g;
  }
  Def_LogCount(defs.count[DEFK_GENERATOR].num, "particle generators");
}

void FreeTexts() {
  for (int i = 0; i < countTexts.num; i++) free(texts[i]);
  FreeTable(texts, countTexts);
}

// The database and text table of the reading before the latest re-reading:
// texts and records handed out from them stay readable until the next
// re-reading or Def_Destroy, so a caller that still holds one after a
// run-time load or unload of files reads old text instead of freed memory.
DefDatabase g_retiredDefs;
char** g_retiredTexts;
DefCount g_retiredTextCount;

void DestroyCurrent();

void FreeRetired() {
  QED_FreeDatabase(&g_retiredDefs);
  QED_InitDatabase(&g_retiredDefs);
  for (int i = 0; i < g_retiredTextCount.num; i++) free(g_retiredTexts[i]);
  FreeTable(g_retiredTexts, g_retiredTextCount);
}

// Hands the arrays over by copying the structs, then resets the live ones so that a single owner
// is left to free them. The previously retired set must be freed first, or its pointers would be
// overwritten.
void RetireCurrent() {
  FreeRetired();
  g_retiredDefs = defs;
  g_retiredTexts = texts;
  g_retiredTextCount = countTexts;
  QED_InitDatabase(&defs);
  texts = nullptr;
  countTexts = {0, 0};
}

bool StartsWithSwitch(int i) { return ArgIsSwitch(i); }

// The game's object and sprite definition files of the list.
const char kGameObjects[] = "Defs\\Ostyl\\KVObjects.qed";
const char kGameSprites[] = "Defs\\Ostyl\\KVSprites.qed";

void AddFileName(int& used, const char* name) {
  // Keeps the last slot null as the end mark, so names beyond 499 are dropped. Only the pointer is
  // stored, so the name must outlive the list.
  if (used < DEF_FILE_SLOTS - 1) defFiles[used++] = name;
}

// The arguments after an option up to the next one that begins with "-".
void AddOptionFiles(int& used, const char* option) {
  int at = ArgFind(option);
  if (!at) return;
  for (int i = at + 1; i < ArgCount() && !StartsWithSwitch(i); i++) AddFileName(used, Argv(i));
}

// The directory keeps its closing separator: "Defs/a*.qed" splits into "Defs/" and "a*.qed".
// Without a separator the directory is empty.
void SplitPath(const std::string& path, std::string& dir, std::string& file) {
  size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) {
    dir.clear();
    file = path;
  } else {
    dir = path.substr(0, cut + 1);
    file = path.substr(cut + 1);
  }
}

}  // namespace

// ---- Lookups ----

int Def_SpriteNumForName(const char* name) {
  if (!name) name = "";
  for (int i = 0; i < countSprNames.num; i++)
    if (strcasecmp(sprnames[i].name, name) == 0) return i;
  return -1;
}

int Def_ThingNumForId(const char* id) {
  if (!id || !id[0]) return -1;
  for (int i = 0; i < defs.count[DEFK_THING].num; i++)
    if (strcmp(defs.things[i].id, id) == 0) return i;
  return -1;
}

int Def_StateNumForId(const char* id) {
  // Unlike things, sounds and music, an empty state id is really searched for and can match a
  // state defined without one.
  if (!id) id = "";
  for (int i = 0; i < defs.count[DEFK_STATE].num; i++)
    if (strcmp(defs.states[i].id, id) == 0) return i;
  return -1;
}

int Def_SoundNumForId(const char* id) {
  if (!id || !id[0]) return -1;
  for (int i = 0; i < defs.count[DEFK_SOUND].num; i++)
    if (strcmp(defs.sounds[i].id, id) == 0) return i;
  return -1;
}

int Def_SoundNumForName(const char* name) {
  if (!name) name = "";
  for (int i = 0; i < defs.count[DEFK_SOUND].num; i++)
    if (strcasecmp(defs.sounds[i].name, name) == 0) return i;
  // An unknown name gives 0 here, not the -1 of the lookup by id, so the result can be used as an
  // index without a check for negative values.
  return 0;
}

int Def_MusicNumForId(const char* id) {
  if (!id || !id[0]) return -1;
  for (int i = 0; i < defs.count[DEFK_MUSIC].num; i++)
    if (strcmp(defs.music[i].id, id) == 0) return i;
  return -1;
}

MapInfoDef* Def_FindMapInfo(const char* id) {
  if (!id) id = "";
  // The last definition of a map wins. The result points into the database and must not be kept
  // beyond its lifetime.
  for (int i = defs.count[DEFK_MAPINFO].num - 1; i >= 0; i--)
    if (strcasecmp(defs.mapInfo[i].id, id) == 0) return &defs.mapInfo[i];
  return nullptr;
}

int GetFlagValue(const char* name) {
  for (int i = defs.count[DEFK_FLAG].num - 1; i >= 0; i--)
    if (strcmp(defs.flags[i].id, name) == 0) return static_cast<int>(defs.flags[i].value);
  // An undefined flag is logged and adds no bits, so reading goes on.
  Con_Log("GetFlagValue: Undefined flag '%s'.\n", name);
  return 0;
}

// Splits the text at white space and ORs the values of the words: two flags worth 1 and 4 give 5,
// and naming one twice changes nothing. Null or blank text gives 0.
extern "C" int Def_ParseFlags(const char* text) {
  if (!text) return 0;
  int value = 0;
  const char* p = text;
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
    if (!*p) return value;
    char word[64];
    int n = 0;
    while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') {
      // A longer word is cut to 63 characters but still consumed whole, so its tail is not taken
      // for another flag.
      if (n < 63) word[n++] = *p;
      p++;
    }
    word[n] = 0;
    value |= GetFlagValue(word);
  }
}

void (*GetActionPtr(const char* name))() {
  const ActionLink* links =
      defGameGetValue ? reinterpret_cast<const ActionLink*>(defGameGetValue(GV_ACTION_LINKS)) : nullptr;
  // The table is required even for an empty name, so the game module must be connected before
  // states are built. An unknown name only gives a null action.
  if (!links) Con_FatalError("GetActionPtr: Game DLL doesn't have an action function link table.\n");
  if (!name) name = "";
  for (const ActionLink* l = links; l->name; l++)
    if (strcmp(l->name, name) == 0) return l->func;
  return nullptr;
}

int Def_IsStateInSequence(const State* a, const State* b) {
  if (!a || !b) return 0;
  const State* s = b;
  // Compares b and up to 16 states after it. The limit also ends loops that the test below misses,
  // since that one only notices a return to b or a state that follows itself.
  for (int i = 0; i <= 16; i++) {
    if (s == a) return 1;
    if (i == 16) break;
    int next = s->nextState;
    if (next < 0 || next >= countStates.num) return 0;
    const State* n = &states[next];
    if (n == s || n == b) return 0;
    s = n;
  }
  return 0;
}

// Gives 0 for an unknown id, and while a thing is being filled also claims states for it. A state
// named directly changes owner even if it had one; the states after it are taken only while
// unowned. If A claims S1, S2 and S3 through S1 and B then names S2, S2 passes to B and S3 stays
// with A.
int Def_StateForThing(const char* id) {
  int n = Def_StateNumForId(id);
  if (n < 0) return 0;
  if (n > 0 && g_filling && n < countStateOwners.num) {
    stateOwners[n] = g_filling;
    int s = states[n].nextState;
    for (int links = 0; links < 16 && s >= 1 && s < countStateOwners.num && !stateOwners[s]; links++) {
      stateOwners[s] = g_filling;
      s = states[s].nextState;
    }
  }
  return n;
}

char* Def_Unescape(const char* text) {
  size_t n = strlen(text);
  // No escape grows the text, so the original length plus the NUL is enough. The caller frees the
  // result.
  char* out = static_cast<char*>(malloc(n + 1));
  char* o = out;
  for (const char* p = text; *p; p++) {
    if (*p != '\\') {
      *o++ = *p;
      continue;
    }
    char e = p[1];
    if (!e) break;  // a backslash at the very end is dropped
    // Steps onto the escaped character so that it is not read again: two backslashes followed by n
    // give one backslash and the letter n, not a line break.
    p++;
    if (e == '_' || e == 's') *o++ = ' ';
    else if (e == 'n') *o++ = '\n';
    else if (e == 'r') *o++ = '\r';
    else if (e == 't') *o++ = '\t';
    else *o++ = e;  // the backslash before any other character is dropped
  }
  *o = 0;
  return out;
}

// ---- Reading ----

void Def_SetMainFile(const char* path) {
  // The file list holds a pointer to this buffer, so a new path also takes effect in a list that
  // Def_Init has already built.
  snprintf(g_mainFile, sizeof(g_mainFile), "%s", path ? path : "");
}

bool Def_AreRead() { return g_defsRead; }

void Def_Init() {
  FreeTable(sprnames, countSprNames);
  FreeTable(states, countStates);
  FreeTable(stateOwners, countStateOwners);
  FreeTable(mobjInfo, countMobjInfo);
  FreeTable(sounds, countSounds);
  FreeTexts();
  FreeTable(details, countDetails);
  QED_InitDatabase(&defs);
  memset(defFiles, 0, sizeof(defFiles));
  int used = 0;
  AddFileName(used, g_mainFile);
  if (used < 497) {
    AddFileName(used, kGameObjects);
    AddFileName(used, kGameSprites);
  }
  // Command-line files come after the main and game files, so their records are read later.
  AddOptionFiles(used, "-defs");
  if (ArgFindWithParams("-def", 1)) AddOptionFiles(used, "-def");
}

// A definition file's path as the file layer looks for it, made whole with
// the current folder when it is relative.
std::string WholePath(const char* file) {
  char resolved[512];
  DefL_ResolvePath(file, resolved, sizeof(resolved));
  std::string path = resolved;
  for (char& c : path)
    if (c == '\\') c = '/';
  if (!path.empty() && path[0] != '/') {
    char cwd[512];
    // Drops a leading "./": in /games, "./Defs/A.qed" becomes "/games/Defs/A.qed". If the current
    // folder cannot be had, the path stays relative.
    if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + (path.rfind("./", 0) == 0 ? path.substr(2) : path);
  }
  return path;
}

int ReadQEDFile(const char* path, void*) {
  // A file already read in this reading is passed over without error, which also ends includes
  // that name each other.
  if (!DefL_FileGuard(path)) return 1;
  // Only the first file accepted in a reading passes 1; all later ones pass 0.
  int clear = g_filesAccepted++ == 0;
  if (Def_Verbose()) Con_Log("ReadQEDFile: %s\n", path);
  if (!QED_LoadFile(&defs, path, clear))
    Con_FatalError("ReadQEDFile: Reading of %s failed.\n  %s\n", path, QED_ErrorMessage());
  return 1;
}

void Def_ReadIncludes(const char* directory) {
  (void)directory;  // paths are kept whole, so no directory needs to be made current
  while (defs.count[DEFK_INCLUDE].num > 0) {
    // Copied before the entry is removed, because the path is still needed for the reading that
    // follows. That reading may add includes and handles them through its own call of this
    // function.
    std::string path = defs.includes[0].path;
    QED_RemoveInclude(&defs, 0);
    Def_ReadPattern(path.c_str());
  }
}

void Def_ReadPattern(const char* path) {
  char resolved[512];
  DefL_ResolvePath(path, resolved, sizeof(resolved));
  std::string dir, file;
  SplitPath(resolved, dir, file);
  DefL_ForAll(dir.c_str(), file.c_str(), ReadQEDFile, nullptr);
  // Includes wait until all files matching the pattern are read; they are not read at the point
  // where they stand.
  Def_ReadIncludes(dir.c_str());
}

void BW_ReadLumpDefs() {
  int count = 0;
  // Goes through the whole lump directory, so every BW_DEFNS lump adds its definitions, in
  // directory order.
  for (int lump = 0; lump < DefL_LumpCount(); lump++) {
    if (strncasecmp(W_LumpName(lump), "BW_DEFNS", 8) != 0) continue;
    if (!QED_ReadLump(&defs, lump, 0))
      Con_FatalError("BW_ReadLumpDefs: Parse error when reading BW_DEFNS from\n  %s.\n",
                     W_LumpSourceWAD(lump));
    count++;
  }
  if (count || Def_Verbose())
    Con_Log("ReadLumpDefs: %i definition lump%s read.\n", count, count == 1 ? "" : "s");
  Def_ReadIncludes("");
}

void BW_ReadDefs() {
  if (g_defsRead) {
    DefL_ClearModelPath();
    // Must come before DestroyCurrent, which would otherwise free the database and texts that are
    // to stay readable.
    RetireCurrent();
    DestroyCurrent();
  }
  // Without the reset, a re-reading would pass over the files read last time.
  DefL_ResetFileGuard();
  g_filesAccepted = 0;
  for (int i = 0; i < DEF_FILE_SLOTS && defFiles[i]; i++) {
    const char* file = defFiles[i];
    // The game's object and sprite files are looked for in the current
    // directory, else under the base directory, as the main file is.
    char inBase[512];
    // Compares addresses, not text, so a file of the same name given on the command line is not
    // looked for under the base directory.
    if ((file == kGameObjects || file == kGameSprites) && DefL_FindInBaseDir(file, inBase, sizeof inBase)) file = inBase;
    Con_Log("Reading definition file: %s\n", file);
    Def_ReadPattern(file);
  }
  BW_ReadLumpDefs();
  // The hooks run after all files and lumps but before the checks and tables, so definitions they
  // add are included.
  defCallHooks(DEF_HOOK_DEFS);
  if (defs.count[DEFK_STATE].num == 0 || defs.count[DEFK_THING].num == 0) {
    if (g_filesAccepted == 0 && defFiles[0]) {
      // Not one file was there: name the folder they were looked for in.
      Con_FatalError("BW_ReadDefs: No state or mobj definitions found!\n"
                     "  No definition file was found; the first was looked for as\n  %s.\n"
                     "  -basedir names the program's folder, the one that holds Data and Defs.\n",
                     WholePath(defFiles[0]).c_str());
    }
    Con_FatalError("BW_ReadDefs: No state or mobj definitions found!\n");
  }

  // Sprites come before states, and states before things, lights and generators, which refer to
  // the state table or write into it. Sounds may follow things because references are resolved in
  // the database.
  BuildSprites();
  BuildStates();
  BuildThings();
  CheckZeroTicLoops();
  BuildLights();
  BuildSounds();
  BuildMusic();
  BuildTexts();
  BuildGenerators();
  Def_LogCount(defs.count[DEFK_DETAIL].num, "detail textures");
  Def_LogCount(defs.count[DEFK_MAPINFO].num, "map infos");
  Def_LogCount(defs.count[DEFK_FINALE].num, "finales");
  Def_LogCount(defs.count[DEFK_LINETYPE].num, "line types");
  Def_LogCount(defs.count[DEFK_SECTORTYPE].num, "sector types");

  if (defs.modelPath[0]) DefL_AddModelPath(defs.modelPath, 0);
  // Added to the front after the path from the definitions, so the command line's folder stands
  // before it.
  if (int at = ArgFindWithParams("-modeldir", 1)) DefL_AddModelPath(Argv(at + 1), 0);
  g_defsRead = true;
}

void Def_Destroy() {
  FreeRetired();
  DestroyCurrent();
}

namespace {
// Frees the live database and tables and leaves them empty, so it can be called again. After
// RetireCurrent the database and texts are already empty, and only the other tables are left to
// free.
void DestroyCurrent() {
  QED_FreeDatabase(&defs);
  QED_InitDatabase(&defs);
  FreeTable(sprnames, countSprNames);
  FreeTable(states, countStates);
  FreeTable(mobjInfo, countMobjInfo);
  FreeTable(sounds, countSounds);
  FreeTexts();
  FreeTable(details, countDetails);
  FreeTable(stateOwners, countStateOwners);
  g_defsRead = false;
  // It points into the database, so it must not outlive it.
  defCurrentMapInfo = nullptr;
}
}  // namespace

void Def_BuildDetailTable() {
  // Freed first so that a repeated call rebuilds the table instead of adding to it.
  FreeTable(details, countDetails);
  Grow(details, countDetails, defs.count[DEFK_DETAIL].num);
  for (int i = 0; i < countDetails.num; i++) {
    const DetailDef& d = defs.details[i];
    details[i].wallTexture = DefL_TextureNum(d.wall);
    details[i].flatLump = DefL_LumpNumForName(d.flat);
    details[i].detailLump = DefL_LumpNumForName(d.detailLump);
    details[i].glTex = -1;
  }
}
