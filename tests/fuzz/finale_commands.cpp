// The finale commands, built as the game module builds them, for the
// finale scripts' fuzz target.
#undef KV_ENGINE
#include "game/ui/f_cmds.cpp"
