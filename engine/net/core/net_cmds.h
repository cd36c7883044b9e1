// The smaller console commands of the networking.
#pragma once

int CCmdSetTicks(int argc, char** argv);
// Registers them with the console.
void Net_Register();
