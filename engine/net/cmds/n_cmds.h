// The smaller console commands of network play (kick, setname, conlocp,
// setcon, connect, ping) and the ping exchange that measures the answer
// time between the server and a client.
#pragma once

#include <cstdint>

constexpr int NET_MAX_PINGS = 10;

// Starts pinging a player (count 1..10) or, with count 0, goes on with the next ping.
void Net_Ping(int player, int count);
// pkt_ping in the message buffer from sender: the answer to our ping, or
// someone else's ping to send back.
// false when the packet was cut short (and taken as no ping at all).
bool Net_PingReceived(int sender);
void Net_PrintPingSummary(int player);
// Once per tic: a ping without an answer after 1000 ms is lost.
void Net_CheckPings();
// Whether a ping to the player runs; its samples (seconds, -1 lost).
bool Net_PingRunning(int player);
float Net_PingSample(int player, int index);

int CCmdKick(int argc, char** argv);
int CCmdSetName(int argc, char** argv);
int CCmdConnect(int argc, char** argv);
int CCmdPing(int argc, char** argv);
// Splits "address[:port] [port]" as connect does; false without an address.
bool Net_SplitAddress(int argc, char** argv, char* address, int size, int* port);

void N_RegisterCommands();
