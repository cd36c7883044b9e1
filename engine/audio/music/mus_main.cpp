// The music front end: chooses the music drivers at start-up, keeps one
// interface per kind of source and plays a Music definition from the first
// source, in the order music-source prefers, that can play it.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/audio/music/mus_local.h"
#include "engine/core/defs/def_main.h"
#include "engine/core/files/f_stream.h"
#include "engine/core/base/m_args.h"
#include "engine/core/base/m_misc.h"
#include "kv/defs.h"
#include "kv/zone_tags.h"

// Routes music requests to one of three interfaces: MUS scores, external files or buffers, and CD
// tracks. Mus_Init fills g_interfaces from the driver set and raises g_started, which the start,
// stop, volume and tick calls test first. Mus_Start stops what is playing, walks the kOrder row
// that musPreference picks and hands the song to the first source able to take it. Lump data is
// copied into an interface's SongBuffer before its play call. Mus_Close clears the interface
// pointers, so later commands find none.
int musPreference = 1;

// Mus_Init and Mus_Close reach the drivers only through these pointers, so a set stored here
// before Mus_Init takes the place of this one.
MusicDriverSet musDrivers = {&musd_win, &musd_win_imus, &musd_win_icd, &musd_fmod, &musd_fmod_iext, &musd_fmod_icd};

namespace {

// These index g_interfaces, so its initialiser has to keep the same order.
enum { MUSIF_MUS, MUSIF_EXT, MUSIF_CD, NUM_MUSIF };
enum { SRC_MUS = 0, SRC_EXT = 1, SRC_CD = 2 };

struct InterfaceEntry {
  MusicInterfaceGeneric* ip;  // the interface in use, or NULL
  const char* name;
};

bool g_started = false;
InterfaceEntry g_interfaces[NUM_MUSIF] = {{nullptr, "Mus"}, {nullptr, "Ext"}, {nullptr, "CD"}};

// The table points at the gen member; the cast back to the whole interface works only while gen is
// its first member.
MusicInterfaceMus* MusIf() { return reinterpret_cast<MusicInterfaceMus*>(g_interfaces[MUSIF_MUS].ip); }
MusicInterfaceExt* ExtIf() { return reinterpret_cast<MusicInterfaceExt*>(g_interfaces[MUSIF_EXT].ip); }
MusicInterfaceCd* CdIf() { return reinterpret_cast<MusicInterfaceCd*>(g_interfaces[MUSIF_CD].ip); }

bool Verbose() { return ArgPresent("-verbose"); }

// Copies the whole lump into the buffer an interface gives for it.
void CopyLump(int lump, void* (*songBuffer)(int)) {
  int length = W_LumpLength(lump);
  void* data = W_CacheLumpNum(lump, ZONE_CACHE);
  void* buffer = songBuffer(length);
  // An interface may return no buffer; nothing is copied then, and the caller is not told.
  if (buffer && length > 0) memcpy(buffer, data, static_cast<size_t>(length));
}

// False, with a message that names the lump, for a MIDI file the player
// cannot be given.
bool PlayableLump(int lump, const char* who) {
  int length = W_LumpLength(lump);
  // Too short to carry the MThd mark, so it passes like other data that is not MIDI.
  if (length < 4) return true;
  const uint8_t* data = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZONE_CACHE));
  if (memcmp(data, "MThd", 4) != 0) return true;
  std::string why;
  if (Mus_CheckMidi(data, static_cast<size_t>(length), &why)) return true;
  Con_Log("%s: lump %.8s is a damaged MIDI file (%s); it is not played.\n", who, W_LumpName(lump), why.c_str());
  return false;
}

// A null or empty name gives -1 without a lookup.
int FindLump(const char* name) { return name && name[0] ? W_FindNumForName(name) : -1; }

// ">" and "}" lead to the base directory.
void ResolvePath(const char* path, char* out) { M_ResolvePath(path, out); }

// The row is the preference, the columns the order of trying: row 1 tries the external source,
// then MUS, then CD.
const int kOrder[3][3] = {
    {SRC_MUS, SRC_EXT, SRC_CD},
    {SRC_EXT, SRC_MUS, SRC_CD},
    {SRC_CD, SRC_EXT, SRC_MUS},
};

}  // namespace

