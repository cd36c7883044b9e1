// The sound front end: audio start-up and shutdown, the per-pass work, and
// the sound and music exports of the game module and the network.
// Exports: S_SoundIsPlaying (110), S_PlaySoundLocalAtVolume (214) ...
// S_ClearChannelEmitters (225).
//
// Sound effects and music go through their own engine parts (the channels
// and the music interfaces, the Sfx_ and Mus_ functions below). While those
// parts are not in the program the audio runs as it does when their drivers
// fail to start: nothing plays, S_SoundIsPlaying answers 0 and the music
// calls answer as the music front end does when it is not started.
#pragma once

#include "kv/engine_exports.h"

// Sound ids: bits 0..23 the sound number; bit 30 loops; bit 31 lifts the
// distance limit.
constexpr int SOUND_NUMBER_MASK = 0xFFFFFF;
constexpr int SOUND_FULL_RANGE = static_cast<int>(0x80000000u);
constexpr int SOUND_LOOP = 0x40000000;
// The greatest distance, in map units, at which a sound is started.
constexpr int S_MaxDistance = 2025;
// The recipients code of a sound sent to every player.
constexpr int SEND_ALL_PLAYERS = 0x10;

// 1 when sound effects and music came up (also on a dedicated server and
// with -nosound, where nothing is started).
int S_Init();
void S_ShutdownAudio();
// Stops all sounds and the music (when the resources are reloaded).
void S_StopEverything();
// Once per main-loop pass, before the game tics and after them.
void S_FrameUpdate();
void S_PassEnd();
// The channel overlay, when sound-info is on.
void S_DrawSoundInfo();

// What the front end calls of the sound-effect channels and of the music
// interfaces. Declared weak: while a part is not in the program its
// functions have the address 0 and the front end goes without it.
struct MusicDef;
struct MobjBase;
int Sfx_Init() __attribute__((weak));
void Sfx_Terminate() __attribute__((weak));
void Sfx_Tick() __attribute__((weak));
void Sfx_SilenceAll() __attribute__((weak));
void Sfx_StopMatching(int sound, MobjBase* emitter) __attribute__((weak));
int Sfx_AnyPlaying(int sound, MobjBase* emitter) __attribute__((weak));
int Mus_Init() __attribute__((weak));
void Mus_Close() __attribute__((weak));
void Mus_ApplyVolume(float volume) __attribute__((weak));
void Mus_StopAll() __attribute__((weak));
void Mus_TickInterfaces() __attribute__((weak));
int Mus_Start(const MusicDef* def, int looped) __attribute__((weak));

// The server's sound forwarding (volume 0..127; recipients a player number
// or SEND_ALL_PLAYERS).
void Sv_SoundAtVolume(int sound, MobjBase* origin, int volume, int recipients) __attribute__((weak));
void Sv_SoundFullVolume(int sound, MobjBase* origin, int recipients) __attribute__((weak));
