/*
 * Sends chat lines from the console and shows those that arrive. One handler serves all six
 * commands: the name it was called by decides whether the text goes to everybody, to a player
 * number or to a player name, and this becomes a bit mask of receivers. A client sends one packet
 * to the server, while a server sends one to each chosen player in the game. Own and received
 * lines both end in Show, which prints them and informs the game module.
 */
#include "engine/net/core/net_chat.h"

#include <strings.h>

#include <cstdlib>
#include <string>

#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_values.h"
#include "engine/net/core/net_main.h"
#include "engine/net/core/net_send.h"
#include "engine/net/msgbuf/net_packets.h"
#include "kv/console.h"

namespace {
enum class To { Everybody, Number, Name };

To FormOf(const char* name) {
  if (!strcasecmp(name, "chat") || !strcasecmp(name, "say")) return To::Everybody;
  if (!strcasecmp(name, "chatnum") || !strcasecmp(name, "saynum")) return To::Number;
  // chatto and sayto are not compared; they are what remains.
  return To::Name;
}

void Show(int sender, const char* text) {
  Con_PrintWithFlags(CBLF_GREEN, "%s: %s\n", Net_ClientName(sender), text);
  if (gx.NetPlayerEvent) gx.NetPlayerEvent(sender, 2, const_cast<char*>(text));
}

const Ccmd chatCmds[] = {
    {"chat", CCmdChat, "Broadcast a chat message."},
    {"chatnum", CCmdChat, "Send a chat message to the specified player."},
    {"chatto", CCmdChat, "Send a chat message to the specified player."},
    {"say", CCmdChat, "Broadcast a chat message."},
    {"saynum", CCmdChat, "Send a chat message to the specified player."},
    {"sayto", CCmdChat, "Send a chat message to the specified player."},
    {nullptr, nullptr, nullptr},
};
}  // namespace

void Net_RegisterChat() {
  Con_RegisterCommands(chatCmds);
}

int CCmdChat(int argc, char** argv) {
  To form = FormOf(argv[0]);
  if (argc == 1) {
    Con_Print("Usage: %s %s(text)\n", argv[0], form == To::Everybody ? "" : form == To::Number ? "(plr#) " : "(name) ");
    Con_Print("Chat messages are max. 80 characters long.\n");
    Con_Print("Use quotes to get around arg processing.\n");
    return 1;
  }
  if (!bw_values.netGame) return 0;
  // Index of the first word of the text: "sayto Bob hi there" starts at 2 and sends "hi there".
  int first = form == To::Everybody ? 1 : 2;
  if (argc <= first) return 0;
  std::string text;
  for (int i = first; i < argc; i++) {
    if (i > first) text += ' ';
    text += argv[i];
  }
  if (text.size() > NET_CHAT_LENGTH) text.resize(NET_CHAT_LENGTH);
  // One bit per player, so number 3 gives the mask 8.
  int mask = 0xFFFF;
  if (form == To::Number) {
    int n = atoi(argv[1]);
    mask = n >= 0 && n < MAXPLAYERS ? 1 << n : 0;  // a number outside the players reaches nobody
  } else if (form == To::Name) {
    // An unknown name leaves the mask at 0. If two players share a name, the lower number gets the
    // message.
    mask = 0;
    for (int i = 0; i < MAXPLAYERS; i++)
      if (netClients[i].connected && !strcasecmp(Net_ClientName(i), argv[1])) {
        mask = 1 << i;
        break;
      }
  }
  int me = bw_values.consolePlayer & 15;
  auto write = [&] {
    Net_BeginMessage(pkt_chat);
    Net_WriteChat(me, mask, text.c_str());
  };
  if (bw_values.isClient) {
    write();
    Net_TransmitBuffer(0, SPF_RELIABLE);
  } else {
    // Only players in the game have a node of their own: a send to any
    // other number would reach whichever node its entry still names.
    for (int i = 1; i < MAXPLAYERS; i++)
      if ((mask & (1 << i)) && BW_GetPlayerRecord(i)->inGame) {
        // The message is built anew for each receiver, so no send depends on what the previous one
        // left in the buffer.
        write();
        Net_TransmitBuffer(i, SPF_RELIABLE);
      }
  }
  // The sender sees the line even when the mask reached nobody.
  Show(me, text.c_str());
  return 1;
}

void Net_ShowChat() {
  EnginePacket p;
  // A null result means success. Only then is there a packet to free, and not before Show has used
  // its text.
  if (const char* why = Net_ReadPacket(&p, 0, true)) {
    Con_Log("Net: chat packet dropped: %s.\n", why);
    return;
  }
  Show(p.console, p.text);
  Net_FreePacket(&p);
}
