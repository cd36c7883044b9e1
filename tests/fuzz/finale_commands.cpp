// The finale commands, built as the game module builds them, for the
// finale scripts' fuzz target.
#undef KV_ENGINE
#include "game/ui/finale/f_cmds.cpp"
