/*
 * Turns sound and music requests into calls on the effects channels and the music interfaces. The
 * functions that start a sound end in S_LocalSound, which follows links, checks the distance,
 * finds the sample data and hands it to Sfx_PlaySample; the shared ones first pass the sound to
 * the server code. A music id becomes an index, then a definition for Mus_Start. S_Init comes
 * first; after that S_FrameUpdate and S_PassEnd run in each pass, the former also carrying a
 * changed music volume to the interfaces.
 */
#include "engine/audio/s_main.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "engine/audio/sfx/sfx_local.h"
#include "engine/audio/sfx/wav.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/console/con_msg.h"
#include "engine/core/defs/def_main.h"
#include "engine/core/base/m_args.h"
#include "engine/core/base/m_misc.h"
#include "engine/core/base/z_zone.h"
#include "engine/net/server/sv_frame.h"
#include "engine/render/main/gl_main.h"
#include "kv/zone_tags.h"

namespace {
bool g_noPitch = false;
// The music volume last applied; -1 so that the first pass applies it.
int g_musicVolumeApplied = -1;

bool Verbose() { return ArgPresent("-verbose"); }
}  // namespace

int S_Init() {
  if (bw_values.dedicated || ArgPresent("-nosound")) return 1;
  g_noPitch = ArgPresent("-nopitch");
  S_RouteAlsaMessages();
  int sfxOk = Sfx_Init();
  // Runs even when Sfx_Init failed, so music can still come up without effects; the two results
  // are joined only afterwards.
  int mus = Mus_Init();
  bool ok = sfxOk && mus;
  Con_Log("S_Init: %s.\n", ok ? "OK" : "Errors during initialization.");
  return ok ? 1 : 0;
}

void S_ShutdownAudio() {
  Sfx_Terminate();
  Mus_Close();
}

void S_StopEverything() {
  Sfx_SilenceAll();
  S_HaltMusic();
}

void S_FrameUpdate() {
  if (bw_values.musicVolume != g_musicVolumeApplied) {
    g_musicVolumeApplied = bw_values.musicVolume;
    // The float divisor matters: 128 becomes about 0.502, where an integer division would turn
    // everything below 255 into 0.
    Mus_ApplyVolume(g_musicVolumeApplied / 255.0f);
  }
  Sfx_Tick();
  Mus_TickInterfaces();
}

void S_PassEnd() {
  // S_Init may have returned before Sfx_Init, so the driver is touched only when the effects are
  // available.
  if (sfx.available) sfx.driver->Event(SEV_PASS_END);
}

void S_DrawSoundInfo() {
  if (sfxInfo != 1) return;
  qgl.QG_MatrixMode(QGL_PROJECTION);
  qgl.QG_PushMatrix();
  qgl.QG_LoadIdentity();
  qgl.QG_Ortho(0, 0, static_cast<float>(screenWidth), static_cast<float>(screenHeight), -1, 1);
  Sfx_DrawChannelInfo();
  // The pop must act on the projection stack, whatever matrix mode the drawing left behind.
  qgl.QG_MatrixMode(QGL_PROJECTION);
  qgl.QG_PopMatrix();
}

// ---- Sound effects ----

namespace {
// Bounds the walk along sound links, so that links forming a circle still end.
constexpr int kMaxLinks = 10;

std::string LumpName(int lump) {
  const char* name = W_LumpName(lump);
  // A name of full length has no terminating zero, hence the limit of 8.
  return name ? std::string(name, strnlen(name, 8)) : std::string();
}

// Two fractions drawn one after the other: the first minus the second.
float FractionSpread() {
  // Kept in a variable because C++ does not fix the order in which the two operands of a minus are
  // evaluated.
  float first = M_RandomFraction();
  return first - M_RandomFraction();
}

// A lump that cannot be played is reported the first time only: a sound
// that a level plays over and over would fill the log with the same line.
std::set<std::string> g_reportedLumps;

// The format needs exactly one %s, for the name. Names are shared by all the messages, so a lump
// reported for one fault is not reported again for another.
void ReportBadLump(const char* format, int lump) {
  std::string name = LumpName(lump);
  if (!g_reportedLumps.insert(name).second) return;
  Con_Log(format, name.c_str());
}
}  // namespace

