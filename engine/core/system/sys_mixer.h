// The mixer of the CD and synthesizer volumes: a software gain that the
// music outputs apply.
#pragma once

#include "kv/engine_exports.h"

enum { MIXER_LINE_CD = 0, MIXER_LINE_SYNTH = 1, NUM_MIXER_LINES = 2 };
enum { MIXER_GET = 0, MIXER_SET = 1 };

// Not on a dedicated server: the caller asks.
int Sys_InitMixer();
void Sys_ShutdownMixer();
int Sys_MixerAccess(int line, int operation, int reserved, int value);
int Sys_MixerQuery(int line, int operation, int reserved);
// A music output that applies the line's gain makes it available.
void Sys_MixerOfferLine(int line);
// The line's gain, 0..1 (1 when the mixer is not in use).
float Sys_MixerGain(int line);
