// The finale interpreter and its commands, built as the game module builds
// them (through the export table), for the finale scripts' fuzz target.
#undef KV_ENGINE
#include "game/ui/finale/f_main.cpp"
