// The audio output of the music: one SDL audio device per output, pulling
// interleaved stereo floats at 44100 Hz from its render function on the
// audio thread.
#include <SDL2/SDL.h>

#include <cstring>

#include "engine/audio/music/mus_local.h"

// Ties a render function and its user pointer to an SDL audio device. Once MusOut_Open unpauses
// the device, Callback pulls sound from render until MusOut_Close. In deviceless mode device stays
// 0 and the owner draws sound itself through MusOut_Pull, which gives silence for a null output or
// one with a real device.
struct MusOutput {
  SDL_AudioDeviceID device;
  MusRenderFn render;
  void* user;
};

namespace {
int g_deviceless = 0;

void Callback(void* user, Uint8* stream, int length) {
  MusOutput* out = static_cast<MusOutput*>(user);
  // SDL counts bytes, render counts stereo frames of 8 bytes: 8192 bytes are 1024 frames.
  out->render(out->user, reinterpret_cast<float*>(stream), length / static_cast<int>(2 * sizeof(float)));
}
}  // namespace

void MusOut_SetDeviceless(int deviceless) { g_deviceless = deviceless; }

MusOutput* MusOut_Open(MusRenderFn render, void* user) {
  MusOutput* out = new MusOutput{0, render, user};
  if (g_deviceless) return out;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    delete out;
    return nullptr;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = MUS_OUTPUT_RATE;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = Callback;
  want.userdata = out;
  out->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!out->device) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    delete out;
    return nullptr;
  }
  SDL_PauseAudioDevice(out->device, 0);
  return out;
}

void MusOut_Close(MusOutput* out) {
  if (!out) return;
  if (out->device) {
    // Closed before the delete, since Callback still uses out until then.
    SDL_CloseAudioDevice(out->device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  delete out;
}

void MusOut_Pull(MusOutput* out, float* buffer, int frames) {
  if (out && !out->device) out->render(out->user, buffer, frames);
  else memset(buffer, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
}
