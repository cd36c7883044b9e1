// The network queries of BW_SetValue, answered from the transport layer.
#include "engine/core/modules/bw_netquery.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/net/frontend/n_frontend.h"
#include "platform/transport/transport.h"

namespace {

// The active protocol by its name.
const char* ActiveProtocolName() {
  switch (Tp_GetInt(TP_ACTIVE_PROTOCOL)) {
    case TP_PROTOCOL_IPX: return "IPX";
    case TP_PROTOCOL_TCPIP: return "TCP/IP";
    case TP_PROTOCOL_SERIAL: return "Serial Link";
    case TP_PROTOCOL_MODEM: return "Modem";
    default: return "None";
  }
}

// A missing text becomes an empty one, so a caller can read the answer as a string without testing
// for 0.
intptr_t Text(const char* text) { return reinterpret_cast<intptr_t>(text ? text : ""); }

// A field of the transport's record into the caller's, always terminated.
template <size_t N>
void CopyText(char (&to)[N], const char (&from)[N]) {
  // Copies N - 1 bytes whatever the length of the text. The shared N makes arrays of different
  // sizes fail to compile.
  memcpy(to, from, N - 1);
  to[N - 1] = 0;
}

}  // namespace

bool BW_NetQuery(int query, intptr_t* answer) {
  // Queries answered by a single integer setting; a new one needs only a row here, while texts and
  // computed answers have their own cases below.
  static const struct {
    int query, setting;
  } kIntegers[] = {{NQ_IP_PORT, TP_IP_PORT},          {NQ_SERIAL_PORT, TP_SERIAL_PORT},
                   {NQ_SERIAL_BAUD, TP_SERIAL_BAUD},  {NQ_SERIAL_STOPBITS, TP_SERIAL_STOPBITS},
                   {NQ_SERIAL_PARITY, TP_SERIAL_PARITY}, {NQ_SERIAL_FLOW, TP_SERIAL_FLOW},
                   {NQ_MODEM_INDEX, TP_MODEM_INDEX}};
  switch (query) {
    case NQ_PROTOCOL_NAME: *answer = Text(ActiveProtocolName()); return true;
    case NQ_SERVERS_FOUND: *answer = std::max(0, Tp_FoundServers(nullptr, 0)); return true;
    case NQ_IP_ADDRESS: *answer = Text(Tp_GetText(TP_IP_ADDRESS)); return true;
    case NQ_MODEM_PHONE: *answer = Text(Tp_GetText(TP_MODEM_PHONE)); return true;
    default: break;
  }
  for (const auto& i : kIntegers)
    if (i.query == query) {
      *answer = Tp_GetInt(i.setting);
      return true;
    }
  // The answer is left unwritten, so the caller must test the result before using it.
  return false;
}

void BW_FillServerList(ServerListRequest* request) {
  if (!request) return;
  // Set before the early returns, so that a request that cannot be filled reports 0 entries and
  // not an old count.
  request->given = 0;
  int known = Tp_FoundServers(nullptr, 0);
  // With 3 asked and 1 known, one record is fetched; the caller's array must hold at least as many
  // entries as it asks for.
  int count = std::min(request->asked, known);
  if (count <= 0 || !request->entries) return;
  std::vector<TpServerRecord> records(static_cast<size_t>(count));
  // The second call's own count bounds the loop, since it may differ from the first.
  count = Tp_FoundServers(records.data(), count);
  for (int i = 0; i < count; i++) {
    const TpServerRecord& r = records[static_cast<size_t>(i)];
    ServerListEntry& e = request->entries[i];
    CopyText(e.name, r.name);
    CopyText(e.description, r.description);
    e.players = r.players;
    e.maxPlayers = r.maxPlayers;
    e.open = r.open;
    e.gameDataId = r.gameDataId;
    e.reserved[0] = r.reserved[0];
    e.reserved[1] = r.reserved[1];
  }
  request->given = std::max(0, count);
}

void BW_FillModemList(ModemListRequest* request) {
  if (!request) return;
  int count = 0;
  const char* const* names = N_ModemList(&count);
  // A missing list gives a count of 0 whatever N_ModemList stored.
  request->count = names ? std::max(0, count) : 0;
  request->names = names;
}
