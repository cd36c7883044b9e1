// The finale interpreter and its commands, built as the game module builds
// them (through the export table), for the finale scripts' fuzz target.
#undef KV_ENGINE
#include "game/ui/f_main.cpp"
