// What the demo service's files share.
#pragma once

// Once per tic outside playback: the camera countdown of every recording.
void Demo_TickRecorders();
// Once per tic during playback: the camera glides one tic.
void Demo_TickPlayback();