int Mus_IsMusLump(int lump) {
  if (lump < 0 || W_LumpLength(lump) < 4) return 0;
  const uint8_t* data = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZONE_CACHE));
  return data[0] == 'M' && data[1] == 'U' && data[2] == 'S' && data[3] == 0x1A;
}

// Returns 1 even when drivers fail, with the failure only logged. With -nomusic g_started stays
// false, which turns the calls that test it into no-ops.
int Mus_Init() {
  if (g_started || ArgPresent("-nomusic")) return 1;
  if (musDrivers.win->Init()) {
    g_interfaces[MUSIF_MUS].ip = &musDrivers.winMus->gen;
  } else {
    Con_Log("Mus_Init: Failed to initialize Win driver.\n");
  }
  // fmod supplies both the external and the CD interface; without it CD falls to the Windows
  // interface and there is no external source.
  if (!ArgPresent("-nofmod") && musDrivers.fmod->Init()) {
    g_interfaces[MUSIF_EXT].ip = &musDrivers.fmodExt->gen;
    g_interfaces[MUSIF_CD].ip = &musDrivers.fmodCd->gen;
  } else {
    g_interfaces[MUSIF_CD].ip = &musDrivers.winCd->gen;
    g_interfaces[MUSIF_EXT].ip = nullptr;
  }
  for (InterfaceEntry& e : g_interfaces) {
    if (!e.ip) continue;
    if (e.ip->Init()) {
      // Interfaces start silent, until Mus_ApplyVolume passes them a level.
      e.ip->Set(MUSIP_VOLUME, 0.0f);
    } else {
      Con_Log("Mus_Init: Failed to initialize %s interface.\n", e.name);
    }
  }
  if (Verbose()) {
    Con_Log("Mus_Init: Interfaces: ");
    bool first = true;
    for (InterfaceEntry& e : g_interfaces) {
      if (!e.ip) continue;
      char id[80] = {};
      Con_Log("%s%s", first ? "" : ", ", e.ip->Get(MUSIP_ID, id) ? id : "?");
      first = false;
    }
    Con_Log("\n");
  }
  g_started = true;
  return 1;
}

// Calls both Shutdown functions whether or not that driver's Init ran or succeeded, so each must
// cope with that, as WinDriverShutdown does by testing its initialized flag.
void Mus_Close() {
  if (!g_started) return;
  g_started = false;
  musDrivers.fmod->Shutdown();
  musDrivers.win->Shutdown();
  for (InterfaceEntry& e : g_interfaces) e.ip = nullptr;
}

void Mus_ApplyVolume(float volume) {
  if (!g_started) return;
  for (InterfaceEntry& e : g_interfaces)
    if (e.ip) e.ip->Set(MUSIP_VOLUME, volume);
}

void Mus_StopAll() {
  if (!g_started) return;
  for (InterfaceEntry& e : g_interfaces)
    if (e.ip) e.ip->Stop();
}

void Mus_TickInterfaces() {
  if (!g_started) return;
  for (InterfaceEntry& e : g_interfaces)
    if (e.ip) e.ip->Update();
}

// Returns 1 with a file name in path, or 1 with an empty path once a lump is in the external
// interface's song buffer; 0 means neither. The caller's path must hold M_PATH_MAX + 1 characters.
// A missing file is logged and the lump is tried next.
int Mus_GetExt(const MusicDef* def, char* path) {
  if (!ExtIf()) return 0;
  path[0] = 0;
  if (def->ext[0]) {
    char full[M_PATH_MAX + 1];
    M_PrefixBaseDir(def->ext, full);
    if (F_FileExists(full)) {
      strcpy(path, full);
      return 1;
    }
    Con_Log("Mus_GetExt: Song %s: %s not found.\n", def->id, def->ext);
  }
  int lump = FindLump(def->lumpName);
  // MUS lumps are left to the MUS source, and a damaged MIDI file counts as no song.
  if (lump >= 0 && !Mus_IsMusLump(lump) && PlayableLump(lump, "Mus_GetExt")) {
    CopyLump(lump, ExtIf()->SongBuffer);
    return 1;
  }
  return 0;
}

