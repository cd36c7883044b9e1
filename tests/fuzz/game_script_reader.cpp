// The game's script reader, built as the game module builds it (through the
// export table), for the script reader's fuzz target.
#undef KV_ENGINE
#include "game/rules/game/sc_script.cpp"
