// The patch reader's line reader, built as the plug-in builds it (through
// the export table), for the patch reader's fuzz target.
#undef KV_ENGINE
#include "plugins/patchread/pr_reader.cpp"