int Mus_DefCDTrack(const MusicDef* def) {
  if (!CdIf()) return 0;
  // An explicit track number wins over the "cd:" form of ext, where "cd:5" gives track 5.
  if (def->cdTrack) return def->cdTrack;
  if (strncasecmp(def->ext, "cd:", 3) == 0) return atoi(def->ext + 3);
  return 0;
}

int Mus_Start(const MusicDef* def, int looped) {
  if (!g_started) return 0;
  Mus_StopAll();
  // Clamped because it picks a row of kOrder: -3 becomes 0 and 7 becomes 2.
  int preference = musPreference < 0 ? 0 : musPreference > 2 ? 2 : musPreference;
  for (int source : kOrder[preference]) {
    switch (source) {
      case SRC_MUS: {
        int lump = FindLump(def->lumpName);
        if (MusIf() && lump >= 0 && Mus_IsMusLump(lump)) {
          CopyLump(lump, MusIf()->SongBuffer);
          return MusIf()->Play(looped);
        }
        break;
      }
      case SRC_EXT: {
        char path[M_PATH_MAX + 1];
        if (Mus_GetExt(def, path)) {
          // An empty path means that Mus_GetExt has already filled the song buffer.
          if (path[0]) {
            if (Verbose()) Con_Log("Mus_Start: %s\n", path);
            return ExtIf()->PlayFile(path, looped);
          }
          return ExtIf()->PlayBuffer(looped);
        }
        break;
      }
      case SRC_CD: {
        if (int track = Mus_DefCDTrack(def)) return CdIf()->Play(track, looped);
        break;
      }
    }
  }
  return 0;
}

// ---- Console commands ----

int CCmdPlayMusic(int argc, char** argv) {
  if (!g_started) {
    Con_Print("The Mus module is not available.\n");
    return 0;
  }
  if (argc == 2) {
    int index = Def_MusicNumForId(argv[1]);
    if (index < 0) {
      Con_Print("Music '%s' not defined.\n", argv[1]);
      return 0;
    }
    Mus_Start(&defs.music[index], 1);
    return 1;
  }
  if (argc == 3) {
    // The lump, file and cd forms bypass musPreference; for a lump, its own first bytes decide
    // between the MUS and the external interface.
    if (!strcasecmp(argv[1], "lump")) {
      int lump = W_FindNumForName(argv[2]);
      if (lump < 0) return 0;
      Mus_StopAll();
      if (Mus_IsMusLump(lump)) {
        if (MusIf()) {
          CopyLump(lump, MusIf()->SongBuffer);
          return MusIf()->Play(1);
        }
      } else if (ExtIf() && PlayableLump(lump, argv[0])) {
        CopyLump(lump, ExtIf()->SongBuffer);
        return ExtIf()->PlayBuffer(1);
      }
      return 1;
    }
    if (!strcasecmp(argv[1], "file")) {
      Mus_StopAll();
      char path[M_PATH_MAX + 1];
      ResolvePath(argv[2], path);
      return ExtIf() ? ExtIf()->PlayFile(path, 1) : 1;
    }
    if (!strcasecmp(argv[1], "cd")) {
      Mus_StopAll();
      return CdIf() ? CdIf()->Play(atoi(argv[2]), 1) : 1;
    }
    return 1;
  }
  Con_Print("Usage:\n  %s (music-def)\n", argv[0]);
  Con_Print("  %s lump (lumpname)\n", argv[0]);
  Con_Print("  %s file (filename)\n", argv[0]);
  Con_Print("  %s cd (track)\n", argv[0]);
  return 1;
}

// Needs no test of g_started: before Mus_Init and after Mus_Close ExtIf() is null and Mus_StopAll
// returns at once.
int CCmdPlayExt(int argc, char** argv) {
  if (argc != 2) {
    Con_Print("Usage: %s (filename)\n", argv[0]);
    return 1;
  }
  Mus_StopAll();
  char path[M_PATH_MAX + 1];
  ResolvePath(argv[1], path);
  return ExtIf() ? ExtIf()->PlayFile(path, 1) : 1;
}

int CCmdStopMusic(int, char**) {
  Mus_StopAll();
  return 1;
}
