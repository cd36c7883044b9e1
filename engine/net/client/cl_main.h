// The client role: reads what the server sends, answers the handshake,
// keeps the player list and prints what the server says.
#pragma once

// A new connection: no handshake received yet.
void Cl_ConnectionMade();
bool Cl_HandshakeReceived();
// In the game: the handshake received and the game module's state applied.
bool Cl_InGame();
bool Cl_LoggedIn();

// The client packet loop, from the tic exchange on a client.
void Cl_ReadMessages();
// The transport lost the server's node (it stopped answering): the next
// read of the messages ends the connection as the server's close does.
void Cl_ServerLost();
// One message in the message buffer from the server.
void Cl_HandleMessage();
void Cl_CleanUp();
// A sound the server plays for this client (psv_sound).
struct SoundRecord;
void Cl_Sound(const SoundRecord& sound);
// The client's work of one tic while it is in the game: the console
// player's last moves, one tic of prediction and its weapon sprite.
void Cl_TicUpdate();
// The console player's weapon sprite height (32 at rest, 128 lowered).
float Cl_WeaponSpriteHeight();
