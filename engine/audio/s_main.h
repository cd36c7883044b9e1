// The sound front end: audio start-up and shutdown, the per-pass work, and
// the sound and music exports of the game module and the network.
// Exports: S_SoundIsPlaying (110), S_PlaySoundLocalAtVolume (214) ...
// S_ClearChannelEmitters (225).
//
// Sound effects go through the channels (sfx_local.h); music goes through
// the music front end, reached through the Mus_ functions below.
#pragma once

#include "kv/engine_exports.h"

// Sound flags of the sound table.
enum {
  SOUNDF_PITCH_JITTER_SMALL = 0x1,
  SOUNDF_PITCH_JITTER_LARGE = 0x2,
  SOUNDF_GROUP_ANY_EMITTER = 0x4,
  SOUNDF_FULL_RANGE = 0x8,
  SOUNDF_LOOP = 0x10,
};

// Sound ids: bits 0..23 the sound number; bit 30 loops; bit 31 lifts the
// distance limit.
constexpr int SOUND_NUMBER_MASK = 0xFFFFFF;
constexpr int SOUND_FULL_RANGE = static_cast<int>(0x80000000u);
constexpr int SOUND_LOOP = 0x40000000;
// The greatest distance, in map units, at which a sound is started.
constexpr int S_MaxDistance = 2025;
// The recipients code of a sound sent to every player.
constexpr int SEND_ALL_PLAYERS = 0x10;

// Registers the audio's console commands and variables (s_console.cpp).
void S_Register();
// 1 when sound effects and music came up (also on a dedicated server and
// with -nosound, where nothing is started).
int S_Init();
// ALSA's own messages (of every sound library that opens a device) go into
// the log, not onto the terminal; done once, before the first library starts.
void S_RouteAlsaMessages();
void S_ShutdownAudio();
// Stops all sounds and the music (when the resources are reloaded).
void S_StopEverything();
// Once per main-loop pass, before the game tics and after them.
void S_FrameUpdate();
void S_PassEnd();
// The channel overlay, when sound-info is on.
void S_DrawSoundInfo();

// What the front end calls of the music interfaces (mus_main.cpp).
struct MusicDef;
struct MobjBase;
int Mus_Init();
void Mus_Close();
void Mus_ApplyVolume(float volume);
void Mus_StopAll();
void Mus_TickInterfaces();
int Mus_Start(const MusicDef* def, int looped);

