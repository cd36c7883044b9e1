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
// One message in the message buffer from the server.
void Cl_HandleMessage();
void Cl_CleanUp();