void S_LocalSound(int sound, MobjBase* emitter, const float* origin, float volume) {
  int n = sound & SOUND_NUMBER_MASK;
  if (n <= 0 || n >= countSounds.num || bw_values.sfxVolume <= 0 || volume <= 0) return;

  float freq = 1;
  const SoundInfo* info = &sounds[n];
  // The last positive linkPitch wins, 64 giving half speed, while link volumes add up, 127 adding
  // 1.0 and -1 nothing. n moves along with info, so the definition and sample id used below are
  // those of the link's target.
  for (int links = 0; info->link && links < kMaxLinks; links++) {
    info = info->link;
    if (info->linkPitch > 0) freq = info->linkPitch / 128.0f;
    if (info->linkVolume != -1) volume += info->linkVolume / 127.0f;
    n = static_cast<int>(info - sounds);
  }
  if (n <= 0 || n >= countSounds.num) return;

  bool fullRange = (info->flags & SOUNDF_FULL_RANGE) || (sound & SOUND_FULL_RANGE);
  if (!fullRange) {
    EnginePlayer* console = BW_GetPlayerRecord(bw_values.consolePlayer);
    MobjBase* listener = console ? console->mo : nullptr;
    // The origin counts only without an emitter. A sound at exactly 2025 units still starts.
    if (Sfx_EmitterDistance(listener, emitter, emitter ? nullptr : origin) > S_MaxDistance) return;
  }

  const SoundDef& def = defs.sounds[n];
  SfxSample sample = {};
  void* wavData = nullptr;  // decoded data owned by this call
  void* lumpData = nullptr; // the cached lump
  int bits = 0, rate = 0, count = 0;
  if (def.ext[0]) {
    char path[M_PATH_MAX + 1];
    M_PrefixBaseDir(def.ext, path);
    wavData = WAV_Load(path, &bits, &rate, &count);
  }
  if (wavData) {
    sample.bytesPer = bits / 8;
  } else {
    if (info->lumpNum < 0) Con_FatalError("S_LocalSound: Sound %s has a bad lump: '%s'.\n", def.id, def.lumpName);
    int length = W_LumpLength(info->lumpNum);
    // Every way out below must set the tag back to ZONE_CACHE, or the lump stays static.
    lumpData = W_CacheLumpNum(info->lumpNum, ZONE_STATIC);
    const uint8_t* bytes = static_cast<const uint8_t*>(lumpData);
    if (WAV_IsRiffWave(bytes, length)) {
      wavData = WAV_MemoryLoad(bytes, length, &bits, &rate, &count);
      if (!wavData) {
        ReportBadLump("S_LocalSound: WAV data in lump %s is bad.\n", info->lumpNum);
        Z_ChangeTag(lumpData, ZONE_CACHE);
        return;
      }
      Z_ChangeTag(lumpData, ZONE_CACHE);
      // The decoded copy is used from here on; clearing the pointer keeps the end of the function
      // from changing the tag again.
      lumpData = nullptr;
      sample.bytesPer = bits / 8;
    } else {
      // Format, rate, sample count, then unsigned 8-bit samples.
      uint32_t stated = length >= 8 ? bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t(bytes[7]) << 24 : 0;
      // The length is tested first because length - 8 would wrap to a huge unsigned number for a
      // shorter lump. A lump of 1008 bytes may state at most 1000 samples.
      if (length < 8 || stated > static_cast<uint32_t>(length - 8)) {
        ReportBadLump("S_LocalSound: Sound lump %s is shorter than its header says.\n", info->lumpNum);
        Z_ChangeTag(lumpData, ZONE_CACHE);
        return;
      }
      // Low byte first: 0x11 0x2B is 11025.
      rate = bytes[2] | bytes[3] << 8;
      if (rate == 0) {
        ReportBadLump("S_LocalSound: Sound lump %s has no sample rate.\n", info->lumpNum);
        Z_ChangeTag(lumpData, ZONE_CACHE);
        return;
      }
      count = static_cast<int>(stated);
      sample.bytesPer = 1;
    }
  }
  sample.id = n;
  sample.data = wavData ? wavData : static_cast<uint8_t*>(lumpData) + 8;
  sample.numSamples = count;
  sample.size = count * sample.bytesPer;
  sample.rate = rate;
  sample.group = def.group;

  // -nopitch drops only the random part; a pitch set by a link stays.
  if (!g_noPitch) {
    if (info->flags & SOUNDF_PITCH_JITTER_SMALL) freq += FractionSpread() * 0.02745098f;
    if (info->flags & SOUNDF_PITCH_JITTER_LARGE) freq += FractionSpread() * 0.05882353f;
  }
  // Must come before Sfx_PlaySample, or the new sound could be stopped with its own group. Coming
  // after the lump checks, it leaves the group alone when the data is bad.
  if (def.group)
    Sfx_StopGroupSounds(def.group, (info->flags & SOUNDF_GROUP_ANY_EMITTER) || !emitter ? nullptr : emitter);
  int flags = 0;
  if (fullRange) flags |= PLAYF_FULL_RANGE;
  if ((info->flags & SOUNDF_LOOP) || (sound & SOUND_LOOP)) flags |= PLAYF_LOOP;
  Sfx_PlaySample(&sample, volume, freq, emitter, origin, flags);

  if (lumpData) Z_ChangeTag(lumpData, ZONE_CACHE);
  // The sample data is given up here, so Sfx_PlaySample must be done with it, or have copied it,
  // when it returns.
  if (wavData) Z_Free(wavData);
}

