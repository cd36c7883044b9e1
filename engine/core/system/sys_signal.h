// The operator's stop: SIGINT (Ctrl-C) and SIGTERM (kill) ask the game to
// quit. The handler only notes the signal; the main loop quits as "quit!"
// does, with the configuration written and the network left cleanly.
#pragma once

// Installs the handlers (and keeps the video layer's own from replacing
// them); called first thing at start-up.
void Sys_CatchQuitSignals();
// The signal that asked to quit, 0 while none has.
int Sys_QuitSignal();
// Its name for the log: "SIGINT" or "SIGTERM".
const char* Sys_SignalName(int signal);
