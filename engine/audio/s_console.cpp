// The audio's console commands and variables.
#include "engine/audio/music/mus_local.h"
#include "engine/audio/s_main.h"
#include "engine/audio/sfx/sfx_local.h"
#include "engine/core/console/con_main.h"
#include "engine/core/modules/bw_values.h"

void S_Register() {
  // The table is passed as a bare pointer without a count, so the row of nulls marks its end and
  // new commands go above it.
  static const Ccmd commands[] = {
      {"playext", CCmdPlayExt, "Play an external music file."},
      {"playmusic", CCmdPlayMusic, "Play a song, an external music file or a CD track."},
      {"stopmusic", CCmdStopMusic, "Stop any currently playing music."},
      {nullptr, nullptr, nullptr}};
  // Two names can share one value: s_VolMIDI and music-volume both set bw_values.musicVolume,
  // s_VolSFX and sound-volume both set bw_values.sfxVolume. The type given must match the variable
  // behind the pointer. A new music volume is heard only after the next S_FrameUpdate, which
  // compares it with the one last applied, while S_LocalSound reads the effects volume at each
  // start.
  static const Cvar variables[] = {
        {"music-source", 0, CVT_INT, &musPreference, 0, 2, "Preferred music source: 0=Original MUS, 1=External files, 2=CD."},
        {"s_VolMIDI", CVF_OLD_NAME | CVF_PROTECTED, CVT_INT, &bw_values.musicVolume, 0, 255, "Music volume (0-255)."},
        {"s_VolSFX", CVF_OLD_NAME, CVT_INT, &bw_values.sfxVolume, 0, 255, "Sound effects volume (0-255)."},
        {"sound-volume", 0, CVT_INT, &bw_values.sfxVolume, 0, 255, "Sound effects volume (0-255)."},
        {"sound-info", 0, CVT_BYTE, &sfxInfo, 0, 1, "1=Show status of channels."},
        {"sound-rate", 0, CVT_INT, &sfxRate, 11025, 44100, "Sound effects sample rate (11025, 22050, 44100)."},
        {"sound-16bit", 0, CVT_INT, &sfx16Bit, 0, 1, "1=16-bit sound effects."},
        {"sound-3d", 0, CVT_INT, &sfx3D, 0, 1, "1=Play positioned sounds in 3D."},
        {"sound-reverb-volume", 0, CVT_FLOAT, &sfxReverbVolume, 0, 10, "General reverb strength (0-10)."},
        {"music-volume", 0, CVT_INT, &bw_values.musicVolume, 0, 255, "Music volume (0-255)."},
      {nullptr, 0, 0, nullptr, 0, 0, nullptr}};
  Con_RegisterCommands(commands);
  Con_RegisterVariables(variables);
}
