// Definition queries for the game module and the plug-ins: indexes by id,
// map information, finales, values, XG types, and a few run-time changes.
#include <strings.h>

#include <cstdint>
#include <cstring>

#include "engine/core/defs/def_main.h"

namespace {

// Answers queries for definition data through one entry point, Def_Get, which picks a lookup by
// kind. The key is a string for most kinds, but for XG types and sound lump names it is a number
// carried in the pointer itself. Larger answers go to the caller's record through out, and the
// return value is an index or a 1/0 result. Def_Set changes sounds in the run-time table and music
// in the database, so the definitions must have been read first.
int KeyNumber(const char* key) { return static_cast<int>(reinterpret_cast<intptr_t>(key)); }

int GetMapInfo(const char* key, void* out) {
  MapInfoDef* m = Def_FindMapInfo(key);
  if (!m) return 0;
  if (out) {
    MapInfoQuery* q = static_cast<MapInfoQuery*>(out);
    q->name = m->name;
    q->author = m->author;
    q->music = Def_MusicNumForId(m->music);
    q->flags = Def_ParseFlags(m->flags);
    q->ambient = m->ambient;
    q->gravity = m->gravity;
    q->parTime = m->parTime;
  }
  return 1;
}

// Gives an index, so a miss is -1 and 0 is a hit. The text handed out is the raw entry with its
// backslash escapes still in place, unlike the texts table.
int GetText(const char* key, void* out) {
  if (!key) key = "";
  for (int i = 0; i < defs.count[DEFK_TEXT].num; i++) {
    if (strcasecmp(defs.text[i].id, key) != 0) continue;
    if (out) *static_cast<const char**>(out) = defs.text[i].text;
    return i;
  }
  return -1;
}

int GetValue(const char* key, void* out) {
  if (!key) key = "";
  // Searching from the end makes the last of several equal ids win.
  for (int i = defs.count[DEFK_VALUE].num - 1; i >= 0; i--) {
    const ValueDef& v = defs.values[i];
    if (!v.id || strcasecmp(v.id, key) != 0) continue;
    if (out) *static_cast<const char**>(out) = v.text;
    return 1;
  }
  return 0;
}

// q is read as well as written: its game field must be set beforehand, since a finale matches only
// when both id and game agree.
int GetFinale(const char* key, FinaleQuery* q, bool after) {
  if (!key) key = "";
  for (int i = defs.count[DEFK_FINALE].num - 1; i >= 0; i--) {
    FinaleDef& f = defs.finales[i];
    const char* id = after ? f.after : f.before;
    if (strcasecmp(id, key) != 0 || f.game != q->game) continue;
    q->id = id;
    q->def = &f;
    q->script = f.script;
    return 1;
  }
  return 0;
}

}  // namespace

extern "C" int Def_Get(int kind, const char* key, void* out) {
  switch (kind) {
    case DEF_THING: return Def_ThingNumForId(key);
    case DEF_STATE: return Def_StateNumForId(key);
    case DEF_SPRITE: return Def_SpriteNumForName(key);
    case DEF_SOUND: return Def_SoundNumForId(key);
    case DEF_MUSIC: return Def_MusicNumForId(key);
    case DEF_MAPINFO: return GetMapInfo(key, out);
    case DEF_TEXT: return GetText(key, out);
    case DEF_VALUE: return GetValue(key, out);
    case DEF_XGDATA_LINES: {
      int id = KeyNumber(key);
      for (int i = defs.count[DEFK_LINETYPE].num - 1; i >= 0; i--) {
        if (defs.lineTypes[i].id != id) continue;
        if (out) Def_ConvertLineType(static_cast<XgLineType*>(out), &defs.lineTypes[i]);
        return 1;
      }
      return 0;
    }
    case DEF_XGDATA_SECTORS: {
      int id = KeyNumber(key);
      for (int i = defs.count[DEFK_SECTORTYPE].num - 1; i >= 0; i--) {
        if (defs.sectorTypes[i].id != id) continue;
        if (out) Def_ConvertSectorType(&defs.sectorTypes[i], static_cast<XgSectorType*>(out));
        return 1;
      }
      return 0;
    }
    case DEF_FINALE_AFTER:
    case DEF_FINALE_BEFORE:
      // The game to match comes in through out, so a finale query without it cannot be answered.
      if (!out) return 0;
      return GetFinale(key, static_cast<FinaleQuery*>(out), kind == DEF_FINALE_AFTER);
    case DEF_SOUND_BY_NAME: return Def_SoundNumForName(key);
    case DEF_SOUND_LUMPNAME: {
      int n = KeyNumber(key);
      if (n < 0 || n >= countSounds.num) return 0;
      // Copies the whole field, so the caller's buffer must be as large as SoundInfo's lumpName.
      if (out) memcpy(out, sounds[n].lumpName, sizeof(sounds[n].lumpName));
      return 1;
    }
    default: return 0;
  }
}

extern "C" int Def_Set(int kind, int index, int property, const char* value) {
  if (kind == DEF_SOUND) {
    if (index < 0 || index >= countSounds.num) Con_FatalError("Def_Set: Sound index %i is invalid.\n", index);
    if (property == DEF_LUMP && value) {
      S_StopMatchingSounds(index, nullptr);
      SoundInfo& s = sounds[index];
      strncpy(s.lumpName, value, 8);
      s.lumpName[8] = 0;
      // The table caches the lump number, so it must be looked up again whenever the name changes.
      s.lumpNum = DefL_LumpNumForName(s.lumpName);
    }
    return 1;
  }
  if (kind == DEF_MUSIC) {
    int result = 1;
    // Index -2 appends a record and returns its index; changes to existing music return 1.
    if (index == -2) {
      index = QED_AddMusic(&defs, "");
      result = index;
    } else if (index < 0 || index >= defs.count[DEFK_MUSIC].num) {
      Con_FatalError("Def_Set: Music index %i is invalid.\n", index);
    }
    // Taken only after the append, which may move the array.
    MusicDef& m = defs.music[index];
    if (property == DEF_ID && value) {
      strncpy(m.id, value, sizeof(m.id) - 1);
      m.id[sizeof(m.id) - 1] = 0;
    } else if (property == DEF_LUMP && value) {
      strncpy(m.lumpName, value, sizeof(m.lumpName) - 1);
      m.lumpName[sizeof(m.lumpName) - 1] = 0;
    } else if (property == DEF_CD_TRACK) {
      // The track number travels in the pointer, so a null value means track 0 and is not
      // rejected.
      m.cdTrack = KeyNumber(value);
    }
    return result;
  }
  return 0;
}
