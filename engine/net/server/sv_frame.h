// The server's world traffic: the frames of world deltas to every client
// that may have them, the clients' acknowledgements and position reports,
// and the sounds forwarded to the clients that can hear them.
#pragma once

#include <cstdint>

#include "kv/world.h"

// Once per pass of the main loop: every eligible player whose frame is due
// gets one (a local player's frames only feed its demo).
void Sv_SendFrames();
// One frame to a player: this frame's deltas added to its pool, then the
// sets due written into psv_frame and sent unreliably.
void Sv_SendFrame(int player);

// pcl_acks from a ready client: each id is a set it has.
void Sv_HandleAcks(int from, const uint8_t* ids, int count);
// pkt_coords from a player: the position its client reports, in whole map
// units. Accepted only within server-dif-max of the server's object and
// within what the object's own movement could reach since the last accepted
// report (no blocking line on the way, at most the greatest move per tic
// for every tic that passed); a report past server-dif-max asks the next
// frame to correct the client. Returns 1 when the object was moved there.
int Sv_HandleCoords(int from, const int16_t coords[3]);
// Forgets the player's last accepted position (a new client, a correction).
void Sv_ForgetReportedPosition(int player);

// The sound forwarding (Part of the sound calls that play for everybody or
// for one player): volume 0..127, recipients SEND_ALL_PLAYERS (0x10), a
// player number, or a player number with bit 31 for everybody but it.
void Sv_SoundAtVolume(int sound, MobjBase* origin, int volume, int recipients);
void Sv_SoundFullVolume(int sound, MobjBase* origin, int recipients);

// server-frame-interval, server-dif-max, server-refresh-show.
extern int svFrameInterval;
extern int svDifMax;
extern uint8_t svRefreshShow;
