#include "engine/net/client/cl_main.h"

namespace {
bool handshakeReceived = false;
}

void Cl_ConnectionMade() { handshakeReceived = false; }
bool Cl_HandshakeReceived() { return handshakeReceived; }
