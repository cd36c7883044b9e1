// Demos: the stream of network messages one player received, with their
// times. Recording captures, for a chosen player, every message the engine
// sends to that player (on a server) or receives from the server (on a
// client), and a camera record every 3 tics. Playback feeds the messages
// back through the receive path as if a server sent them, with the engine
// in the client role, and drives the console player's view from the camera
// records. Demo files live in "demo\" of the user directory and are
// written and read through the packed-file layer.
#pragma once

// Start-up: makes sure "demo\" exists.
void Demo_MakeDirectory();

// 1 when the recording started. Refused while that player records, during
// playback, for player 0 of a dedicated server, for a player not in the
// game, and for a name outside the user directory.
int Demo_BeginRecording(const char* name, int player);
void Demo_EndRecording(int player);
void Demo_PauseRecording(int player);
void Demo_ResumeRecording(int player);
bool Demo_IsRecording(int player);
bool Demo_IsPaused(int player);
// Whether any player records.
bool Demo_AnyRecording();

// The message in the message buffer, for the demos of a player (-1 every
// player); called by the transmit and receive steps.
void Demo_WriteMessage(int player);
void Demo_WriteCamera(int player);

// 1 when playback started. Refused during playback, in a net game, on a
// client, while any player records, and for a demo that is damaged or does
// not begin with a handshake.
int Demo_BeginPlayback(const char* name);
void Demo_EndPlayback();
// 1 when the next due message is in the message buffer (from the receive
// step during playback).
int Demo_ReadMessage();
// A camera record in the message buffer (types 19 and 20 of the client's
// packet loop).
void Demo_ReadCamera();

// Once per tic: the camera glides during playback; recordings write their
// camera records.
void Demo_TicUpdate();

// playdemo, recorddemo, pausedemo, stopdemo, demolump.
void Demo_Register();
