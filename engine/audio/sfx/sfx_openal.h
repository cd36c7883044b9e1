// The built-in sound driver (sfxd_dsound, declared in sfx_driver.h): every
// channel plays a quarter-second streaming ring that the refresh thread keeps
// filled from its sample, through OpenAL, with EFX reverb for the sector
// environments when the device has it.
#pragma once

#include <cstdint>

// Linear volume to hundredths of a decibel: 1 or more gives 0, 0 or less
// -10000, between them 2000 * log10(volume) truncated, never below -10000.
int QS_VolumeToMB(float volume);
// Pan -1 (left) .. 1 (right) to the attenuation of the far side in
// hundredths of a decibel: negative attenuates the right, positive the left.
int QS_PanToMB(float pan);
// The reverb environment for a space and decay (EAX environment numbers:
// 0 generic, 2 room, 6 auditorium, 7 concert hall, 8 cave, 19 plain).
int QS_ReverbEnvironment(float space, float decay);

// Tests: with a rate the next start-up opens a loopback device that renders
// 16-bit stereo at that rate into memory; 0 opens the system's device.
void QS_DSoundUseLoopback(int rate);
// Renders frames (interleaved left, right) of the loopback device.
void QS_DSoundRender(int16_t* out, int frames);
// The EFX reverb effect the environment is set on, 0 without reverb.
unsigned QS_DSoundReverbEffect();
