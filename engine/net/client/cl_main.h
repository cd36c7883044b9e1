// The client role: what the client keeps about its connection to a server.
#pragma once

// A new connection: no handshake received yet.
void Cl_ConnectionMade();
bool Cl_HandshakeReceived();
