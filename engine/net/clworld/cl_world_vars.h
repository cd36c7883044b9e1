// The settings of the client's copy of the world.
#pragma once

extern int clientPredictTics;  // client-predict: tics predicted without a frame

void Cl_RegisterWorld();
