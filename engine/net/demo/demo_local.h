// What the demo service's files share.
#pragma once

#include "platform/lzss/lzss.h"

// "demo\" + name opened in the packed-file mode ("wp" or "rp"); NULL when
// the name is refused (said with who's name) or the file cannot be opened
// (said only for a file that is there but no demo).
LZFile* Demo_OpenFile(const char* who, const char* name, const char* mode);

// Once per tic outside playback: the camera countdown of every recording.
void Demo_TickRecorders();
// Once per tic during playback: the camera glides one tic.
void Demo_TickPlayback();