void S_PlaySoundLocalAtVolume(int sound, MobjBase* emitter, float volume) {
  S_LocalSound(sound, emitter, nullptr, volume);
}

void S_PlaySoundLocal(int sound, MobjBase* emitter) { S_LocalSound(sound, emitter, nullptr, 1); }

void S_PlaySoundLocalAtPoint(int sound, const float* origin) { S_LocalSound(sound, nullptr, origin, 1); }

void S_PlaySoundShared(int sound, MobjBase* emitter) {
  Sv_SoundFullVolume(sound, emitter, SEND_ALL_PLAYERS);
  S_PlaySoundLocal(sound, emitter);
}

void S_PlaySoundSharedAtVolume(int sound, MobjBase* emitter, float volume) {
  // Rounds to the nearest step of 127: 0.5 is sent as 64, while the local sound keeps the exact
  // volume.
  Sv_SoundAtVolume(sound, emitter, static_cast<int>(volume * 127 + 0.5f), SEND_ALL_PLAYERS);
  S_PlaySoundLocalAtVolume(sound, emitter, volume);
}

void S_PlaySoundForPlayer(int sound, MobjBase* emitter, int player) {
  Sv_SoundFullVolume(sound, emitter, player);
  if (player == bw_values.consolePlayer) S_PlaySoundLocal(sound, emitter);
}

void S_StopMatchingSounds(int sound, MobjBase* emitter) { Sfx_StopMatching(sound & SOUND_NUMBER_MASK, emitter); }

int S_SoundIsPlaying(int sound, MobjBase* emitter) { return Sfx_AnyPlaying(sound & SOUND_NUMBER_MASK, emitter); }

void S_ClearChannelEmitters() { Sfx_ClearEmitters(); }

// ---- Music ----

int S_StartMusicByIndex(int index, int looped) {
  if (index < 0 || index >= defs.count[DEFK_MUSIC].num) return 0;
  // Silence counts as success, but the song is not remembered: raising the volume later does not
  // start it. The index is checked before this, so a bad one gives 0 even when muted.
  if (bw_values.dedicated || bw_values.musicVolume == 0) return 1;
  const MusicDef& def = defs.music[index];
  if (Verbose()) Con_Log("S_StartMusic: %s.\n", def.id);
  // Without the music front end the music is not started: nothing plays.
  return Mus_Start(&def, looped);
}

int S_StartMusic(const char* musicId, int looped) {
  int index = Def_MusicNumForId(musicId);
  if (index < 0) {
    Con_Log("S_StartMusic: song %s not defined.\n", musicId ? musicId : "");
    return 0;
  }
  return S_StartMusicByIndex(index, looped);
}

void S_HaltMusic() {
  Mus_StopAll();
}
