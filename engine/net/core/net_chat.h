// The chat commands (chat, chatnum, chatto, say, saynum, sayto) and what a
// client does with a chat packet it receives.
#pragma once

void Net_RegisterChat();
int CCmdChat(int argc, char** argv);
// Prints a chat packet in the message buffer and tells the game module;
// a packet that is not well formed is dropped with a log line.
void Net_ShowChat();
