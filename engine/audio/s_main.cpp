#include "engine/audio/s_main.h"

#include <cmath>

#include "engine/core/bw_links.h"
#include "engine/core/bw_values.h"
#include "engine/core/def_main.h"
#include "engine/core/m_args.h"

namespace {
bool g_noPitch = false;
// The music volume last applied; -1 so that the first pass applies it.
int g_musicVolumeApplied = -1;

bool Verbose() { return ArgPresent("-verbose"); }
}  // namespace

int S_Init() {
  if (bw_values.dedicated || ArgPresent("-nosound")) return 1;
  g_noPitch = ArgPresent("-nopitch");
  int sfx = 0, mus = 0;
  if (Sfx_Init) sfx = Sfx_Init();
  else BW_NotInBuild("S_Init", "sound effects");
  if (Mus_Init) mus = Mus_Init();
  else BW_NotInBuild("S_Init", "music");
  bool ok = sfx && mus;
  Con_Log("S_Init: %s.\n", ok ? "OK" : "Errors during initialization.");
  return ok ? 1 : 0;
}

void S_ShutdownAudio() {
  if (Sfx_Terminate) Sfx_Terminate();
  if (Mus_Close) Mus_Close();
}

void S_StopEverything() {
  if (Sfx_SilenceAll) Sfx_SilenceAll();
  S_HaltMusic();
}

void S_FrameUpdate() {
  if (bw_values.musicVolume != g_musicVolumeApplied) {
    g_musicVolumeApplied = bw_values.musicVolume;
    if (Mus_ApplyVolume) Mus_ApplyVolume(g_musicVolumeApplied / 255.0f);
  }
  if (Sfx_Tick) Sfx_Tick();
  if (Mus_TickInterfaces) Mus_TickInterfaces();
}

// The pass end event goes to the sound driver; there is none in this build.
void S_PassEnd() {}

// The overlay lists the sound channels; there are none in this build.
void S_DrawSoundInfo() {}

// ---- Sound effects ----

void S_LocalSound(int sound, MobjBase*, const float*, float volume) {
  int n = sound & SOUND_NUMBER_MASK;
  if (n <= 0 || n >= countSounds.num || bw_values.sfxVolume <= 0 || volume <= 0) return;
  // Reading the sample and starting it on a channel belong to the sound
  // effects, which are not in this build: nothing plays.
}

void S_PlaySoundLocalAtVolume(int sound, MobjBase* emitter, float volume) {
  S_LocalSound(sound, emitter, nullptr, volume);
}

void S_PlaySoundLocal(int sound, MobjBase* emitter) { S_LocalSound(sound, emitter, nullptr, 1); }

void S_PlaySoundLocalAtPoint(int sound, const float* origin) { S_LocalSound(sound, nullptr, origin, 1); }

void S_PlaySoundShared(int sound, MobjBase* emitter) {
  if (Sv_SoundFullVolume) Sv_SoundFullVolume(sound, emitter, SEND_ALL_PLAYERS);
  S_PlaySoundLocal(sound, emitter);
}

void S_PlaySoundSharedAtVolume(int sound, MobjBase* emitter, float volume) {
  if (Sv_SoundAtVolume) Sv_SoundAtVolume(sound, emitter, static_cast<int>(volume * 127 + 0.5f), SEND_ALL_PLAYERS);
  S_PlaySoundLocalAtVolume(sound, emitter, volume);
}

void S_PlaySoundForPlayer(int sound, MobjBase* emitter, int player) {
  if (Sv_SoundFullVolume) Sv_SoundFullVolume(sound, emitter, player);
  if (player == bw_values.consolePlayer) S_PlaySoundLocal(sound, emitter);
}

void S_StopMatchingSounds(int sound, MobjBase* emitter) {
  if (Sfx_StopMatching) Sfx_StopMatching(sound, emitter);
}

int S_SoundIsPlaying(int sound, MobjBase* emitter) { return Sfx_AnyPlaying ? Sfx_AnyPlaying(sound, emitter) : 0; }

// Every channel forgets its emitter and the last reverb sector is
// forgotten; there are no channels in this build.
void S_ClearChannelEmitters() {}

// ---- Music ----

int S_StartMusicByIndex(int index, int looped) {
  if (index < 0 || index >= defs.count[DEFK_MUSIC].num) return 0;
  if (bw_values.dedicated || bw_values.musicVolume == 0) return 1;
  const MusicDef& def = defs.music[index];
  if (Verbose()) Con_Log("S_StartMusic: %s.\n", def.id);
  // Without the music front end the music is not started: nothing plays.
  return Mus_Start ? Mus_Start(&def, looped) : 0;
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
  if (Mus_StopAll) Mus_StopAll();
}
