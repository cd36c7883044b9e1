// What start-up, the main loop and shutdown call of the audio: sound
// start-up, the per-frame update and frame end, the sound information
// display, shutdown. The forms here are weak: the audio's own definitions
// take their place when they are in the program.
#pragma once

// 1 when sound effects and music came up (also when sound is off).
int S_Init();
void S_FrameUpdate();
void S_EndFrame();
void S_DrawSoundInfo();
void S_ShutdownAudio();
